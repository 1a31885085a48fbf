// What needs the platform itself: context menus, which are pop-up windows, and a desktop with
// no web browser. The offscreen platform of the tests warns on both (that it can neither raise
// a pop-up nor grab the keyboard for it, and that it cannot open URLs), so this program runs
// without QT_FATAL_WARNINGS; instead every test fails on any warning but exactly those.

#include "dialog_harness.h"

#include "sim/fleet.h"
#include "widgets/device_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QToolTip>

using vexor::test::DialogHarness;

namespace {

// What the window system does for a right click: the press and release, and the context menu
// event at that place. The pop-up it opens says once that it cannot be raised and once that it
// cannot grab the keyboard.
QMenu* RightClick(QWidget* target, const QPoint& pos) {
    QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    QTest::ignoreMessage(QtWarningMsg, "This plugin does not support grabbing the keyboard");
    QTest::mouseClick(target, Qt::RightButton, {}, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// A click on the menu's entry of that name.
bool ChooseFromMenu(QMenu* menu, const QString& name) {
    QAction* action = menu->findChild<QAction*>(name);
    if (action == nullptr || !action->isEnabled()) {
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    return true;
}

QMenu* HeaderMenu(QTableView* list) {
    QHeaderView* header = list->horizontalHeader();
    return RightClick(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
}

}  // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rowMenuCopies_data();
    void rowMenuCopies();
    void headerMenuChoosesColumnsAndTheyAreRemembered();
    void missingBrowserIsReported();
    void aNameCutShortShowsWholeInItsTooltip();
};

void PlatformTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void PlatformTest::init() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void PlatformTest::rowMenuCopies_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("copied");
    QTest::newRow("row") << "copyRowAction"
                         << "Recorder-2\t192.168.1.11\t255.255.255.0\t192.168.1.1";
    QTest::newRow("IP address") << "copyIpAction"
                                << "192.168.1.11";
    QTest::newRow("MAC address") << "copyMacAction"
                                 << "02:4e:7a:00:00:02";
}

void PlatformTest::rowMenuCopies() {
    QFETCH(QString, entry);
    QFETCH(QString, copied);
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QTableView* list = h.List();
    // The right click selects the recorder it is on, as a left click would.
    const QRect row = list->visualRect(list->model()->index(h.RowOf(QStringLiteral("Recorder-2")), 2));
    QApplication::clipboard()->clear();
    QMenu* menu = RightClick(list->viewport(), row.center());
    QVERIFY(menu != nullptr);
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-2"));
    QVERIFY(ChooseFromMenu(menu, entry));
    QCOMPARE(QApplication::clipboard()->text(), copied);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void PlatformTest::headerMenuChoosesColumnsAndTheyAreRemembered() {
    vexor::test::ForgetWindowSettings();
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QTableView* list = h.List();
    QVERIFY(list->isColumnHidden(4));  // MAC
    QVERIFY(list->isColumnHidden(7));  // Protocol

    QMenu* menu = HeaderMenu(list);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 10);
    // The name column cannot be hidden: a row must say which recorder it is.
    QVERIFY(!ChooseFromMenu(menu, QStringLiteral("column0Action")));
    QVERIFY(ChooseFromMenu(menu, QStringLiteral("column4Action")));
    QVERIFY(!list->isColumnHidden(4));
    QVERIFY(ChooseFromMenu(HeaderMenu(list), QStringLiteral("column7Action")));
    QVERIFY(ChooseFromMenu(HeaderMenu(list), QStringLiteral("column3Action")));
    QVERIFY(list->isColumnHidden(3));  // Gateway

    // Protocol version 1 is marked as sending the login unencrypted.
    const QModelIndex v1 = list->model()->index(h.RowOf(QStringLiteral("Recorder-1")), 7);
    const QModelIndex v3 = list->model()->index(h.RowOf(QStringLiteral("Recorder-2")), 7);
    QCOMPARE(v1.data().toString(), QStringLiteral("1 (login unencrypted)"));
    QVERIFY(!v1.data(Qt::ToolTipRole).toString().isEmpty());
    QCOMPARE(v3.data().toString(), QStringLiteral("3"));

    h.Click("exitButton");
    h.Close();
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    list = h.List();
    QVERIFY(!list->isColumnHidden(4));
    QVERIFY(!list->isColumnHidden(7));
    QVERIFY(list->isColumnHidden(3));
    QVERIFY(list->isColumnHidden(5));
    QCOMPARE(list->model()->index(h.RowOf(QStringLiteral("Recorder-2")), 4).data().toString(),
             QStringLiteral("02:4e:7a:00:00:02"));
}

void PlatformTest::missingBrowserIsReported() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-3"))));
    // Without a URL handler the request goes to the platform, which has no browser.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^This plugin does not support QPlatformServices::openUrl\\(\\) for "
                                           "'http://192\\.168\\.1\\.12:8080'\\.$")));
    h.Click("configurationButton");
    QCOMPARE(h.MessageText(), QStringLiteral("No web browser could be started for http://192.168.1.12:8080."));
}

void PlatformTest::aNameCutShortShowsWholeInItsTooltip() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(2);
    fleet[0].name = "Entrance recorder of the north loading dock, gate 7";
    fleet[1].name = "Yard";
    DialogHarness h(fleet);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    auto* list = qobject_cast<vexor::DeviceListView*>(h.List());
    QVERIFY(list != nullptr);
    const QModelIndex cut = list->model()->index(h.RowOf(QString::fromStdString(fleet[0].name)), 0);
    const QModelIndex whole = list->model()->index(h.RowOf(QStringLiteral("Yard")), 0);
    QVERIFY(list->fontMetrics().horizontalAdvance(cut.data().toString()) > list->columnWidth(0));
    QCOMPARE(list->CellToolTip(cut), QString::fromStdString(fleet[0].name));
    QCOMPARE(list->CellToolTip(whole), QString());
    // As the pointer resting on the cell asks for it; the tip is a window of its own.
    QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    const QPoint at = list->visualRect(cut).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QString::fromStdString(fleet[0].name));
    QToolTip::hideText();
}

QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
