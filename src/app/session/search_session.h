#pragma once

#include "session/session.h"

#include "discovery/device_searcher.h"
#include "discovery/device_view.h"
#include "discovery/interface_report.h"

#include <mutex>
#include <vector>

namespace vexor {

// One search at a time through the session's own searcher, with no thread of the session's: the
// searcher's receive threads hand over the replies and its timer says when the search is done.
// Replies are announced the moment they arrive; the end of the search, or of a search cut short,
// is announced once.
class SearchSession : public Session {
    Q_OBJECT

public:
    explicit SearchSession(SearchOptions options, QObject* parent = nullptr);
    ~SearchSession() override;

    // False while a search runs. A search that cannot send its probes ends at once, as one that
    // found nothing.
    bool Start();
    // Any thread. The search that runs ends at once as far as this session is concerned: Finished
    // comes with the next turn of the session's event loop and says it is not complete, and no
    // further round of probes goes out.
    void Cancel();

    SearchState State() const { return m_searcher.State(); }
    const SearchOptions& Options() const { return m_searcher.options(); }
    // Read between searches: the table of the last search that ended.
    const DeviceSearcher& Searcher() const { return m_searcher; }

signals:
    // The recorders whose replies arrived since the last announcement, in their order, as the
    // search made them.
    void Replied(const std::vector<vexor::DeviceView>& rows);
    // `complete`: the search ran its whole time and the table is final; `reports` are then its
    // interfaces' reports.
    void Finished(bool complete, const std::vector<vexor::InterfaceReport>& reports);

private:
    SearchOptions WithHooks(SearchOptions options);
    void Publish(const LiveReply& reply);
    void End(bool complete);

    // Replies wait here for the session's thread, which takes all that gathered at once: a
    // fleet answering together costs one hand-over, not one per recorder. Declared before the
    // searcher, whose receive threads fill it, so that it outlives them.
    std::mutex m_liveLock;
    std::vector<DeviceView> m_live;

    // The session's thread only: a search was started and its end not announced yet.
    bool m_running = false;
    DeviceSearcher m_searcher;
};

}  // namespace vexor
