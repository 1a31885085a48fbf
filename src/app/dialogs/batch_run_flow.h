#pragma once

#include <QObject>

namespace vexor {

// Where "Assign addresses" stands in its work: the plan being edited, its check, the run, and a
// run told to stop. The session does the work; this says where the window stands in it, moves on
// in one place (the transitions below) and decides from that, and from what the plan shown
// allows, which controls take input.
class BatchRunFlow : public QObject {
    Q_OBJECT

public:
    enum class State {
        Editing,          // nothing runs: the plan may be edited, checked, run, and its results saved
        Checking,         // the plan, or the lines that failed, is checked against a search and the link
        Running,          // the lines are sent, settle and are verified
        Stopping,         // Stop was asked: nothing more is sent, the answers on their way are awaited
        StoppingToClose,  // and the window closes once they have arrived
    };
    Q_ENUM(State)

    // What the plan shown allows, beside the state.
    struct Plan {
        bool numbered = true;     // numbered from the address fields, not loaded from a file
        bool hasLines = false;
        bool runnable = false;    // checked, with lines without problems
        bool hasResults = false;  // a run has given its lines results
        bool failed = false;      // and some did not end verified
    };

    // Which controls take input.
    struct Controls {
        bool fields = false;  // the address fields and their labels
        bool load = false;
        bool check = false;
        bool editTable = false;  // a new address typed into the table
        bool run = false;
        bool runFailed = false;
        bool save = false;
        bool cancel = false;
        bool operator==(const Controls&) const = default;
    };

    explicit BatchRunFlow(QObject* parent = nullptr);

    // The one rule for the window's controls: while work runs, nothing starts other work; while a
    // run goes on (stopping included) the plan it sends stays as it is; Cancel ends a check or
    // asks to stop a run, once.
    static Controls Enabled(State state, const Plan& plan);

    State Current() const { return m_state; }
    bool Idle() const { return m_state == State::Editing; }
    // A run goes on, stopping or not.
    bool Running() const;
    bool Stopping() const { return m_state == State::Stopping || m_state == State::StoppingToClose; }

    // The transitions. Each is taken only from the states named; from any other it changes
    // nothing.
    // Editing → Checking.
    void StartCheck();
    // Checking → Editing.
    void EndCheck();
    // Editing → Running.
    void StartRun();
    // Running → Stopping.
    void Stop();
    // Stopping → StoppingToClose.
    void CloseAfterStop();
    // Any state → Editing, at the end of the run or when a close cuts the work short: the state
    // it ended from, which says whether the run was stopping and a close waits for it.
    State End();

signals:
    void StateChanged(vexor::BatchRunFlow::State state);

private:
    void MoveTo(State state);

    State m_state = State::Editing;
};

}  // namespace vexor
