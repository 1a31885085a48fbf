#include "window/change_flow.h"

#include <utility>

namespace vexor {

ChangeFlow::ChangeFlow(QObject* parent) : QObject(parent) {}

bool ChangeFlow::PanelTakesInput(State state) {
    return state == State::Idle;
}

bool ChangeFlow::Running(State state) {
    switch (state) {
        case State::Checking:
        case State::Login:
        case State::Sending:
        case State::Settling:
        case State::Verifying:
            return true;
        case State::Idle:
        case State::WaitingForSearch:
        case State::Reporting:
            break;
    }
    return false;
}

void ChangeFlow::WaitForSearch() {
    if (m_state == State::Idle) {
        MoveTo(State::WaitingForSearch);
    }
}

bool ChangeFlow::TakeWaitForSearch() {
    if (m_state != State::WaitingForSearch) {
        return false;
    }
    MoveTo(State::Idle);
    return true;
}

void ChangeFlow::Start(const QString& mac, const QString& ip) {
    if (Running(m_state)) {
        return;
    }
    m_mac = mac;
    m_ip = ip;
    m_outcome.reset();
    MoveTo(State::Checking);
}

void ChangeFlow::Reach(ChangePhase phase) {
    if (!Running(m_state)) {
        return;
    }
    switch (phase) {
        case ChangePhase::Checking:
            MoveTo(State::Checking);
            return;
        case ChangePhase::Login:
            MoveTo(State::Login);
            return;
        case ChangePhase::Settings:
            MoveTo(State::Sending);
            return;
        case ChangePhase::Settling:
            MoveTo(State::Settling);
            return;
        case ChangePhase::Verifying:
            MoveTo(State::Verifying);
            return;
    }
}

void ChangeFlow::End(const ChangeOutcome& outcome, bool mayHaveMoved) {
    if (!Running(m_state)) {
        return;
    }
    if (mayHaveMoved) {
        m_outcome = outcome;
        MoveTo(State::Reporting);
    } else {
        MoveTo(State::Idle);
    }
}

QString ChangeFlow::TakeListed() {
    if (m_state != State::Reporting) {
        return {};
    }
    MoveTo(State::Idle);
    return m_mac;
}

std::optional<ChangeOutcome> ChangeFlow::TakeOutcome() {
    return std::exchange(m_outcome, std::nullopt);
}

void ChangeFlow::MoveTo(State state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    emit StateChanged(state);
}

}  // namespace vexor
