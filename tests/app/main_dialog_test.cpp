// The main window against simulated recorders on loopback: its start, its layout, the list that
// a search fills, the settings panel, Apply's input checks, Configuration and About.

#include "dialog_harness.h"

#include "models/device_table_model.h"
#include "widgets/ipv4_field.h"
#include "frontend/journal_location.h"

#include "sim/fleet.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <memory>

using vexor::MainWindow;
using vexor::Ipv4Field;
using vexor::test::DialogHarness;
using vexor::test::Packed;

namespace {

const QString kNotPrivate = QStringLiteral(
    "Invalid IP Address! 8.8.8.8 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
        "172.16.0.0/12 or 192.168.0.0/16");

}  // namespace

// Stands in for the browser (or the file manager): QDesktopServices hands it the URL that would
// have been opened.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    explicit UrlCatcher(const QString& scheme = QStringLiteral("http")) : scheme_(scheme) {
        QDesktopServices::setUrlHandler(scheme_, this, "Open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }

private:
    QString scheme_;
};

class MainDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startStateThenListedDevices();
    void controlsTextsAndLook();
    void relativePlacement();
    void tabOrderAsAnInstallerTypes();
    void labelsAreBuddiesAndMnemonicsWork_data();
    void labelsAreBuddiesAndMnemonicsWork();
    void accessibleNames();
    void modelPrefixFilter();
    void refreshWhileSearchingStartsNothing();
    void f5Refreshes();
    void bigFleetKeepsWindowResponsive();
    void settingsPanel_data();
    void settingsPanel();
    void dhcpChoiceKeepsTypedValues();
    void deselectingKeepsPanel();
    void applyChecks_data();
    void applyChecks();
    void staleMessageClearsOnAnotherRecorder();
    void noRecorderSelectedSaysSo_data();
    void noRecorderSelectedSaysSo();
    void configurationOpensDeviceAddress_data();
    void configurationOpensDeviceAddress();
    void doubleClickOpensWebPage();
    void noWebPortOpensNothingAndSaysSo();
    void aboutBox();
    void aboutBoxOpensTheJournalFolder();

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

void MainDialogTest::init() {
    // A test of its own window may have left another one active.
    QVERIFY(shared_->Activate());
}

void MainDialogTest::cleanupTestCase() {
    shared_.reset();
}

void MainDialogTest::startStateThenListedDevices() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    MainWindow& d = h.dialog();

    QCOMPARE(d.windowTitle(), QStringLiteral("Vexor Utility"));
    QComboBox* dhcp = h.Dhcp();
    QCOMPARE(dhcp->count(), 2);
    QCOMPARE(dhcp->itemText(0), QStringLiteral("Enable"));
    QCOMPARE(dhcp->itemText(1), QStringLiteral("Disable"));
    QCOMPARE(dhcp->currentIndex(), 0);
    for (const char* name : {"ipAddress", "netmask", "gateway"}) {
        QVERIFY(!h.Field(name)->isEnabled());
        QVERIFY(h.Field(name)->IsBlank());
    }
    QCOMPARE(h.MessageText(), QString());
    QCOMPARE(h.CountdownText(), QString());
    QVERIFY(d.IsBusy());
    QCOMPARE(h.SelectedRow(), -1);
    // The search starts with the window; the simulator answers at once, so its first replies may
    // be listed already, and none but the fleet's.
    QVERIFY(h.List()->model()->rowCount() <= static_cast<int>(vexor::test::StandardFleet().size()));
    QTRY_COMPARE(d.CurrentSearch(), vexor::Searching);
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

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
    QCOMPARE(h.SelectedRow(), 0);
    QCOMPARE(h.List()->currentIndex().row(), 0);
    QCOMPARE(d.SelectedMac(), QStringLiteral("02:4e:7a:00:00:01"));
    QCOMPARE(d.focusWidget(), h.List());
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed("192.168.1.10"));
    QCOMPARE(h.Field("netmask")->GetAddress(), Packed("255.255.255.0"));
    QCOMPARE(h.Field("gateway")->GetAddress(), Packed("192.168.1.1"));
    QCOMPARE(dhcp->currentText(), QStringLiteral("Disable"));
    QVERIFY(h.Field("ipAddress")->isEnabled());
    QVERIFY(h.WaitIdle(1000));
    QCOMPARE(d.CurrentSearch(), vexor::Done);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void MainDialogTest::controlsTextsAndLook() {
    DialogHarness& h = *shared_;
    MainWindow& d = h.dialog();
    struct Control {
        const char* name;
        int id;
        const char* text;  // as shown, without the mnemonic's marker
    };
    const Control controls[] = {
        {"deviceList", 1000, nullptr},
        {"refreshButton", 1001, "Refresh"},
        {"configurationButton", 1002, "Configuration"},
        {"aboutButton", 1003, "About"},
        {"ipAddress", 1004, nullptr},
        {"netmask", 1005, nullptr},
        {"gateway", 1006, nullptr},
        {"exitButton", 1007, "Exit"},
        {"applyButton", 1008, "Apply"},
        {"dhcpCombo", 1009, nullptr},
        {"dhcpLabel", 1010, "Receive DHCP:"},
        {"titleText", 1011, "Network Video Recorder"},
        {"lanText", 1012, "LAN"},
        {"ipLabel", 1013, "IP:"},
        {"netmaskLabel", 1014, "Netmask:"},
        {"gatewayLabel", 1015, "Gateway:"},
        {"messageText", 1021, ""},
        {"countdownText", 1022, ""},
    };
    for (const Control& c : controls) {
        auto* widget = d.findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(widget != nullptr, c.name);
        QVERIFY2(widget->isVisible(), c.name);
        QCOMPARE(widget->property("controlId").toInt(), c.id);
        if (c.text == nullptr) {
            continue;
        }
        QString text;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        }
        QCOMPARE(QString(text).remove(u'&'), QString::fromLatin1(c.text));
    }

    // Title font: bold serif with a cell of at most 20 pixels, on both captions.
    for (const char* name : {"titleText", "lanText"}) {
        const QFont font = h.Label(name)->font();
        QVERIFY(font.bold());
        QVERIFY(QFontMetrics(font).height() <= 20);
        QVERIFY(QFontMetrics(font).height() >= 16);
        const QString family = QFontInfo(font).family();
        QVERIFY2(family.contains(QStringLiteral("Serif")) || family.contains(QStringLiteral("Roman")) ||
                     family.contains(QStringLiteral("Times")),
                 qPrintable(family));
    }
    // The message line is red for the problems it says; the countdown line, which only ever says
    // that work goes on, and the other labels are not.
    QCOMPARE(h.Label("messageText")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(h.Label("countdownText")->palette().color(QPalette::WindowText),
             h.dialog().palette().color(QPalette::WindowText));
    QVERIFY(h.Label("lanText")->palette().color(QPalette::WindowText) != QColor(255, 0, 0));

    // A report list of whole rows, one at a time, grid lines, the selection drawn the same with
    // or without the focus; four columns shown of eleven, the last one only while comparing.
    QTableView* list = h.List();
    const QStringList headers = {QStringLiteral("Name"),         QStringLiteral("IP"),       QStringLiteral("Netmask"),
                                 QStringLiteral("Gateway"),      QStringLiteral("MAC"),      QStringLiteral("Model"),
                                 QStringLiteral("Address mode"), QStringLiteral("Protocol"), QStringLiteral("Web port"),
                                 QStringLiteral("Interface"),    QStringLiteral("Compared")};
    QCOMPARE(list->model()->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(list->isColumnHidden(c), c >= 4);
    }
    QVERIFY(list->showGrid());
    // Several recorders are selected to be given addresses at once.
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->palette().color(QPalette::Inactive, QPalette::Highlight),
             list->palette().color(QPalette::Active, QPalette::Highlight));
    QVERIFY(!d.windowIcon().isNull());
    // A window, not a fixed dialog: it can be resized and maximised.
    QVERIFY(d.minimumSize() != d.maximumSize());
    QVERIFY(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// The original's arrangement, by the controls' positions relative to one another.
void MainDialogTest::relativePlacement() {
    DialogHarness& h = *shared_;
    MainWindow& d = h.dialog();
    const auto rect = [&d](const char* name) {
        const QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(name));
        return QRect(w->mapTo(&d, QPoint(0, 0)), w->size());
    };
    const QRect title = rect("titleText");
    const QRect list = rect("deviceList");
    const QRect refresh = rect("refreshButton");
    const QRect configuration = rect("configurationButton");
    const QRect lan = rect("lanText");
    const QRect ip = rect("ipAddress");
    const QRect netmask = rect("netmask");
    const QRect gateway = rect("gateway");
    const QRect dhcpLabel = rect("dhcpLabel");
    const QRect dhcp = rect("dhcpCombo");
    const QRect apply = rect("applyButton");
    const QRect about = rect("aboutButton");
    const QRect exit = rect("exitButton");
    const QRect message = rect("messageText");
    const QRect countdown = rect("countdownText");

    QVERIFY(title.bottom() <= list.top());
    QVERIFY(refresh.left() > list.right() && configuration.left() > list.right());
    QVERIFY(refresh.bottom() < configuration.top());
    QVERIFY(list.bottom() < lan.top());
    QVERIFY(lan.bottom() <= ip.top() && message.bottom() <= ip.top());
    QVERIFY(message.left() > lan.left() && countdown.left() > lan.right());
    QVERIFY(ip.bottom() < netmask.top() && netmask.bottom() < gateway.top());
    QVERIFY(dhcpLabel.left() > ip.right() && dhcp.left() > dhcpLabel.right());
    QVERIFY(dhcp.top() < netmask.top());
    QVERIFY(apply.left() > dhcp.right() && apply.top() < netmask.top());
    QVERIFY(about.top() > gateway.bottom() && exit.top() > gateway.bottom());
    QVERIFY(about.right() < exit.left());
    QCOMPARE(refresh.left(), apply.left());
    QCOMPARE(apply.left(), exit.left());
    for (const QRect& r : {title, list, refresh, configuration, lan, ip, netmask, gateway, dhcp, apply, about, exit}) {
        QVERIFY(d.rect().contains(r));
    }
}

void MainDialogTest::tabOrderAsAnInstallerTypes() {
    MainWindow& d = shared_->dialog();
    QWidget* list = shared_->List();
    QList<int> order;
    QWidget* w = list;
    do {
        const QVariant id = w->property("controlId");
        if (id.isValid() && (w->focusPolicy() & Qt::TabFocus) && !order.contains(id.toInt())) {
            order << id.toInt();
        }
        w = w->nextInFocusChain();
    } while (w != list);
    // Assign addresses and the site record's buttons follow the list's other buttons, then Clear
    // comparison below the list; then the settings as they are filled in (the DHCP choice, IP,
    // netmask, gateway) up to Apply, and About, with Exit last.
    QCOMPARE(order, (QList<int>{1000, 1001, 1002, 1030, 1031, 1032, 1033, 1009, 1004, 1005, 1006, 1008, 1003, 1007}));
    // The filter field comes right before the list it filters.
    QWidget* before = list->previousInFocusChain();
    while (!(before->focusPolicy() & Qt::TabFocus)) {
        before = before->previousInFocusChain();
    }
    QCOMPARE(before, d.findChild<QLineEdit*>(QStringLiteral("filterEdit")));
}

void MainDialogTest::labelsAreBuddiesAndMnemonicsWork_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::newRow("IP") << "ipLabel"
                        << "ipAddress" << int{Qt::Key_I};
    QTest::newRow("Netmask") << "netmaskLabel"
                             << "netmask" << int{Qt::Key_N};
    QTest::newRow("Gateway") << "gatewayLabel"
                             << "gateway" << int{Qt::Key_G};
    QTest::newRow("Receive DHCP") << "dhcpLabel"
                                  << "dhcpCombo" << int{Qt::Key_D};
    QTest::newRow("Filter") << "filterLabel"
                            << "filterEdit" << int{Qt::Key_F};
}

void MainDialogTest::labelsAreBuddiesAndMnemonicsWork() {
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(int, key);
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));  // static: the fields can take the focus
    auto* target = h.dialog().findChild<QWidget*>(field);
    QCOMPARE(h.dialog().findChild<QLabel*>(label)->buddy(), target);
    h.List()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(h.List(), static_cast<Qt::Key>(key), Qt::AltModifier);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus == target || target->isAncestorOf(focus), qPrintable(focus->objectName()));
}

void MainDialogTest::accessibleNames() {
    DialogHarness& h = *shared_;
    QCOMPARE(h.Field("ipAddress")->accessibleName(), QStringLiteral("IP address"));
    QCOMPARE(h.Field("netmask")->accessibleName(), QStringLiteral("Netmask"));
    QCOMPARE(h.Field("gateway")->accessibleName(), QStringLiteral("Gateway"));
    QCOMPARE(h.List()->accessibleName(), QStringLiteral("Recorders"));
    // The octets, which take the focus, speak for their field.
    QCOMPARE(h.Field("gateway")->Octet(2)->accessibleName(), QStringLiteral("Gateway"));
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
    QCOMPARE(h.SelectedRow(), 0);
}

void MainDialogTest::refreshWhileSearchingStartsNothing() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(1000));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-3"))));
    const int before = h.done().searchDone;
    const auto probes = h.simulator().Counters().probes;
    h.Click("refreshButton");
    QVERIFY(h.dialog().IsBusy());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The list is emptied for the new search.
    QCOMPARE(h.List()->model()->rowCount(), 0);
    h.Click("refreshButton");
    h.Click("refreshButton");
    QVERIFY(h.WaitSearches(before + 1));
    QTest::qWait(300);
    // One search: one probe of each version in each round through the one interface, one completion.
    QCOMPARE(h.simulator().Counters().probes, probes + 2 * vexor::kSearchRounds);
    QCOMPARE(h.done().searchDone, before + 1);
    QCOMPARE(h.Rows().size(), 5);
    // The recorder selected before the search is selected again.
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-3"));
}

void MainDialogTest::f5Refreshes() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(1000));
    const int before = h.done().searchDone;
    const auto probes = h.simulator().Counters().probes;
    h.List()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(h.List(), Qt::Key_F5);
    QVERIFY(h.dialog().IsBusy());
    QVERIFY(h.WaitSearches(before + 1));
    QCOMPARE(h.simulator().Counters().probes, probes + 2 * vexor::kSearchRounds);
    QCOMPARE(h.Rows().size(), 5);
    // So does the Refresh button's mnemonic, once the button has shown itself pressed.
    QVERIFY(h.WaitIdle());
    QTest::keyClick(h.List(), Qt::Key_R, Qt::AltModifier);
    QVERIFY(h.WaitSearches(before + 2));
    QCOMPARE(h.simulator().Counters().probes, probes + 4 * vexor::kSearchRounds);
}

void MainDialogTest::bigFleetKeepsWindowResponsive() {
#if defined(VEXOR_SANITIZER_THREAD) || defined(VEXOR_SANITIZER_ADDRESS)
    QSKIP("a sanitizer slows the 2000-reply drain past the search's own time limit");
#endif
    constexpr int kDevices = 2000;
    // The protocol's 3-second search, so that a window waiting on its thread for the search
    // would pause longer than any busy machine does.
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.searchDuration = vexor::test::RealTimes().searchDuration;
    DialogHarness h(vexor::sim::GenerateFleet(kDevices), options);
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
        if (h.List()->model()->rowCount() > 0) {
            break;
        }
        QVERIFY(h.WaitIdle(1000));
        h.Click("refreshButton");
    }
    ticker.stop();
    QCOMPARE(h.List()->model()->rowCount(), kDevices);
    QCOMPARE(h.SelectedRow(), 0);
    qInfo("longest UI pause while %d devices were listed: %lld ms", kDevices, longestGap);
    // How short the pauses are is vexor_window_bench's figure (a few ms). Here only a window that
    // waited on its thread for the search fails; sanitizers on a loaded two-core machine have
    // paused this one for 1.3 s.
    QVERIFY2(longestGap < 2900, qPrintable(QString::number(longestGap)));
}

void MainDialogTest::settingsPanel_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("ip");

    QTest::newRow("static v1") << "Recorder-2"
                               << "Recorder-1"
                               << "Disable"
                               << "192.168.1.10";
    QTest::newRow("dhcp v3") << "Recorder-1"
                             << "Recorder-2"
                             << "Enable"
                             << "192.168.1.11";
    // A PPPoE recorder shows its own DHCP state; the choice never carries over.
    QTest::newRow("pppoe after dhcp") << "Recorder-2"
                                      << "Recorder-3"
                                      << "Disable"
                                      << "192.168.1.12";
    QTest::newRow("pppoe after static") << "Recorder-1"
                                        << "Recorder-3"
                                        << "Disable"
                                        << "192.168.1.12";
    QTest::newRow("both versions") << "Recorder-2"
                                   << "Recorder-4"
                                   << "Disable"
                                   << "192.168.1.13";
}

void MainDialogTest::settingsPanel() {
    QFETCH(QString, before);
    QFETCH(QString, device);
    QFETCH(QString, choice);
    QFETCH(QString, ip);
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));

    QVERIFY(h.SelectRow(h.RowOf(before)));
    QVERIFY(h.SelectRow(h.RowOf(device)));
    QCOMPARE(h.SelectedName(), device);
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed(qPrintable(ip)));
    QCOMPARE(h.Field("netmask")->GetAddress(), Packed("255.255.255.0"));
    QCOMPARE(h.Field("gateway")->GetAddress(), Packed("192.168.1.1"));
    QCOMPARE(h.Dhcp()->currentText(), choice);
    for (const char* name : {"ipAddress", "netmask", "gateway"}) {
        QCOMPARE(h.Field(name)->isEnabled(), choice == QStringLiteral("Disable"));
    }
}

void MainDialogTest::dhcpChoiceKeepsTypedValues() {
    DialogHarness& h = *shared_;
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    QCOMPARE(h.Dhcp()->currentText(), QStringLiteral("Disable"));

    QLineEdit* last = h.Field("ipAddress")->Octet(3);
    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    last->selectAll();
    QTest::keyClicks(last, QStringLiteral("77"));
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed("192.168.1.77"));

    // The user picks "Enable", then "Disable" again, with the keyboard.
    h.ChooseDhcp(true);
    QCOMPARE(h.Dhcp()->currentText(), QStringLiteral("Enable"));
    QVERIFY(!h.Field("ipAddress")->isEnabled());
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed("192.168.1.77"));

    h.ChooseDhcp(false);
    QCOMPARE(h.Dhcp()->currentText(), QStringLiteral("Disable"));
    QVERIFY(h.Field("ipAddress")->isEnabled());
    QCOMPARE(h.Field("ipAddress")->GetAddress(), Packed("192.168.1.77"));
}

void MainDialogTest::deselectingKeepsPanel() {
    DialogHarness& h = *shared_;
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-2"))));
    const quint32 shown = h.Field("ipAddress")->GetAddress();
    QVERIFY(h.Deselect());
    QCOMPARE(h.dialog().SelectedMac(), QString());
    QCOMPARE(h.Field("ipAddress")->GetAddress(), shown);
}

void MainDialogTest::applyChecks_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("message");

    // The rules themselves are the core's (its unit test holds every case); these rows prove the
    // wiring: each field reaches the check, a refusal shows the check's message with the rule on
    // its line, and with DHCP chosen the greyed-out fields are not checked.
    // No recorder is selected, so input that passes the checks goes no further than saying so.
    const QString passes = QStringLiteral("Select a recorder in the list first.");
    QTest::newRow("gateway outside") << "192.168.0.1"
                                     << "255.255.255.0"
                                     << "192.168.1.1" << false
                                     << QStringLiteral("Invalid Gateway! 192.168.1.1 is outside 192.168.0.0/24");
    QTest::newRow("dhcp link-local") << "169.254.10.20"
                                     << "255.255.0.0"
                                     << "0.0.0.0" << true << passes;
}

void MainDialogTest::applyChecks() {
    QFETCH(QString, ip);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(bool, dhcp);
    QFETCH(QString, message);
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));
    // A message from before, which Apply replaces.
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    h.TypeAddress("ipAddress", QStringLiteral("8.8.8.8"));
    h.Click("applyButton");
    QCOMPARE(h.MessageText(), kNotPrivate);

    QVERIFY(h.Deselect());
    h.ChooseDhcp(false);
    h.TypeAddress("ipAddress", ip);
    h.TypeAddress("netmask", netmask);
    h.TypeAddress("gateway", gateway);
    if (dhcp) {
        h.ChooseDhcp(true);
    }
    const auto requests = h.simulator().Counters().requests;
    h.Click("applyButton");
    QCOMPARE(h.MessageText(), message);
    QVERIFY(!h.dialog().IsBusy());
    QVERIFY(!h.dialog().findChild<QTimer*>(QStringLiteral("countdownTimer"))->isActive());
    QCOMPARE(h.simulator().Counters().requests, requests);
}

// A message about one recorder goes when another is selected, and stays while it is.
void MainDialogTest::staleMessageClearsOnAnotherRecorder() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    h.TypeAddress("ipAddress", QStringLiteral("8.8.8.8"));
    h.Click("applyButton");
    QCOMPARE(h.MessageText(), kNotPrivate);
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    QCOMPARE(h.MessageText(), kNotPrivate);
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-6"))));
    QCOMPARE(h.MessageText(), QString());
}

void MainDialogTest::noRecorderSelectedSaysSo_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Apply") << "applyButton";
    QTest::newRow("Configuration") << "configurationButton";
}

void MainDialogTest::noRecorderSelectedSaysSo() {
    QFETCH(QString, button);
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    QVERIFY(h.Deselect());
    UrlCatcher browser;
    const auto requests = h.simulator().Counters().requests;
    h.Click(qPrintable(button));
    QCOMPARE(h.MessageText(), QStringLiteral("Select a recorder in the list first."));
    QVERIFY(browser.urls.isEmpty());
    QCOMPARE(h.simulator().Counters().requests, requests);
}

void MainDialogTest::configurationOpensDeviceAddress_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("url");

    QTest::newRow("port 80") << "Recorder-1"
                             << "http://192.168.1.10";
    QTest::newRow("port 8080") << "Recorder-3"
                               << "http://192.168.1.12:8080";
    QTest::newRow("both versions") << "Recorder-4"
                                   << "http://192.168.1.13";
}

void MainDialogTest::configurationOpensDeviceAddress() {
    QFETCH(QString, device);
    QFETCH(QString, url);
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));
    QVERIFY(h.SelectRow(h.RowOf(device)));
    UrlCatcher browser;
    h.Click("configurationButton");
    QCOMPARE(browser.urls, QList<QUrl>{QUrl(url)});
    // The mnemonic does the same, once the button has shown itself pressed.
    QTest::keyClick(h.List(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(browser.urls, (QList<QUrl>{QUrl(url), QUrl(url)}));
}

// A recorder that reports web port 0 gets no ":0" address: nothing is opened, the window says
// why, and the list shows no port.
void MainDialogTest::noWebPortOpensNothingAndSaysSo() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));
    const int row = h.RowOf(QStringLiteral("Recorder-6"));
    QVERIFY(h.SelectRow(row));
    QCOMPARE(h.List()->model()->index(row, vexor::DeviceTableModel::WebPort).data().toString(), QStringLiteral("none"));
    UrlCatcher browser;
    h.Click("configurationButton");
    const QTableView* list = h.List();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 1)).center());
    QVERIFY(browser.urls.isEmpty());
    QCOMPARE(h.MessageText(), QStringLiteral("Recorder-6 reported no web port, so its web pages cannot be opened."));
}

void MainDialogTest::doubleClickOpensWebPage() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle(5000));
    QTableView* list = h.List();
    const QModelIndex row = list->model()->index(h.RowOf(QStringLiteral("Recorder-3")), 1);
    UrlCatcher browser;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-3"));
    QCOMPARE(browser.urls, QList<QUrl>{QUrl(QStringLiteral("http://192.168.1.12:8080"))});
}

void MainDialogTest::aboutBox() {
    DialogHarness& h = *shared_;
    for (const bool byKey : {false, true}) {
        QString title;
        QString text;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (about == nullptr) {
                return;
            }
            closer.stop();
            title = about->windowTitle();
            text = about->findChild<QLabel*>(QStringLiteral("aboutText"))->text();
            QTest::keyClick(about, Qt::Key_Return);
        });
        closer.start(20);
        // A click on the window makes it active again after the box before it.
        QVERIFY(h.Activate());
        if (byKey) {
            QTest::keyClick(h.List(), Qt::Key_B, Qt::AltModifier);
        } else {
            h.Click("aboutButton");
        }
        QTRY_COMPARE(title, QStringLiteral("About Vexor Utility"));
        QVERIFY(text.startsWith(QStringLiteral("Vexor Utility \n")));
        QVERIFY(text.endsWith(QStringLiteral("Version:2.4.1")));
    }
}

// The About box says where every change is recorded, and opens that folder.
void MainDialogTest::aboutBoxOpensTheJournalFolder() {
    DialogHarness& h = *shared_;
    UrlCatcher files(QStringLiteral("file"));
    QString shown;
    QString tip;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (about == nullptr) {
            return;
        }
        driver.stop();
        shown = about->findChild<QLabel*>(QStringLiteral("aboutJournal"))->text();
        tip = about->findChild<QLabel*>(QStringLiteral("aboutJournal"))->toolTip();
        QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("journalFolderButton")), Qt::LeftButton);
        QTest::keyClick(about, Qt::Key_Return);
    });
    driver.start(20);
    QVERIFY(h.Activate());
    h.Click("aboutButton");
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // A long path is shown on several lines, broken after its separators; the tooltip has it whole.
    const QString intro = QStringLiteral("Every change is recorded in\n");
    QVERIFY(shown.startsWith(intro));
    QCOMPARE(shown.mid(intro.size()).remove(QLatin1Char('\n')), vexor::JournalPath());
    for (const QString& line : shown.mid(intro.size()).split(QLatin1Char('\n'))) {
        QVERIFY2(line.size() <= 48 || !line.left(line.size() - 1).contains(QLatin1Char('/')), qPrintable(line));
    }
    QCOMPARE(tip, vexor::JournalPath());
    QVERIFY(vexor::JournalPath().endsWith(QStringLiteral("/journal.jsonl")));
    QCOMPARE(files.urls, QList<QUrl>{QUrl::fromLocalFile(vexor::JournalFolder())});
    QVERIFY(QDir(vexor::JournalFolder()).exists());
}

QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
