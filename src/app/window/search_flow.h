#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

namespace vexor {

// The window's searches as a sequence: the one the user asked for, the one the automatic
// refresh runs in the background, and the wait between those. It keeps what a search must
// carry to its end (the recorder selected when it started, the message line as it was, a line
// to say again once it has selected its recorder) and moves on in one place, the transitions
// below; the window does the work.
class SearchFlow : public QObject {
    Q_OBJECT

public:
    enum class State {
        Idle,         // no search runs and none is due
        Scheduled,    // the automatic refresh is on: the next search starts when its time comes
        Searching,    // a search the user asked for (Refresh, the first one, the one after a
                      // change): the list fills anew and the window shows it is busy
        Refreshing,   // a search the automatic refresh started: the list, its selection and the
                      // line under it stay as they are until its end
    };
    Q_ENUM(State)

    // What the window shows in each state, the one rule. No control is disabled by a search:
    // Refresh during a background search makes it the user's, Apply waits for its end.
    struct Shown {
        bool waitCursor = false;      // the wait cursor over the whole window
        bool liveCount = false;       // the line under the list counts the replies as they come
        bool selectsAtEnd = false;    // the search selects its recorder again at its end
        bool applyWaits = false;      // an Apply waits for the search's end instead of being ignored
    };
    static Shown ShownIn(State state);

    // `mayStartNow` says whether a search the user did not ask for may start at this moment:
    // not while anything else goes on (a change, a message that is open, a hidden window).
    SearchFlow(std::chrono::milliseconds interval, std::function<bool()> mayStartNow, QObject* parent = nullptr);

    State Current() const { return m_state; }

    // The transitions.
    // Idle or Scheduled → Searching, or Refreshing when `background`: a search started, with the
    // recorder selected (and its name) and the message line at that moment.
    void Begin(bool background, const QString& selectedMac, const QString& selectedName, const QString& message);
    // Refreshing → Searching: Refresh pressed while the automatic refresh searched. True when
    // it was.
    bool Promote();
    // What a search carried to its end.
    struct Ended {
        bool background = false;
        QString watchedMac;       // selected when it started
        QString watchedName;
        QString macBeforeSearch;  // selected before the last search the user asked for
        QString messageBefore;    // the message line when it started
        QString sayAgain;         // see SayAfterSearch
    };
    // Searching or Refreshing → Idle, or Scheduled when the automatic refresh is on.
    Ended End();
    // A line that the search under way would lose to the selection it makes: kept to be said
    // again at its end. Only while a search runs.
    void SayAfterSearch(const QString& text);
    // The automatic refresh turned on or off; on, the next search is scheduled when `now`.
    void SetAutoRefresh(bool on, bool now);
    // Idle → Scheduled when the automatic refresh is on (after Assign addresses' dialog).
    void Resume();
    // Scheduled → Idle: nothing starts on its own (a dialog runs its own searches, the window
    // closes).
    void Pause();

signals:
    void StateChanged(vexor::SearchFlow::State state);
    // The automatic refresh's time has come and nothing else goes on: the window searches
    // without emptying the list.
    void BackgroundSearchDue();

private:
    void OnTimer();
    void Schedule();
    void MoveTo(State state);

    State m_state = State::Idle;
    QTimer* m_timer;
    std::function<bool()> m_mayStartNow;
    bool m_autoRefresh = false;
    QString m_watchedMac;
    QString m_watchedName;
    QString m_macBeforeSearch;
    QString m_messageBefore;
    QString m_sayAgain;
};

}  // namespace vexor
