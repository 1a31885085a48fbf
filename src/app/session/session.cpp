#include "session/session.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <system_error>
#include <utility>

namespace vexor {

Session::Session(QObject* parent) : QObject(parent) {
    connect(this, &Session::JobsPosted, this, &Session::RunPosted, Qt::QueuedConnection);
}

Session::~Session() {
    Join();
}

bool Session::WaitIdle(std::chrono::milliseconds bound) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_busy) {
        return true;
    }
    QEventLoop loop;
    connect(this, &Session::WorkerEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    loop.exec();
    return !m_busy;
}

void Session::Post(std::function<void()> job) {
    {
        const std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    // One ring per job, so that jobs posted while an earlier one runs a modal prompt still run.
    emit JobsPosted();
}

bool Session::StartWorker(std::function<void()> body) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_busy) {
        return false;
    }
    Join();
    try {
        m_worker = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
    m_busy = true;
    return true;
}

bool Session::BeginWork() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_busy) {
        return false;
    }
    Join();
    m_busy = true;
    return true;
}

void Session::PostLast(std::function<void()> job) {
    Post([this, job = std::move(job)] {
        // The body has nothing left to do but return.
        Join();
        m_busy = false;
        emit WorkerEnded();
        job();
    });
}

void Session::Join() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

// One job at a time off the queue: a job that opens a prompt runs a nested event loop, which may
// run the jobs behind it, and they still run in order, each once.
void Session::RunPosted() {
    for (;;) {
        std::function<void()> job;
        {
            const std::lock_guard lock(m_lock);
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}  // namespace vexor
