// The main window against simulated recorders on loopback: its start, its layout, the list that
// a search fills, the settings panel, Apply's input checks, Configuration and About.

#include "dialog_harness.h"

#include "dialog_units.h"
#include "ipv4_field.h"

#include "fleet.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <memory>

using vexor::CVexorDlg;
using vexor::test::DialogHarness;
using vexor::test::Packed;

// Stands in for the browser: QDesktopServices hands it the URL that would have been opened.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }
};

class MainDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startStateThenListedDevices();
    void layoutAndLook();
    void tabOrderFollowsTemplate();
    void modelPrefixFilter();
    void refreshWhileSearchingStartsNothing();
    void bigFleetKeepsWindowResponsive();
    void settingsPanel_data();
    void settingsPanel();
    void dhcpChoiceKeepsTypedValues();
    void deselectingKeepsPanel();
    void applyChecks_data();
    void applyChecks();
    void configurationOpensDeviceAddress_data();
    void configurationOpensDeviceAddress();
    void aboutBox();

private:
    // One window over the shared fleet for the tests that do not need a fresh start.
    std::unique_ptr<DialogHarness> shared_;
};

void MainDialogTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    shared_ = std::make_unique<DialogHarness>(vexor::test::StandardFleet());
    QVERIFY(shared_->Open());
    QVERIFY(shared_->WaitSearches(1));
}

void MainDialogTest::cleanupTestCase() {
    shared_.reset();
}

void MainDialogTest::startStateThenListedDevices() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    CVexorDlg& d = h.dialog();

    QCOMPARE(d.windowTitle(), QStringLiteral("Vexor Utility"));
    QCOMPARE(d.m_dhcpCombo->count(), 2);
    QCOMPARE(d.m_dhcpCombo->itemText(0), QStringLiteral("Enable"));
    QCOMPARE(d.m_dhcpCombo->itemText(1), QStringLiteral("Disable"));
    QCOMPARE(d.m_dhcpCombo->currentIndex(), 0);
    QCOMPARE(d.m_dhcp, 1);
    for (vexor::Ipv4Field* field : {d.m_ipAddress, d.m_netmask, d.m_gateway}) {
        QVERIFY(!field->isEnabled());
        QVERIFY(field->IsBlank());
    }
    QCOMPARE(h.MessageText(), QString());
    QCOMPARE(h.CountdownText(), QString());
    QCOMPARE(d.m_running.load(), 1);
    QCOMPARE(d.m_waitCursor.load(), 1);
    QVERIFY(d.m_searchThread.Exists());
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(d.m_selectedRow, -1);
    QCOMPARE(d.m_deviceList->rowCount(), 0);

    QVERIFY(h.WaitSearches(1));
    // Filtered, once each, in table order, which is the order of the replies: the version-1
    // probe's first (1, 4, camera, 6), then the version-3 probe's (2, 3, 4 again). The camera is
    // not listed; the device that answered both probes appears once, where its version-3 reply
    // stands, since that is the version it is driven with.
    const QStringList expected = {
        QStringLiteral("Recorder-1|192.168.1.10|255.255.255.0|192.168.1.1"),
        QStringLiteral("Recorder-6|192.168.1.15|255.255.255.0|192.168.1.1"),
        QStringLiteral("Recorder-2|192.168.1.11|255.255.255.0|192.168.1.1"),
        QStringLiteral("Recorder-3|192.168.1.12|255.255.255.0|192.168.1.1"),
        QStringLiteral("Recorder-4|192.168.1.13|255.255.255.0|192.168.1.1"),
    };
    QCOMPARE(h.Rows(), expected);
    QCOMPARE(d.m_selectedRow, 0);
    QCOMPARE(d.m_deviceList->currentIndex().row(), 0);
    QVERIFY(d.m_deviceList->selectionModel()->isRowSelected(0, {}));
    QCOMPARE(d.focusWidget(), d.m_deviceList);
    QCOMPARE(d.m_ipAddress->GetAddress(), Packed("192.168.1.10"));
    QCOMPARE(d.m_netmask->GetAddress(), Packed("255.255.255.0"));
    QCOMPARE(d.m_gateway->GetAddress(), Packed("192.168.1.1"));
    QCOMPARE(d.m_dhcpCombo->currentText(), QStringLiteral("Disable"));
    QVERIFY(d.m_ipAddress->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return d.m_running.load() == 0; }, 1000));
    QCOMPARE(d.m_waitCursor.load(), 0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!d.m_searchThread.Exists());
}

void MainDialogTest::layoutAndLook() {
    CVexorDlg& d = shared_->dialog();
    const QFontMetrics fm(d.font());
    QCOMPARE(d.size(), vexor::DialogUnitsToPixels(fm, 0, 0, 347, 245).size());
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.font().pointSize(), 9);

    struct Control {
        const char* name;
        int id;
        int x, y, w, h;
    };
    const Control controls[] = {
        {"deviceList", 1000, 7, 34, 276, 85},
        {"refreshButton", 1001, 288, 33, 52, 18},
        {"configurationButton", 1002, 288, 56, 52, 19},
        {"aboutButton", 1003, 229, 221, 51, 17},
        {"ipAddress", 1004, 57, 155, 74, 12},
        {"netmask", 1005, 56, 172, 76, 12},
        {"gateway", 1006, 56, 191, 76, 12},
        {"exitButton", 1007, 289, 221, 51, 17},
        {"applyButton", 1008, 288, 151, 52, 18},
        {"titleText", 1011, 7, 14, 159, 11},
        {"lanText", 1012, 7, 135, 59, 11},
    };
    for (const Control& c : controls) {
        auto* widget = d.findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(widget != nullptr, c.name);
        QCOMPARE(widget->property("controlId").toInt(), c.id);
        QCOMPARE(widget->geometry(), vexor::DialogUnitsToPixels(fm, c.x, c.y, c.w, c.h));
    }
    // The red lines keep their row and grow sideways only as far as their longest text needs.
    const Control lines[] = {{"messageText", 1021, 65, 142, 76, 12}, {"countdownText", 1022, 185, 134, 147, 12}};
    const QString longest[] = {QStringLiteral("Invalid IP Address!"),
                               QStringLiteral("Please wait while setting. remain 20 seconds")};
    for (int k = 0; k < 2; ++k) {
        auto* line = d.findChild<QLabel*>(QString::fromLatin1(lines[k].name));
        const QRect cell = vexor::DialogUnitsToPixels(fm, lines[k].x, lines[k].y, lines[k].w, lines[k].h);
        QCOMPARE(line->property("controlId").toInt(), lines[k].id);
        QCOMPARE(line->y(), cell.y());
        QCOMPARE(line->height(), cell.height());
        QVERIFY(line->x() <= cell.x());
        QVERIFY(line->width() >= cell.width());
        QVERIFY(line->geometry().right() < d.width());
        QVERIFY(line->width() >= line->fontMetrics().horizontalAdvance(longest[k]));
    }

    auto* combo = d.findChild<QComboBox*>(QStringLiteral("dhcpCombo"));
    QCOMPARE(combo->property("controlId").toInt(), 1009);
    QCOMPARE(combo->pos(), vexor::DialogUnitsToPixels(fm, 221, 154, 47, 17).topLeft());

    for (const char* name : {"refreshButton", "configurationButton", "aboutButton", "exitButton", "applyButton"}) {
        QVERIFY(d.findChild<QPushButton*>(QString::fromLatin1(name)) != nullptr);
    }
    QCOMPARE(d.m_refreshButton->text(), QStringLiteral("Refresh"));
    QCOMPARE(d.m_configurationButton->text(), QStringLiteral("Configuration"));
    QCOMPARE(d.m_aboutButton->text(), QStringLiteral("About"));
    QCOMPARE(d.m_exitButton->text(), QStringLiteral("Exit"));
    QCOMPARE(d.m_applyButton->text(), QStringLiteral("Apply"));
    QCOMPARE(d.m_titleText->text(), QStringLiteral("Network Video Recorder"));
    QCOMPARE(d.m_lanText->text(), QStringLiteral("LAN"));

    // Title font: bold serif with a cell of at most 20 pixels, on both captions.
    for (QLabel* caption : {d.m_titleText, d.m_lanText}) {
        QVERIFY(caption->font().bold());
        QVERIFY(QFontMetrics(caption->font()).height() <= 20);
        QVERIFY(QFontMetrics(caption->font()).height() >= 16);
    }
    const QString family = QFontInfo(d.m_titleFont).family();
    QVERIFY2(family.contains(QStringLiteral("Serif")) || family.contains(QStringLiteral("Roman")) ||
                 family.contains(QStringLiteral("Times")),
             qPrintable(family));

    // The two message lines are red, the other labels are not.
    QCOMPARE(d.m_messageText->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(d.m_countdownText->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(d.m_lanText->palette().color(QPalette::WindowText) != QColor(255, 0, 0));

    // A report list: four 170-pixel columns, grid lines, one whole row at a time, and the
    // selection drawn the same with or without the focus.
    QTableWidget* list = d.m_deviceList;
    QCOMPARE(list->columnCount(), 4);
    const QStringList headers = {QStringLiteral("Name"), QStringLiteral("IP"), QStringLiteral("Netmask"),
                                 QStringLiteral("Gateway")};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(list->horizontalHeaderItem(c)->text(), headers[c]);
        QCOMPARE(list->columnWidth(c), 170);
    }
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->palette().color(QPalette::Inactive, QPalette::Highlight),
             list->palette().color(QPalette::Active, QPalette::Highlight));
    QVERIFY(!d.windowIcon().isNull());
}

void MainDialogTest::tabOrderFollowsTemplate() {
    CVexorDlg& d = shared_->dialog();
    QList<int> order;
    QWidget* w = d.m_deviceList;
    do {
        const QVariant id = w->property("controlId");
        if (id.isValid() && (w->focusPolicy() & Qt::TabFocus) && !order.contains(id.toInt())) {
            order << id.toInt();
        }
        w = w->nextInFocusChain();
    } while (w != d.m_deviceList);
    QCOMPARE(order, (QList<int>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
}

void MainDialogTest::modelPrefixFilter() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(6);
    const char* const models[] = {"AVXR", "VXR", "vxr-404k", "VX", "VXR-404K", "VXR-808K"};
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        fleet[i].model = models[i];
        fleet[i].protocolVersion = 1;  // one probe's replies: table order is fleet order
    }
    // Two devices with the same hardware address: only the first record counts as unique.
    fleet[5].mac = fleet[4].mac;
    DialogHarness h(fleet);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    // Of the two unique devices before it, only the second passed: it is row 0.
    QCOMPARE(h.Rows(), (QStringList{QStringLiteral("Recorder-2|192.168.1.11|255.255.255.0|192.168.1.1"),
                                    QStringLiteral("Recorder-5|192.168.1.14|255.255.255.0|192.168.1.1")}));
    QCOMPARE(h.dialog().m_selectedRow, 0);
}

void MainDialogTest::refreshWhileSearchingStartsNothing() {
    CVexorDlg& d = shared_->dialog();
    QVERIFY(QTest::qWaitFor([&] { return d.m_running.load() == 0; }, 1000));
    const int before = shared_->done().searchDone;
    const auto probes = shared_->simulator().Counters().probes;
    d.m_refreshButton->click();
    QCOMPARE(d.m_running.load(), 1);
    QCOMPARE(d.m_waitCursor.load(), 1);
    d.m_refreshButton->click();
    d.m_refreshButton->click();
    QVERIFY(shared_->WaitSearches(before + 1));
    QTest::qWait(300);
    // One search: one probe of each version through the one interface, one completion.
    QCOMPARE(shared_->simulator().Counters().probes, probes + 2);
    QCOMPARE(shared_->done().searchDone, before + 1);
    QCOMPARE(shared_->Rows().size(), 5);
    QCOMPARE(d.m_selectedRow, 0);
}

void MainDialogTest::bigFleetKeepsWindowResponsive() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("a sanitizer slows the 2000-reply drain past the search's own time limit");
#endif
    constexpr int kDevices = 2000;
    DialogHarness h(vexor::sim::GenerateFleet(kDevices));
    // The longest the UI thread goes without serving a 5 ms timer while the search fills the list.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    QVERIFY(h.Open());
    clock.start();
    ticker.start();
    // The search lists nothing when its drain of 2000 replies outlasts the worker's 125 polls, which
    // leave it about 125 ms; a busy machine can take that long, so a second and third try are fine.
    for (int search = 1; search <= 3; ++search) {
        QVERIFY(h.WaitSearches(search, 15000));
        if (h.dialog().m_deviceList->rowCount() > 0) {
            break;
        }
        QVERIFY(QTest::qWaitFor([&] { return h.dialog().m_running.load() == 0; }, 1000));
        h.dialog().m_refreshButton->click();
    }
    ticker.stop();
    QCOMPARE(h.dialog().m_deviceList->rowCount(), kDevices);
    QCOMPARE(h.dialog().m_selectedRow, 0);
    qInfo("longest UI pause while %d devices were listed: %lld ms", kDevices, longestGap);
    QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
}

void MainDialogTest::settingsPanel_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<QString>("ip");

    QTest::newRow("static v1") << "Recorder-2"
                               << "Recorder-1"
                               << "Disable" << 0 << "192.168.1.10";
    QTest::newRow("dhcp v3") << "Recorder-1"
                             << "Recorder-2"
                             << "Enable" << 1 << "192.168.1.11";
    // A PPPoE recorder shows its own DHCP state; the choice never carries over.
    QTest::newRow("pppoe after dhcp") << "Recorder-2"
                                      << "Recorder-3"
                                      << "Disable" << 0 << "192.168.1.12";
    QTest::newRow("pppoe after static") << "Recorder-1"
                                        << "Recorder-3"
                                        << "Disable" << 0 << "192.168.1.12";
    QTest::newRow("both versions") << "Recorder-2"
                                   << "Recorder-4"
                                   << "Disable" << 0 << "192.168.1.13";
}

void MainDialogTest::settingsPanel() {
    QFETCH(QString, before);
    QFETCH(QString, device);
    QFETCH(QString, choice);
    QFETCH(int, dhcp);
    QFETCH(QString, ip);
    CVexorDlg& d = shared_->dialog();
    QVERIFY(QTest::qWaitFor([&] { return d.m_running.load() == 0; }, 5000));

    QVERIFY(shared_->SelectRow(shared_->RowOf(before)));
    QVERIFY(shared_->SelectRow(shared_->RowOf(device)));
    QCOMPARE(d.m_selectedRow, shared_->RowOf(device));
    QCOMPARE(d.m_ipAddress->GetAddress(), Packed(qPrintable(ip)));
    QCOMPARE(d.m_netmask->GetAddress(), Packed("255.255.255.0"));
    QCOMPARE(d.m_gateway->GetAddress(), Packed("192.168.1.1"));
    QCOMPARE(d.m_dhcpCombo->currentText(), choice);
    QCOMPARE(d.m_dhcp, dhcp);
    for (vexor::Ipv4Field* field : {d.m_ipAddress, d.m_netmask, d.m_gateway}) {
        QCOMPARE(field->isEnabled(), dhcp == 0);
    }
}

void MainDialogTest::dhcpChoiceKeepsTypedValues() {
    CVexorDlg& d = shared_->dialog();
    QVERIFY(shared_->SelectRow(shared_->RowOf(QStringLiteral("Recorder-1"))));
    QCOMPARE(d.m_dhcpCombo->currentText(), QStringLiteral("Disable"));

    QLineEdit* last = d.m_ipAddress->Octet(3);
    last->selectAll();
    QTest::keyClicks(last, QStringLiteral("77"));
    QCOMPARE(d.m_ipAddress->GetAddress(), Packed("192.168.1.77"));

    // The user picks "Enable", then "Disable" again, with the keyboard.
    d.m_dhcpCombo->setFocus();
    QTest::keyClick(d.m_dhcpCombo, Qt::Key_Up);
    QCOMPARE(d.m_dhcpCombo->currentText(), QStringLiteral("Enable"));
    QCOMPARE(d.m_dhcp, 1);
    QVERIFY(!d.m_ipAddress->isEnabled());
    QCOMPARE(d.m_ipAddress->GetAddress(), Packed("192.168.1.77"));

    QTest::keyClick(d.m_dhcpCombo, Qt::Key_Down);
    QCOMPARE(d.m_dhcpCombo->currentText(), QStringLiteral("Disable"));
    QCOMPARE(d.m_dhcp, 0);
    QVERIFY(d.m_ipAddress->isEnabled());
    QCOMPARE(d.m_ipAddress->GetAddress(), Packed("192.168.1.77"));
}

void MainDialogTest::deselectingKeepsPanel() {
    CVexorDlg& d = shared_->dialog();
    QVERIFY(shared_->SelectRow(shared_->RowOf(QStringLiteral("Recorder-2"))));
    const quint32 shown = d.m_ipAddress->GetAddress();
    // Ctrl+click on the selected row takes the selection away.
    const QRect cell = d.m_deviceList->visualRect(d.m_deviceList->model()->index(d.m_selectedRow, 0));
    QTest::mouseClick(d.m_deviceList->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    QCOMPARE(d.m_selectedRow, -1);
    QCOMPARE(d.m_ipAddress->GetAddress(), shown);
}

void MainDialogTest::applyChecks_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("dhcp");

    const QString badIp = QStringLiteral("Invalid IP Address!");
    const QString badMask = QStringLiteral("Invalid Netmask!");
    const QString badGateway = QStringLiteral("Invalid Gateway!");
    QTest::newRow("private /24") << "192.168.0.1"
                                 << "255.255.255.0"
                                 << "" << QString() << false;
    QTest::newRow("last field 0") << "192.168.0.0"
                                  << "255.255.255.0" << badIp << QString() << false;
    QTest::newRow("last field 255") << "192.168.0.255"
                                    << "255.255.255.0" << badIp << QString() << false;
    QTest::newRow("ten") << "10.0.0.1"
                         << "255.0.0.0"
                         << "" << QString() << false;
    QTest::newRow("172.31 top") << "172.31.255.254"
                                << "255.240.0.0"
                                << "" << QString() << false;
    QTest::newRow("172.32") << "172.32.0.1"
                            << "255.255.0.0" << badIp << QString() << false;
    QTest::newRow("eleven") << "11.0.0.1"
                            << "255.0.0.0" << badIp << QString() << false;
    QTest::newRow("public") << "8.8.8.8"
                            << "255.255.255.0" << badIp << QString() << false;
    QTest::newRow("blank ip") << ""
                              << "255.255.255.0" << badIp << QString() << false;
    QTest::newRow("mask zero") << "192.168.0.1"
                               << "0.0.0.0" << badMask << QString() << false;
    QTest::newRow("blank mask") << "192.168.0.1"
                                << "" << badMask << QString() << false;
    QTest::newRow("mask hole") << "192.168.0.1"
                               << "255.255.0.255" << badMask << QString() << false;
    QTest::newRow("mask 1.0.0.0") << "192.168.0.1"
                                  << "1.0.0.0" << badMask << QString() << false;
    QTest::newRow("mask 128.0.0.0") << "192.168.0.1"
                                    << "128.0.0.0"
                                    << "" << QString() << false;
    QTest::newRow("mask all ones") << "192.168.0.1"
                                   << "255.255.255.255" << badMask << QString() << false;
    QTest::newRow("mask 127.255.255.0") << "192.168.0.1"
                                        << "127.255.255.0" << badMask << QString() << false;
    QTest::newRow("both bad") << "8.8.8.8"
                              << "255.255.0.255" << badIp << QString() << false;
    QTest::newRow("gateway in subnet") << "192.168.0.1"
                                       << "255.255.255.0"
                                       << "" << "192.168.0.254" << false;
    QTest::newRow("gateway outside") << "192.168.0.1"
                                     << "255.255.255.0" << badGateway << "192.168.1.1" << false;
    QTest::newRow("gateway after bad mask") << "192.168.0.1"
                                            << "255.255.0.255" << badMask << "10.0.0.1" << false;
    // With DHCP chosen the greyed-out fields are not checked: a link-local recorder can be put
    // on DHCP.
    QTest::newRow("dhcp link-local") << "169.254.10.20"
                                     << "255.255.0.0"
                                     << "" << "0.0.0.0" << true;
    QTest::newRow("dhcp blank") << ""
                                << ""
                                << "" << QString() << true;
}

void MainDialogTest::applyChecks() {
    QFETCH(QString, ip);
    QFETCH(QString, netmask);
    QFETCH(QString, message);
    QFETCH(QString, gateway);
    QFETCH(bool, dhcp);
    CVexorDlg& d = shared_->dialog();
    QVERIFY(QTest::qWaitFor([&] { return d.m_running.load() == 0; }, 5000));
    // No row selected: input that passes starts nothing, so every row stays a pure check.
    d.m_deviceList->clearSelection();
    QCOMPARE(d.m_selectedRow, -1);
    // The choice as the user makes it, with the keyboard.
    d.m_dhcpCombo->setFocus();
    QTest::keyClick(d.m_dhcpCombo, dhcp ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(d.m_dhcp, dhcp ? 1 : 0);
    ip.isEmpty() ? d.m_ipAddress->ClearAddress() : d.m_ipAddress->SetAddress(Packed(qPrintable(ip)));
    netmask.isEmpty() ? d.m_netmask->ClearAddress() : d.m_netmask->SetAddress(Packed(qPrintable(netmask)));
    gateway.isEmpty() ? d.m_gateway->ClearAddress() : d.m_gateway->SetAddress(Packed(qPrintable(gateway)));
    d.m_messageText->setText(QStringLiteral("from before"));
    d.m_userName = QStringLiteral("someone");
    d.m_loginAttempts = 7;

    QTest::mouseClick(d.m_applyButton, Qt::LeftButton);
    QCOMPARE(shared_->MessageText(), message);
    QCOMPARE(d.m_running.load(), 0);
    QVERIFY(!d.m_applyThread.Exists());
    QVERIFY(!d.m_countdownTimer->isActive());
    // A passing check resets the credentials to the defaults even though nothing starts.
    QCOMPARE(d.m_userName, message.isEmpty() ? QStringLiteral("admin") : QStringLiteral("someone"));
    QCOMPARE(d.m_loginAttempts, message.isEmpty() ? 0 : 7);
}

void MainDialogTest::configurationOpensDeviceAddress_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("url");

    QTest::newRow("port 80") << "Recorder-1"
                             << "http://192.168.1.10";
    QTest::newRow("port 8080") << "Recorder-3"
                               << "http://192.168.1.12:8080";
    QTest::newRow("port 0") << "Recorder-6"
                            << "http://192.168.1.15:0";
    QTest::newRow("both versions") << "Recorder-4"
                                   << "http://192.168.1.13";
    QTest::newRow("no row") << ""
                            << "";
}

void MainDialogTest::configurationOpensDeviceAddress() {
    QFETCH(QString, device);
    QFETCH(QString, url);
    CVexorDlg& d = shared_->dialog();
    QVERIFY(QTest::qWaitFor([&] { return d.m_running.load() == 0; }, 5000));
    if (device.isEmpty()) {
        d.m_deviceList->clearSelection();
    } else {
        QVERIFY(shared_->SelectRow(shared_->RowOf(device)));
    }

    UrlCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "Open");
    QTest::mouseClick(d.m_configurationButton, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    if (url.isEmpty()) {
        QVERIFY(browser.urls.isEmpty());
    } else {
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(url)});
        QCOMPARE(d.m_selectedIp, shared_->dialog().m_deviceList->item(d.m_selectedRow, 1)->text());
    }
}

void MainDialogTest::aboutBox() {
    CVexorDlg& d = shared_->dialog();
    QString title;
    QString text;
    QTimer::singleShot(100, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (about == nullptr) {
            return;
        }
        title = about->windowTitle();
        text = about->findChild<QLabel*>(QStringLiteral("aboutText"))->text();
        about->accept();
    });
    QTest::mouseClick(d.m_aboutButton, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("About Vexor Utility"));
    QVERIFY(text.startsWith(QStringLiteral("Vexor Utility \n")));
    QVERIFY(text.endsWith(QStringLiteral("Version:2.4.1")));
}

QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
