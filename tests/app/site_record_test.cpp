// The site record in the window, against the simulator on loopback: Save site record writes the
// last search as a snapshot, a CSV or the handover report, with the journal's changes since the
// window started; Compare with a saved record marks the list and names the missing recorders,
// and follows every later search until Clear comparison.

#include "dialog_harness.h"

#include "models/device_table_model.h"
#include "frontend/journal_location.h"

#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "sim/fleet.h"
#include "workflow/change_journal.h"
#include "workflow/site_snapshot.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

using vexor::test::DialogHarness;

namespace {

constexpr int kFileWaitMs = 5000;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Waits until the window has written the file and said so on its message line.
bool WaitSaved(DialogHarness& h, const QString& path) {
    return QTest::qWaitFor(
        [&] { return QFile::exists(path) && h.MessageText().contains(QDir::toNativeSeparators(path)); }, kFileWaitMs);
}

std::optional<vexor::SiteSnapshot> ReadRecord(const QString& path) {
    return vexor::ParseSnapshot(ReadAll(path).toStdString()).snapshot;
}

const vexor::SnapshotRecorder* Find(const vexor::SiteSnapshot& record, const std::string& name) {
    const auto found = std::find_if(record.recorders.begin(), record.recorders.end(),
                                    [&](const vexor::SnapshotRecorder& r) { return r.name == name; });
    return found == record.recorders.end() ? nullptr : &*found;
}

QString HexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

// The comparison's cell of the row with that name, as the list shows it.
QModelIndex MarkCell(DialogHarness& h, const QString& name) {
    return h.List()->model()->index(h.RowOf(name), vexor::DeviceTableModel::Comparison);
}

}  // namespace

class SiteRecordTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savesEachFileTypeWithTheWindowsChanges();
    void siteIsAskedOnceAndRemembered();
    void comparesMarksAndFollowsLaterSearches();
    void unreadableRecordIsShownAsIs_data();
    void unreadableRecordIsShownAsIs();
    void failedSaveLeavesNothing();

private:
    QTemporaryDir m_dir;
};

void SiteRecordTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void SiteRecordTest::init() {
    QSettings().clear();
}

void SiteRecordTest::savesEachFileTypeWithTheWindowsChanges() {
    // A change made before the window started is not part of its record.
    const QString journalPath = vexor::JournalPath();
    QFile::remove(journalPath);
    {
        vexor::Journal journal;
        QVERIFY(journal.Open(journalPath.toStdString()));
        vexor::JournalEntry old;
        old.at = "2020-01-02T03:04:05.000Z";
        old.event = vexor::JournalEvent::Verified;
        old.mac = "02:4e:7a:00:00:05";
        QVERIFY(journal.Append(old));
    }

    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    // Nothing to save until the first search has ended.
    if (h.dialog().IsBusy()) {
        QVERIFY(!h.Button("saveRecordButton")->isEnabled());
    }
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.Button("saveRecordButton")->isEnabled());
    QVERIFY(h.WaitIdle());
    QVERIFY(h.SelectRow(h.RowOf(QStringLiteral("Recorder-1"))));
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));
    h.Click("applyButton");
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(h.WaitSearches(2));
    QVERIFY(h.WaitIdle());

    const QString json = m_dir.filePath(QStringLiteral("visit.json"));
    const QString csv = m_dir.filePath(QStringLiteral("visit.csv"));
    // No ending typed: the file type chosen in the dialog gives it one, and the format.
    const QString html = m_dir.filePath(QStringLiteral("handover"));
    h.modals().site = std::make_pair(QStringLiteral("Main Street"), QStringLiteral("Rack 2, by the door"));
    h.modals().ScriptFiles({json, csv, html}, {-1, -1, 2});

    // The first save by its mnemonic, the others by a click.
    QTest::keyClick(&h.dialog(), Qt::Key_V, Qt::AltModifier);
    QVERIFY(WaitSaved(h, json));
    const std::optional<vexor::SiteSnapshot> record = ReadRecord(json);
    QVERIFY(record.has_value());
    QCOMPARE(record->siteName, std::string("Main Street"));
    QCOMPARE(record->siteNote, std::string("Rack 2, by the door"));
    // Every device seen, the camera that the list leaves out too.
    QCOMPARE(record->recorders.size(), std::size_t(6));
    const vexor::SnapshotRecorder* changed = Find(*record, "Recorder-1");
    QVERIFY(changed != nullptr);
    QCOMPARE(changed->ip, std::string("192.168.1.77"));
    QCOMPARE(QString::fromStdString(changed->nameHex), HexOf("Recorder-1"));
    const vexor::SnapshotRecorder* camera = Find(*record, "Camera");
    QVERIFY(camera != nullptr);
    QVERIFY(!camera->listed);
    QCOMPARE(record->interfaces.size(), std::size_t(1));
    QCOMPARE(record->interfaces[0].address, std::string("127.0.0.1"));
    QVERIFY(record->interfaces[0].searched);
    // Recorder-4 answers both probes, and every recorder each round.
    QCOMPARE(record->interfaces[0].replies, 7 * vexor::kSearchRounds);
    // The change made in this window, from its plan to its verification, and nothing older.
    QVERIFY(!record->changes.empty());
    for (const vexor::JournalEntry& entry : record->changes) {
        QCOMPARE(entry.mac, changed->mac);
    }
    QCOMPARE(record->changes.back().event, vexor::JournalEvent::Verified);
    QCOMPARE(record->changes.back().after.ip, std::string("192.168.1.77"));

    h.Click("saveRecordButton");
    QVERIFY(WaitSaved(h, csv));
    const QStringList rows = QString::fromUtf8(ReadAll(csv)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 7);
    QVERIFY(rows[0].startsWith(QStringLiteral("name,model,ip,netmask,gateway,mac,")));
    QVERIFY(rows.filter(QRegularExpression(QStringLiteral("^Recorder-1,"))).size() == 1);
    // The site's name and note, which a CSV cannot hold elsewhere, on every row.
    QCOMPARE(rows.filter(QStringLiteral(",Main Street,\"Rack 2, by the door\"")).size(), 6);

    h.Click("saveRecordButton");
    QVERIFY(WaitSaved(h, html + QStringLiteral(".html")));
    const QString page = QString::fromUtf8(ReadAll(html + QStringLiteral(".html")));
    QVERIFY(page.contains(QStringLiteral("<html")));
    QVERIFY(page.contains(QStringLiteral("Main Street")));
    for (const char* name : {"Recorder-1", "Recorder-6"}) {
        QVERIFY2(page.contains(QString::fromLatin1(name)), name);
    }
    QVERIFY(page.contains(QStringLiteral("192.168.1.77")));

    QCOMPARE(h.modals().seen,
             (QStringList{QStringLiteral("site:|"), QStringLiteral("file:saveRecordDialog"),
                          QStringLiteral("file:saveRecordDialog"), QStringLiteral("file:saveRecordDialog")}));
    // No partial file is left beside the records.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*partial*")}, QDir::Files), QStringList());
}

void SiteRecordTest::siteIsAskedOnceAndRemembered() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    const QString first = m_dir.filePath(QStringLiteral("first.json"));
    const QString second = m_dir.filePath(QStringLiteral("second.json"));
    h.modals().site = std::make_pair(QStringLiteral("Depot"), QStringLiteral("North gate"));
    // Cancelling the file dialog saves nothing; the site stays given.
    h.modals().ScriptFiles({QString(), first});
    h.Click("saveRecordButton");
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 2; }, kFileWaitMs));
    QVERIFY(h.MessageText().isEmpty());
    h.Click("saveRecordButton");
    QVERIFY(WaitSaved(h, first));
    QCOMPARE(h.modals().seen.filter(QStringLiteral("site:")).size(), 1);
    h.Close();

    // A new window asks again, with the texts given last.
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    h.modals().seen.clear();
    h.modals().site.reset();
    h.modals().ScriptFiles({second});
    h.Click("saveRecordButton");
    QVERIFY(WaitSaved(h, second));
    QCOMPARE(h.modals().seen.first(), QStringLiteral("site:Depot|North gate"));
    const std::optional<vexor::SiteSnapshot> record = ReadRecord(second);
    QVERIFY(record.has_value());
    QCOMPARE(record->siteName, std::string("Depot"));
    QCOMPARE(record->siteNote, std::string("North gate"));
    QVERIFY(record->changes.empty());
}

void SiteRecordTest::comparesMarksAndFollowsLaterSearches() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.Button("compareRecordButton")->isEnabled());

    // The record of an earlier visit: Recorder-2 had another address and a static one,
    // Recorder-3 was not there, and a recorder and a camera were that are gone now.
    const QString base = m_dir.filePath(QStringLiteral("base.json"));
    h.modals().site = std::make_pair(QStringLiteral("Depot"), QString());
    h.modals().ScriptFiles({base});
    h.Click("saveRecordButton");
    QVERIFY(WaitSaved(h, base));
    std::optional<vexor::SiteSnapshot> earlier = ReadRecord(base);
    QVERIFY(earlier.has_value());
    auto& recorders = earlier->recorders;
    vexor::SnapshotRecorder* second = nullptr;
    for (vexor::SnapshotRecorder& r : recorders) {
        if (r.name == "Recorder-2") second = &r;
    }
    QVERIFY(second != nullptr);
    QCOMPARE(second->mode, std::string("dhcp"));
    second->ip = "192.168.1.99";
    second->mode = "static";
    recorders.erase(std::remove_if(recorders.begin(), recorders.end(),
                                   [](const vexor::SnapshotRecorder& r) { return r.name == "Recorder-3"; }),
                    recorders.end());
    vexor::SnapshotRecorder gone;
    gone.mac = "02:4e:7a:00:09:99";
    gone.name = "Old DVR";
    gone.ip = "192.168.1.200";
    gone.listed = true;
    recorders.push_back(gone);
    vexor::SnapshotRecorder goneCamera = gone;
    goneCamera.mac = "02:4e:7a:00:09:98";
    goneCamera.name = "Old camera";
    goneCamera.listed = false;
    recorders.push_back(goneCamera);
    const std::string fourthIp = Find(*earlier, "Recorder-4")->ip;
    const QString old = m_dir.filePath(QStringLiteral("last-visit.json"));
    QVERIFY(WriteAll(old, QByteArray::fromStdString(vexor::SnapshotJson(*earlier))));

    QTableView* list = h.List();
    QVERIFY(list->isColumnHidden(vexor::DeviceTableModel::Comparison));
    h.modals().ScriptFiles({old});
    // The file dialog took the activation with it; the window gets it back as by a click.
    QVERIFY(h.Activate());
    QTest::keyClick(&h.dialog(), Qt::Key_M, Qt::AltModifier);
    auto* panel = h.dialog().findChild<QWidget*>(QStringLiteral("comparisonPanel"));
    QVERIFY(QTest::qWaitFor([&] { return panel->isVisible(); }, kFileWaitMs));
    QVERIFY(!list->isColumnHidden(vexor::DeviceTableModel::Comparison));

    const auto verifyMarks = [&](const QMap<QString, QString>& expected) {
        for (const QString& name : h.Names()) {
            const QModelIndex cell = MarkCell(h, name);
            const QString word = expected.value(name);
            QCOMPARE(cell.data().toString(), word);
            // The word and an icon, never colour alone.
            QCOMPARE(cell.data(Qt::DecorationRole).value<QIcon>().isNull(), word.isEmpty());
        }
    };
    verifyMarks({{QStringLiteral("Recorder-2"), QStringLiteral("changed")},
                 {QStringLiteral("Recorder-3"), QStringLiteral("new")}});
    const QString secondTip = QStringLiteral(
        "Changed since the saved record:\nIP: 192.168.1.99 → 192.168.1.11\nAddress mode: Static IP → DHCP");
    QCOMPARE(MarkCell(h, QStringLiteral("Recorder-2")).data(Qt::ToolTipRole).toString(), secondTip);
    QCOMPARE(list->model()->index(h.RowOf(QStringLiteral("Recorder-2")), 0).data(Qt::ToolTipRole).toString(),
             secondTip);
    QCOMPARE(MarkCell(h, QStringLiteral("Recorder-3")).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Not in the saved record."));
    QVERIFY(!MarkCell(h, QStringLiteral("Recorder-1")).data(Qt::ToolTipRole).isValid());

    // The missing recorder under the list, not the camera the list never shows.
    auto* missing = h.dialog().findChild<QTreeWidget*>(QStringLiteral("missingList"));
    QVERIFY(missing->isVisible());
    QCOMPARE(missing->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = missing->topLevelItem(0);
    QCOMPARE(
        (QStringList{item->text(0), item->text(1), item->text(2)}),
        (QStringList{QStringLiteral("Old DVR"), QStringLiteral("02:4e:7a:00:09:99"), QStringLiteral("192.168.1.200")}));
    const QString summary = h.Label("comparisonText")->text();
    QVERIFY2(summary.startsWith(QStringLiteral("Compared with Depot (last-visit.json), taken ")), qPrintable(summary));
    QVERIFY2(summary.endsWith(QStringLiteral(": 1 new, 1 changed, 1 missing, 3 unchanged.")), qPrintable(summary));

    // A recorder moved by someone else: the next search marks it too.
    const std::vector<vexor::sim::SimDevice> devices = h.simulator().Devices();
    const auto moved = std::find_if(devices.begin(), devices.end(),
                                    [](const vexor::sim::SimDevice& d) { return d.name == "Recorder-4"; });
    QVERIFY(moved != devices.end());
    QVERIFY(h.simulator().SetDeviceAddress(moved->mac, vexor::Ipv4Bytes{192, 168, 1, 150}));
    h.Click("refreshButton");
    QVERIFY(h.WaitSearches(2));
    verifyMarks({{QStringLiteral("Recorder-2"), QStringLiteral("changed")},
                 {QStringLiteral("Recorder-3"), QStringLiteral("new")},
                 {QStringLiteral("Recorder-4"), QStringLiteral("changed")}});
    QCOMPARE(MarkCell(h, QStringLiteral("Recorder-4")).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Changed since the saved record:\nIP: %1 → 192.168.1.150")
                 .arg(QString::fromStdString(fourthIp)));
    QVERIFY(h.Label("comparisonText")->text().endsWith(QStringLiteral(": 1 new, 2 changed, 1 missing, 2 unchanged.")));

    h.Click("clearComparisonButton");
    QVERIFY(!panel->isVisible());
    QVERIFY(list->isColumnHidden(vexor::DeviceTableModel::Comparison));
    verifyMarks({});
    QVERIFY(!list->model()->index(h.RowOf(QStringLiteral("Recorder-2")), 0).data(Qt::ToolTipRole).isValid());
}

void SiteRecordTest::unreadableRecordIsShownAsIs_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("Recorder-1,192.168.1.10\n") << QStringLiteral("not JSON");
    QTest::newRow("no snapshot") << QByteArray("{\"recorders\": []}")
                                 << QStringLiteral("not a site snapshot (no \"schema\" and \"recorders\")");
    QTest::newRow("newer schema") << QByteArray("{\"schema\": 7, \"recorders\": []}")
                                  << QStringLiteral("written in schema 7, newer than this program reads (1)");
}

void SiteRecordTest::unreadableRecordIsShownAsIs() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("unreadable.json"));
    QVERIFY(WriteAll(path, content));
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    h.modals().ScriptFiles({path});
    h.Click("compareRecordButton");
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 2; }, kFileWaitMs));
    QCOMPARE(h.modals().seen.at(1), QStringLiteral("box:%1: %2").arg(path, reason));
    QVERIFY(!h.dialog().findChild<QWidget*>(QStringLiteral("comparisonPanel"))->isVisible());
    QVERIFY(h.List()->isColumnHidden(vexor::DeviceTableModel::Comparison));
}

// Where no file can be made, the window says why and leaves no part of one.
void SiteRecordTest::failedSaveLeavesNothing() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    h.modals().site = std::make_pair(QStringLiteral("Depot"), QString());
    h.modals().ScriptFiles({QStringLiteral("/proc/visit.json")});
    h.Click("saveRecordButton");
    QVERIFY(QTest::qWaitFor([&] { return h.modals().seen.size() == 3; }, kFileWaitMs));
    QVERIFY2(h.modals().seen.at(2).startsWith(
                 QStringLiteral("box:The site record was not saved: cannot write /proc/visit.json: ")),
             qPrintable(h.modals().seen.at(2)));
    QCOMPARE(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("visit.json*")}, QDir::Files), QStringList());
    QVERIFY(h.MessageText().isEmpty());
}

QTEST_MAIN(SiteRecordTest)
#include "site_record_test.moc"
