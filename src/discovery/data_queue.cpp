/*
 * Hands byte buffers between threads in arrival order, each method holding the one mutex
 * throughout.
 */
#include "discovery/data_queue.h"

namespace vexor {

void CDataQueue::Push(Buffer buffer) {
    std::lock_guard guard(lock);
    entries.push_back(std::move(buffer));
}

std::optional<CDataQueue::Buffer> CDataQueue::Pop() {
    std::lock_guard guard(lock);
    // Tested under the same lock as the removal, so two callers can't both claim the last entry.
    if (entries.empty()) return std::nullopt;
    Buffer front = std::move(entries.front());
    entries.pop_front();
    return front;
}

void CDataQueue::Clear() {
    std::lock_guard guard(lock);
    entries.clear();
}

std::size_t CDataQueue::Size() const {
    std::lock_guard guard(lock);
    return entries.size();
}

}  // namespace vexor
