// Settings changes that go through, with both protocol versions, with and without a login
// prompt. The one with prompts waits out the recorder's own 20 seconds with 3-second searches
// and watches the countdown; the others wait a shortened time.

#include "dialog_harness.h"

#include "dialogs/batch_dialog.h"
#include "models/batch_line_model.h"
#include "widgets/ipv4_field.h"
#include "frontend/journal_location.h"

#include "sim/fleet.h"
#include "workflow/change_journal.h"

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using vexor::test::DialogHarness;

class ApplySuccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void changeGoesThrough_data();
    void changeGoesThrough();
    void namesFromTheRecorderShowTheirControlsAsMarks();
    void keyboardOnlyChangeFromTheFirstTab();
};

void ApplySuccessTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void ApplySuccessTest::changeGoesThrough_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<int>("countFrom");

    const QStringList none;
    QTest::newRow("v1 default login") << 1 << "" << none << 2;
    QTest::newRow("v3 default login") << 3 << "" << none << 2;
    QTest::newRow("v3 after two prompts, the recorder's 20 seconds")
        << 3 << "1234"
        << QStringList{QStringLiteral("login:Please input your username and password."),
                       QStringLiteral("login:Invalid Username/Password Combination.")}
        << 20;
}

void ApplySuccessTest::changeGoesThrough() {
    QFETCH(int, version);
    QFETCH(QString, password);
    QFETCH(QStringList, prompts);
    QFETCH(int, countFrom);

    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(2);
    fleet[0].protocolVersion = version;
    fleet[0].password = password.toStdString();
    fleet[1].protocolVersion = version;
    fleet[1].dhcp = 1;
    // The recorder's own 20 seconds and 3-second searches, or the same count run down four
    // times as fast with short searches.
    vexor::WindowOptions options = vexor::test::RealTimes();
    if (countFrom != 20) {
        options = vexor::test::QuickTimes();
        options.countdownTick = std::chrono::milliseconds(250);
        options.settle = countFrom * options.countdownTick;
    }
    DialogHarness h(fleet, options);
    QVERIFY(h.Open());
    h.modals().ScriptLogins({std::make_pair(QStringLiteral("admin"), QStringLiteral("wrong")),
                             std::make_pair(QStringLiteral("admin"), password)});
    QVERIFY(h.WaitSearches(1));
    QCOMPARE(h.Rows().size(), 2);
    QCOMPARE(h.SelectedRow(), 0);
    QCOMPARE(h.Dhcp()->currentText(), QStringLiteral("Disable"));
    QVERIFY(h.WaitIdle(1000));

    // The countdown line as the user sees it, once a tenth of a second.
    QStringList shown;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const QString text = h.CountdownText();
        if (shown.isEmpty() || shown.last() != text) {
            shown << text;
        }
    });
    watcher.start(100);

    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));
    h.TypeAddress("netmask", QStringLiteral("255.255.0.0"));
    h.TypeAddress("gateway", QStringLiteral("192.168.1.254"));
    const std::string since = vexor::JournalTimeNow();
    h.Click("applyButton");

    // The prompts belong to the one run, which ends after the recorder's time.
    QVERIFY(h.WaitApplies(1, 60000));
    QCOMPARE(h.modals().seen, prompts);
    // The result starts a new search, which lists the device at its new address.
    QVERIFY(h.WaitSearches(2));
    watcher.stop();
    QVERIFY(h.Rows().contains(QStringLiteral("Recorder-1|192.168.1.77|255.255.0.0|192.168.1.254")));
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-1"));
    QCOMPARE(h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.77")));
    const vexor::sim::SimDevice changed = h.simulator().Devices()[0];
    QCOMPARE(changed.ip, (vexor::Ipv4Bytes{192, 168, 1, 77}));
    QCOMPARE(changed.dhcp, std::uint8_t{0});

    // The countdown ran down from the recorder's time, a tick at a time, never below 0, and
    // was cleared; before it, the line may have said that the address is checked.
    static const QRegularExpression line(QStringLiteral("^Please wait while setting\\. remain (\\d+) seconds$"));
    QList<int> seconds;
    for (const QString& text : shown) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) {
            seconds << match.captured(1).toInt();
        } else if (text != QStringLiteral("Checking that the address is free…")) {
            QCOMPARE(text, QString());
        }
    }
    QVERIFY2(seconds.size() >= (countFrom * 3) / 4, qPrintable(shown.join(u',')));
    QVERIFY(seconds.contains(countFrom));
    QVERIFY(seconds.last() <= std::min(countFrom, 2));
    for (int k = 1; k < seconds.size(); ++k) {
        // A new run after a prompt starts the count again.
        QVERIFY(seconds[k] == seconds[k - 1] - 1 || seconds[k] == countFrom);
        QVERIFY(seconds[k] >= 0);
    }
    QCOMPARE(h.CountdownText(), QString());
    QVERIFY(!h.dialog().findChild<QTimer*>(QStringLiteral("countdownTimer"))->isActive());

    // The journal holds the change as it happened: who, from what, to what, and how it ended.
    const vexor::JournalRead journal = vexor::ReadJournal(vexor::JournalPath().toStdString(), since);
    QVERIFY2(journal.error.empty(), journal.error.c_str());
    QStringList events;
    for (const vexor::JournalEntry& entry : journal.entries) {
        QCOMPARE(entry.mac, std::string("02:4e:7a:00:00:01"));
        QCOMPARE(entry.run, journal.entries.front().run);
        QCOMPARE(entry.name, std::string("Recorder-1"));
        QCOMPARE(entry.interfaceAddress, std::string("lo (127.0.0.1)"));
        QCOMPARE(entry.before.ip, std::string("192.168.1.10"));
        QCOMPARE(entry.before.netmask, std::string("255.255.255.0"));
        QCOMPARE(entry.after.ip, std::string("192.168.1.77"));
        QCOMPARE(entry.after.netmask, std::string("255.255.0.0"));
        QCOMPARE(entry.after.gateway, std::string("192.168.1.254"));
        QVERIFY(!entry.after.dhcp);
        events << QString::fromLatin1(vexor::JournalEventName(entry.event));
    }
    QCOMPARE(events, (QStringList{"planned", "sent", "accepted", "verified"}));
    QCOMPARE(journal.entries.back().result, std::string("verified"));
}

// A name is the recorder's to choose: a right-to-left override in it must not turn the new
// address on the message line backwards, nor a line break split a cell or the message.
void ApplySuccessTest::namesFromTheRecorderShowTheirControlsAsMarks() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(2);
    fleet[0].name = "Door \u202Egpj.exe\r\nB";
    fleet[1].name = "Gate \u2067x\u2069\tend";
    const QString door = QStringLiteral("Door ?gpj.exe??B");
    const QString gate = QStringLiteral("Gate ?x??end");
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.countdownTick = std::chrono::milliseconds(250);
    options.settle = 2 * options.countdownTick;
    DialogHarness h(fleet, options);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(1000));
    QCOMPARE(h.Names(), (QStringList{door, gate}));
    QCOMPARE(h.SelectedName(), door);

    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));
    h.Click("applyButton");
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(h.WaitSearches(2));
    QCOMPARE(h.MessageText(), vexor::test::AnswersAt(door, QStringLiteral("192.168.1.77")));
    // The recorder's bytes are unchanged: only the showing of them is.
    QCOMPARE(h.simulator().Devices()[0].name, std::string("Door \u202Egpj.exe\r\nB"));

    // Assign addresses names them alike in its plan.
    h.List()->selectAll();
    QStringList offered;
    QTimer::singleShot(0, [&offered] {
        auto* batch = qobject_cast<vexor::BatchDialog*>(QApplication::activeModalWidget());
        if (batch == nullptr) return;
        const QAbstractItemModel* lines = batch->findChild<QTableView*>(QStringLiteral("planTable"))->model();
        for (int row = 0; row < lines->rowCount(); ++row) {
            offered << lines->index(row, vexor::BatchLineModel::kName).data().toString();
        }
        batch->reject();
    });
    h.Click("assignButton");
    QCOMPARE(offered, (QStringList{door, gate}));
}

// An installer who never touches the mouse: from the focus the window opens with, Tab goes
// through the list's buttons to the settings, whose fields come in reading order; Tab from
// Gateway lands on Apply (not on Exit), and Enter there sends what was typed.
void ApplySuccessTest::keyboardOnlyChangeFromTheFirstTab() {
    DialogHarness h(vexor::sim::GenerateFleet(1));
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(1000));
    QCOMPARE(h.SelectedRow(), 0);
    QCOMPARE(h.Dhcp()->currentText(), QStringLiteral("Disable"));
    const auto focusName = [] {
        const QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName() : QString();
    };
    QCOMPARE(focusName(), QStringLiteral("deviceList"));

    QStringList passed;
    for (int tabs = 0; tabs < 20 && focusName() != QStringLiteral("dhcpCombo"); ++tabs) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        passed << focusName();
    }
    QCOMPARE(focusName(), QStringLiteral("dhcpCombo"));
    QVERIFY2(!passed.contains(QStringLiteral("exitButton")), qPrintable(passed.join(u',')));
    const auto typeInto = [&](const char* field, const QString& dotted) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(h.Field(field)->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : dotted) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    };
    typeInto("ipAddress", QStringLiteral("192.168.1.61"));
    typeInto("netmask", QStringLiteral("255.255.0.0"));
    typeInto("gateway", QStringLiteral("192.168.1.254"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("applyButton"));
    // Exit is last, and never the default button that Enter would press.
    for (const char* name : {"applyButton", "exitButton"}) {
        QVERIFY(!h.Button(name)->isDefault() && !h.Button(name)->autoDefault());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(h.WaitSearches(2));
    const vexor::sim::SimDevice device = h.simulator().Devices()[0];
    QCOMPARE(device.ip, (vexor::Ipv4Bytes{192, 168, 1, 61}));
    QCOMPARE(device.netmask, (vexor::Ipv4Bytes{255, 255, 0, 0}));
    QCOMPARE(device.gateway, (vexor::Ipv4Bytes{192, 168, 1, 254}));
    QVERIFY(h.dialog().isVisible());
}

QTEST_MAIN(ApplySuccessTest)
#include "apply_success_test.moc"
