#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <deque>

namespace vexor {

// What every session shares: at most one worker thread at a time, which the session alone
// starts and joins, and the one way that thread's words reach the session's own thread. The
// worker posts a job; the session runs the posted jobs in order on its thread and only there
// emits its signals, so receivers never see a worker thread.
//
// The jobs travel through a std::mutex of ours rather than through Qt's event queue: the thread
// sanitizer sees the one, not the other. The queued signal that wakes the session carries
// nothing.
class Session : public QObject {
    Q_OBJECT

public:
    explicit Session(QObject* parent = nullptr);
    // A derived session stops its work and calls Join() in its own destructor, since the worker
    // uses what the derived session owns.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A worker was started and its last word has not been taken yet.
    bool Busy() const { return m_busy; }

    // Waits, processing events, until the worker's last word has been taken or `bound` has
    // passed; true when no worker is left. The caller has stopped the work first. The window
    // thread never blocks here: it goes on painting and taking input while the worker ends.
    bool WaitIdle(std::chrono::milliseconds bound);

    // Any thread: `job` runs on the session's thread, after every job posted before it.
    void Post(std::function<void()> job);

signals:
    // The worker's last word has been taken: Busy() is false now.
    void WorkerEnded();
    // Internal: rung, queued, for each job posted.
    void JobsPosted();

protected:
    // The session's thread only, with no worker busy. `body` runs on the new thread and ends
    // with PostLast. False when no thread could be made.
    bool StartWorker(std::function<void()> body);
    // The session's thread only, with no worker busy: work that needs no worker of the
    // session's (it runs on threads of its own and says when it is done) starts, and ends as a
    // worker does, with PostLast. False while busy.
    bool BeginWork();
    // The worker's last word: when `job` runs, the worker has been joined and Busy() is false.
    void PostLast(std::function<void()> job);
    // Joins a worker that is left. The work must have been stopped, or this waits for its end.
    void Join();

private:
    void RunPosted();

    bool m_busy = false;
    std::thread m_worker;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_jobs;
};

}  // namespace vexor
