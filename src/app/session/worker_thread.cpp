/*
 * Runs one body at a time on its own thread and publishes its progress through two atomic flags.
 */
#include "session/worker_thread.h"

#include <system_error>

namespace vexor {

WorkerThread::~WorkerThread() {
    Join();
}

bool WorkerThread::Start(std::function<void()> body) {
    if (thread_.joinable()) {
        return false;
    }
    // Both flags are set before the thread exists, so a quick body's own stores come last.
    exists_.store(true, std::memory_order_release);
    ended_.store(false, std::memory_order_release);
    try {
        thread_ = std::thread([this, body = std::move(body)] {
            body();
            ended_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        exists_.store(false, std::memory_order_release);
        ended_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

void WorkerThread::Join() {
    // Joining a never started or already joined std::thread would throw.
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace vexor
