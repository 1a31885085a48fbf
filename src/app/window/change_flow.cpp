/*
 * Tracks one settings change as a state that moves only through MoveTo, which announces each new
 * state to listeners. The transitions test the state they start from and otherwise return without
 * effect, so a phase reported after the end is dropped. A change that may have moved the recorder
 * passes through Reporting, from which TakeListed gives the recorder to select and TakeOutcome
 * then gives the verdict.
 */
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
    // An outcome nobody took from the change before is dropped here, or TakeOutcome could report
    // it against the new recorder.
    m_outcome.reset();
    MoveTo(State::Checking);
}

void ChangeFlow::Reach(ChangePhase phase) {
    if (!Running(m_state)) {
        return;
    }
    // The order of phases is not checked: whichever one the worker reports becomes the state, even
    // an earlier one.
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
        // Stored before MoveTo emits StateChanged, so a directly connected slot already finds the
        // outcome.
        m_outcome = outcome;
        MoveTo(State::Reporting);
    } else {
        // Nothing is stored on this path, and Start emptied m_outcome, so a later TakeOutcome
        // returns nullopt.
        MoveTo(State::Idle);
    }
}

QString ChangeFlow::TakeListed() {
    if (m_state != State::Reporting) {
        return {};
    }
    // Only the state changes: m_mac and m_ip last until the next Start, and ReportChange still
    // reads the address after this.
    MoveTo(State::Idle);
    return m_mac;
}

std::optional<ChangeOutcome> ChangeFlow::TakeOutcome() {
    // Moving out of an optional would leave it engaged; the exchange empties it, so an outcome is
    // handed out once.
    return std::exchange(m_outcome, std::nullopt);
}

CloseProtocol::Stake ChangeFlow::StakeOf(const QString& name) const {
    CloseProtocol::Stake stake;
    stake.question = tr("Stop the change of %1 and exit?").arg(name);
    switch (m_state) {
        case ChangeFlow::State::Idle:
        case ChangeFlow::State::WaitingForSearch:
        case ChangeFlow::State::Reporting:
        case ChangeFlow::State::Checking:
            stake.stopped = tr("The check that the new address is free ends; nothing has been sent to %1.").arg(name);
            stake.kept = tr("Its settings stay as they are.");
            break;
        case ChangeFlow::State::Login:
            stake.stopped = tr("The login ends before the new settings are sent; %1 keeps its settings.").arg(name);
            stake.kept = tr("The journal of changes records the change as cancelled.");
            break;
        // From this state on the text cannot promise the old settings, since stopping ends the
        // wait and not what was already sent.
        case ChangeFlow::State::Sending:
            stake.stopped =
                tr("The wait for the answer ends: the new settings are on their way, and %1 may still take them.")
                    .arg(name);
            stake.kept = tr("The journal of changes records the change as interrupted.");
            break;
        case ChangeFlow::State::Settling:
        case ChangeFlow::State::Verifying:
            stake.stopped = tr("%1 accepted the new settings; the wait for it and the search that verifies them end, "
                               "and nothing more is sent.")
                                .arg(name);
            stake.kept = tr("The journal of changes records the change as interrupted: not verified at its new "
                            "address.");
            break;
    }
    return stake;
}

void ChangeFlow::MoveTo(State state) {
    // Start already enters Checking, so a worker that then reports that phase causes no second
    // signal.
    if (state == m_state) {
        return;
    }
    m_state = state;
    emit StateChanged(state);
}

}  // namespace vexor
