#include "session/search_session.h"

#include <utility>

namespace vexor {

SearchSession::SearchSession(SearchOptions options, QObject* parent)
    : Session(parent), m_searcher(WithHooks(std::move(options))) {}

SearchSession::~SearchSession() {
    // The searcher goes first (it is declared last): its end waits for a receive thread or a
    // timer that is calling back into this session.
    m_searcher.StopRounds();
}

SearchOptions SearchSession::WithHooks(SearchOptions options) {
    options.onReply = [this](const LiveReply& reply) { Publish(reply); };
    // On the searcher's timer thread, once the table is complete. A search that was cancelled or
    // replaced by the next one by then is not this one's end.
    options.onDone = [this] {
        Post([this] {
            if (m_running && m_searcher.State() == Done) {
                End(true);
            }
        });
    };
    return options;
}

// On a receive thread of the searcher: a copy, and a ring for the first of a batch.
void SearchSession::Publish(const LiveReply& reply) {
    bool first = false;
    {
        const std::lock_guard lock(m_liveLock);
        first = m_live.empty();
        m_live.push_back(reply.view);
    }
    if (!first) {
        return;
    }
    Post([this] {
        std::vector<DeviceView> rows;
        {
            const std::lock_guard lock(m_liveLock);
            rows.swap(m_live);
        }
        if (!rows.empty()) {
            emit Replied(rows);
        }
    });
}

bool SearchSession::Start() {
    if (!BeginWork()) {
        return false;
    }
    m_running = true;
    if (m_searcher.Start() != Searching) {
        Post([this] { End(false); });
    }
    return true;
}

void SearchSession::Cancel() {
    // A closed window's search sends no more rounds.
    m_searcher.StopRounds();
    Post([this] {
        if (m_running) {
            End(false);
        }
    });
}

void SearchSession::End(bool complete) {
    m_running = false;
    std::vector<InterfaceReport> reports;
    if (complete) {
        reports = m_searcher.InterfaceReports();
    }
    PostLast([this, complete, reports = std::move(reports)] { emit Finished(complete, reports); });
}

}  // namespace vexor
