// Every way out of the window, at every moment of the work: a close during a change asks first,
// and then the window closes within its bounds without freezing, both workers are joined, the
// journal keeps how the change ended, and nothing is reported or sent afterwards.

#include "dialog_harness.h"

#include "widgets/ipv4_field.h"
#include "dialogs/login_dialog.h"
#include "frontend/journal_location.h"

#include "sim/fleet.h"
#include "workflow/change_journal.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>

using vexor::MainWindow;
using vexor::test::DialogHarness;

class CloseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void closeStopsTheWork_data();
    void closeStopsTheWork();
    void exitWhileIdleClosesAtOnce();
    void exitDuringAChangeAnsweredNoKeepsItRunning();
    void closeWhilePromptIsOpen();
    void enterAndEscapeNeverEndTheProgram_data();
    void enterAndEscapeNeverEndTheProgram();
};

void CloseTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void CloseTest::closeStopsTheWork_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("question");    // what the close asks, answered Yes; empty: none
    QTest::addColumn<QString>("journalEnd");  // the journal's last word on the change

    // A search changes nothing: it goes without a question.
    const QString asked = QStringLiteral("stop:Stop the change of Recorder-1 and exit?|");
    const struct {
        const char* phase;
        QString question;
        const char* journalEnd;
    } phases[] = {
        {"search", QString(), ""},
        {"login wait",
         asked + "The login ends before the new settings are sent; Recorder-1 keeps its settings. The journal of "
                 "changes records the change as cancelled.",
         "cancelled"},
        {"settings wait",
         asked + "Recorder-1 accepted the new settings; the wait for it and the search that verifies them end, and "
                 "nothing more is sent. The journal of changes records the change as interrupted: not verified at "
                 "its new address.",
         "interrupted"},
    };
    for (const auto& phase : phases) {
        for (const char* way : {"exit", "close box"}) {
            QTest::addRow("%s during %s", way, phase.phase)
                << way << phase.phase << phase.question << QString::fromLatin1(phase.journalEnd);
        }
    }
}

void CloseTest::closeStopsTheWork() {
    QFETCH(QString, way);
    QFETCH(QString, phase);
    QFETCH(QString, question);
    QFETCH(QString, journalEnd);
    const std::string since = vexor::JournalTimeNow();

    // A silent device keeps the login wait going; a normal one accepts at once and leaves the
    // worker in its 20-second settings wait.
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(1);
    fleet[0].behaviour =
        phase == QStringLiteral("login wait") ? vexor::sim::Behaviour::Silent : vexor::sim::Behaviour::Normal;
    // The recorder's own 20 seconds, so that the settings wait is still on when the window
    // closes, and the protocol's 3-second search, so that a search is on 300 ms after the start.
    vexor::WindowOptions options = vexor::test::RealTimes();
    if (phase != QStringLiteral("search")) {
        options.searchDuration = vexor::test::QuickTimes().searchDuration;
    }
    DialogHarness h(fleet, options);
    QVERIFY(h.Open());
    MainWindow& d = h.dialog();

    if (phase == QStringLiteral("search")) {
        QTest::qWait(300);
    } else {
        QVERIFY(h.WaitSearches(1));
        QVERIFY(h.WaitIdle(1000));
        h.TypeAddress("ipAddress", QStringLiteral("192.168.1.60"));
        h.Click("applyButton");
        const std::uint64_t requests = phase == QStringLiteral("login wait") ? 1 : 2;
        QVERIFY(QTest::qWaitFor([&] { return h.simulator().Counters().requests == requests; }, 5000));
        QTest::qWait(1000);
    }
    QVERIFY(d.IsBusy());
    const vexor::sim::SimCounters before = h.simulator().Counters();

    // The window goes on with its events while the work ends: a timer due at once fires
    // during the close, and no gap between the ticks of a short timer is one that a frozen
    // window would make.
    bool servedDuringClose = false;
    QTimer::singleShot(0, [&] { servedDuringClose = true; });
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start();
    if (way == QStringLiteral("exit")) {
        h.Click("exitButton");
    } else {
        d.close();
    }
    const qint64 elapsed = clock.elapsed();
    ticker.stop();
    longestGap = std::max(longestGap, elapsed - lastTick);

    QVERIFY(servedDuringClose);
    // A window that waited on this thread for a worker in its 3-second receive would pause for
    // seconds; a loaded two-core machine under a sanitizer pauses any window for about 200 ms.
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    QVERIFY(!d.isVisible());
    QVERIFY(!d.IsBusy());
    QVERIFY(!d.findChild<QTimer*>(QStringLiteral("countdownTimer"))->isActive());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Cancelled work ends at once, whichever way the window was closed: well before the
    // 3-second receive or the 20-second settle wait it cut short.
    QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));

    // Past the moment when the silent device's time-out would have asked for a login, and past
    // the end of a search: nothing is shown, searched or sent.
    QTest::qWait(3500);
    QCOMPARE(h.modals().seen, question.isEmpty() ? QStringList() : QStringList{question});
    QStringList journal;
    for (const vexor::JournalEntry& entry : vexor::ReadJournal(vexor::JournalPath().toStdString(), since).entries) {
        journal << QString::fromLatin1(vexor::JournalEventName(entry.event));
    }
    QCOMPARE(journal.isEmpty() ? QString() : journal.last(), journalEnd);
    const vexor::sim::SimCounters after = h.simulator().Counters();
    QCOMPARE(after.requests, before.requests);
    QCOMPARE(after.probes, before.probes);
    // The workers still posted their last word; the window did nothing with it.
    QCOMPARE(h.done().searchDone, 1);
    QCOMPARE(h.done().applyDone, phase == QStringLiteral("search") ? 0 : 1);
    QCOMPARE(h.CountdownText(), QString());
    QCOMPARE(h.MessageText(), QString());
}

void CloseTest::exitWhileIdleClosesAtOnce() {
    DialogHarness h(vexor::sim::GenerateFleet(1));
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    MainWindow& d = h.dialog();
    QVERIFY(h.WaitIdle(1000));
    QElapsedTimer clock;
    clock.start();
    h.Click("exitButton");
    // Nothing to wait for: no worker bound (2 s) is spent.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int{QDialog::Rejected});
}

// No to the question leaves the change running: the window stays, the recorder takes its new
// settings, and the change is verified and said as any other.
void CloseTest::exitDuringAChangeAnsweredNoKeepsItRunning() {
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.settle = std::chrono::milliseconds(3000);
    DialogHarness h(vexor::sim::GenerateFleet(1), options);
    h.modals().stops = {false};
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(1000));
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.60"));
    h.Click("applyButton");
    QVERIFY(QTest::qWaitFor([&] { return h.CountdownText().startsWith(QStringLiteral("Please wait")); }, 5000));

    h.Click("exitButton");
    QCOMPARE(h.modals().seen.size(), 1);
    QVERIFY(h.modals().seen.first().startsWith(QStringLiteral("stop:Stop the change of Recorder-1 and exit?|")));
    QVERIFY(h.dialog().isVisible());
    QVERIFY(h.dialog().IsBusy());
    QVERIFY(h.WaitApplies(1, 10000));
    QVERIFY(h.WaitSearches(2));
    QTRY_COMPARE_WITH_TIMEOUT(
        h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.60")), 5000);
    QCOMPARE(h.simulator().Devices()[0].ip, (vexor::Ipv4Bytes{192, 168, 1, 60}));
    QVERIFY(h.dialog().isVisible());
}

// The window is closed from outside while the login prompt is open over it: the prompt ends,
// no further run starts, nothing crashes.
void CloseTest::closeWhilePromptIsOpen() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(1);
    fleet[0].password = "1234";
    DialogHarness h(fleet);
    // The prompt is left to the closer below.
    h.modals().leaveOpen = true;
    QVERIFY(h.Open());
    MainWindow& d = h.dialog();
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(1000));
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.60"));

    bool promptWasOpen = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* login = qobject_cast<vexor::LoginDialog*>(QApplication::activeModalWidget());
        if (login == nullptr) {
            return;
        }
        promptWasOpen = true;
        closer.stop();
        QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("passwordEdit")), QStringLiteral("1234"));
        d.close();
    });
    closer.start(50);
    h.Click("applyButton");
    QVERIFY(QTest::qWaitFor([&] { return !d.isVisible(); }, 10000));
    QVERIFY(promptWasOpen);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTest::qWait(500);
    QVERIFY(!d.IsBusy());
    QCOMPARE(h.simulator().Counters().requests, 1u);
    QCOMPARE(h.done().applyDone, 1);
}

void CloseTest::enterAndEscapeNeverEndTheProgram_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");

    // Enter in the settings panel is Apply: with a bad address its check speaks.
    const QString notPrivate = QStringLiteral(
        "Invalid IP Address! 8.8.8.8 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
            "172.16.0.0/12 or 192.168.0.0/16");
    QTest::newRow("escape on the list") << "escape"
                                        << "list"
                                        << "";
    QTest::newRow("escape in an address field") << "escape"
                                                << "ip"
                                                << "";
    QTest::newRow("enter on the list") << "enter"
                                       << "list"
                                       << "";
    QTest::newRow("enter in an address field") << "enter"
                                               << "ip" << notPrivate;
    QTest::newRow("enter on the DHCP choice") << "enter"
                                              << "dhcp" << notPrivate;
    QTest::newRow("enter in the filter") << "enter"
                                         << "filter"
                                         << "";
    QTest::newRow("escape in the filter") << "escape"
                                          << "filter"
                                          << "";
    // Exit is pressed by a click, Space or Alt+X; Enter on it would lose the typed address.
    QTest::newRow("enter on Exit") << "enter"
                                   << "exit"
                                   << "";
}

void CloseTest::enterAndEscapeNeverEndTheProgram() {
    QFETCH(QString, key);
    QFETCH(QString, where);
    QFETCH(QString, message);
    DialogHarness h(vexor::sim::GenerateFleet(1));
    QVERIFY(h.Open());
    MainWindow& d = h.dialog();
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(1000));
    QCOMPARE(h.Dhcp()->currentText(), QStringLiteral("Disable"));
    h.TypeAddress("ipAddress", QStringLiteral("8.8.8.8"));

    QWidget* target = where == QStringLiteral("list")     ? static_cast<QWidget*>(h.List())
                      : where == QStringLiteral("dhcp")   ? static_cast<QWidget*>(h.Dhcp())
                      : where == QStringLiteral("filter") ? d.findChild<QWidget*>(QStringLiteral("filterEdit"))
                      : where == QStringLiteral("exit")   ? static_cast<QWidget*>(h.Button("exitButton"))
                                                          : static_cast<QWidget*>(h.Field("ipAddress")->Octet(3));
    target->setFocus();
    QTest::keyClick(target, key == QStringLiteral("enter") ? Qt::Key_Return : Qt::Key_Escape);
    QTest::qWait(100);
    QVERIFY(d.isVisible());
    QCOMPARE(h.MessageText(), message);
    QCOMPARE(h.done().searchDone, 1);
    QCOMPARE(h.simulator().Counters().requests, 0u);
}

QTEST_MAIN(CloseTest)
#include "close_test.moc"
