// Settings changes that do not go through: login prompts, cancelled prompts, refusing and
// silent devices, credentials too long to send, an address that another device holds, a journal
// that cannot be written; one that goes through although the device was re-addressed behind the
// window's back, and one that ends with two devices at one address.

#include "dialog_harness.h"

#include "widgets/ipv4_field.h"
#include "session/journal_location.h"

#include "sim/fleet.h"
#include "workflow/change_journal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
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
    void tooLongPasswordFromPromptIsRefusedBeforeSending();
    void deviceMovedAfterLoginStillTakesTheSettings();
    void addressOfAnotherDeviceIsRefused_data();
    void addressOfAnotherDeviceIsRefused();
    void twoDevicesAtTheNewAddressAreAConflict();
    void nothingIsSentWhenTheJournalCannotBeOpened();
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
    QVERIFY(h.Open());
    h.modals().ScriptLogins({std::make_pair(QStringLiteral("admin"), QStringLiteral("wrong")), std::nullopt});

    ApplyNewAddress(h);
    // The silent first attempt with "admin" and an empty password is refused, then "wrong"
    // is; both prompts belong to the one run, which ends when the second is cancelled.
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 2; }, 2000));
    QCOMPARE(h.modals().seen, (QStringList{kFirstPrompt, kLaterPrompt}));

    // Cancelled: the change is over without a word, nothing runs or ticks, and no new search
    // follows.
    QTest::qWait(1200);
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(CountdownStopped(h));
    QCOMPARE(h.CountdownText(), QString());
    QCOMPARE(h.MessageText(), QString());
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

QTEST_MAIN(ApplyTest)
#include "apply_test.moc"
