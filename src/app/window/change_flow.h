#pragma once

#include "dialogs/close_protocol.h"
#include "workflow/settings_change.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vexor {

// A single change of the main window, as a sequence: from Apply until the window's search has
// listed the recorder again and the outcome is said. The session runs the work; this says where
// the window stands in it, moves on in one place (the transitions below) and decides from that
// alone whether the settings panel takes input.
class ChangeFlow : public QObject {
    Q_OBJECT

public:
    enum class State {
        Idle,              // no change: the settings panel takes input
        WaitingForSearch,  // Apply was pressed while the automatic refresh searched: the change
                           // starts at that search's end
        Checking,          // the new address is checked on the link
        Login,             // the login, with a prompt after each refusal
        Sending,           // the new settings are on their way
        Settling,          // the recorder takes them over; the window counts the time down
        Verifying,         // the search that verifies them
        Reporting,         // the change ended and the recorder may answer elsewhere: the window's
                           // search lists it anew, and then the outcome is said
    };
    Q_ENUM(State)

    explicit ChangeFlow(QObject* parent = nullptr);

    State Current() const { return m_state; }
    // The one rule for the settings panel: what is typed from Apply until the list shows the
    // recorder again would not be what the recorder gets, so the fields, the DHCP choice and
    // Apply take input only while no change is under way.
    static bool PanelTakesInput(State state);
    // A worker runs the change.
    static bool Running(State state);

    // The recorder the change is for, and the address it was asked to take (empty for DHCP).
    const QString& Mac() const { return m_mac; }
    const QString& Ip() const { return m_ip; }

    // What Exit during the change would stop and what it keeps, by how far the change has got;
    // `name` is the recorder's as the list shows it.
    CloseProtocol::Stake StakeOf(const QString& name) const;

    // The transitions. Each is taken only from the states named; from any other it changes
    // nothing.
    // Idle → WaitingForSearch.
    void WaitForSearch();
    // WaitingForSearch → Idle; true when an Apply was waiting, which the caller now starts.
    bool TakeWaitForSearch();
    // Idle, WaitingForSearch or Reporting → Checking: a new change for `mac`.
    void Start(const QString& mac, const QString& ip);
    // A running state → the state of the phase the worker reports.
    void Reach(ChangePhase phase);
    // A running state → Reporting, keeping the outcome, when the recorder may have moved;
    // otherwise → Idle.
    void End(const ChangeOutcome& outcome, bool mayHaveMoved);
    // Reporting → Idle, at the end of the search that lists the recorder anew: the recorder to
    // select (empty when the flow was not reporting). The outcome waits for TakeOutcome.
    QString TakeListed();
    std::optional<ChangeOutcome> TakeOutcome();

signals:
    void StateChanged(vexor::ChangeFlow::State state);

private:
    void MoveTo(State state);

    State m_state = State::Idle;
    QString m_mac;
    QString m_ip;
    std::optional<ChangeOutcome> m_outcome;
};

}  // namespace vexor
