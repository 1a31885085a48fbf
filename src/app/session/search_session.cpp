#include "session/search_session.h"

#include <chrono>
#include <utility>

namespace vexor {

namespace {

// A search ends when its timer fires; the worker waits this much longer before it takes the
// search as lost, so that a late timer on a busy machine is not mistaken for a failure.
constexpr auto kEndMargin = std::chrono::milliseconds(1000);

}  // namespace

SearchSession::SearchSession(SearchOptions options, QObject* parent)
    : Session(parent), m_searcher(WithHooks(std::move(options))) {}

SearchSession::~SearchSession() {
    Cancel();
    Join();
}

SearchOptions SearchSession::WithHooks(SearchOptions options) {
    options.onReply = [this](const LiveReply& reply) { Publish(reply); };
    return options;
}

// On a receive thread of the searcher: a copy, and a ring for the first of a batch.
void SearchSession::Publish(const LiveReply& reply) {
    bool first = false;
    {
        const std::lock_guard lock(m_liveLock);
        first = m_live.empty();
        m_live.push_back(reply);
    }
    if (!first) {
        return;
    }
    Post([this] {
        std::vector<LiveReply> replies;
        {
            const std::lock_guard lock(m_liveLock);
            replies.swap(m_live);
        }
        if (!replies.empty()) {
            emit Replied(replies);
        }
    });
}

bool SearchSession::Start() {
    m_cancelled.store(false, std::memory_order_release);
    return StartWorker([this] { Work(); });
}

void SearchSession::Cancel() {
    m_cancelled.store(true, std::memory_order_release);
    // A closed window's search sends no more rounds; the worker still waits for it to end.
    m_searcher.StopRounds();
}

void SearchSession::Work() {
    bool complete = false;
    std::vector<InterfaceReport> reports;
    if (!m_cancelled.load(std::memory_order_acquire)) {
        const auto deadline = std::chrono::steady_clock::now() + m_searcher.options().duration + kEndMargin;
        // A search that could not send its probes ends at once, as one that found nothing.
        complete = m_searcher.Start() == Searching &&
                   m_searcher.WaitDone(deadline, [this] { return m_cancelled.load(std::memory_order_acquire); }) &&
                   !m_cancelled.load(std::memory_order_acquire);
        if (complete) {
            reports = m_searcher.InterfaceReports();
        } else {
            // Also a search started just after a Cancel.
            m_searcher.StopRounds();
        }
    }
    PostLast([this, complete, reports = std::move(reports)] { emit Finished(complete, reports); });
}

}  // namespace vexor
