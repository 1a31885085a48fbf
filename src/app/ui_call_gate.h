#pragma once

#include <QEvent>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vexor {

// The one way by which the dialog's worker threads reach the UI thread.
//
// Run has a piece of work done on the UI thread while the worker waits, as a synchronous message
// to a control did; it never deadlocks against a UI thread that waits for that worker: while the
// UI thread waits through WaitUntil it serves the calls itself, and once it has closed the gate
// every call is refused, so a worker blocked in Run is let go at once.
//
// Post hands over a worker's closing notification, which the UI thread then posts to the
// receiver as a QEvent of that type. Everything crosses under the gate's own lock, which the
// thread sanitizer sees, rather than inside Qt's event queue, which it cannot see into.
class UiCallGate : public QObject {
    Q_OBJECT

public:
    // `receiver` lives on the UI thread; the gate joins it there.
    explicit UiCallGate(QObject* receiver);

    // Any thread. Runs `work` on the UI thread and returns true once it has run. Returns false,
    // without having run it, when the gate is closed before the UI thread gets to it. Called on
    // the UI thread itself, it runs `work` directly.
    bool Run(std::function<void()> work);

    // Any thread. The receiver gets an event of `type`, posted by the UI thread, also after Close.
    void Post(QEvent::Type type);

    // UI thread. Refuses every call from now on and releases the workers waiting in Run.
    void Close();
    bool IsClosed() const;

    // UI thread. Waits at most `timeout` for `finished` to hold, serving the calls that workers
    // make meanwhile unless the gate is closed. Returns the last value of `finished`.
    bool WaitUntil(const std::function<bool()>& finished, std::chrono::milliseconds timeout);

    // Any thread: makes WaitUntil look at its condition again. A worker calls it as it ends.
    void Notify();

private slots:
    void RunPending();

private:
    struct Call {
        std::function<void()> work;
        bool done = false;
    };
    struct Entry {
        std::shared_ptr<Call> call;  // empty for a posted event
        QEvent::Type type = QEvent::None;
    };

    void Wake();

    QObject* receiver_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> pending_;
    bool closed_ = false;
};

}  // namespace vexor
