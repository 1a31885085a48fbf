// The list of recorders as a person works with it: sorted by a click on a header, narrowed by
// the filter field, copied with Ctrl+C, and the window resized, maximised and reopened at the
// size and with the columns it was left with.

#include "dialog_harness.h"

#include "dialogs/batch_dialog.h"
#include "models/device_table_model.h"
#include "widgets/device_list_view.h"
#include "sim/fleet.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

using vexor::test::DialogHarness;

namespace {

// Names that sort differently as text and as people read them, and addresses that sort
// differently as text and as numbers. Table order is fleet order (one probe version).
std::vector<vexor::sim::SimDevice> SortingFleet() {
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(5);
    const char* const names[] = {"Cam 10", "cam 2", "Lobby", "Cam 1", "Yard"};
    const vexor::Ipv4Bytes ips[] = {
        {192, 168, 1, 9}, {192, 168, 1, 100}, {10, 0, 0, 5}, {192, 168, 1, 10}, {172, 16, 0, 1}};
    const char* const models[] = {"VXR-404K", "VXR-808K", "VXR-1616", "VXR-404K", "VXR-808K"};
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        fleet[i].name = names[i];
        fleet[i].ip = ips[i];
        fleet[i].model = models[i];
        fleet[i].protocolVersion = 3;
    }
    fleet[4].mac = vexor::MacBytes{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0x09};
    return fleet;
}

void ClickHeader(QTableView* list, int column) {
    QHeaderView* header = list->horizontalHeader();
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

}  // namespace

class ListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void defaultSizeShowsTheFourAddressColumns();
    void clickOnHeaderSorts_data();
    void clickOnHeaderSorts();
    void sortingKeepsTheSelectedRecorder();
    void filterMatchesNameAddressMacOrModel_data();
    void filterMatchesNameAddressMacOrModel();
    void ctrlCCopiesTheRow();
    void windowResizesAndTheListGrows();
    void sizeAndColumnWidthsAreRemembered();
    void credentialsAreNeverWritten();
    void severalSelectedGoToAssignAddresses();
    void namesAreReadInTheChosenCharset_data();
    void namesAreReadInTheChosenCharset();
    void keysMoveThroughTheRecorders();
    void aSortKeepsTheSelectedRowInSight();
    void theComparisonStandsBesideTheName();

private:
    std::unique_ptr<DialogHarness> shared_;
};

void ListTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    shared_ = std::make_unique<DialogHarness>(SortingFleet());
    QVERIFY(shared_->Open());
    QVERIFY(shared_->WaitSearches(1));
}

void ListTest::init() {
    vexor::test::ForgetWindowSettings();
    shared_->dialog().findChild<QLineEdit*>(QStringLiteral("filterEdit"))->clear();
    // A test of its own window may have left another one active.
    QVERIFY(shared_->Activate());
}

void ListTest::cleanupTestCase() {
    shared_.reset();
}

void ListTest::defaultSizeShowsTheFourAddressColumns() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QTableView* list = h.List();
    QHeaderView* header = list->horizontalHeader();
    for (int column = 0; column < 4; ++column) {
        QVERIFY(!list->isColumnHidden(column));
        const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
        QVERIFY2(
            right <= list->viewport()->width(),
            qPrintable(
                QStringLiteral("column %1 ends at %2 of %3").arg(column).arg(right).arg(list->viewport()->width())));
        // Every address shows whole in its cell.
        const QString widest = list->model()->index(0, column).data().toString();
        QVERIFY(list->fontMetrics().horizontalAdvance(widest) < header->sectionSize(column));
        QVERIFY(list->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) < header->sectionSize(column));
    }
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    for (int column = 4; column < list->model()->columnCount(); ++column) {
        QVERIFY(list->isColumnHidden(column));
    }
    // Shown, the protocol column fits its header and its longest text without widening by hand.
    const int protocol = vexor::DeviceTableModel::Protocol;
    list->setColumnHidden(protocol, false);
    const QString unencrypted = list->model()->index(h.RowOf(QStringLiteral("Recorder-1")), protocol).data().toString();
    QCOMPARE(unencrypted, QStringLiteral("1 (login unencrypted)"));
    QVERIFY(list->fontMetrics().horizontalAdvance(unencrypted) < header->sectionSize(protocol));
    QVERIFY(header->fontMetrics().horizontalAdvance(QStringLiteral("Protocol")) < header->sectionSize(protocol));
    // So does the interface column a card with a long predictable name and address.
    const int interface = vexor::DeviceTableModel::Interface;
    list->setColumnHidden(interface, false);
    QVERIFY(list->fontMetrics().horizontalAdvance(QStringLiteral("enp0s31f6 (192.168.100.200)")) <
            header->sectionSize(interface));
}

void ListTest::clickOnHeaderSorts_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");

    // Numbers inside names count as numbers, and case does not count.
    QTest::newRow("Name") << 0 << QStringList{"Cam 1", "cam 2", "Cam 10", "Lobby", "Yard"};
    // Addresses sort as numbers: 192.168.1.9 before 192.168.1.10 before 192.168.1.100.
    QTest::newRow("IP") << 1 << QStringList{"Lobby", "Yard", "Cam 10", "Cam 1", "cam 2"};
}

void ListTest::clickOnHeaderSorts() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle());
    const QStringList replies = {"Cam 10", "cam 2", "Lobby", "Cam 1", "Yard"};
    QCOMPARE(h.Names(), replies);

    ClickHeader(h.List(), column);
    QCOMPARE(h.Names(), ascending);
    ClickHeader(h.List(), column);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(h.Names(), descending);
    // A third click goes back to the order of the replies.
    ClickHeader(h.List(), column);
    QCOMPARE(h.Names(), replies);
}

void ListTest::sortingKeepsTheSelectedRecorder() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle());
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Lobby"))));
    const QString mac = h.dialog().SelectedMac();
    ClickHeader(h.List(), 1);
    QCOMPARE(h.SelectedName(), QStringLiteral("Lobby"));
    QCOMPARE(h.dialog().SelectedMac(), mac);
    // A new search keeps the sorting and selects the same recorder again.
    const int searches = h.done().searchDone;
    QTest::keyClick(h.List(), Qt::Key_F5);
    QVERIFY(h.WaitSearches(searches + 1));
    QCOMPARE(h.Names().first(), QStringLiteral("Lobby"));
    QCOMPARE(h.SelectedName(), QStringLiteral("Lobby"));
    ClickHeader(h.List(), 1);
    ClickHeader(h.List(), 1);
}

void ListTest::filterMatchesNameAddressMacOrModel_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("part of a name, any case") << "CAM" << QStringList{"Cam 10", "cam 2", "Cam 1"};
    QTest::newRow("part of an address") << "192.168.1.1" << QStringList{"cam 2", "Cam 1"};
    QTest::newRow("other subnet") << "10.0." << QStringList{"Lobby"};
    QTest::newRow("MAC with colons") << "aa:bb" << QStringList{"Yard"};
    QTest::newRow("MAC without separators") << "02AABBCC" << QStringList{"Yard"};
    QTest::newRow("MAC with dashes") << "bb-cc-dd-09" << QStringList{"Yard"};
    QTest::newRow("model") << "vxr-16" << QStringList{"Lobby"};
    QTest::newRow("nothing") << "no such recorder" << QStringList{};
}

void ListTest::filterMatchesNameAddressMacOrModel() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle());
    auto* filter = h.dialog().findChild<QLineEdit*>(QStringLiteral("filterEdit"));
    QVERIFY(filter != nullptr);
    QTest::keyClick(h.List(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), filter);
    QTest::keyClicks(filter, typed);
    QCOMPARE(h.Names(), shown);
    // Escape empties the field and shows everything again; the window stays open.
    QTest::keyClick(filter, Qt::Key_Escape);
    QCOMPARE(filter->text(), QString());
    QCOMPARE(h.Names().size(), 5);
    QVERIFY(h.dialog().isVisible());
}

void ListTest::ctrlCCopiesTheRow() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle());
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Lobby"))));
    QApplication::clipboard()->clear();
    QTest::keyClick(h.List(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Lobby\t10.0.0.5\t255.255.255.0\t192.168.1.1"));
}

void ListTest::windowResizesAndTheListGrows() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    vexor::MainWindow& d = h.dialog();
    const QSize listBefore = h.List()->size();
    const QSize before = d.size();
    d.resize(before + QSize(300, 400));
    QTRY_COMPARE(d.size(), before + QSize(300, 400));
    QCOMPARE(h.List()->size(), listBefore + QSize(300, 400));
    // At its smallest, nothing overlaps and every control can be reached: inside the window, or
    // scrolled to where the screen is too small for the whole window.
    d.resize(d.minimumSize());
    QTRY_COMPARE(d.size(), d.minimumSize());
    QVERIFY(h.List()->height() > 3 * h.List()->fontMetrics().height());
    auto* scroll = d.findChild<QScrollArea*>(QStringLiteral("windowScroll"));
    QVERIFY(scroll != nullptr);
    for (const char* name : {"exitButton", "aboutButton", "applyButton", "gateway"}) {
        auto* w = d.findChild<QWidget*>(QString::fromLatin1(name));
        scroll->ensureWidgetVisible(w, 0, 0);
        QVERIFY2(scroll->viewport()->rect().contains(QRect(w->mapTo(scroll->viewport(), QPoint()), w->size())), name);
    }
    d.showMaximized();
    QTRY_VERIFY(d.isMaximized());
    QTRY_VERIFY(h.List()->width() > listBefore.width());
    QVERIFY(h.List()->height() > listBefore.height());
}

void ListTest::sizeAndColumnWidthsAreRemembered() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    const QSize chosen = h.dialog().size() + QSize(120, 90);
    h.dialog().resize(chosen);
    QTRY_COMPARE(h.dialog().size(), chosen);

    // The border between Name and IP dragged 40 pixels to the right.
    QHeaderView* header = h.List()->horizontalHeader();
    const int nameWidth = header->sectionSize(0);
    const QPoint border(header->sectionViewportPosition(0) + nameWidth - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(header->viewport(), border + QPoint(20, 0));
    QTest::mouseMove(header->viewport(), border + QPoint(40, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, border + QPoint(40, 0));
    QCOMPARE(header->sectionSize(0), nameWidth + 40);

    h.Click("exitButton");
    QVERIFY(!h.dialog().isVisible());
    h.Close();
    QVERIFY(h.Open());
    QCOMPARE(h.dialog().size(), chosen);
    QCOMPARE(h.List()->horizontalHeader()->sectionSize(0), nameWidth + 40);
    QVERIFY(QSettings().contains(QStringLiteral("Window/geometry")));
    QVERIFY(QSettings().contains(QStringLiteral("Window/columns")));
}

// The default login beside the window's group is read by every Apply and never written, also
// when the window writes its own size.
void ListTest::credentialsAreNeverWritten() {
    QSettings().setValue(QStringLiteral("DefaultLoginUser"), QStringLiteral("installer"));
    QSettings().setValue(QStringLiteral("DefaultLoginPassword"), QStringLiteral("pass,word"));
    {
        DialogHarness h(vexor::test::StandardFleet());
        QVERIFY(h.Open());
        QVERIFY(h.WaitSearches(1));
        h.dialog().resize(h.dialog().size() + QSize(10, 10));
        h.Close();
    }
    const QSettings settings;
    QVERIFY(settings.contains(QStringLiteral("Window/geometry")));
    QCOMPARE(settings.value(QStringLiteral("DefaultLoginUser")).toString(), QStringLiteral("installer"));
    QCOMPARE(settings.value(QStringLiteral("DefaultLoginPassword")).toString(), QStringLiteral("pass,word"));
    for (const QString& key : settings.allKeys()) {
        QVERIFY2(key.startsWith(QStringLiteral("Window/")) || key.startsWith(QStringLiteral("DefaultLogin")),
                 qPrintable(key));
    }
    QSettings().remove(QStringLiteral("DefaultLoginUser"));
    QSettings().remove(QStringLiteral("DefaultLoginPassword"));
}

// Shift+click selects a run of recorders, which Assign addresses takes in the order shown;
// Apply, which types one address, refuses several.
void ListTest::severalSelectedGoToAssignAddresses() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle());
    ClickHeader(h.List(), 0);  // by name: Cam 1, cam 2, Cam 10, Lobby, Yard
    QVERIFY(h.SelectRow(1));
    QTableView* list = h.List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list->visualRect(list->model()->index(3, 0)).center());
    QCOMPARE(list->selectionModel()->selectedRows().size(), 3);

    h.Click("applyButton");
    QCOMPARE(h.MessageText(), QStringLiteral("Several recorders are selected: select one, or use Assign addresses…"));
    QCOMPARE(h.done().applyDone, 0);

    QStringList offered;
    QTimer::singleShot(0, [&offered] {
        auto* dialog = qobject_cast<vexor::BatchDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        const QAbstractItemModel* lines = dialog->findChild<QTableView*>()->model();
        for (int row = 0; row < lines->rowCount(); ++row) {
            for (int column = 0; column < lines->columnCount(); ++column) {
                if (lines->headerData(column, Qt::Horizontal).toString() == QLatin1String("Name")) {
                    offered << lines->index(row, column).data().toString();
                }
            }
        }
        dialog->reject();
    });
    const int searches = h.done().searchDone;
    h.Click("assignButton");
    QCOMPARE(offered, (QStringList{"cam 2", "Cam 10", "Lobby"}));
    // Nothing was changed, so nothing is searched again.
    QCOMPARE(h.done().searchDone, searches);
    ClickHeader(h.List(), 0);
    ClickHeader(h.List(), 0);
}

// Recorders sold in one country write their names in its 8-bit character set; read as UTF-8 they
// would show replacement marks, and the installer could not tell two of them apart.
void ListTest::namesAreReadInTheChosenCharset_data() {
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Latin-1") << QStringLiteral("ISO-8859-1") << QStringLiteral("Cao\u00e9 \u00c0llee");
    QTest::newRow("UTF-8, the default") << QStringLiteral("UTF-8") << QStringLiteral("Cao\ufffd \ufffdllee");
}

void ListTest::namesAreReadInTheChosenCharset() {
    QFETCH(QString, charset);
    QFETCH(QString, shown);
    std::vector<vexor::sim::SimDevice> fleet = vexor::sim::GenerateFleet(1);
    fleet[0].name = "Cao\xe9 \xc0llee";  // the bytes a Latin-1 recorder sends
    DialogHarness h(fleet);
    h.charset = charset.toStdString();
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QCOMPARE(h.Names(), QStringList{shown});
}

void ListTest::keysMoveThroughTheRecorders() {
    DialogHarness& h = *shared_;
    QVERIFY(h.WaitIdle());
    QTableView* list = h.List();
    // The filter leaves one row, and the recorder that was selected goes with it.
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Yard"))));
    auto* filter = h.dialog().findChild<QLineEdit*>(QStringLiteral("filterEdit"));
    QTest::keyClicks(filter, QStringLiteral("10.0."));
    QCOMPARE(h.Names(), QStringList{QStringLiteral("Lobby")});
    QCOMPARE(h.SelectedRow(), -1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(h.SelectedName(), QStringLiteral("Lobby"));
    filter->clear();

    // Home and End go to the first and last recorder, in the column the cursor was in.
    QVERIFY(h.SelectRow(2));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(h.SelectedRow(), h.Names().size() - 1);
    QCOMPARE(list->currentIndex().column(), 0);
    QCOMPARE(list->horizontalScrollBar()->value(), 0);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(h.SelectedRow(), 0);
    QCOMPARE(list->currentIndex().column(), 0);
}

void ListTest::aSortKeepsTheSelectedRowInSight() {
    DialogHarness h(vexor::sim::GenerateFleet(60));
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle());
    QTableView* list = h.List();
    QCOMPARE(h.Names().size(), 60);
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
    // The first address of the fleet goes to the bottom when sorted from the highest.
    QVERIFY(h.SelectRow(0));
    const QString name = h.SelectedName();
    // Some time after the click, as a person sorts: a click scrolls to its row once it is known
    // not to be a double click, which would hide what the sort does.
    QTest::qWait(2 * QApplication::doubleClickInterval() + 500);
    ClickHeader(list, vexor::DeviceTableModel::Ip);
    ClickHeader(list, vexor::DeviceTableModel::Ip);
    QCOMPARE(h.SelectedName(), name);
    QCOMPARE(h.SelectedRow(), 59);
    const QModelIndex selected = list->model()->index(h.SelectedRow(), 0);
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(selected)));
}

// Beside the name it is about, so that it is in sight however many columns are shown; a layout
// saved when it came last is brought into line.
void ListTest::theComparisonStandsBesideTheName() {
    DialogHarness& h = *shared_;
    auto* list = qobject_cast<vexor::DeviceListView*>(h.List());
    QVERIFY(list != nullptr);
    QHeaderView* header = list->horizontalHeader();
    const int compared = vexor::DeviceTableModel::Comparison;
    QCOMPARE(header->visualIndex(compared), header->visualIndex(vexor::DeviceTableModel::Name) + 1);
    header->moveSection(header->visualIndex(compared), header->count() - 1);
    QVERIFY(list->RestoreColumns(list->SaveColumns()));
    QCOMPARE(header->visualIndex(compared), header->visualIndex(vexor::DeviceTableModel::Name) + 1);
}

QTEST_MAIN(ListTest)
#include "list_test.moc"
