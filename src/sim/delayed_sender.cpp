/*
 * Holds datagrams in a map ordered by due time, and one worker thread sends the earliest when its
 * time comes. The mutex guards the map and the stop flag; the condition variable wakes the worker
 * when either changes.
 */
#include "sim/delayed_sender.h"

#include <utility>

namespace vexor::sim {

DelayedSender::DelayedSender(SendFunction send) : send_(std::move(send)) {}

DelayedSender::~DelayedSender() {
    Stop();
}

void DelayedSender::Start() {
    // Ends any earlier worker, since assigning to a joinable std::thread terminates the program.
    // It also clears the queue, so datagrams must be posted after Start.
    Stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread(&DelayedSender::Run, this);
}

void DelayedSender::Post(Clock::time_point due, Outgoing datagram) {
    {
        std::lock_guard lock(mutex_);
        pending_.emplace(due, std::move(datagram));
    }
    wake_.notify_one();
}

void DelayedSender::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    wake_.notify_one();
    // The send function must not call Stop, as the worker would then join itself.
    if (thread_.joinable()) thread_.join();
}

void DelayedSender::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // A copy: Stop may clear the map while this waits.
        const Clock::time_point due = pending_.begin()->first;
        if (Clock::now() < due) {
            // A Post can end this wait early; the loop then looks at the first entry again, which
            // may be a newer one due sooner.
            wake_.wait_until(lock, due);
            continue;
        }
        Outgoing datagram = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        // Send without the lock, so that Post never waits for the network.
        lock.unlock();
        send_(datagram);
        lock.lock();
    }
}

}  // namespace vexor::sim
