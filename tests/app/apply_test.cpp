// Settings changes that do not go through: login prompts, cancelled prompts, refusing and
// silent devices, credentials too long to send, an address that another device holds, a journal
// that cannot be written; one that goes through although the device was re-addressed behind the
// window's back, and one that ends with two devices at one address.

#include "dialog_harness.h"

#include "widgets/ipv4_field.h"
#include "dialogs/login_dialog.h"
#include "frontend/journal_location.h"

#include "sim/fleet.h"
#include "workflow/change_journal.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QComboBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <optional>

using vexor::test::DialogHarness;
using vexor::test::Packed;

namespace {

const QString kFirstPrompt = QStringLiteral("login:Please input your username and password.");
const QString kLaterPrompt = QStringLiteral("login:Invalid Username/Password Combination.");
const QString kRefusedAndCancelled =
    QStringLiteral("Nothing was changed on Recorder-1: it refused the login, and the prompt for another was cancelled.");

// One recorder at 192.168.1.10 that wants password "1234".
std::vector<vexor::sim::SimDevice> OneDevice(vexor::sim::Behaviour behaviour, int version) {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(1);
    fleet[0].password = "1234";
    fleet[0].behaviour = behaviour;
    fleet[0].protocolVersion = version;
    return fleet;
}

// Shows the only device, asks for a static 192.168.1.50 and presses Apply.
void ApplyNewAddress(DialogHarness& h) {
    QVERIFY(h.WaitSearches(1));
    QCOMPARE(h.SelectedRow(), 0);
    QVERIFY(h.WaitIdle(1000));
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.50"));
    h.Click("applyButton");
}

bool CountdownStopped(DialogHarness& h) {
    return !h.dialog().findChild<QTimer*>(QStringLiteral("countdownTimer"))->isActive();
}

// The journal's events for one recorder from `since` on, by name.
QStringList JournalEvents(const std::string& since, const std::string& mac) {
    QStringList events;
    for (const vexor::JournalEntry& entry : vexor::ReadJournal(vexor::JournalPath().toStdString(), since).entries) {
        if (entry.mac == mac) events << QString::fromLatin1(vexor::JournalEventName(entry.event));
    }
    return events;
}

}  // namespace

class ApplyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void refusedLoginPromptsAgainUntilCancelled_data();
    void refusedLoginPromptsAgainUntilCancelled();
    void refusingDeviceReportsFailure();
    void deviceSilentOnSettingsReportsTimeOut();
    void silentDeviceIsReportedAsNotAnswering();
    void selectedRecorderIsChangedWhenTwoShareAnAddress();
    void tooLongDefaultUserIsRefusedBeforeSending();
    void unreadableSettingsFileIsSaid_data();
    void unreadableSettingsFileIsSaid();
    void tooLongPasswordFromPromptIsRefusedBeforeSending();
    void deviceMovedAfterLoginStillTakesTheSettings();
    void addressOfAnotherDeviceIsRefused_data();
    void addressOfAnotherDeviceIsRefused();
    void twoDevicesAtTheNewAddressAreAConflict();
    void nothingIsSentWhenTheJournalCannotBeOpened();
    void staleMessagesGoAndSuccessIsNotAnError();
    void panelTakesNoInputWhileTheRecorderSettles();
    void panelSaysTheAddressModeAndWhatApplyChanges();
    void loginPromptNamesTheRecorderAndKeepsTheUserName();
};

void ApplyTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void ApplyTest::cleanup() {
    QSettings().clear();
}

void ApplyTest::refusedLoginPromptsAgainUntilCancelled_data() {
    QTest::addColumn<int>("version");
    QTest::newRow("v1") << 1;
    QTest::newRow("v3") << 3;
}

void ApplyTest::refusedLoginPromptsAgainUntilCancelled() {
    QFETCH(int, version);
    DialogHarness h(OneDevice(vexor::sim::Behaviour::Normal, version));
    const std::string since = vexor::JournalTimeNow();
    QVERIFY(h.Open());
    h.modals().ScriptLogins({std::make_pair(QStringLiteral("admin"), QStringLiteral("wrong")), std::nullopt});

    ApplyNewAddress(h);
    // The silent first attempt with "admin" and an empty password is refused, then "wrong"
    // is; both prompts belong to the one run, which ends when the second is cancelled.
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 2; }, 2000));
    QCOMPARE(h.modals().seen, (QStringList{kFirstPrompt, kLaterPrompt}));

    // Cancelled: the change is over with a word that nothing was changed, nothing runs or
    // ticks, and no new search follows.
    QTest::qWait(1200);
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(CountdownStopped(h));
    QCOMPARE(h.CountdownText(), QString());
    QCOMPARE(h.MessageText(), kRefusedAndCancelled);
    // The journal tells the same story: the recorder refused, and that is how the change ended.
    std::vector<vexor::JournalEntry> ends;
    for (const vexor::JournalEntry& entry : vexor::ReadJournal(vexor::JournalPath().toStdString(), since).entries) {
        if (entry.mac == "02:4e:7a:00:00:01") ends.push_back(entry);
    }
    QVERIFY(!ends.empty());
    QCOMPARE(QString::fromStdString(ends.back().result), QStringLiteral("refused-login"));
    QCOMPARE(h.modals().seen.size(), 2);
    QCOMPARE(h.simulator().Counters().requests, 2u);
    QCOMPARE(h.done().applyDone, 1);
    QCOMPARE(h.done().searchDone, 1);
}

void ApplyTest::refusingDeviceReportsFailure() {
    DialogHarness h(OneDevice(vexor::sim::Behaviour::Refuse, 3));
    QVERIFY(h.Open());
    h.modals().ScriptLogins({std::make_pair(QStringLiteral("admin"), QStringLiteral("1234"))});
    ApplyNewAddress(h);
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 2; }, 2000));
    QCOMPARE(h.modals().seen, (QStringList{kFirstPrompt, QStringLiteral("box:Network Settings Failed")}));
    QCOMPARE(h.CountdownText(), QString());
    // No new search follows a failure.
    QTest::qWait(300);
    QCOMPARE(h.done().searchDone, 1);
    QCOMPARE(h.simulator().Devices()[0].ip, (vexor::Ipv4Bytes{192, 168, 1, 10}));
}

void ApplyTest::deviceSilentOnSettingsReportsTimeOut() {
    DialogHarness h(OneDevice(vexor::sim::Behaviour::SilentOnSettings, 3));
    QVERIFY(h.Open());
    h.modals().ScriptLogins({std::make_pair(QStringLiteral("admin"), QStringLiteral("1234"))});
    ApplyNewAddress(h);
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 2; }, 2000));
    QCOMPARE(h.modals().seen, (QStringList{kFirstPrompt, QStringLiteral("box:Time out!")}));
    QCOMPARE(h.CountdownText(), QString());
    // No new search follows a time-out either.
    QTest::qWait(300);
    QCOMPARE(h.done().searchDone, 1);
    QCOMPARE(h.simulator().Devices()[0].ip, (vexor::Ipv4Bytes{192, 168, 1, 10}));
}

// A recorder that does not answer the login is reported as such, never as a wrong password
// with a new prompt.
void ApplyTest::silentDeviceIsReportedAsNotAnswering() {
    DialogHarness h(OneDevice(vexor::sim::Behaviour::Silent, 1));
    QVERIFY(h.Open());
    QElapsedTimer clock;
    ApplyNewAddress(h);
    clock.start();
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 1; }, 10000));
    const qint64 elapsed = clock.elapsed();
    // The client's own answer time of 3000 ms decides, not the worker's 7.5 s bound.
    QVERIFY2(elapsed >= 2900 && elapsed < 4500, qPrintable(QString::number(elapsed)));
    QCOMPARE(h.modals().seen, QStringList{QStringLiteral("box:The recorder did not answer.")});
    QVERIFY(h.WaitApplies(1, 2000));
    QTest::qWait(200);
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(CountdownStopped(h));
    QCOMPARE(h.simulator().Counters().requests, 1u);
    // No new search follows.
    QCOMPARE(h.done().searchDone, 1);
}

// Two recorders at one factory address are two rows; the one selected is the one changed, and
// after the change and its search it is the one selected, with a line that names it.
void ApplyTest::selectedRecorderIsChangedWhenTwoShareAnAddress() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(2);
    fleet[0].protocolVersion = 1;
    fleet[1].protocolVersion = 3;
    fleet[1].ip = fleet[0].ip;
    DialogHarness h(fleet);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QCOMPARE(h.Rows().size(), 2);
    const int second = h.RowOf(QStringLiteral("Recorder-2"));
    QCOMPARE(second, 1);
    QVERIFY(h.SelectRow(second));
    const QString mac = h.dialog().SelectedMac();
    QVERIFY(h.WaitIdle(1000));
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));
    h.Click("applyButton");
    QVERIFY(h.WaitApplies(1, 30000));
    QVERIFY(h.WaitSearches(2));

    QCOMPARE(h.simulator().Devices()[1].ip, (vexor::Ipv4Bytes{192, 168, 1, 77}));
    QCOMPARE(h.simulator().Devices()[0].ip, fleet[0].ip);
    // Not the first row: the recorder just changed, with its new address in the panel.
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-2"));
    QCOMPARE(h.dialog().SelectedMac(), mac);
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed("192.168.1.77"));
    QCOMPARE(h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-2"), QStringLiteral("192.168.1.77")));
    QCOMPARE(h.modals().seen, QStringList());
}

void ApplyTest::tooLongDefaultUserIsRefusedBeforeSending() {
    QSettings().setValue(QStringLiteral("DefaultLoginUser"), QString(49, u'u'));
    DialogHarness h(OneDevice(vexor::sim::Behaviour::Normal, 1));
    QVERIFY(h.Open());
    ApplyNewAddress(h);
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 1; }, 2000));
    QCOMPARE(h.modals().seen, QStringList{QStringLiteral("box:The user name is too long (at most 48 bytes).")});
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(CountdownStopped(h));
    QTest::qWait(300);
    QCOMPARE(h.simulator().Counters().requests, 0u);
    QCOMPARE(h.done().applyDone, 0);
}

void ApplyTest::unreadableSettingsFileIsSaid_data() {
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("a readable file") << false;
    QTest::newRow("a folder in its place") << true;
}

// A settings file the window cannot read (a folder in its place stops root too) is named on the
// message line when Apply takes the fallback login, which then goes through; a readable one
// says nothing.
void ApplyTest::unreadableSettingsFileIsSaid() {
    QFETCH(bool, folderInItsPlace);
    const QString file = QSettings().fileName();
    QSettings().setValue(QStringLiteral("DefaultLoginUser"), QStringLiteral("admin"));
    if (folderInItsPlace) {
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    }
    const auto removeFolder = qScopeGuard([&] {
        if (folderInItsPlace) QDir(file).removeRecursively();
    });
    {
        // Empty password: the fallback login is accepted.
        DialogHarness h(vexor::sim::GenerateFleet(1));
        QVERIFY(h.Open());
        ApplyNewAddress(h);
        const QString said =
            QStringLiteral("The settings file %1 cannot be read; the default login is taken as user admin with an "
                           "empty password.")
                .arg(file);
        QCOMPARE(h.MessageText(), folderInItsPlace ? said : QString());
        QVERIFY(h.WaitApplies(1, 15000));
        QVERIFY(h.WaitSearches(2));
        QCOMPARE(h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.50")));
        QCOMPARE(h.modals().seen, QStringList());
    }
}

void ApplyTest::tooLongPasswordFromPromptIsRefusedBeforeSending() {
    DialogHarness h(OneDevice(vexor::sim::Behaviour::Normal, 3));
    QVERIFY(h.Open());
    // 50 bytes still fit a version-3 token; 51 do not.
    h.modals().ScriptLogins({std::make_pair(QStringLiteral("admin"), QString(51, u'p'))});
    ApplyNewAddress(h);
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 2; }, 10000));
    QCOMPARE(h.modals().seen.at(0), kFirstPrompt);
    QVERIFY(h.modals().seen.at(1).startsWith(QStringLiteral("box:The password is too long")));
    QTest::qWait(300);
    QCOMPARE(h.simulator().Counters().requests, 1u);
    QCOMPARE(h.done().applyDone, 1);
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(CountdownStopped(h));
}

void ApplyTest::deviceMovedAfterLoginStillTakesTheSettings() {
    // Empty password: the silent first login is accepted, so no prompt comes between.
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(1);
    fleet[0].protocolVersion = 3;
    const vexor::MacBytes mac = fleet[0].mac;
    DialogHarness h(fleet);
    QVERIFY(h.Open());
    QVERIFY(
        !h.simulator().SetDeviceAddress(vexor::MacBytes{0x02, 0, 0, 0, 0, 0x63}, vexor::Ipv4Bytes{192, 168, 1, 98}));

    // The worker looks at the login answer only after a 25 ms pause, so a 1 ms poll moves the
    // device between the accepted login and the set-network request; the request count at the
    // move proves that order rather than assuming it.
    std::optional<std::uint64_t> requestsAtMove;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        const vexor::sim::SimCounters counters = h.simulator().Counters();
        if (requestsAtMove || counters.answers < 1) return;
        requestsAtMove = counters.requests;
        QVERIFY(h.simulator().SetDeviceAddress(mac, vexor::Ipv4Bytes{192, 168, 1, 99}));
        mover.stop();
    });
    mover.start(1);
    ApplyNewAddress(h);
    QVERIFY(h.WaitApplies(1, 30000));
    QVERIFY(requestsAtMove.has_value());
    QCOMPARE(*requestsAtMove, 1u);

    // The set-network request goes to the window's target address, not to the address the
    // device was listed with, and the device recognises it by its hardware address: it is
    // accepted, and the address typed in the window replaces the one set behind its back.
    QCOMPARE(h.modals().seen, QStringList());
    QCOMPARE(h.simulator().Counters().requests, 2u);
    QCOMPARE(h.simulator().Devices()[0].ip, (vexor::Ipv4Bytes{192, 168, 1, 50}));
    QVERIFY(h.WaitSearches(2));
    QCOMPARE(h.Rows().size(), 1);
    QVERIFY2(h.Rows().at(0).startsWith(QStringLiteral("Recorder-1|192.168.1.50|")), qPrintable(h.Rows().at(0)));
    QCOMPARE(h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.50")));
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(CountdownStopped(h));
}

void ApplyTest::addressOfAnotherDeviceIsRefused_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("held");

    QTest::newRow("a listed recorder")
        << "192.168.1.11"
        << "The new address is not free: 192.168.1.11 is held by 02:4e:7a:00:00:02 (Recorder-2), another device that "
           "answered the search.";
    // The list shows recorders only; every device that answered holds its address all the same.
    QTest::newRow("a camera the list leaves out")
        << "192.168.1.14"
        << "The new address is not free: 192.168.1.14 is held by 02:4e:7a:00:00:05 (Camera), another device that "
           "answered the search.";
}

// Apply onto an address that another device holds: refused with the reason on the message
// line, nothing sent (no login, no settings), nothing journaled, and what is typed stays.
void ApplyTest::addressOfAnotherDeviceIsRefused() {
    QFETCH(QString, address);
    QFETCH(QString, held);
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    QVERIFY(h.WaitIdle(1000));
    const std::string since = vexor::JournalTimeNow();
    h.TypeAddress("ipAddress", address);
    h.Click("applyButton");
    QVERIFY(h.WaitApplies(1, 10000));
    QCOMPARE(h.MessageText(), held);
    // The message is longer than its line: the window makes room for it on a screen that has
    // the room, rather than hiding its bottom row behind a scroll bar.
    auto* scroll = h.dialog().findChild<QScrollArea*>(QStringLiteral("windowScroll"));
    QVERIFY(scroll != nullptr);
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
    QCOMPARE(h.simulator().Counters().requests, 0u);
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed(qPrintable(address)));
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-1"));
    QVERIFY(CountdownStopped(h));
    QCOMPARE(h.CountdownText(), QString());
    QTest::qWait(300);
    QCOMPARE(h.modals().seen, QStringList());
    QCOMPARE(h.done().searchDone, 1);
    QCOMPARE(JournalEvents(since, "02:4e:7a:00:00:01"), QStringList());
    QCOMPARE(h.simulator().Devices()[0].ip, (vexor::Ipv4Bytes{192, 168, 1, 10}));
}

// A recorder switched on while the change settled answers at the address the change moved the
// recorder to: the change ends in conflict, said plainly with the other device's MAC, and the
// list shows both.
void ApplyTest::twoDevicesAtTheNewAddressAreAConflict() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(2);
    fleet[1].name = "Latecomer";
    fleet[1].behaviour = vexor::sim::Behaviour::Latecomer;
    fleet[1].ip = vexor::Ipv4Bytes{192, 168, 1, 60};
    DialogHarness h(fleet);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QCOMPARE(h.Names(), QStringList{"Recorder-1"});
    QVERIFY(h.WaitIdle(1000));
    const std::string since = vexor::JournalTimeNow();
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.60"));
    h.Click("applyButton");
    QVERIFY(h.WaitApplies(1, 20000));
    QVERIFY(h.WaitSearches(2));

    const QString conflict = QStringLiteral(
        "Two devices now answer at 192.168.1.60: Recorder-1 took the new settings, "
        "and 02:4e:7a:00:00:02 answers there too. Give one of them another address.");
    QCOMPARE(h.modals().seen, QStringList{"box:" + conflict});
    QCOMPARE(h.MessageText(), conflict + QStringLiteral("\nNote: 192.168.1.60 was not checked on the link: no "
                                                        "interface of this machine is in its subnet."));
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-1"));
    QVERIFY2(h.Rows().contains(QStringLiteral("Recorder-1|192.168.1.60|255.255.255.0|192.168.1.1")),
             qPrintable(h.Rows().join(u',')));
    QVERIFY2(h.Rows().contains(QStringLiteral("Latecomer|192.168.1.60|255.255.255.0|192.168.1.1")),
             qPrintable(h.Rows().join(u',')));
    QCOMPARE(JournalEvents(since, "02:4e:7a:00:00:01"), (QStringList{"planned", "sent", "accepted", "conflict"}));
}

// The record of a change must never be lost: without a journal that can be written, Apply
// sends nothing and says why; what is typed stays.
void ApplyTest::nothingIsSentWhenTheJournalCannotBeOpened() {
    // A folder where the journal's file belongs; an earlier journal of these tests waits aside.
    const QString path = vexor::JournalPath();
    const QString aside = path + QStringLiteral(".aside");
    QVERIFY(!QFile::exists(aside));
    const bool moved = QFile::exists(path) && QFile::rename(path, aside);
    const auto restore = qScopeGuard([&] {
        QDir().rmdir(path);
        if (moved) QFile::rename(aside, path);
    });
    QVERIFY(QDir().mkpath(path));

    DialogHarness h(OneDevice(vexor::sim::Behaviour::Normal, 3));
    QVERIFY(h.Open());
    ApplyNewAddress(h);
    QCOMPARE(h.MessageText(), QStringLiteral("Nothing was sent: cannot open the journal %1: Is a directory. No "
                                             "change is made that could not be recorded.")
                                  .arg(path));
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(CountdownStopped(h));
    QTest::qWait(300);
    QCOMPARE(h.simulator().Counters().requests, 0u);
    QCOMPARE(h.done().applyDone, 0);
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed("192.168.1.50"));
}

// A refusal said with no recorder selected is about that moment: selecting one, or a search
// that ends, takes it away. Success is said in the system's colours, a problem in red.
void ApplyTest::staleMessagesGoAndSuccessIsNotAnError() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(1000));
    QLabel* line = h.Label("messageText");
    const QColor red(255, 0, 0);
    const auto refuseWithNothingSelected = [&] {
        QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
        QVERIFY(h.Deselect());
        h.TypeAddress("ipAddress", QString());
        h.Click("applyButton");
        QVERIFY2(h.MessageText().startsWith(QStringLiteral("Invalid IP Address!")), qPrintable(h.MessageText()));
        QCOMPARE(line->palette().color(QPalette::WindowText), red);
    };

    refuseWithNothingSelected();
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    QCOMPARE(h.MessageText(), QString());

    refuseWithNothingSelected();
    h.Click("refreshButton");
    QVERIFY(h.WaitSearches(2));
    QCOMPARE(h.MessageText(), QString());

    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));
    h.Click("applyButton");
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(h.WaitSearches(3));
    QCOMPARE(h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.77")));
    QVERIFY(line->palette().color(QPalette::WindowText) != red);
    QCOMPARE(line->palette().color(QPalette::WindowText), h.dialog().palette().color(QPalette::WindowText));
}

// From Apply until the search after the change lists the recorder anew, Apply, the DHCP choice
// and the fields are disabled, with the reason in their tooltips under the countdown line; then
// they take input again.
void ApplyTest::panelTakesNoInputWhileTheRecorderSettles() {
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.settle = std::chrono::milliseconds(2000);
    DialogHarness h(vexor::sim::GenerateFleet(1), options);
    QVERIFY(h.Open());
    ApplyNewAddress(h);
    const QString why =
        QStringLiteral("Apply and the address fields wait until the recorder has taken its new settings.");
    QWidget* controls[] = {h.Button("applyButton"), h.Dhcp(), h.Field("ipAddress"), h.Field("netmask"),
                           h.Field("gateway")};
    QTRY_VERIFY_WITH_TIMEOUT(!h.CountdownText().isEmpty(), 3000);
    for (QWidget* control : controls) {
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(control->toolTip(), why);
    }
    QVERIFY(h.CountdownText().startsWith(QStringLiteral("Please wait while setting.")) ||
            h.CountdownText() == QStringLiteral("Checking that the address is free…"));
    // Work that goes on is no problem: not in the red of one.
    QCOMPARE(h.Label("countdownText")->palette().color(QPalette::WindowText),
             h.dialog().palette().color(QPalette::WindowText));
    // A second press and typing reach nothing.
    h.Click("applyButton");
    QTest::keyClicks(h.Field("ipAddress")->Octet(3), QStringLiteral("9"));
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed("192.168.1.50"));
    QCOMPARE(h.MessageText(), QString());

    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(h.WaitSearches(2));
    for (QWidget* control : controls) {
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(control->toolTip(), QString());
    }
    QCOMPARE(h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.50")));
    QCOMPARE(h.done().applyDone, 1);
}

// The panel names the recorder's address mode and, before Apply, what Apply would make of it.
void ApplyTest::panelSaysTheAddressModeAndWhatApplyChanges() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::test::StandardFleet();
    fleet[5].dhcp = 7;  // Recorder-6 reports no address mode
    DialogHarness h(fleet);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(1000));
    struct Case {
        const char* recorder;
        bool chooseDhcp;
        const char* mode;
        const char* warning;
    };
    const Case cases[] = {
        {"Recorder-3", false, "Address mode: PPPoE", "Apply gives this recorder a static address instead of PPPoE."},
        {"Recorder-3", true, "Address mode: PPPoE",
         "Apply makes this recorder take its address by DHCP instead of PPPoE."},
        {"Recorder-6", false, "Address mode: none",
         "This recorder reports no address mode: Apply gives it a static address."},
        {"Recorder-1", false, "Address mode: Static IP", ""},
        {"Recorder-1", true, "Address mode: Static IP",
         "Apply makes this recorder take its address by DHCP instead of its static one."},
        {"Recorder-2", true, "Address mode: DHCP", ""},
        {"Recorder-2", false, "Address mode: DHCP", "Apply gives this recorder a static address instead of DHCP."},
    };
    for (const Case& c : cases) {
        QVERIFY(h.SelectRow(h.RowOf(QString::fromLatin1(c.recorder))));
        h.ChooseDhcp(c.chooseDhcp);
        QCOMPARE(h.Label("modeText")->text(), QString::fromLatin1(c.mode));
        QCOMPARE(h.Label("modeWarning")->text(), QString::fromUtf8(c.warning));
        QVERIFY(h.Label("modeWarning")->isVisible());
    }
    // Refresh empties the panel, the mode with it, until a recorder is shown again.
    QVERIFY(h.Deselect());
    h.Click("refreshButton");
    QCOMPARE(h.Label("modeText")->text(), QString());
    QCOMPARE(h.Label("modeWarning")->text(), QString());
    QVERIFY(h.WaitSearches(2));
}

// The prompt names the recorder that refused, the next one keeps the user name typed and starts
// on the password, and Cancel leaves a word on the message line. The prompts run modally inside
// the window, so they are answered from a timer.
void ApplyTest::loginPromptNamesTheRecorderAndKeepsTheUserName() {
    DialogHarness h(OneDevice(vexor::sim::Behaviour::Normal, 3));
    h.modals().leaveOpen = true;
    QVERIFY(h.Open());

    struct Seen {
        QString title, recorder, userName, password, focus;
    };
    QList<Seen> seen;
    QPointer<QWidget> answered;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* login = qobject_cast<vexor::LoginDialog*>(QApplication::activeModalWidget());
        if (login == nullptr || login == answered || !login->isVisible()) {
            return;
        }
        answered = login;
        auto* user = login->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        auto* password = login->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        // The prompt's own focus child: the window system may hand it the focus a moment later.
        const QWidget* focus = login->focusWidget();
        seen << Seen{login->windowTitle(), login->findChild<QLabel*>(QStringLiteral("recorderText"))->text(),
                     user->text(), password->text(), focus ? focus->objectName() : QString()};
        if (seen.size() == 1) {
            QTest::keyClicks(user, QStringLiteral("installer"));
            QTest::keyClicks(password, QStringLiteral("wrong"));
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        } else {
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        }
    });
    answer.start(20);
    ApplyNewAddress(h);
    QVERIFY(h.WaitApplies(1, 15000));
    answer.stop();

    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].title, QStringLiteral("Login: Recorder-1 (192.168.1.10)"));
    QCOMPARE(seen[0].recorder, QStringLiteral("Recorder-1 (192.168.1.10) refused the default login."));
    QCOMPARE(seen[0].userName, QString());
    QCOMPARE(seen[0].focus, QStringLiteral("userNameEdit"));
    QCOMPARE(seen[1].recorder, QStringLiteral("Recorder-1 (192.168.1.10) refused the login."));
    QCOMPARE(seen[1].userName, QStringLiteral("installer"));
    QCOMPARE(seen[1].password, QString());
    QCOMPARE(seen[1].focus, QStringLiteral("passwordEdit"));
    QCOMPARE(h.MessageText(), kRefusedAndCancelled);
    QCOMPARE(h.simulator().Devices()[0].ip, (vexor::Ipv4Bytes{192, 168, 1, 10}));
}

QTEST_MAIN(ApplyTest)
#include "apply_test.moc"
