#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vexor {

// One worker thread of the main dialog and the "handle" through which the dialog knows whether
// it exists. The worker gives up the handle itself near its end (Release), as the original
// closed its own thread handle; only the dialog joins the thread, so the release and a wait of
// the dialog never overlap.
class WorkerThread {
public:
    WorkerThread() = default;
    // Joins a thread that is still joinable; the owner stops the work first.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `body`, then marks the thread ended. The thread of an earlier run must have been
    // joined. False when the thread could not be created.
    bool Start(std::function<void()> body);

    // Set from Start until the worker releases it.
    bool Exists() const { return exists_.load(std::memory_order_acquire); }
    void Release() { exists_.store(false, std::memory_order_release); }

    // The body has returned; joining is then a matter of the thread's last instructions.
    bool Ended() const { return ended_.load(std::memory_order_acquire); }
    bool Joinable() const { return thread_.joinable(); }
    void Join();

private:
    std::thread thread_;
    std::atomic<bool> exists_{false};
    std::atomic<bool> ended_{true};
};

}  // namespace vexor
