/*
 * Keeps the state of the window's searches and the timer behind the automatic refresh. Begin
 * stores what the search must carry, and End hands it back and lets Resume start the next wait.
 * When the timer fires, OnTimer asks for a background search by signal or waits another interval.
 */
#include "window/search_flow.h"

#include <QTimer>

#include <utility>

namespace vexor {

SearchFlow::SearchFlow(std::chrono::milliseconds interval, std::function<bool()> mayStartNow, QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_mayStartNow(std::move(mayStartNow)) {
    m_timer->setObjectName(QStringLiteral("autoRefreshTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(static_cast<int>(interval.count()));
    connect(m_timer, &QTimer::timeout, this, &SearchFlow::OnTimer);
}

SearchFlow::Shown SearchFlow::ShownIn(State state) {
    Shown shown;
    switch (state) {
        case State::Searching:
            shown.waitCursor = true;
            shown.liveCount = true;
            shown.selectsAtEnd = true;
            break;
        case State::Refreshing:
            shown.applyWaits = true;
            break;
        case State::Idle:
        case State::Scheduled:
            break;
    }
    return shown;
}

void SearchFlow::Begin(bool background, const QString& selectedMac, const QString& selectedName,
                       const QString& message) {
    // A second Begin is ignored, so the running search keeps the values it started with.
    if (m_state == State::Searching || m_state == State::Refreshing) {
        return;
    }
    m_timer->stop();
    m_watchedMac = selectedMac;
    m_watchedName = selectedName;
    // A background search, or one started with nothing selected, leaves the older value; End
    // copies it without emptying it.
    if (!background && !selectedMac.isEmpty()) {
        m_macBeforeSearch = selectedMac;
    }
    m_messageBefore = message;
    MoveTo(background ? State::Refreshing : State::Searching);
}

bool SearchFlow::Promote() {
    if (m_state != State::Refreshing) {
        return false;
    }
    MoveTo(State::Searching);
    return true;
}

SearchFlow::Ended SearchFlow::End() {
    Ended ended;
    if (m_state != State::Searching && m_state != State::Refreshing) {
        return ended;
    }
    // Read before MoveTo, since the state alone tells the two kinds of search apart.
    ended.background = m_state == State::Refreshing;
    ended.watchedMac = std::exchange(m_watchedMac, QString());
    ended.watchedName = std::exchange(m_watchedName, QString());
    ended.macBeforeSearch = m_macBeforeSearch;
    ended.messageBefore = std::exchange(m_messageBefore, QString());
    ended.sayAgain = std::exchange(m_sayAgain, QString());
    // Idle has to come first: Resume does nothing while a search state is set.
    MoveTo(State::Idle);
    Resume();
    return ended;
}

void SearchFlow::SayAfterSearch(const QString& text) {
    if (m_state == State::Searching || m_state == State::Refreshing) {
        m_sayAgain = text;
    }
}

void SearchFlow::SetAutoRefresh(bool on, bool now) {
    m_autoRefresh = on;
    if (!on) {
        Pause();
    } else if (now) {
        Resume();
    }
}

void SearchFlow::Resume() {
    // From Scheduled this restarts the wait at its full length.
    if (m_autoRefresh && (m_state == State::Idle || m_state == State::Scheduled)) {
        Schedule();
    }
}

void SearchFlow::Pause() {
    m_timer->stop();
    if (m_state == State::Scheduled) {
        MoveTo(State::Idle);
    }
}

void SearchFlow::Schedule() {
    m_timer->start();
    MoveTo(State::Scheduled);
}

// A search the user did not ask for waits while anything else goes on.
void SearchFlow::OnTimer() {
    if (!m_autoRefresh || m_state != State::Scheduled) {
        return;
    }
    if (!m_mayStartNow()) {
        Schedule();
        return;
    }
    // The state stays Scheduled until Begin moves it on.
    emit BackgroundSearchDue();
}

void SearchFlow::MoveTo(State state) {
    if (state == m_state) {
        return;
    }
    // Set before the signal, so that a slot asking Current() gets the new state.
    m_state = state;
    emit StateChanged(state);
}

}  // namespace vexor
