// The "Assign addresses" window against simulated recorders on loopback: a numbered plan typed
// into the fields, a plan file with conflicts, a login prompt, a silent recorder and its rerun,
// the saved results, and a close or cancel while the window works. Modal windows are answered
// by mouse and keys from a timer.

#include "batch_dialog.h"
#include "dialog_harness.h"
#include "batch_line_model.h"
#include "device_row.h"
#include "ipv4_field.h"
#include "login_dialog.h"
#include "message_dialog.h"

#include "discovery/accessors.h"
#include "discovery/device_searcher.h"
#include "simulator.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace std::chrono_literals;
using vexor::BatchDialog;
using vexor::BatchLineModel;

namespace {

constexpr int kCheckWaitMs = 20000;
constexpr int kRunWaitMs = 40000;

vexor::sim::SimDevice Recorder(std::uint8_t last, vexor::Ipv4Bytes ip, int version,
                               vexor::sim::Behaviour behaviour = vexor::sim::Behaviour::Normal,
                               std::string password = "") {
    vexor::sim::SimDevice d;
    d.name = "NVR-" + std::to_string(last);
    d.model = "VXR-808K";
    d.mac = {0x02, 0x4e, 0x7a, 0x00, 0x09, last};
    d.ip = ip;
    d.netmask = {255, 255, 255, 0};
    d.gateway = {192, 168, 1, 1};
    d.protocolVersion = version;
    d.behaviour = behaviour;
    d.password = std::move(password);
    return d;
}

constexpr vexor::Ipv4Bytes kFactory{192, 168, 1, 108};

QString Mac(std::uint8_t last) {
    return QString::asprintf("02:4e:7a:00:09:%.2x", last);
}

quint32 Packed(int a, int b, int c, int d) {
    return (quint32(a) << 24) | (quint32(b) << 16) | (quint32(c) << 8) | quint32(d);
}

// A simulated fleet on a loopback port of its own, and the window's options aimed at it.
class Fleet {
public:
    explicit Fleet(std::vector<vexor::sim::SimDevice> devices)
        : simulator(std::move(devices), [this] {
              vexor::sim::SimOptions options;
              options.bindAddress = "127.0.0.1";
              options.port = 0;
              options.logSink = [this](const std::string& line) {
                  const std::lock_guard guard(logLock);
                  log.push_back(line);
              };
              return options;
          }()) {}

    vexor::BatchOptions Options(std::chrono::milliseconds settle) const {
        vexor::BatchOptions options;
        options.change.client.port = simulator.Port();
        options.change.client.target = "127.0.0.1";
        options.change.search.port = simulator.Port();
        options.change.search.target = "127.0.0.1";
        options.change.search.interfaces = std::vector<std::string>{"127.0.0.1"};
        options.change.settle = settle;
        return options;
    }

    // The rows a real search lists, in the order of `order` (the last byte of each MAC), as
    // the main window would hand over its selection.
    std::vector<vexor::DeviceRow> Rows(const std::vector<std::uint8_t>& order) {
        vexor::DeviceSearcher searcher(Options(0ms).change.search);
        if (searcher.Start() != vexor::Searching) return {};
        if (!QTest::qWaitFor([&] { return searcher.State() == vexor::Done; }, 8000)) return {};
        const std::atomic<int> keepGoing{1};
        const std::vector<vexor::DeviceRow> found = vexor::RowsOfSearch(searcher, keepGoing);
        std::vector<vexor::DeviceRow> rows;
        for (const std::uint8_t last : order) {
            const auto row = std::find_if(found.begin(), found.end(),
                                          [&](const vexor::DeviceRow& r) { return r.mac == Mac(last); });
            if (row != found.end()) rows.push_back(*row);
        }
        return rows;
    }

    int Count(const QString& part) {
        const std::string text = part.toStdString();
        const std::lock_guard guard(logLock);
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

    QString AddressOf(std::uint8_t last) const {
        for (const auto& d : simulator.Devices()) {
            if (d.mac[5] == last) return QString::fromStdString(vexor::FormatIpv4(d.ip.data()));
        }
        return {};
    }

    // Before the simulator, which logs from its own thread until it is gone.
    std::mutex logLock;
    std::vector<std::string> log;
    vexor::sim::Simulator simulator;
};

// Answers whatever modal window the batch window opens, from a timer, by mouse and keys, and
// writes down what it saw: "box:<text>", "login:<prompt>", "question:<text>", "file:<name>".
class Answerer : public QObject {
public:
    using Login = vexor::test::ModalDriver::LoginAnswer;  // nothing: Cancel

    Answerer() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

    std::vector<Login> logins;  // answered in turn; once used up, prompts are cancelled
    QStringList files;          // typed into the file dialogs in turn
    bool runOnly = true;        // the answer to "Run only the lines without problems?"
    QStringList seen;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == handled_) return;
        if (auto* file = qobject_cast<QFileDialog*>(modal)) {
            AnswerFile(*file);
            return;
        }
        handled_ = modal;
        if (auto* box = qobject_cast<vexor::MessageDialog*>(modal)) {
            seen << QStringLiteral("box:") + box->Text();
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        } else if (auto* login = qobject_cast<vexor::CLoginDialog*>(modal)) {
            seen << QStringLiteral("login:") + login->findChild<QLabel*>(QStringLiteral("prompt"))->text();
            vexor::test::AnswerLogin(*login, nextLogin_ < logins.size() ? logins[nextLogin_++] : std::nullopt);
        } else if (modal->objectName() == QStringLiteral("runOnlyQuestion")) {
            seen << QStringLiteral("question:") + modal->findChild<QLabel*>(QStringLiteral("questionText"))->text();
            QTest::mouseClick(modal->findChild<QPushButton*>(runOnly ? QStringLiteral("yesButton") : QStringLiteral("noButton")),
                              Qt::LeftButton);
        }
    }

    // The dialog is first taken to the file's folder; at the next look the file's name is typed
    // and confirmed by a click. (A typed path races the dialog's own change of folder, and the
    // offscreen platform warns when the name's completer raises its pop-up.)
    void AnswerFile(QFileDialog& file) {
        const QFileInfo path(nextFile_ < files.size() ? files[nextFile_] : QString());
        if (file.directory().absolutePath() != path.absolutePath()) {
            file.setDirectory(path.absolutePath());
            return;
        }
        handled_ = &file;
        ++nextFile_;
        seen << QStringLiteral("file:") + file.objectName();
        auto* name = file.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setCompleter(nullptr);
        QTest::keyClicks(name, path.fileName());
        auto* buttons = file.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QTest::mouseClick(buttons->button(file.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                                        : QDialogButtonBox::Save),
                          Qt::LeftButton);
    }

    QTimer timer_;
    QPointer<QWidget> handled_;
    std::size_t nextLogin_ = 0;
    qsizetype nextFile_ = 0;
};

// The window under test, shown, with what it reports counted.
class Window {
public:
    Window(const vexor::BatchOptions& options, std::vector<vexor::DeviceRow> rows)
        : dialog(options, std::move(rows), vexor::Credentials("admin", "")),
          checks(&dialog, &BatchDialog::CheckFinished),
          runs(&dialog, &BatchDialog::RunFinished) {
        dialog.show();
    }

    template <typename T = QPushButton>
    T* Find(const char* name) const {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    void Click(const char* button) { QTest::mouseClick(Find(button), Qt::LeftButton); }
    QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
    QAbstractItemModel* Model() const { return Find<QTableView>("planTable")->model(); }

    QStringList Column(int column) const {
        QStringList texts;
        for (int r = 0; r < Model()->rowCount(); ++r) texts << Model()->index(r, column).data().toString();
        return texts;
    }
    // The rows whose cell carries a warning icon.
    QList<int> Marked(int column) const {
        QList<int> rows;
        for (int r = 0; r < Model()->rowCount(); ++r) {
            if (!Model()->index(r, column).data(Qt::DecorationRole).value<QIcon>().isNull()) rows << r;
        }
        return rows;
    }

    // Clicks into the field, selects all of it and types the address.
    void TypeAddress(const char* field, const QString& dotted) {
        QLineEdit* first = Find<vexor::Ipv4Field>(field)->Octet(0);
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        QTest::keyClick(first, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : dotted) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

    bool WaitRunnable() {
        return QTest::qWaitFor([&] { return Find("runButton")->isEnabled(); }, kCheckWaitMs);
    }
    bool WaitRuns(int count) {
        return QTest::qWaitFor([&] { return runs.count() >= count; }, kRunWaitMs);
    }

    BatchDialog dialog;
    QSignalSpy checks;
    QSignalSpy runs;
};

QStringList Repeated(const QString& text, int count) {
    QStringList list;
    for (int k = 0; k < count; ++k) list << text;
    return list;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class BatchDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void numberedPlanRunsAndIsVerified();
    void conflictsOfALoadedPlanAreMarkedAndNotSent();
    void promptSilentRecorderAndRunFailedAgain();
    void closeOrCancelWhileBusy_data();
    void closeOrCancelWhileBusy();
};

void BatchDialogTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

// Three recorders at one factory address get the addresses typed over the first one's,
// numbered upward; the run changes them all and a search sees them.
void BatchDialogTest::numberedPlanRunsAndIsVerified() {
    Fleet fleet({Recorder(1, kFactory, 1), Recorder(2, kFactory, 3), Recorder(3, kFactory, vexor::sim::kBothVersions)});
    QVERIFY(fleet.simulator.Start());
    const auto rows = fleet.Rows({1, 2, 3});
    QCOMPARE(rows.size(), std::size_t{3});
    Window w(fleet.Options(1500ms), rows);
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));

    // The fields start with the first recorder's settings.
    QCOMPARE(w.Find<vexor::Ipv4Field>("firstAddress")->GetAddress(), Packed(192, 168, 1, 108));
    QCOMPARE(w.Find<vexor::Ipv4Field>("netmask")->GetAddress(), Packed(255, 255, 255, 0));
    QCOMPARE(w.Find<vexor::Ipv4Field>("gateway")->GetAddress(), Packed(192, 168, 1, 1));

    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    // The preview follows the keystrokes; Run waits for the check of what they give.
    QCOMPARE(w.Column(BatchLineModel::kMac), (QStringList{Mac(1), Mac(2), Mac(3)}));
    QCOMPARE(w.Column(BatchLineModel::kNewAddress),
             (QStringList{"192.168.1.50", "192.168.1.51", "192.168.1.52"}));
    QVERIFY(!w.Find("runButton")->isEnabled());
    QVERIFY(w.WaitRunnable());
    QCOMPARE(w.Column(BatchLineModel::kNewAddress),
             (QStringList{"192.168.1.50", "192.168.1.51", "192.168.1.52"}));
    QCOMPARE(w.Column(BatchLineModel::kName), (QStringList{"NVR-1", "NVR-2", "NVR-3"}));
    QCOMPARE(w.Column(BatchLineModel::kCurrent), Repeated(QStringLiteral("192.168.1.108"), 3));
    for (const QString& check : w.Column(BatchLineModel::kCheck)) QVERIFY2(check.startsWith("ready"), qPrintable(check));
    QCOMPARE(w.Marked(BatchLineModel::kCheck), QList<int>{});
    QCOMPARE(w.Text("summaryText"), QStringLiteral("3 recorders ready, 0 with problems"));

    // Every state a line passes through, and the status line, as they are shown.
    std::map<int, QStringList> states;
    QObject::connect(w.Model(), &QAbstractItemModel::dataChanged, &w.dialog,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int r = from.row(); r <= to.row(); ++r) {
                             const QString text = w.Model()->index(r, BatchLineModel::kResult).data().toString();
                             if (!text.isEmpty() && (states[r].isEmpty() || states[r].last() != text)) {
                                 states[r] << text;
                             }
                         }
                     });
    QStringList statuses;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const QString text = w.Text("statusText");
        if (statuses.isEmpty() || statuses.last() != text) statuses << text;
    });
    watcher.start(20);

    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    watcher.stop();
    QCOMPARE(w.Column(BatchLineModel::kResult), Repeated(QStringLiteral("verified"), 3));
    QCOMPARE(w.Column(BatchLineModel::kReason), Repeated(QString(), 3));
    QCOMPARE(fleet.AddressOf(1), QStringLiteral("192.168.1.50"));
    QCOMPARE(fleet.AddressOf(2), QStringLiteral("192.168.1.51"));
    QCOMPARE(fleet.AddressOf(3), QStringLiteral("192.168.1.52"));
    QCOMPARE(w.dialog.ChangedMacs(),
             (std::vector<std::string>{Mac(1).toStdString(), Mac(2).toStdString(), Mac(3).toStdString()}));
    const QStringList path{"Waiting", "Logging in", "Sending settings", "Accepted", "verified"};
    for (int r = 0; r < 3; ++r) QCOMPARE(states[r], path);
    QVERIFY2(statuses.contains(QStringLiteral("Waiting for the recorders: 1 s")), qPrintable(statuses.join('|')));
    QVERIFY2(statuses.contains(QStringLiteral("Verifying…")), qPrintable(statuses.join('|')));
    QCOMPARE(w.Find<QProgressBar>("progressBar")->value(), 3);
    QCOMPARE(w.Find<QProgressBar>("progressBar")->maximum(), 3);
    QCOMPARE(w.Text("summaryText"), QStringLiteral("3 verified, 0 did not end verified, 0 skipped"));
    QVERIFY(!w.Find("runFailedAgainButton")->isEnabled());
    QVERIFY(w.Find("saveResultsButton")->isEnabled());
    // The plan ran; its check no longer holds.
    QVERIFY(!w.Find("runButton")->isEnabled());
}

// A plan file whose lines take an address another recorder keeps, share one address, and name
// an unreadable hardware address: exactly those lines are marked, the question says how many
// run, nothing reaches their recorders, and the saved results say so.
void BatchDialogTest::conflictsOfALoadedPlanAreMarkedAndNotSent() {
    Fleet fleet({Recorder(1, kFactory, 1), Recorder(2, kFactory, 3), Recorder(3, kFactory, 1),
                 Recorder(4, {192, 168, 1, 20}, 3), Recorder(5, kFactory, 3), Recorder(6, kFactory, 1)});
    QVERIFY(fleet.simulator.Start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    const QString good = dir.filePath(QStringLiteral("plan.csv"));
    QVERIFY(WriteFile(bad, "mac;ip;netmask;gateway\n"));
    const QByteArray tail = ",255.255.255.0,192.168.1.1\n";
    QVERIFY(WriteFile(good, "mac,ip,netmask,gateway\n" + Mac(1).toLatin1() + ",192.168.1.60" + tail +  // line 2
                                Mac(2).toLatin1() + ",192.168.1.20" + tail +  // 3: held by 4, not in the plan
                                Mac(3).toLatin1() + ",192.168.1.61" + tail +  // 4: also on line 5
                                Mac(5).toLatin1() + ",192.168.1.61" + tail +  // 5: also on line 4
                                Mac(6).toLatin1() + ",192.168.1.62" + tail +  // 6
                                "bad\tmac,192.168.1.63" + tail));               // 7: unreadable MAC

    Window w(fleet.Options(300ms), fleet.Rows({1, 2, 3}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    Answerer answers;
    answers.files = {bad, good};

    // A file that is no plan is refused with the reader's words, and the plan stays.
    w.Click("loadPlanButton");
    QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == 2; }, 5000));
    QCOMPARE(answers.seen, (QStringList{"file:planFileDialog",
                                        "box:" + bad + ": line 1 must be the header mac,ip,netmask,gateway"}));
    QCOMPARE(w.Column(BatchLineModel::kMac), (QStringList{Mac(1), Mac(2), Mac(3)}));
    QVERIFY(w.Find<vexor::Ipv4Field>("firstAddress")->isEnabled());

    w.Click("loadPlanButton");
    QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == 3; }, 5000));
    QCOMPARE(w.Column(BatchLineModel::kLine), (QStringList{"2", "3", "4", "5", "6", "7"}));
    QCOMPARE(w.Column(BatchLineModel::kMac), (QStringList{Mac(1), Mac(2), Mac(3), Mac(5), Mac(6), "bad\tmac"}));
    // The fields do not make this plan.
    QVERIFY(!w.Find<vexor::Ipv4Field>("firstAddress")->isEnabled());
    QVERIFY(w.Text("planSource").contains(QStringLiteral("plan.csv")));
    QVERIFY(w.WaitRunnable());

    const QString held = "192.168.1.20 is held by " + Mac(4) + ", which is not in the plan";
    const QString unreadable = w.Column(BatchLineModel::kCheck).value(5);
    QVERIFY2(unreadable.contains(QStringLiteral("bad\tmac")) && !unreadable.startsWith("ready"),
             qPrintable(unreadable));
    const QStringList checks = w.Column(BatchLineModel::kCheck);
    QVERIFY2(checks[0].startsWith("ready") && checks[4].startsWith("ready"), qPrintable(checks.join('|')));
    QCOMPARE(checks.mid(1, 3), (QStringList{held, "the address 192.168.1.61 is also on line 5",
                                            "the address 192.168.1.61 is also on line 4"}));
    QCOMPARE(w.Marked(BatchLineModel::kCheck), (QList<int>{1, 2, 3, 5}));
    QCOMPARE(w.Marked(BatchLineModel::kLine), (QList<int>{1, 2, 3, 5}));
    QCOMPARE(w.Text("summaryText"), QStringLiteral("2 recorders ready, 4 with problems"));

    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    QCOMPARE(answers.seen.mid(3), QStringList{"question:Run only the 2 lines without problems?"});
    QCOMPARE(w.Column(BatchLineModel::kResult),
             (QStringList{"verified", "skipped", "skipped", "skipped", "verified", "skipped"}));
    QCOMPARE(w.Column(BatchLineModel::kReason).mid(1, 3), checks.mid(1, 3));
    QCOMPARE(w.Find<QProgressBar>("progressBar")->value(), 2);
    for (const std::uint8_t last : {std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{5}}) {
        QCOMPARE(fleet.Count(Mac(last) + " login"), 0);
        QCOMPARE(fleet.Count(Mac(last) + " set-network"), 0);
        QCOMPARE(fleet.AddressOf(last), QStringLiteral("192.168.1.108"));
    }
    QCOMPARE(fleet.AddressOf(1), QStringLiteral("192.168.1.60"));
    QCOMPARE(fleet.AddressOf(6), QStringLiteral("192.168.1.62"));
    QVERIFY(!w.Find("runFailedAgainButton")->isEnabled());
    if (qEnvironmentVariableIsSet("BATCH_DIALOG_SCREENSHOT")) {
        w.dialog.grab().save(qEnvironmentVariable("BATCH_DIALOG_SCREENSHOT"));
    }

    // A file that cannot be written is said (no file can be made in sysfs, even by root); the
    // next one holds every line.
    const QString unwritable = QStringLiteral("/sys/kernel/results.csv");
    const QString results = dir.filePath(QStringLiteral("results.csv"));
    answers.files << unwritable << results;
    w.Click("saveResultsButton");
    QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == 6; }, 5000));
    QCOMPARE(answers.seen[4], QStringLiteral("file:resultsFileDialog"));
    QVERIFY2(answers.seen[5].startsWith("box:Cannot write the results to " + unwritable + ": "),
             qPrintable(answers.seen[5]));
    QVERIFY(!QFile::exists(unwritable));
    w.Click("saveResultsButton");
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(results); }, 5000));
    QCOMPARE(answers.seen.size(), 7);
    QFile saved(results);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString mask = QStringLiteral(",255.255.255.0,192.168.1.1,");
    QString expected = "line,mac,ip,netmask,gateway,result,reason\n"
                       "2," + Mac(1) + ",192.168.1.60" + mask + "verified,\n"
                       "3," + Mac(2) + ",192.168.1.20" + mask + "skipped,\"" + held + "\"\n"
                       "4," + Mac(3) + ",192.168.1.61" + mask + "skipped,the address 192.168.1.61 is also on line 5\n"
                       "5," + Mac(5) + ",192.168.1.61" + mask + "skipped,the address 192.168.1.61 is also on line 4\n"
                       "6," + Mac(6) + ",192.168.1.62" + mask + "verified,\n"
                       "7,bad mac,192.168.1.63" + mask + "skipped," + QString(unreadable).replace('\t', ' ') + "\n";
    QCOMPARE(QString::fromUtf8(saved.readAll()), expected);
}

// One recorder wants another password: one prompt, answered, and the others never asked. A
// silent recorder ends not-answered, and "Run failed again" checks and runs that line alone.
void BatchDialogTest::promptSilentRecorderAndRunFailedAgain() {
    Fleet fleet({Recorder(1, {192, 168, 1, 30}, 1), Recorder(2, {192, 168, 1, 31}, 3, {}, "Qx7"),
                 Recorder(3, {192, 168, 1, 32}, 1, vexor::sim::Behaviour::Silent)});
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(300ms), fleet.Rows({1, 2, 3}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    Answerer answers;
    answers.logins = {std::make_pair(QStringLiteral("admin"), QStringLiteral("Qx7"))};

    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.80"));
    QVERIFY(w.WaitRunnable());
    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    QCOMPARE(answers.seen, QStringList{"login:Please input your username and password."});
    QCOMPARE(w.Column(BatchLineModel::kResult), (QStringList{"verified", "verified", "not-answered"}));
    QCOMPARE(w.Column(BatchLineModel::kReason).last(), QStringLiteral("The recorder did not answer."));
    QCOMPARE(w.Marked(BatchLineModel::kResult), QList<int>{2});
    QCOMPARE(fleet.AddressOf(1), QStringLiteral("192.168.1.80"));
    QCOMPARE(fleet.AddressOf(2), QStringLiteral("192.168.1.81"));
    QCOMPARE(fleet.AddressOf(3), QStringLiteral("192.168.1.32"));
    QCOMPARE(w.dialog.ChangedMacs(), (std::vector<std::string>{Mac(1).toStdString(), Mac(2).toStdString()}));
    // The password was asked once, for the one recorder that refused the default.
    QCOMPARE(fleet.Count(Mac(1) + " login"), 1);
    QCOMPARE(fleet.Count(Mac(2) + " login"), 2);
    const int silentLogins = fleet.Count(Mac(3) + " login");
    QVERIFY(silentLogins >= 1);

    QVERIFY(w.Find("runFailedAgainButton")->isEnabled());
    const int checksBefore = static_cast<int>(w.checks.count());
    w.Click("runFailedAgainButton");
    QVERIFY(w.WaitRuns(2));
    QCOMPARE(static_cast<int>(w.checks.count()), checksBefore + 1);
    QCOMPARE(w.Column(BatchLineModel::kLine), QStringList{"3"});
    QCOMPARE(w.Column(BatchLineModel::kMac), QStringList{Mac(3)});
    QCOMPARE(w.Column(BatchLineModel::kNewAddress), QStringList{"192.168.1.82"});
    QCOMPARE(w.Column(BatchLineModel::kResult), QStringList{"not-answered"});
    QVERIFY(!w.Find<vexor::Ipv4Field>("firstAddress")->isEnabled());
    // Only the failed line was sent again.
    QCOMPARE(fleet.Count(Mac(1) + " login"), 1);
    QCOMPARE(fleet.Count(Mac(2) + " login"), 2);
    QVERIFY(fleet.Count(Mac(3) + " login") > silentLogins);
    QCOMPARE(answers.seen.size(), 1);
    // The rerun changed nothing, and the recorders the first run moved are still reported.
    QCOMPARE(w.dialog.ChangedMacs(), (std::vector<std::string>{Mac(1).toStdString(), Mac(2).toStdString()}));
}

void BatchDialogTest::closeOrCancelWhileBusy_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("close");
    QTest::newRow("close during the check") << false << true;
    QTest::newRow("close during the run") << true << true;
    QTest::newRow("cancel during the run") << true << false;
}

// A close cancels what runs and joins it before the window goes; Cancel ends the run and the
// lines end as the workflow says, with the window left open.
void BatchDialogTest::closeOrCancelWhileBusy() {
    QFETCH(bool, running);
    QFETCH(bool, close);
    Fleet fleet({Recorder(1, {192, 168, 1, 40}, 1, vexor::sim::Behaviour::Silent), Recorder(2, {192, 168, 1, 41}, 3)});
    QVERIFY(fleet.simulator.Start());
    auto w = std::make_unique<Window>(fleet.Options(300ms), fleet.Rows({1, 2}));
    QVERIFY(QTest::qWaitForWindowActive(&w->dialog));
    w->TypeAddress("firstAddress", QStringLiteral("192.168.1.90"));
    if (running) {
        QVERIFY(w->WaitRunnable());
        w->Click("runButton");
        QVERIFY(QTest::qWaitFor(
            [&] { return w->Column(BatchLineModel::kResult).value(0) == QStringLiteral("Logging in"); }, 5000));
    } else {
        QVERIFY(QTest::qWaitFor([&] { return w->Text("statusText") == QStringLiteral("Checking the plan…"); }, 5000));
        QVERIFY(w->Find("cancelButton")->isEnabled());
    }

    w->Click(close ? "closeButton" : "cancelButton");
    if (close) {
        // The work was joined before the window closed.
        QVERIFY(!w->dialog.isVisible());
        QCOMPARE(w->dialog.result(), int(QDialog::Rejected));
        QCOMPARE(static_cast<int>((running ? w->runs : w->checks).count()), 1);
        QTest::qWait(100);
        QCOMPARE(static_cast<int>((running ? w->runs : w->checks).count()), 1);
    } else {
        QVERIFY(w->WaitRuns(1));
        QVERIFY(w->dialog.isVisible());
        QCOMPARE(w->Column(BatchLineModel::kResult).value(0), QStringLiteral("not-sent"));
        QCOMPARE(w->Column(BatchLineModel::kReason).value(0),
                 QStringLiteral("Cancelled before the recorder accepted the new settings."));
        QCOMPARE(w->Text("statusText"), QStringLiteral("The run was cancelled."));
        QVERIFY(w->Find("runFailedAgainButton")->isEnabled());
    }
    QCOMPARE(fleet.Count(Mac(1) + " set-network"), 0);
    w.reset();
}

QTEST_MAIN(BatchDialogTest)
#include "batch_dialog_test.moc"
