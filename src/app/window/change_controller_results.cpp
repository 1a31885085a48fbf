// What the end of a settings change turns into: the outcome, its report after the search that
// follows, and the countdown line.

#include "window/change_controller.h"
#include "window/refusal_text.h"

#include "dialogs/close_protocol.h"
#include "dialogs/message_dialog.h"
#include "models/device_table_model.h"
#include "models/device_text.h"
#include "discovery/device_view.h"
#include "session/search_session.h"
#include "window/countdown_line.h"
#include "window/device_list_flow.h"
#include "window/message_line.h"
#include "window/search_flow.h"

#include <QStringList>

#include <string>
#include <utility>

namespace vexor {

namespace {

// What the window says of each way a change can end, in one place. A result missing here says
// nothing of its own: Cancelled and RefusedLogin (the user gave up), AddressHeld (its reason goes
// on the message line), NotSent (the workflow's sentence names what could not be sent), and the
// verdicts that are said with the recorder's name once the list shows it (ReportChange).
struct OutcomeText {
    ChangeResult result;
    const char* text;
};
constexpr OutcomeText kOutcomeTexts[] = {
    {ChangeResult::NotAnswered, QT_TRANSLATE_NOOP("vexor::ChangeController", "The recorder did not answer.")},
    {ChangeResult::SettingsRefused, QT_TRANSLATE_NOOP("vexor::ChangeController", "Network Settings Failed")},
    {ChangeResult::SettingsTimedOut, QT_TRANSLATE_NOOP("vexor::ChangeController", "Time out!")},
    {ChangeResult::Interrupted,
     QT_TRANSLATE_NOOP("vexor::ChangeController",
                       "The recorder may have taken the new settings, but the change was stopped before they "
                       "were verified.")},
    {ChangeResult::Accepted,
     QT_TRANSLATE_NOOP("vexor::ChangeController",
                       "The recorder accepted the new settings but was not seen with them after the wait.")},
    {ChangeResult::AcceptedNotSeen,
     QT_TRANSLATE_NOOP("vexor::ChangeController",
                       "The recorder accepted the new settings but was not seen with them after the wait.")},
};

QString TextOf(ChangeResult result) {
    for (const OutcomeText& entry : kOutcomeTexts) {
        if (entry.result == result) {
            return ChangeController::tr(entry.text);
        }
    }
    return {};
}

// The results after which the recorder may answer elsewhere: the list is searched again, and
// the verdict is said once the recorder is selected in it.
bool MayHaveMoved(ChangeResult result) {
    switch (result) {
        case ChangeResult::Verified:
        case ChangeResult::Accepted:
        case ChangeResult::AcceptedNotSeen:
        case ChangeResult::Conflict:
        case ChangeResult::Interrupted:
            return true;
        default:
            return false;
    }
}

QString ConflictText(const QString& name, const QString& ip, const std::vector<std::string>& holders) {
    QStringList others;
    for (const std::string& mac : holders) {
        others << QString::fromStdString(mac);
    }
    if (others.size() <= 1) {
        return ChangeController::tr(
                   "Two devices now answer at %1: %2 took the new settings, and %3 answers there too. Give "
                   "one of them another address.")
            .arg(ip, name, others.isEmpty() ? ChangeController::tr("another device") : others.first());
    }
    return ChangeController::tr(
               "%n devices now answer at %1: %2 took the new settings, and %3 answer there too. Give them "
               "other addresses.",
               nullptr, static_cast<int>(others.size()) + 1)
        .arg(ip, name, others.join(QStringLiteral(", ")));
}

}  // namespace

void ChangeController::OnChangeFinished(const ChangeOutcome& outcome) {
    m_parts.countdown->Show(QString());
    // The password is not kept past the change it was typed for.
    m_password.fill(QChar(u'\0'));
    m_password.clear();
    m_checkingShown = false;
    const bool closing = m_parts.close->Closing();
    m_flow.End(outcome, MayHaveMoved(outcome.result) && !closing);
    if (closing) {
        emit Finished();
        return;
    }
    // Locked on until the search that follows has listed the recorder anew.
    UpdatePanelLock();
    if (MayHaveMoved(outcome.result)) {
        m_parts.refresh();
    } else if (outcome.result == ChangeResult::AddressHeld) {
        // Nothing was sent, and what is typed stays for the user to correct.
        m_parts.message->Say(AddressHeldText(outcome));
    } else if (outcome.result == ChangeResult::NotSent) {
        ShowMessage(QString::fromStdString(outcome.message));
    } else if (const QString text = TextOf(outcome.result); !text.isEmpty()) {
        ShowMessage(text);
    } else if (std::exchange(m_loginCancelled, false)) {
        // The settings go out only after a login the recorder takes. Both halves are true, and
        // the journal records the first (refused-login): the recorder refused, the user gave
        // no other login.
        m_parts.message->Say(
            tr("Nothing was changed on %1: it refused the login, and the prompt for another was cancelled.")
                .arg(m_parts.devices->NameOf(m_flow.Mac())));
    }
    emit Finished();
}

QString ChangeController::TakeListed() {
    const QString changed = m_flow.TakeListed();
    UpdatePanelLock();
    return changed;
}

void ChangeController::SearchEnded(const QString& changed) {
    if (std::optional<ChangeOutcome> outcome = m_flow.TakeOutcome(); outcome && !changed.isEmpty()) {
        ReportChange(changed, *outcome);
    }
    if (m_flow.TakeWaitForSearch()) {
        m_parts.message->clear();
        StartChange();
        UpdatePanelLock();
    }
}

// After the search that follows a change, which has selected the recorder wherever it lists
// it: the verdict of the change's own verification, with the name the recorder has now.
void ChangeController::ReportChange(const QString& mac, const ChangeOutcome& outcome) {
    DeviceView device;
    if (const int row = m_parts.devices->RowOfMac(mac); row >= 0) {
        device = m_parts.devices->Row(row);
    } else if (outcome.seen) {
        device = ViewOfRecord(*outcome.seen, std::string(), m_parts.search->Options().charset);
    }
    const QString name = device.name.empty() ? mac : DeviceText(device.name);
    const QString ip = device.ip.empty() ? m_flow.Ip() : QString::fromStdString(device.ip);
    // What the address check could not look at is said, once, under the verdict.
    const QString note = outcome.note.empty() || m_flow.Ip().isEmpty()
                             ? QString()
                             : tr("Note: %1 was %2.").arg(m_flow.Ip(), QString::fromStdString(outcome.note));
    const auto withNote = [&note](const QString& text) { return note.isEmpty() ? text : text + u'\n' + note; };
    m_parts.list->MessageIsAbout(mac);
    switch (outcome.result) {
        case ChangeResult::Verified:
            m_parts.message->SayDone(withNote(tr("%1 now answers at %2").arg(name, ip)));
            return;
        case ChangeResult::Conflict: {
            const QString text = ConflictText(name, ip, outcome.holders);
            m_parts.message->Say(withNote(text));
            ShowMessage(text);
            return;
        }
        default:
            m_parts.message->Say(note);
            ShowMessage(TextOf(outcome.result == ChangeResult::Interrupted ? ChangeResult::Interrupted
                                                                             : ChangeResult::AcceptedNotSeen));
            return;
    }
}

void ChangeController::SayAfterSearch(const QString& text) {
    m_parts.message->Say(text);
    if (WindowBusy()) {
        m_parts.searchFlow->SayAfterSearch(text);
    }
}

int ChangeController::ShowMessage(const QString& text) {
    MessageDialog box(text, m_parts.window);
    return m_parts.runModal(box);
}

}  // namespace vexor
