// The search as the window shows it while it runs and after: rows that appear as the replies
// arrive, the line under the list that says what was found and through which interface or why
// nothing was, and the automatic refresh that keeps the list up to date without emptying it.

#include "dialog_harness.h"

#include "models/device_table_model.h"
#include "sim/fleet.h"
#include "widgets/ipv4_field.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QAbstractButton>
#include <QKeySequence>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

using vexor::test::DialogHarness;

namespace {

vexor::WindowOptions QuickRefresh() {
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.autoRefreshInterval = std::chrono::milliseconds(300);
    return options;
}

vexor::DeviceView Row(const char* mac, const char* name, const char* ip, int version = 3) {
    vexor::DeviceView row;
    row.mac = mac;
    row.name = name;
    row.ip = ip;
    row.model = "VXR-404K";
    row.protocolVersion = version;
    row.localAddress = "127.0.0.1";
    return row;
}

QStringList NamesOf(const vexor::DeviceTableModel& model) {
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i) {
        names << QString::fromStdString(model.Row(i).name);
    }
    return names;
}

QString StatusText(DialogHarness& h) {
    return h.Label("searchStatus")->text();
}

QCheckBox* AutoRefresh(DialogHarness& h) {
    return h.dialog().findChild<QCheckBox*>(QStringLiteral("autoRefreshCheck"));
}

}  // namespace

class SearchLiveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void finishedTableReplacesTheLiveRowsInPlace();
    void rowsAppearWhileTheSearchRuns();
    void emptyListSaysWhy_data();
    void emptyListSaysWhy();
    void autoRefreshKeepsTheListAndWhatIsTyped();
    void autoRefreshKeepsWhatIsTypedWhenRowsAboveChange();
    void applyDuringAnAutomaticSearchFollowsIt();
    void selectedRecorderThatVanishesIsSaid_data();
    void selectedRecorderThatVanishesIsSaid();
    void filterThatHidesTheSelectionClearsThePanel();
    void filterMessageGoesWhenTheRecorderShowsAgain_data();
    void filterMessageGoesWhenTheRecorderShowsAgain();
    void autoRefreshHasItsOwnAltShortcut();
};

void SearchLiveTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void SearchLiveTest::init() {
    vexor::test::ForgetWindowSettings();
}

// The finished table differs from what arrived live (a recorder seen by its version-1 reply
// first and kept by its version-3 one, a reply lost): the rows become the table's, in its
// order, and the row the user picked stays picked.
void SearchLiveTest::finishedTableReplacesTheLiveRowsInPlace() {
    vexor::DeviceTableModel model;
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    model.OnReplies({Row("aa", "A", "10.0.0.1"), Row("bb", "B", "10.0.0.2"), Row("cc", "C", "10.0.0.3", 1)});
    // A reply of a recorder already listed brings nothing new.
    model.OnReplies({Row("bb", "B", "10.0.0.2")});
    QCOMPARE(NamesOf(model), (QStringList{"A", "B", "C"}));
    view.selectionModel()->setCurrentIndex(model.index(1, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const std::vector<vexor::DeviceView> table = {Row("cc", "C", "10.0.0.3"), Row("bb", "B", "10.0.0.22"),
                                                  Row("dd", "D", "10.0.0.4")};
    model.OnSearchDone(table);

    // A, which the table does not list, stays after its rows until a second search misses it.
    QCOMPARE(NamesOf(model), (QStringList{"C", "B", "D", "A"}));
    QVERIFY(model.Missed(3));
    QVERIFY(!model.Missed(0));
    QCOMPARE(model.Row(1).ip, std::string("10.0.0.22"));
    // C stands for itself by its version-3 reply now, which the list shows.
    QCOMPARE(model.Row(0).protocolVersion, 3);
    QCOMPARE(model.index(0, vexor::DeviceTableModel::Protocol).data().toString(), QStringLiteral("3"));
    QCOMPARE(model.RowOfMac(QStringLiteral("aa")), 3);
    QCOMPARE(model.RowOfMac(QStringLiteral("dd")), 2);
    QCOMPARE(removed.count(), 0);
    // Only the rows whose values changed are redrawn: B's address, C's protocol, A's words.
    QCOMPARE(changed.count(), 3);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data(vexor::DeviceTableModel::MacRole).toString(), QStringLiteral("bb"));

    // The same table again changes nothing but A, missed a second time: gone.
    model.OnSearchDone(table);
    QCOMPARE(NamesOf(model), (QStringList{"C", "B", "D"}));
    QCOMPARE(model.RowOfMac(QStringLiteral("aa")), -1);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(removed.count(), 1);

    // A search that misses them (or could not run) keeps them listed and says so in words; the
    // second in a row lists nothing. After Clear a recorder is new again.
    model.OnSearchDone({});
    QCOMPARE(NamesOf(model), (QStringList{"C", "B", "D"}));
    for (int row = 0; row < model.rowCount(); ++row) {
        QVERIFY(model.Missed(row));
        QVERIFY(model.index(row, vexor::DeviceTableModel::Name)
                    .data()
                    .toString()
                    .endsWith(QStringLiteral(" (not seen in the last search)")));
        QVERIFY(!model.index(row, vexor::DeviceTableModel::Ip).data(Qt::ToolTipRole).toString().isEmpty());
    }
    model.OnSearchDone({});
    QCOMPARE(model.rowCount(), 0);
    model.OnReplies({Row("bb", "B", "10.0.0.22")});
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
    model.OnReplies({Row("bb", "B", "10.0.0.22")});
    QCOMPARE(NamesOf(model), QStringList{"B"});
}

// The simulator answers within milliseconds and the search listens for three seconds: the
// rows are there long before its end.
void SearchLiveTest::rowsAppearWhileTheSearchRuns() {
    DialogHarness h(vexor::test::StandardFleet(), vexor::test::RealTimes());
    QVERIFY(h.Open());
    QTRY_COMPARE_WITH_TIMEOUT(h.Names().size(), 5, 2500);
    QCOMPARE(h.dialog().CurrentSearch(), vexor::Searching);
    QTRY_COMPARE_WITH_TIMEOUT(StatusText(h), QStringLiteral("Searching… 5 recorders so far"), 1000);
    QCOMPARE(h.SelectedRow(), -1);

    QVERIFY(h.WaitSearches(1));
    // The list is the finished table's: the recorder that answers both versions once, in the
    // order of the table (the version-1 replies first).
    QCOMPARE(h.Names(),
             (QStringList{"Recorder-1", "Recorder-6", "Recorder-2", "Recorder-3", "Recorder-4"}));
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-1"));
    QCOMPARE(StatusText(h), QStringLiteral("5 recorders through 1 interface (lo 5)"));
    // The Interface column names the network device as the status line does, with its address.
    for (int row = 0; row < h.List()->model()->rowCount(); ++row) {
        QCOMPARE(h.List()->model()->index(row, vexor::DeviceTableModel::Interface).data().toString(),
                 QStringLiteral("lo (127.0.0.1)"));
    }
}

void SearchLiveTest::emptyListSaysWhy_data() {
    QTest::addColumn<bool>("cameraOnly");
    QTest::addColumn<QString>("why");

    QTest::newRow("nothing answers") << false
                                     << QStringLiteral("lo (127.0.0.1): 10 probes sent, no reply. Check that the "
                                                       "recorder is on this network and powered, and that no "
                                                       "firewall drops UDP from port %1.");
    QTest::newRow("only a camera answers")
        << true << QStringLiteral("lo (127.0.0.1): 10 probes sent; only devices that are not VXR recorders answered.");
}

void SearchLiveTest::emptyListSaysWhy() {
    QFETCH(bool, cameraOnly);
    QFETCH(QString, why);
    std::vector<vexor::sim::SimDevice> fleet;
    if (cameraOnly) {
        fleet.push_back(vexor::test::StandardFleet()[4]);
    }
    DialogHarness h(std::move(fleet));
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.Names().isEmpty());
    const QStringList lines = StatusText(h).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("No recorder found."));
    QCOMPARE(lines[1], why.contains(QLatin1String("%1")) ? why.arg(h.simulator().Port()) : why);
}

// Turned on, the list is searched again every interval without being emptied: a recorder
// re-addressed by someone else shows its new address, while the recorder picked and the
// address being typed for it stay as they are. The choice is remembered.
void SearchLiveTest::autoRefreshKeepsTheListAndWhatIsTyped() {
    const std::vector<vexor::sim::SimDevice> fleet = vexor::test::StandardFleet();
    {
        DialogHarness h(fleet, QuickRefresh());
        QVERIFY(h.Open());
        QVERIFY(h.WaitSearches(1));
        QVERIFY(!AutoRefresh(h)->isChecked());
        QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
        h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));

        QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
        QVERIFY(AutoRefresh(h)->isChecked());
        QVERIFY(h.simulator().SetDeviceAddress(fleet[1].mac, vexor::Ipv4Bytes{192, 168, 1, 99}));
        QVERIFY(h.WaitSearches(3, 12000));

        const int moved = h.RowOf(QStringLiteral("Recorder-2"));
        QVERIFY(moved >= 0);
        QCOMPARE(h.List()->model()->index(moved, 1).data().toString(), QStringLiteral("192.168.1.99"));
        QCOMPARE(h.Names().size(), 5);
        QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-1"));
        QCOMPARE(h.Field("ipAddress")->GetAddress(), vexor::test::Packed("192.168.1.77"));
        h.Close();
    }
    DialogHarness h(fleet, QuickRefresh());
    QVERIFY(h.Open());
    QVERIFY(AutoRefresh(h)->isChecked());
    QVERIFY(h.WaitSearches(2, 12000));
    // Turned off, no search follows.
    QVERIFY(h.WaitIdle(5000));
    QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
    QVERIFY(!AutoRefresh(h)->isChecked());
    const int searches = h.done().searchDone;
    QTest::qWait(1000);
    QCOMPARE(h.done().searchDone, searches);
    QVERIFY(!h.dialog().IsBusy());
}

// Above the selected recorder one recorder is switched off and another one on while the list
// refreshes itself: the panel follows the selected recorder by its MAC, and what is typed for
// it stays.
void SearchLiveTest::autoRefreshKeepsWhatIsTypedWhenRowsAboveChange() {
    const std::vector<vexor::sim::SimDevice> fleet = vexor::test::StandardFleet();
    DialogHarness h(fleet, QuickRefresh());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QCOMPARE(h.Names(), (QStringList{"Recorder-1", "Recorder-6", "Recorder-2", "Recorder-3", "Recorder-4"}));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-2"))));
    h.ChooseDhcp(false);
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));
    h.TypeAddress("gateway", QStringLiteral("192.168.1.254"));

    // The same port answers from now on without Recorder-1, and with a version-1 recorder more,
    // which the list places above Recorder-2.
    std::vector<vexor::sim::SimDevice> changed(fleet.begin() + 1, fleet.end());
    changed.push_back(vexor::sim::GenerateFleet(7).back());
    vexor::sim::SimOptions options;
    options.bindAddress = "127.0.0.1";
    options.port = h.simulator().Port();
    options.log = false;
    h.simulator().Stop();
    vexor::sim::Simulator replacement(changed, options);
    QVERIFY(replacement.Start());

    QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
    QVERIFY(h.WaitSearches(2, 12000));
    QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
    // Recorder-1, missed once, stays listed after the search's rows and says so.
    QCOMPARE(h.Names(), (QStringList{"Recorder-6", "Recorder-7", "Recorder-2", "Recorder-3", "Recorder-4",
                                     "Recorder-1 (not seen in the last search)"}));
    QCOMPARE(h.SelectedName(), QStringLiteral("Recorder-2"));
    QCOMPARE(h.Field("ipAddress")->GetAddress(), vexor::test::Packed("192.168.1.77"));
    QCOMPARE(h.Field("netmask")->GetAddress(), vexor::test::Packed("255.255.255.0"));
    QCOMPARE(h.Field("gateway")->GetAddress(), vexor::test::Packed("192.168.1.254"));
    QCOMPARE(h.Dhcp()->currentText(), QStringLiteral("Disable"));
    QVERIFY(h.WaitIdle(5000));
}

// An Apply clicked while a search the user did not start runs is not lost: the change starts
// when that search ends, with what was applied: the fields and Apply take no input meanwhile.
void SearchLiveTest::applyDuringAnAutomaticSearchFollowsIt() {
    DialogHarness h(vexor::test::StandardFleet(), QuickRefresh());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(h.dialog().IsBusy(), 3000);
    QCOMPARE(h.done().applyDone, 0);

    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.41"));
    h.Click("applyButton");
    QCOMPARE(h.MessageText(), QStringLiteral("Waiting for the search to end…"));
    QVERIFY(h.dialog().IsBusy());
    for (QWidget* control : {static_cast<QWidget*>(h.Field("ipAddress")), static_cast<QWidget*>(h.Field("netmask")),
                             static_cast<QWidget*>(h.Field("gateway")), static_cast<QWidget*>(h.Dhcp()),
                             static_cast<QWidget*>(h.Button("applyButton"))}) {
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.42"));
    QCOMPARE(h.Field("ipAddress")->GetAddress(), vexor::test::Packed("192.168.1.41"));
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(h.WaitSearches(3, 15000));
    QTRY_COMPARE_WITH_TIMEOUT(
        h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.41")), 5000);
    QCOMPARE(h.simulator().Devices()[0].ip, (vexor::Ipv4Bytes{192, 168, 1, 41}));
    // The list shows the recorder again: the panel takes input once more.
    QVERIFY(h.Button("applyButton")->isEnabled());
    QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
}

void SearchLiveTest::selectedRecorderThatVanishesIsSaid_data() {
    QTest::addColumn<bool>("automatic");
    QTest::newRow("Refresh") << false;
    QTest::newRow("automatic refresh") << true;
}

// The selected recorder no longer answers: the window says so, the panel is emptied, and no other
// recorder is picked in its place. Refresh starts the list afresh; the automatic refresh calls it
// gone after two searches in a row without it, and says meanwhile that the last one missed it.
void SearchLiveTest::selectedRecorderThatVanishesIsSaid() {
    QFETCH(bool, automatic);
    const std::vector<vexor::sim::SimDevice> fleet = vexor::test::StandardFleet();
    DialogHarness h(fleet, QuickRefresh());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-2"))));
    QVERIFY(!h.Field("ipAddress")->IsBlank());

    std::vector<vexor::sim::SimDevice> without = fleet;
    without.erase(without.begin() + 1);
    vexor::sim::SimOptions options;
    options.bindAddress = "127.0.0.1";
    options.port = h.simulator().Port();
    options.log = false;
    h.simulator().Stop();
    vexor::sim::Simulator replacement(without, options);
    QVERIFY(replacement.Start());

    if (automatic) {
        QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
        // One search without it is no departure: it stays listed and picked, and says so in words.
        QVERIFY(h.WaitSearches(2, 12000));
        QCOMPARE(h.Names().size(), 5);
        QVERIFY(h.Names().contains(QStringLiteral("Recorder-2 (not seen in the last search)")));
        QCOMPARE(h.SelectedRow(), h.RowOf(QStringLiteral("Recorder-2 (not seen in the last search)")));
        QVERIFY(h.MessageText() != QStringLiteral("Recorder-2 no longer answers"));
        QVERIFY(!h.Field("ipAddress")->IsBlank());
        // The second in a row is.
        QVERIFY(h.WaitSearches(3, 12000));
        QTest::mouseClick(AutoRefresh(h), Qt::LeftButton);
    } else {
        h.Click("refreshButton");
        QVERIFY(h.WaitSearches(2));
    }
    QVERIFY(!h.Names().contains(QStringLiteral("Recorder-2")));
    QCOMPARE(h.Names().size(), 4);
    QCOMPARE(h.MessageText(), QStringLiteral("Recorder-2 no longer answers"));
    QCOMPARE(h.SelectedRow(), -1);
    for (const char* field : {"ipAddress", "netmask", "gateway"}) {
        QVERIFY2(h.Field(field)->IsBlank(), field);
    }
    QVERIFY(h.WaitIdle(5000));
}

// Typing a filter that hides the selected recorder empties the panel and says why; while a search
// runs, its count is of the rows the filtered list shows.
void SearchLiveTest::filterThatHidesTheSelectionClearsThePanel() {
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.searchDuration = std::chrono::milliseconds(2500);
    DialogHarness h(vexor::test::StandardFleet(), options);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1, 10000));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-2"))));
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));

    auto* filter = h.dialog().findChild<QLineEdit*>(QStringLiteral("filterEdit"));
    QTest::mouseClick(filter, Qt::LeftButton);
    QTest::keyClicks(filter, QStringLiteral("Recorder-1"));
    QCOMPARE(h.Names(), QStringList{QStringLiteral("Recorder-1")});
    QCOMPARE(h.SelectedRow(), -1);
    QCOMPARE(h.MessageText(), QStringLiteral("The filter hides Recorder-2."));
    for (const char* field : {"ipAddress", "netmask", "gateway"}) {
        QVERIFY2(h.Field(field)->IsBlank(), field);
    }

    h.Click("refreshButton");
    // Every recorder has answered long before the search's end.
    QTest::qWait(800);
    QCOMPARE(h.dialog().CurrentSearch(), vexor::Searching);
    QCOMPARE(h.Names(), QStringList{QStringLiteral("Recorder-1")});
    QCOMPARE(StatusText(h), QStringLiteral("Searching… 1 recorder so far"));
    QVERIFY(h.WaitSearches(2, 10000));
}

void SearchLiveTest::filterMessageGoesWhenTheRecorderShowsAgain_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("shownAgain");
    // Escape empties the filter; Backspace takes "1" off "Recorder-1", which matches them all.
    QTest::newRow("filter cleared by Escape") << int{Qt::Key_Escape} << 1 << true;
    QTest::newRow("filter edited to show it") << int{Qt::Key_Backspace} << 1 << true;
    // Still hidden: the line stays true, and stays.
    QTest::newRow("filter still hides it") << int{Qt::Key_Backspace} << 0 << false;
}

// The line that says the filter hides the selected recorder holds only as long as it does.
void SearchLiveTest::filterMessageGoesWhenTheRecorderShowsAgain() {
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(bool, shownAgain);
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(2000));
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-2"))));
    auto* filter = h.dialog().findChild<QLineEdit*>(QStringLiteral("filterEdit"));
    QTest::mouseClick(filter, Qt::LeftButton);
    QTest::keyClicks(filter, QStringLiteral("Recorder-1"));
    const QString hides = QStringLiteral("The filter hides Recorder-2.");
    QCOMPARE(h.MessageText(), hides);
    for (int k = 0; k < presses; ++k) QTest::keyClick(filter, static_cast<Qt::Key>(key));
    QCOMPARE(h.Names().contains(QStringLiteral("Recorder-2")), shownAgain);
    QCOMPARE(h.MessageText(), shownAgain ? QString() : hides);
}

// Alt+E turns the automatic refresh on and off, and no other control of the window has that
// letter.
void SearchLiveTest::autoRefreshHasItsOwnAltShortcut() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle(2000));
    QCOMPARE(AutoRefresh(h)->text(), QStringLiteral("Search again &every 15 s"));
    QVERIFY(!AutoRefresh(h)->isChecked());
    QVERIFY(h.Activate());
    h.List()->setFocus(Qt::OtherFocusReason);
    // A button's shortcut presses it as an animated click, which lets go a moment later.
    QTest::keyClick(h.List(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(AutoRefresh(h)->isChecked(), 1000);
    QTest::keyClick(h.List(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!AutoRefresh(h)->isChecked(), 1000);

    QStringList owners;
    for (const QAbstractButton* button : h.dialog().findChildren<QAbstractButton*>()) {
        if (QKeySequence::mnemonic(button->text()) == QKeySequence(Qt::ALT | Qt::Key_E)) owners << button->objectName();
    }
    for (const QLabel* label : h.dialog().findChildren<QLabel*>()) {
        if (label->buddy() && QKeySequence::mnemonic(label->text()) == QKeySequence(Qt::ALT | Qt::Key_E)) {
            owners << label->objectName();
        }
    }
    QCOMPARE(owners, QStringList{QStringLiteral("autoRefreshCheck")});
}

QTEST_MAIN(SearchLiveTest)
#include "search_live_test.moc"
