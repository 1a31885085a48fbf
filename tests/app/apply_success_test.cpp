// Settings changes that go through, with both protocol versions, with and without a login
// prompt. Each waits out the device's 20 seconds, as the user does.

#include "dialog_harness.h"

#include "ipv4_field.h"

#include "fleet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using vexor::CVexorDlg;
using vexor::test::DialogHarness;
using vexor::test::Packed;

class ApplySuccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void changeGoesThrough_data();
    void changeGoesThrough();
};

void ApplySuccessTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void ApplySuccessTest::changeGoesThrough_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("prompts");

    const QStringList none;
    QTest::newRow("v1 default login") << 1 << "" << none;
    QTest::newRow("v3 default login") << 3 << "" << none;
    QTest::newRow("v3 after two prompts")
        << 3 << "1234"
        << QStringList{QStringLiteral("login:Please input your username and password."),
                       QStringLiteral("login:Invalid Username/Password Combination.")};
}

void ApplySuccessTest::changeGoesThrough() {
    QFETCH(int, version);
    QFETCH(QString, password);
    QFETCH(QStringList, prompts);

    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(2);
    fleet[0].protocolVersion = version;
    fleet[0].password = password.toStdString();
    fleet[1].protocolVersion = version;
    fleet[1].dhcp = 1;
    DialogHarness h(fleet);
    QVERIFY(h.Open());
    CVexorDlg& d = h.dialog();
    h.modals().ScriptLogins({std::make_pair(QStringLiteral("admin"), QStringLiteral("wrong")),
                             std::make_pair(QStringLiteral("admin"), password)});
    QVERIFY(h.WaitSearches(1));
    QCOMPARE(h.Rows().size(), 2);
    QCOMPARE(d.m_selectedRow, 0);
    QCOMPARE(d.m_dhcpCombo->currentText(), QStringLiteral("Disable"));
    QVERIFY(QTest::qWaitFor([&] { return d.m_running.load() == 0; }, 1000));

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

    d.m_ipAddress->SetAddress(Packed("192.168.1.77"));
    d.m_netmask->SetAddress(Packed("255.255.0.0"));
    d.m_gateway->SetAddress(Packed("192.168.1.254"));
    QTest::mouseClick(d.m_applyButton, Qt::LeftButton);

    // The prompts belong to the one run, which ends after the recorder's 20 seconds.
    QVERIFY(h.WaitApplies(1, 60000));
    QCOMPARE(d.m_applyResult.load(), int{CVexorDlg::ResultSettingsDone});
    QCOMPARE(h.modals().seen, prompts);
    // The result starts a new search, which lists the device at its new address.
    QVERIFY(h.WaitSearches(2));
    watcher.stop();
    QVERIFY(h.Rows().contains(QStringLiteral("Recorder-1|192.168.1.77|255.255.0.0|192.168.1.254")));
    const vexor::sim::SimDevice changed = h.simulator().Devices()[0];
    QCOMPARE(changed.ip, (vexor::Ipv4Bytes{192, 168, 1, 77}));
    QCOMPARE(changed.dhcp, std::uint8_t{0});

    // The countdown ran down from 20, a second at a time, never below 0, and was cleared.
    static const QRegularExpression line(QStringLiteral("^Please wait while setting\\. remain (\\d+) seconds$"));
    QList<int> seconds;
    for (const QString& text : shown) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) {
            seconds << match.captured(1).toInt();
        } else {
            QCOMPARE(text, QString());
        }
    }
    QVERIFY2(seconds.size() >= 15, qPrintable(shown.join(u',')));
    QVERIFY(seconds.contains(20));
    QVERIFY(seconds.last() <= 2);
    for (int k = 1; k < seconds.size(); ++k) {
        // A new run after a prompt starts the count again at 20.
        QVERIFY(seconds[k] == seconds[k - 1] - 1 || seconds[k] == 20);
        QVERIFY(seconds[k] >= 0);
    }
    QCOMPARE(h.CountdownText(), QString());
    QVERIFY(!d.m_countdownTimer->isActive());
}

QTEST_MAIN(ApplySuccessTest)
#include "apply_success_test.moc"
