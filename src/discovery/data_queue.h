#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace vexor {

// First-in first-out queue of received replies; one per search endpoint. Push runs
// on the endpoint's receive thread, Pop on the search timer's thread.
class CDataQueue {
public:
    using Buffer = std::vector<std::uint8_t>;

    CDataQueue() = default;
    virtual ~CDataQueue() = default;
    CDataQueue(const CDataQueue&) = delete;
    CDataQueue& operator=(const CDataQueue&) = delete;

    void Push(Buffer buffer);
    std::optional<Buffer> Pop();
    void Clear();
    std::size_t Size() const;

private:
    std::deque<Buffer> entries;
    mutable std::mutex lock;
};

}  // namespace vexor
