#pragma once

#include "session/session.h"

#include "discovery/device_searcher.h"
#include "discovery/interface_report.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace vexor {

// One search at a time through the session's own searcher. Replies are announced the moment they
// arrive; the end of the search, or of a search cut short, is announced once.
class SearchSession : public Session {
    Q_OBJECT

public:
    explicit SearchSession(SearchOptions options, QObject* parent = nullptr);
    ~SearchSession() override;

    // False while a search runs or when none could be started.
    bool Start();
    // Any thread. The search that runs ends at once as far as this session is concerned: its
    // replies are still announced until Finished, which says it is not complete.
    void Cancel();

    SearchState State() const { return m_searcher.State(); }
    const SearchOptions& Options() const { return m_searcher.options(); }
    // Read between searches: the table of the last search that ended.
    const DeviceSearcher& Searcher() const { return m_searcher; }

signals:
    // The replies that arrived since the last announcement, in their order.
    void Replied(const std::vector<vexor::LiveReply>& replies);
    // `complete`: the search ran its whole time and the table is final; `reports` are then its
    // interfaces' reports.
    void Finished(bool complete, const std::vector<vexor::InterfaceReport>& reports);

private:
    SearchOptions WithHooks(SearchOptions options);
    void Publish(const LiveReply& reply);
    void Work();

    // Replies wait here for the session's thread, which takes all that gathered at once: a
    // fleet answering together costs one hand-over, not one per recorder. Declared before the
    // searcher, whose receive threads fill it, so that it outlives them.
    std::mutex m_liveLock;
    std::vector<LiveReply> m_live;

    std::atomic<bool> m_cancelled{false};
    DeviceSearcher m_searcher;
};

}  // namespace vexor
