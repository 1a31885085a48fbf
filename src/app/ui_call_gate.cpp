#include "ui_call_gate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vexor {

UiCallGate::UiCallGate(QObject* receiver) : receiver_(receiver) {}

bool UiCallGate::Run(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        if (IsClosed()) {
            return false;
        }
        work();
        return true;
    }

    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        pending_.push_back({call, QEvent::None});
    }
    Wake();

    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return call->done || closed_; });
    // Close() drops the pending calls, so a refused call can never run later against this
    // worker's stack.
    return call->done;
}

void UiCallGate::Post(QEvent::Type type) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({nullptr, type});
    }
    Wake();
}

// Qt builds the queued call itself: nothing of the worker's travels inside Qt's queue. A UI
// thread inside WaitUntil is woken as well.
void UiCallGate::Wake() {
    changed_.notify_all();
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void UiCallGate::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        std::erase_if(pending_, [](const Entry& entry) { return entry.call != nullptr; });
    }
    changed_.notify_all();
}

bool UiCallGate::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool UiCallGate::WaitUntil(const std::function<bool()>& finished, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (finished()) {
            return true;
        }
        if (!closed_ && !pending_.empty()) {
            lock.unlock();
            RunPending();
            lock.lock();
            continue;
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return finished();
        }
    }
}

void UiCallGate::Notify() {
    // Taking the lock orders the caller's "ended" store before the waiter's next look at it.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

void UiCallGate::RunPending() {
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                return;
            }
            entry = pending_.front();
            pending_.pop_front();
        }
        if (entry.call == nullptr) {
            QCoreApplication::postEvent(receiver_, new QEvent(entry.type));
            continue;
        }
        // Close() runs on this thread only, so it cannot slip in while the work runs, and it has
        // removed every call that was pending when it ran.
        entry.call->work();
        {
            std::lock_guard lock(mutex_);
            entry.call->done = true;
        }
        changed_.notify_all();
    }
}

}  // namespace vexor
