/*
 * Holds the state of the window's work and decides from it which controls take input. Each
 * transition checks the state it may start from and ignores a call from any other, so a late or
 * repeated call does no harm to the order. All of them go through MoveTo, the one place that
 * changes m_state and emits StateChanged.
 */
#include "dialogs/batch_run_flow.h"

namespace vexor {

BatchRunFlow::BatchRunFlow(QObject* parent) : QObject(parent) {}

BatchRunFlow::Controls BatchRunFlow::Enabled(State state, const Plan& plan) {
    const bool idle = state == State::Editing;
    const bool running = state != State::Editing && state != State::Checking;
    Controls controls;
    // The fields and the table stay open during a check, while a run closes them. In Stopping even
    // Cancel is off, so no control is left enabled.
    controls.fields = plan.numbered && !running;
    controls.load = idle;
    controls.check = idle && plan.hasLines;
    controls.editTable = !running;
    controls.run = idle && plan.runnable;
    controls.runFailed = idle && plan.failed;
    controls.save = idle && plan.hasResults;
    controls.cancel = state == State::Checking || state == State::Running;
    return controls;
}

bool BatchRunFlow::Running() const {
    switch (m_state) {
        case State::Running:
        case State::Stopping:
        case State::StoppingToClose:
            return true;
        case State::Editing:
        case State::Checking:
            break;
    }
    return false;
}

void BatchRunFlow::StartCheck() {
    if (m_state == State::Editing) {
        MoveTo(State::Checking);
    }
}

void BatchRunFlow::EndCheck() {
    if (m_state == State::Checking) {
        MoveTo(State::Editing);
    }
}

void BatchRunFlow::StartRun() {
    if (m_state == State::Editing) {
        MoveTo(State::Running);
    }
}

void BatchRunFlow::Stop() {
    if (m_state == State::Running) {
        MoveTo(State::Stopping);
    }
}

void BatchRunFlow::CloseAfterStop() {
    if (m_state == State::Stopping) {
        MoveTo(State::StoppingToClose);
    }
}

BatchRunFlow::State BatchRunFlow::End() {
    // Read before the move, since the caller needs the state that ended.
    const State was = m_state;
    MoveTo(State::Editing);
    return was;
}

void BatchRunFlow::MoveTo(State state) {
    if (state == m_state) {
        return;
    }
    // Set before the signal, so that a slot asking Current() or Running() gets the new state.
    m_state = state;
    emit StateChanged(state);
}

}  // namespace vexor
