// The "Assign addresses" window against simulated recorders on loopback: a numbered plan typed
// into the fields, a plan file with conflicts, a login prompt, a silent recorder and its rerun,
// the saved results, and a close or cancel while the window works. Modal windows are answered
// by mouse and keys from a timer.

#include "dialogs/batch_dialog.h"
#include "dialogs/batch_check_flow.h"
#include "dialogs/batch_run_flow.h"
#include "dialog_harness.h"
#include "models/batch_line_model.h"
#include "widgets/ipv4_field.h"
#include "frontend/journal_location.h"
#include "dialogs/login_dialog.h"
#include "dialogs/message_dialog.h"

#include "discovery/accessors.h"
#include "discovery/device_searcher.h"
#include "discovery/device_view.h"
#include "sim/fleet.h"
#include "sim/simulator.h"
#include "workflow/change_journal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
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

// A simulated fleet on a loopback port of its own, the window's options aimed at it, and a
// journal of changes in a folder of its own.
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
          }()) {
        journal.Open(JournalFile());
    }

    std::string JournalFile() const { return journalDir.filePath(QStringLiteral("journal.jsonl")).toStdString(); }

    // The simulator answers within milliseconds, so the searches of most tests listen for a
    // fraction of the protocol's 3 seconds; the test of the recorders' own times passes both.
    vexor::BatchOptions Options(std::chrono::milliseconds settle, std::chrono::milliseconds search = 600ms) {
        vexor::BatchOptions options;
        options.journal = &journal;
        options.change.client.port = simulator.Port();
        options.change.client.target = vexor::Ipv4::FromBytes({127, 0, 0, 1});
        options.change.search.port = simulator.Port();
        options.change.search.target = "127.0.0.1";
        options.change.search.interfaces = std::vector<std::string>{"127.0.0.1"};
        options.change.settle = settle;
        options.change.search.duration = search;
        return options;
    }

    // The rows a real search lists, in the order of `order` (the last byte of each MAC), as
    // the main window would hand over its selection.
    std::vector<vexor::DeviceView> Rows(const std::vector<std::uint8_t>& order) {
        vexor::DeviceSearcher searcher(Options(0ms).change.search);
        if (searcher.Start() != vexor::Searching) return {};
        if (!QTest::qWaitFor([&] { return searcher.State() == vexor::Done; }, 8000)) return {};
        const std::vector<vexor::DeviceView> found = vexor::ViewsOfSearch(searcher);
        std::vector<vexor::DeviceView> rows;
        for (const std::uint8_t last : order) {
            const auto row = std::find_if(found.begin(), found.end(),
                                          [&](const vexor::DeviceView& r) { return r.mac == Mac(last).toStdString(); });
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
            if (d.mac[5] == last) return QString::fromStdString(vexor::Ipv4::FromBytes(d.ip.data()).ToString());
        }
        return {};
    }

    // Before the simulator, which logs from its own thread until it is gone.
    std::mutex logLock;
    std::vector<std::string> log;
    vexor::sim::Simulator simulator;
    QTemporaryDir journalDir;
    vexor::Journal journal;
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
    bool rerun = true;          // the answer to "Send the new settings again?"
    QList<bool> stops;          // the answers to "Stop the run?" in turn; once used up, No
    QStringList seen;
    QStringList details;  // the detail of each "Run only" question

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
        } else if (auto* login = qobject_cast<vexor::LoginDialog*>(modal)) {
            seen << QStringLiteral("login:") + login->findChild<QLabel*>(QStringLiteral("prompt"))->text();
            vexor::test::AnswerLogin(*login, nextLogin_ < logins.size() ? logins[nextLogin_++] : std::nullopt);
        } else if (modal->objectName() == QStringLiteral("runOnlyQuestion")) {
            seen << QStringLiteral("question:") + modal->findChild<QLabel*>(QStringLiteral("questionText"))->text();
            details << modal->findChild<QLabel*>(QStringLiteral("questionDetail"))->text();
            QTest::mouseClick(modal->findChild<QPushButton*>(runOnly ? QStringLiteral("yesButton") : QStringLiteral("noButton")),
                              Qt::LeftButton);
        } else if (modal->objectName() == QStringLiteral("runFailedQuestion")) {
            seen << QStringLiteral("rerun:") + modal->findChild<QLabel*>(QStringLiteral("questionText"))->text() +
                        u'|' + modal->findChild<QLabel*>(QStringLiteral("questionDetail"))->text();
            QTest::mouseClick(
                modal->findChild<QPushButton*>(rerun ? QStringLiteral("yesButton") : QStringLiteral("noButton")),
                Qt::LeftButton);
        } else if (modal->objectName() == QStringLiteral("stopQuestion")) {
            seen << QStringLiteral("stop:") + modal->findChild<QLabel*>(QStringLiteral("questionText"))->text();
            const bool yes = !stops.isEmpty() && stops.takeFirst();
            QTest::mouseClick(
                modal->findChild<QPushButton*>(yes ? QStringLiteral("yesButton") : QStringLiteral("noButton")),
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
    Window(const vexor::BatchOptions& options, std::vector<vexor::DeviceView> rows)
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
    void runFlowStatesAndTheControls_data();
    void runFlowStatesAndTheControls();
    void checkFlowStatesAndRun_data();
    void checkFlowStatesAndRun();
    void numberedPlanRunsAndIsVerified();
    void conflictsOfALoadedPlanAreMarkedAndNotSent();
    void twoDevicesAtANewAddressAreAConflict();
    void promptSilentRecorderAndRunFailedAgain_data();
    void promptSilentRecorderAndRunFailedAgain();
    void closeOrCancelWhileBusy_data();
    void closeOrCancelWhileBusy();
    void closedMidRunAsksKeepsTheResultsAndTellsTheMainWindow();
    void nothingIsSentWithoutAJournal();
    void tabLeavesThePlanTable();
    void countsOfOneReadInTheSingular();
    void resultsInWordsWithRoomForTheSentences();
    void resultsOfARunShowWholeAsTheyArrive();
    void webPagesOfVerifiedRecorders();
    void numberingPassesOverHeldAddresses();
    void newAddressEditedInTheTable_data();
    void newAddressEditedInTheTable();
};

void BatchDialogTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void BatchDialogTest::runFlowStatesAndTheControls_data() {
    using State = vexor::BatchRunFlow::State;
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("plan");  // what the plan shown allows
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("enabled");
    const QStringList checked{"numbered", "lines", "runnable"};
    const QStringList ran{"numbered", "lines", "results", "failed"};
    QTest::newRow("numbered, not checked yet") << QStringList{} << QStringList{"numbered", "lines"} << State::Editing
                                               << QStringList{"fields", "load", "check", "editTable"};
    QTest::newRow("no lines") << QStringList{} << QStringList{"numbered"} << State::Editing
                              << QStringList{"fields", "load", "editTable"};
    QTest::newRow("loaded from a file") << QStringList{} << QStringList{"lines", "runnable"} << State::Editing
                                        << QStringList{"load", "check", "editTable", "run"};
    QTest::newRow("checking") << QStringList{"check"} << QStringList{"numbered", "lines"} << State::Checking
                              << QStringList{"fields", "editTable", "cancel"};
    QTest::newRow("checked, ready") << QStringList{"check", "checked"} << checked << State::Editing
                                    << QStringList{"fields", "load", "check", "editTable", "run"};
    QTest::newRow("running") << QStringList{"check", "checked", "run"} << checked << State::Running
                             << QStringList{"cancel"};
    QTest::newRow("no check during a run") << QStringList{"run", "check"} << checked << State::Running
                                           << QStringList{"cancel"};
    QTest::newRow("stopping") << QStringList{"run", "stop"} << checked << State::Stopping << QStringList{};
    QTest::newRow("stopping, a close waits") << QStringList{"run", "stop", "close"} << checked
                                             << State::StoppingToClose << QStringList{};
    QTest::newRow("no close wait without Stop") << QStringList{"run", "close"} << checked << State::Running
                                                << QStringList{"cancel"};
    QTest::newRow("ended with failed lines") << QStringList{"run", "ended"} << ran << State::Editing
                                             << QStringList{"fields", "load", "check", "editTable", "runFailed", "save"};
    QTest::newRow("stopped") << QStringList{"run", "stop", "ended"} << ran << State::Editing
                             << QStringList{"fields", "load", "check", "editTable", "runFailed", "save"};
    QTest::newRow("failed lines checked again") << QStringList{"run", "ended", "check"} << ran << State::Checking
                                                << QStringList{"fields", "editTable", "cancel"};
    QTest::newRow("a file's plan running") << QStringList{"run"} << QStringList{"lines", "runnable"} << State::Running
                                           << QStringList{"cancel"};
}

// The states of the window's work, reached by its transitions, and the one rule that says which
// controls take input in each.
void BatchDialogTest::runFlowStatesAndTheControls() {
    using State = vexor::BatchRunFlow::State;
    QFETCH(QStringList, events);
    QFETCH(QStringList, plan);
    QFETCH(State, state);
    QFETCH(QStringList, enabled);
    vexor::BatchRunFlow flow;
    QSignalSpy moves(&flow, &vexor::BatchRunFlow::StateChanged);
    std::optional<State> endedFrom;
    for (const QString& event : events) {
        if (event == QStringLiteral("check")) flow.StartCheck();
        if (event == QStringLiteral("checked")) flow.EndCheck();
        if (event == QStringLiteral("run")) flow.StartRun();
        if (event == QStringLiteral("stop")) flow.Stop();
        if (event == QStringLiteral("close")) flow.CloseAfterStop();
        if (event == QStringLiteral("ended")) endedFrom = flow.End();
    }
    QCOMPARE(flow.Current(), state);
    if (!moves.isEmpty()) QCOMPARE(moves.last().first().value<State>(), state);
    // The end of a run says whether it was stopping, which the bar and the status line say.
    if (events.contains(QStringLiteral("ended"))) {
        QVERIFY(endedFrom.has_value());
        QCOMPARE(*endedFrom, events.contains(QStringLiteral("stop")) ? State::Stopping : State::Running);
    }

    vexor::BatchRunFlow::Plan facts;
    facts.numbered = plan.contains(QStringLiteral("numbered"));
    facts.hasLines = plan.contains(QStringLiteral("lines"));
    facts.runnable = plan.contains(QStringLiteral("runnable"));
    facts.hasResults = plan.contains(QStringLiteral("results"));
    facts.failed = plan.contains(QStringLiteral("failed"));
    const vexor::BatchRunFlow::Controls controls = vexor::BatchRunFlow::Enabled(flow.Current(), facts);
    const std::pair<const char*, bool> named[] = {
        {"fields", controls.fields}, {"load", controls.load},           {"check", controls.check},
        {"editTable", controls.editTable}, {"run", controls.run}, {"runFailed", controls.runFailed},
        {"save", controls.save},     {"cancel", controls.cancel}};
    for (const auto& [name, on] : named) {
        QVERIFY2(on == enabled.contains(QString::fromLatin1(name)), name);
    }
}

void BatchDialogTest::checkFlowStatesAndRun_data() {
    using State = vexor::BatchCheckFlow::State;
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("runnable");  // Run takes input, as the check offers it
    QTest::addColumn<int>("checks");     // the ends of checks the window reported
    QTest::newRow("checking") << QStringList{"checking"} << State::Checking << false << 0;
    QTest::newRow("checked") << QStringList{"checked"} << State::Checked << true << 1;
    QTest::newRow("checked, then Check again") << QStringList{"checked", "again"} << State::Unchecked << false << 1;
    QTest::newRow("edited during its check: that result is dropped")
        << QStringList{"checking", "edit", "checked"} << State::Checked << true << 1;
    QTest::newRow("cancelled") << QStringList{"checking", "cancel", "reported"} << State::Failed << false << 1;
    QTest::newRow("its lines taken by a run") << QStringList{"checked", "run"} << State::Unchecked << false << 1;
}

// Where the check of the plan shown stands after what the user did, and whether Run takes input
// from it: only the latest check of the plan shown runs, and only once.
void BatchDialogTest::checkFlowStatesAndRun() {
    using State = vexor::BatchCheckFlow::State;
    QFETCH(QStringList, events);
    QFETCH(State, state);
    QFETCH(bool, runnable);
    QFETCH(int, checks);
    Fleet fleet({Recorder(1, kFactory, 1), Recorder(2, kFactory, 3)});
    QVERIFY(fleet.simulator.Start());
    const auto rows = fleet.Rows({1, 2});
    QCOMPARE(rows.size(), std::size_t{2});
    // A search long enough that the edit lands while the check runs.
    Window w(fleet.Options(300ms, 2000ms), rows);
    auto* flow = w.dialog.findChild<vexor::BatchCheckFlow*>(QStringLiteral("checkFlow"));
    QVERIFY(flow != nullptr);
    // Shown unchecked, while the edits settle.
    QCOMPARE(flow->Current(), State::Unchecked);
    QVERIFY(!w.Find("runButton")->isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    const auto reaches = [&](State wanted) {
        return QTest::qWaitFor([&] { return flow->Current() == wanted; }, kCheckWaitMs);
    };
    for (const QString& event : events) {
        if (event == QStringLiteral("checking")) QVERIFY(reaches(State::Checking));
        if (event == QStringLiteral("checked")) QVERIFY(reaches(State::Checked));
        if (event == QStringLiteral("reported")) QVERIFY(QTest::qWaitFor([&] { return !w.checks.isEmpty(); }, kCheckWaitMs));
        if (event == QStringLiteral("again")) w.Click("checkButton");
        if (event == QStringLiteral("cancel")) w.Click("cancelButton");
        if (event == QStringLiteral("run")) w.Click("runButton");
        if (event == QStringLiteral("edit")) w.TypeAddress("firstAddress", QStringLiteral("192.168.1.70"));
    }
    QCOMPARE(flow->Current(), state);
    QCOMPARE(flow->Offers().runnable, runnable);
    QCOMPARE(w.Find("runButton")->isEnabled(), runnable);
    QCOMPARE(w.checks.count(), checks);
    if (events.contains(QStringLiteral("edit"))) {
        QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.70", "192.168.1.71"}));
    }
    if (events.contains(QStringLiteral("run"))) QVERIFY(w.WaitRuns(1));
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
    QCOMPARE(w.Find<vexor::Ipv4Field>("firstAddress")->GetAddress(), vexor::test::Packed("192.168.1.108"));
    QCOMPARE(w.Find<vexor::Ipv4Field>("netmask")->GetAddress(), vexor::test::Packed("255.255.255.0"));
    QCOMPARE(w.Find<vexor::Ipv4Field>("gateway")->GetAddress(), vexor::test::Packed("192.168.1.1"));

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
    // The bar's values, sampled with the status line shown beside them.
    std::map<QString, QList<int>> progress;
    auto* bar = w.Find<QProgressBar>("progressBar");
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const QString text = w.Text("statusText");
        if (statuses.isEmpty() || statuses.last() != text) statuses << text;
        const QString phase = text.section(u':', 0, 0);
        if (w.runs.isEmpty()) progress[phase] << bar->value();
    });
    watcher.start(20);

    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    watcher.stop();
    QCOMPARE(w.Column(BatchLineModel::kResult), Repeated(QStringLiteral("verified"), 3));
    QCOMPARE(w.Column(BatchLineModel::kReason),
             (QStringList{"Web pages at http://192.168.1.50", "Web pages at http://192.168.1.51",
                          "Web pages at http://192.168.1.52"}));
    QCOMPARE(fleet.AddressOf(1), QStringLiteral("192.168.1.50"));
    QCOMPARE(fleet.AddressOf(2), QStringLiteral("192.168.1.51"));
    QCOMPARE(fleet.AddressOf(3), QStringLiteral("192.168.1.52"));
    QCOMPARE(w.dialog.ChangedMacs(),
             (std::vector<std::string>{Mac(1).toStdString(), Mac(2).toStdString(), Mac(3).toStdString()}));
    const QStringList path{"Waiting", "Logging in", "Sending settings", "Accepted", "verified"};
    for (int r = 0; r < 3; ++r) QCOMPARE(states[r], path);
    QVERIFY2(statuses.contains(QStringLiteral("Waiting for the recorders: 1 s")), qPrintable(statuses.join('|')));
    QVERIFY2(statuses.contains(QStringLiteral("Verifying…")), qPrintable(statuses.join('|')));
    // The bar moved on through the settle and through the verifying search, never back, and
    // was full only once the run had ended.
    const QList<int> settling = progress[QStringLiteral("Waiting for the recorders")];
    const QList<int> verifying = progress[QStringLiteral("Verifying…")];
    const auto distinct = [](QList<int> values) {
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values.size();
    };
    QVERIFY2(distinct(settling) >= 5, qPrintable(QString::number(distinct(settling))));
    QVERIFY2(distinct(verifying) >= 2, qPrintable(QString::number(distinct(verifying))));
    QVERIFY(settling.first() > 0);
    QVERIFY(verifying.first() >= settling.last());
    QVERIFY(std::is_sorted(settling.begin(), settling.end()));
    QVERIFY(std::is_sorted(verifying.begin(), verifying.end()));
    QVERIFY(verifying.last() < bar->maximum());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->text(), QStringLiteral("100%"));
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

    // A file that is no plan is refused with the reader's words, what it read beside what it
    // expected, and the plan stays.
    w.Click("loadPlanButton");
    QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == 2; }, 5000));
    QCOMPARE(answers.seen,
             (QStringList{"file:planFileDialog", "box:" + bad +
                                                     ": line 1 must be the header mac,ip,netmask,gateway, not "
                                                     "'mac;ip;netmask;gateway'"}));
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
    QCOMPARE(w.Find<QProgressBar>("progressBar")->value(), w.Find<QProgressBar>("progressBar")->maximum());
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

// A recorder switched on while the run settled answers at the address a line gave: that line
// ends in conflict, marked, with the other device named.
void BatchDialogTest::twoDevicesAtANewAddressAreAConflict() {
    Fleet fleet({Recorder(1, {192, 168, 1, 30}, 1),
                 Recorder(7, {192, 168, 1, 50}, 3, vexor::sim::Behaviour::Latecomer)});
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(300ms), fleet.Rows({1}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    QVERIFY(w.WaitRunnable());
    QVERIFY2(w.Column(BatchLineModel::kCheck).value(0).startsWith("ready"),
             qPrintable(w.Column(BatchLineModel::kCheck).value(0)));
    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    QCOMPARE(w.Column(BatchLineModel::kResult), QStringList{"in conflict"});
    QCOMPARE(w.Column(BatchLineModel::kReason),
             QStringList{"2 devices answer at 192.168.1.50: this recorder and " + Mac(7) + "."});
    QCOMPARE(w.Marked(BatchLineModel::kResult), QList<int>{0});
    QCOMPARE(w.Text("summaryText"), QStringLiteral("0 verified, 1 did not end verified, 0 skipped"));
    QCOMPARE(w.dialog.ChangedMacs(), std::vector<std::string>{Mac(1).toStdString()});
    QCOMPARE(fleet.AddressOf(1), QStringLiteral("192.168.1.50"));
}

void BatchDialogTest::promptSilentRecorderAndRunFailedAgain_data() {
    QTest::addColumn<QString>("newPlan");
    QTest::newRow("then a loaded plan") << "load";
    QTest::newRow("then renumbered") << "renumber";
}

// One recorder wants another password: one prompt, answered, and the others never asked. A
// silent recorder ends not-answered, and "Run failed again" names that line, checks and sends
// it alone; the verified lines keep their results in the table and in the saved file. Another
// plan, loaded or numbered anew, drops what "Run failed again" would send.
void BatchDialogTest::promptSilentRecorderAndRunFailedAgain() {
    QFETCH(QString, newPlan);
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
    QCOMPARE(w.Column(BatchLineModel::kResult), (QStringList{"verified", "verified", "did not answer"}));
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
    // Before anything went out, the line to send was named.
    QCOMPARE(
        answers.seen.mid(1),
        QStringList{"rerun:Send the new settings again to 1 recorder?|Sent again: line 3, NVR-3 (" + Mac(3) + ")."});
    // Every line of the plan is still there, each with its latest result.
    QCOMPARE(w.Column(BatchLineModel::kLine), (QStringList{"1", "2", "3"}));
    QCOMPARE(w.Column(BatchLineModel::kMac), (QStringList{Mac(1), Mac(2), Mac(3)}));
    QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.80", "192.168.1.81", "192.168.1.82"}));
    QCOMPARE(w.Column(BatchLineModel::kResult), (QStringList{"verified", "verified", "did not answer"}));
    QCOMPARE(w.Text("summaryText"), QStringLiteral("2 verified, 1 did not end verified, 0 skipped"));
    // Only the failed line was sent again.
    QCOMPARE(fleet.Count(Mac(1) + " login"), 1);
    QCOMPARE(fleet.Count(Mac(2) + " login"), 2);
    QVERIFY(fleet.Count(Mac(3) + " login") > silentLogins);
    // The rerun changed nothing, and the recorders the first run moved are still reported.
    QCOMPARE(w.dialog.ChangedMacs(), (std::vector<std::string>{Mac(1).toStdString(), Mac(2).toStdString()}));

    // One result per plan line, the latest.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString results = dir.filePath(QStringLiteral("results.csv"));
    answers.files << results;
    w.Click("saveResultsButton");
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(results); }, 5000));
    QFile saved(results);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString tail = QStringLiteral(",255.255.255.0,192.168.1.1,");
    QCOMPARE(QString::fromUtf8(saved.readAll()),
             "line,mac,ip,netmask,gateway,result,reason\n"
             "1," + Mac(1) + ",192.168.1.80" + tail + "verified,\n" +
                 "2," + Mac(2) + ",192.168.1.81" + tail + "verified,\n" +
                 "3," + Mac(3) + ",192.168.1.82" + tail + "not-answered,The recorder did not answer.\n");

    // Another plan: the lines of this one are never sent again.
    if (newPlan == QStringLiteral("load")) {
        const QString plan = dir.filePath(QStringLiteral("plan.csv"));
        QVERIFY(WriteFile(plan, "mac,ip,netmask,gateway\n" + Mac(3).toLatin1() + ",192.168.1.90,255.255.255.0,\n"));
        answers.files << plan;
        w.Click("loadPlanButton");
        QVERIFY(QTest::qWaitFor([&] { return w.Column(BatchLineModel::kNewAddress) == QStringList{"192.168.1.90"}; },
                                5000));
    } else {
        // The file dialog was the active window last.
        w.dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
        w.TypeAddress("firstAddress", QStringLiteral("192.168.1.100"));
        QCOMPARE(w.Column(BatchLineModel::kNewAddress),
                 (QStringList{"192.168.1.100", "192.168.1.101", "192.168.1.102"}));
    }
    QVERIFY(!w.Find("runFailedAgainButton")->isEnabled());
    QVERIFY(!w.Find("saveResultsButton")->isEnabled());
    QCOMPARE(w.Column(BatchLineModel::kResult), Repeated(QString(), static_cast<int>(w.Model()->rowCount())));
    // Still not once its check is done.
    QVERIFY(w.WaitRunnable());
    QVERIFY(!w.Find("runFailedAgainButton")->isEnabled());
    const int logins = fleet.Count(QStringLiteral(" login"));
    QTest::mouseClick(w.Find("runFailedAgainButton"), Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(fleet.Count(QStringLiteral(" login")), logins);
    QCOMPARE(static_cast<int>(w.runs.count()), 2);
}

void BatchDialogTest::closeOrCancelWhileBusy_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("close");
    QTest::newRow("close during the check") << false << true;
    QTest::newRow("close during the run") << true << true;
    QTest::newRow("cancel during the run") << true << false;
}

// A close during the check cancels it and joins it before the window goes: nothing was sent.
// During a run, Close and Cancel ask first; Yes stops the run gently and the window stays with
// every line's result: the recorder that accepted ends interrupted, the one whose login was on
// its way ends as its answer (none) says.
void BatchDialogTest::closeOrCancelWhileBusy() {
    QFETCH(bool, running);
    QFETCH(bool, close);
    Fleet fleet({Recorder(1, {192, 168, 1, 40}, 1, vexor::sim::Behaviour::Silent), Recorder(2, {192, 168, 1, 41}, 3)});
    QVERIFY(fleet.simulator.Start());
    auto w = std::make_unique<Window>(fleet.Options(20000ms, 3000ms), fleet.Rows({1, 2}));
    QVERIFY(QTest::qWaitForWindowActive(&w->dialog));
    Answerer answers;
    answers.stops = {true};
    w->TypeAddress("firstAddress", QStringLiteral("192.168.1.90"));
    if (running) {
        QVERIFY(w->WaitRunnable());
        w->Click("runButton");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return w->Column(BatchLineModel::kResult) == QStringList{"Logging in", "Accepted"};
            },
            5000));
    } else {
        QVERIFY(QTest::qWaitFor([&] { return w->Text("statusText") == QStringLiteral("Checking the plan…"); }, 5000));
        QVERIFY(w->Find("cancelButton")->isEnabled());
    }

    auto* bar = w->Find<QProgressBar>("progressBar");
    w->Click(close ? "closeButton" : "cancelButton");
    // Where the run was when Stop was confirmed: the bar stays there, while the run winds down.
    const int atStop = bar->value();
    if (!running) {
        // The work was joined before the window closed, without a question.
        QVERIFY(!w->dialog.isVisible());
        QCOMPARE(w->dialog.result(), int(QDialog::Rejected));
        QCOMPARE(static_cast<int>(w->checks.count()), 1);
        QTest::qWait(100);
        QCOMPARE(static_cast<int>(w->checks.count()), 1);
        QCOMPARE(answers.seen, QStringList());
    } else {
        QCOMPARE(answers.seen,
                 QStringList{"stop:1 recorder accepted new settings and is not verified yet. Stop anyway?"});
        QVERIFY(w->dialog.isVisible());
        QVERIFY(!w->Find("cancelButton")->isEnabled());
        // The login on its way is waited for (the client's 3 s), not the 20 s of the settle.
        QVERIFY(w->WaitRuns(1));
        QVERIFY(w->dialog.isVisible());
        QCOMPARE(w->Column(BatchLineModel::kResult), (QStringList{"did not answer", "interrupted"}));
        QCOMPARE(w->Column(BatchLineModel::kReason).value(1),
                 QStringLiteral("Interrupted: the recorder accepted the new settings, which were not verified."));
        QCOMPARE(w->Text("statusText"), QStringLiteral("The run was stopped."));
        // A stopped run is never shown complete, nor further than it got.
        QVERIFY(bar->value() < bar->maximum());
        QVERIFY2(bar->text().startsWith(QStringLiteral("stopped at ")) && !bar->text().contains(QStringLiteral("100")),
                 qPrintable(bar->text()));
        QCOMPARE(bar->value(), atStop);
        QCOMPARE(bar->text(), QStringLiteral("stopped at %1%").arg(atStop * 100 / bar->maximum()));
        QVERIFY(w->dialog.WasStopped());
        QCOMPARE(w->dialog.ChangedNotVerified(), 1);
        QVERIFY(w->Find("runFailedAgainButton")->isEnabled());
        QVERIFY(w->Find("saveResultsButton")->isEnabled());
        // No to "Run failed again": nothing ran, and the bar says so, not "stopped at 0 %".
        answers.rerun = false;
        w->Click("runFailedAgainButton");
        QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == 2; }, kCheckWaitMs));
        QVERIFY2(answers.seen.last().startsWith(QStringLiteral("rerun:")), qPrintable(answers.seen.last()));
        QCOMPARE(w->Text("statusText"), QStringLiteral("Nothing was sent."));
        QCOMPARE(bar->text(), QStringLiteral("nothing sent"));
        QCOMPARE(static_cast<int>(w->runs.count()), 1);
        // Nothing runs now: Close closes at once.
        w->Click("closeButton");
        QVERIFY(!w->dialog.isVisible());
        QCOMPARE(answers.seen.size(), 2);
    }
    QCOMPARE(fleet.Count(Mac(1) + " set-network"), 0);
    w.reset();
}

// Assign addresses from the main window, closed while the recorders settle: the question names
// how many took their new settings; No leaves the run going, Yes stops it. Every line keeps its
// result, the journal holds each change, the saved file has every line, and the main window
// says what was left unverified.
void BatchDialogTest::closedMidRunAsksKeepsTheResultsAndTellsTheMainWindow() {
    // The list shows the version-1 replies first: the recorders in the order of their addresses.
    std::vector<vexor::sim::SimDevice> devices = vexor::sim::GenerateFleet(3);
    devices[2].protocolVersion = 3;
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.settle = 8000ms;
    vexor::test::DialogHarness h(devices, options);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle());
    QTableView* list = h.List();
    list->selectAll();
    QCOMPARE(h.dialog().SelectedRows().size(), std::size_t{3});
    const std::string since = vexor::JournalTimeNow();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString results = dir.filePath(QStringLiteral("results.csv"));
    Answerer answers;
    answers.files << results;
    // The first question is answered No, the second Yes.
    answers.stops = {false, true};
    QStringList statuses;
    bool scripted = false;
    // The dialog runs modally from the click on; the script drives it from inside.
    QTimer::singleShot(0, &h.dialog(), [&] {
        auto* batch = qobject_cast<BatchDialog*>(QApplication::activeModalWidget());
        QVERIFY(batch != nullptr);
        // A failed step leaves the script early; the dialog must not stay open then.
        const auto closeOnFailure = qScopeGuard([&] {
            if (!scripted) batch->Abandon();
        });
        QSignalSpy runs(batch, &BatchDialog::RunFinished);
        batch->activateWindow();
        QVERIFY(QTest::qWaitFor([batch] { return batch->isAncestorOf(QApplication::focusWidget()); }, 5000));
        const auto find = [batch](const char* name) {
            return batch->findChild<QPushButton*>(QString::fromLatin1(name));
        };
        const auto status = [batch] { return batch->findChild<QLabel*>(QStringLiteral("statusText"))->text(); };
        auto* firstAddress = batch->findChild<vexor::Ipv4Field*>(QStringLiteral("firstAddress"));
        QLineEdit* octet = firstAddress->Octet(0);
        QTest::mouseClick(octet, Qt::LeftButton, {}, octet->rect().center());
        QTest::keyClick(octet, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : QStringLiteral("192.168.1.70")) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QVERIFY(QTest::qWaitFor([&] { return find("runButton")->isEnabled(); }, kCheckWaitMs));
        QTest::mouseClick(find("runButton"), Qt::LeftButton);
        QVERIFY(
            QTest::qWaitFor([&] { return status().startsWith(QStringLiteral("Waiting for the recorders: ")); }, 5000));

        QTest::mouseClick(find("closeButton"), Qt::LeftButton);
        QCOMPARE(answers.seen,
                 QStringList{"stop:3 recorders accepted new settings and are not verified yet. Stop anyway?"});
        // No: the run goes on counting down.
        const QString before = status();
        QVERIFY(batch->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return status() != before; }, 2500));
        QVERIFY2(status().startsWith(QStringLiteral("Waiting for the recorders: ")), qPrintable(status()));
        QCOMPARE(runs.count(), 0);

        // The close box asks the same; Yes stops the run, and the window stays with the results.
        batch->close();
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen[1], answers.seen[0]);
        QVERIFY(batch->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return runs.count() == 1; }, 5000));
        statuses << status();
        QVERIFY(batch->isVisible());
        QCOMPARE(batch->ChangedNotVerified(), 3);

        QTest::mouseClick(find("saveResultsButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(results); }, 5000));
        QTest::mouseClick(find("closeButton"), Qt::LeftButton);
        scripted = true;
    });
    h.Click("assignButton");
    QVERIFY(scripted);
    QCOMPARE(statuses, QStringList{"The run was stopped."});
    QCOMPARE(answers.seen.size(), 3);

    QFile saved(results);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString tail = QStringLiteral(
        ",255.255.255.0,192.168.1.1,interrupted,\"Interrupted: the recorder accepted "
        "the new settings, which were not verified.\"\n");
    QCOMPARE(QString::fromUtf8(saved.readAll()),
             QStringLiteral("line,mac,ip,netmask,gateway,result,reason\n") + "1,02:4e:7a:00:00:01,192.168.1.70" + tail +
                 "2,02:4e:7a:00:00:02,192.168.1.71" + tail + "3,02:4e:7a:00:00:03,192.168.1.72" + tail);

    // Each change is in the journal as it happened, under the run's one id.
    const vexor::JournalRead journal = vexor::ReadJournal(vexor::JournalPath().toStdString(), since);
    QVERIFY2(journal.error.empty(), journal.error.c_str());
    QCOMPARE(journal.warnings.size(), std::size_t{0});
    for (int k = 1; k <= 3; ++k) {
        const std::string mac = QString::asprintf("02:4e:7a:00:00:%.2x", k).toStdString();
        QStringList events;
        for (const vexor::JournalEntry& entry : journal.entries) {
            if (entry.mac != mac) continue;
            events << QString::fromLatin1(vexor::JournalEventName(entry.event));
            QCOMPARE(entry.run, journal.entries.front().run);
            QCOMPARE(entry.after.ip, "192.168.1." + std::to_string(69 + k));
            QCOMPARE(entry.before.ip, "192.168.1." + std::to_string(9 + k));
        }
        QCOMPARE(events, (QStringList{"planned", "sent", "accepted", "interrupted"}));
    }

    // The main window searches again and says what the stop left behind.
    QVERIFY(h.WaitSearches(2));
    QCOMPARE(h.MessageText(), QStringLiteral("Assign addresses was stopped: 3 recorders were changed and not "
                                             "verified. Check them in the list."));
    QVERIFY(h.Rows().contains(QStringLiteral("Recorder-1|192.168.1.70|255.255.255.0|192.168.1.1")));
}

// Without an open journal nothing is sent: the record of a change must never be lost.
void BatchDialogTest::nothingIsSentWithoutAJournal() {
    Fleet fleet({Recorder(1, kFactory, 1)});
    QVERIFY(fleet.simulator.Start());
    vexor::BatchOptions options = fleet.Options(300ms);
    vexor::Journal closed;
    options.journal = &closed;
    Window w(options, fleet.Rows({1}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.dialog.SetJournalProblem(QStringLiteral("the journal cannot be opened"));
    Answerer answers;
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    QVERIFY(w.WaitRunnable());
    w.Click("runButton");
    QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == 1; }, 5000));
    QCOMPARE(answers.seen, QStringList{"box:the journal cannot be opened"});
    QCOMPARE(w.Text("statusText"), QStringLiteral("the journal cannot be opened"));
    QTest::qWait(200);
    QCOMPARE(static_cast<int>(w.runs.count()), 0);
    QCOMPARE(fleet.Count(QStringLiteral(" login")), 0);
    QCOMPARE(fleet.AddressOf(1), QStringLiteral("192.168.1.108"));
}

// The plan table is one Tab stop: from it the Tab key goes on to Run and Close, and Shift+Tab
// comes back, so the dialog is used without a mouse.
void BatchDialogTest::tabLeavesThePlanTable() {
    Fleet fleet({Recorder(1, kFactory, 1), Recorder(2, kFactory, 3)});
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(1500ms), fleet.Rows({1, 2}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    QVERIFY(w.WaitRunnable());
    auto* table = w.Find<QTableView>("planTable");
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(table->model()->index(0, 0));
    QCOMPARE(QApplication::focusWidget(), table);
    QStringList reached;
    for (int k = 0; k < 12 && reached.size() < 12; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
        if (QApplication::focusWidget() == table) break;
    }
    QVERIFY2(reached.first() != QStringLiteral("planTable"), qPrintable(reached.join(u',')));
    QVERIFY2(reached.contains(QStringLiteral("runButton")), qPrintable(reached.join(u',')));
    QVERIFY2(reached.contains(QStringLiteral("closeButton")), qPrintable(reached.join(u',')));
    // The cell the table had stays current: Tab moved the focus, not the cell.
    QCOMPARE(table->currentIndex(), table->model()->index(0, 0));
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Backtab);
    QVERIFY(QApplication::focusWidget() != table);
}

// One recorder ready and one line with a problem: every count says "1 line", "1 recorder".
void BatchDialogTest::countsOfOneReadInTheSingular() {
    Fleet fleet({Recorder(1, kFactory, 1)});
    QVERIFY(fleet.simulator.Start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plan = dir.filePath(QStringLiteral("plan.csv"));
    QVERIFY(WriteFile(plan, "mac,ip,netmask,gateway\n" + Mac(1).toLatin1() + ",192.168.1.60,255.255.255.0,\n" +
                                Mac(9).toLatin1() + ",192.168.1.61,255.255.255.0,\n"));
    Window w(fleet.Options(300ms), fleet.Rows({1}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    Answerer answers;
    answers.files = {plan};
    w.Click("loadPlanButton");
    QVERIFY(QTest::qWaitFor([&] { return w.Model()->rowCount() == 2; }, 5000));
    QVERIFY(w.WaitRunnable());
    QCOMPARE(w.Text("summaryText"), QStringLiteral("1 recorder ready, 1 with problems"));
    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    QCOMPARE(answers.seen.mid(1), QStringList{"question:Run only the 1 line without problems?"});
    QCOMPARE(answers.details, QStringList{"Nothing is sent to the 1 line with problems (line 3)."});
    QCOMPARE(w.Column(BatchLineModel::kResult), (QStringList{"verified", "skipped"}));
    QCOMPARE(w.Text("summaryText"), QStringLiteral("1 verified, 0 did not end verified, 1 skipped"));
}

// The table says each result in words, while the codes stay in the saved results; the
// sentences of the check and the reason get the room the window has to spare, and one that
// does not fit is cut in the middle with the whole of it in the tooltip.
void BatchDialogTest::resultsInWordsWithRoomForTheSentences() {
    const std::pair<vexor::LineResult, QString> words[] = {
        {vexor::LineResult::Verified, "verified"},
        {vexor::LineResult::AcceptedNotSeen, "accepted, not seen after"},
        {vexor::LineResult::RefusedLogin, "refused the login"},
        {vexor::LineResult::NotAnswered, "did not answer"},
        {vexor::LineResult::SettingsRefused, "refused the settings"},
        {vexor::LineResult::Skipped, "skipped"},
        {vexor::LineResult::NotSent, "not sent"},
        {vexor::LineResult::Conflict, "in conflict"},
        {vexor::LineResult::Interrupted, "interrupted"},
    };
    for (const auto& [result, text] : words) QCOMPARE(BatchLineModel::ResultWords(result), text);

    Fleet fleet({Recorder(1, {192, 168, 1, 30}, 1),
                 Recorder(7, {192, 168, 1, 50}, 3, vexor::sim::Behaviour::Latecomer)});
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(300ms), fleet.Rows({1}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.dialog.resize(1400, 400);
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    QVERIFY(w.WaitRunnable());
    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    QCOMPARE(w.Column(BatchLineModel::kResult), QStringList{"in conflict"});
    auto* table = w.Find<QTableView>("planTable");
    QHeaderView* header = table->horizontalHeader();
    QTest::qWait(50);
    // The gateway is about as wide as its texts; the two sentences share what is left.
    const int gateway = header->sectionSize(BatchLineModel::kGateway);
    QVERIFY2(gateway < table->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) * 3 / 2,
             qPrintable(QString::number(gateway)));
    for (const int wide : {int(BatchLineModel::kCheck), int(BatchLineModel::kReason)}) {
        QVERIFY2(header->sectionSize(wide) > 2 * gateway, qPrintable(QString::number(header->sectionSize(wide))));
    }
    // Narrowed, the reason is cut in the middle, and the tooltip has it whole.
    w.dialog.resize(w.dialog.minimumSize());
    QTest::qWait(50);
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
    const QModelIndex reason = w.Model()->index(0, BatchLineModel::kReason);
    const QString whole = "2 devices answer at 192.168.1.50: this recorder and " + Mac(7) + ".";
    QCOMPARE(reason.data().toString(), whole);
    QCOMPARE(reason.data(Qt::ToolTipRole).toString(), whole);
    QVERIFY(table->fontMetrics().horizontalAdvance(whole) > header->sectionSize(BatchLineModel::kReason));
}

// During a run, each result and reason has its room as it arrives: the result column is made for
// its longest word before the run, and a reason takes its width from the check's sentences, not
// only once the run has ended.
void BatchDialogTest::resultsOfARunShowWholeAsTheyArrive() {
    Fleet fleet({Recorder(1, {192, 168, 1, 30}, 3), Recorder(3, {192, 168, 1, 32}, 1, vexor::sim::Behaviour::Silent)});
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(3000ms), fleet.Rows({1, 3}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.dialog.resize(1400, 400);
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.80"));
    QVERIFY(w.WaitRunnable());
    auto* table = w.Find<QTableView>("planTable");
    // Every result the table shows during the run, and whether it showed whole.
    QStringList cut;
    QStringList shown;
    QObject::connect(w.Model(), &QAbstractItemModel::dataChanged, &w.dialog, [&](const QModelIndex& from) {
        const QModelIndex result = w.Model()->index(from.row(), BatchLineModel::kResult);
        if (result.data().toString().isEmpty()) return;
        shown << result.data().toString();
        if (table->sizeHintForIndex(result).width() > table->columnWidth(BatchLineModel::kResult)) {
            cut << result.data().toString();
        }
    });
    w.Click("runButton");
    // The silent recorder's line ends while the other still waits for its recorder.
    const QModelIndex reason = w.Model()->index(1, BatchLineModel::kReason);
    QVERIFY(QTest::qWaitFor([&] { return !reason.data().toString().isEmpty(); }, kRunWaitMs));
    QVERIFY(w.runs.isEmpty());
    QCOMPARE(reason.data().toString(), QStringLiteral("The recorder did not answer."));
    QVERIFY2(table->sizeHintForIndex(reason).width() <= table->columnWidth(BatchLineModel::kReason),
             qPrintable(QStringLiteral("%1 of %2 pixels, the check %3")
                            .arg(table->columnWidth(BatchLineModel::kReason))
                            .arg(table->sizeHintForIndex(reason).width())
                            .arg(table->columnWidth(BatchLineModel::kCheck))));
    QVERIFY(w.WaitRuns(1));
    QVERIFY2(shown.contains(QStringLiteral("Sending settings")), qPrintable(shown.join(u'|')));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
}

// A verified recorder's web pages are named at its new address; port 80 is left out, and a
// recorder that reports port 0 is said to have none, never given an address ending ":0".
void BatchDialogTest::webPagesOfVerifiedRecorders() {
    std::vector<vexor::sim::SimDevice> devices{Recorder(1, kFactory, 1), Recorder(2, kFactory, 3),
                                               Recorder(3, kFactory, 1)};
    devices[1].webPort = 0;
    devices[2].webPort = 8080;
    Fleet fleet(std::move(devices));
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(300ms), fleet.Rows({1, 2, 3}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    QVERIFY(w.WaitRunnable());
    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    QCOMPARE(w.Column(BatchLineModel::kResult), Repeated(QStringLiteral("verified"), 3));
    QCOMPARE(w.Column(BatchLineModel::kReason),
             (QStringList{"Web pages at http://192.168.1.50", "It reported no web port.",
                          "Web pages at http://192.168.1.52:8080"}));
    for (const QString& reason : w.Column(BatchLineModel::kReason)) QVERIFY(!reason.contains(QStringLiteral(":0")));
}

// Numbered from .50, the plan would give .51 to a recorder while another device, not selected,
// holds it: the numbering passes .51 over and uses the next free address, says so, and the run
// leaves the other device where it was.
void BatchDialogTest::numberingPassesOverHeldAddresses() {
    Fleet fleet({Recorder(1, kFactory, 1), Recorder(2, kFactory, 3), Recorder(3, kFactory, 1),
                 Recorder(4, {192, 168, 1, 51}, 3), Recorder(5, {192, 168, 1, 53}, 1)});
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(300ms), fleet.Rows({1, 2, 3}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.50", "192.168.1.51", "192.168.1.52"}));
    QVERIFY(w.WaitRunnable());
    QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.50", "192.168.1.52", "192.168.1.54"}));
    for (const QString& check : w.Column(BatchLineModel::kCheck)) QVERIFY2(check.startsWith("ready"), qPrintable(check));
    QCOMPARE(w.Marked(BatchLineModel::kLine), QList<int>{});
    QCOMPARE(w.Text("summaryText"), QStringLiteral("3 recorders ready, 0 with problems"));
    QVERIFY2(w.Text("planSource").endsWith(QStringLiteral("Passed over 192.168.1.51, 192.168.1.53, which are held.")),
             qPrintable(w.Text("planSource")));
    w.Click("runButton");
    QVERIFY(w.WaitRuns(1));
    QCOMPARE(w.Column(BatchLineModel::kResult), Repeated(QStringLiteral("verified"), 3));
    QCOMPARE(fleet.AddressOf(2), QStringLiteral("192.168.1.52"));
    QCOMPARE(fleet.AddressOf(3), QStringLiteral("192.168.1.54"));
    QCOMPARE(fleet.AddressOf(4), QStringLiteral("192.168.1.51"));

    // Numbered anew from the fields, the numbering starts afresh.
    w.dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.60"));
    QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.60", "192.168.1.61", "192.168.1.62"}));
    QCOMPARE(w.Text("planSource"), QStringLiteral("The selected recorders, numbered upward from the first address."));
}

void BatchDialogTest::newAddressEditedInTheTable_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");  // empty: taken
    QTest::newRow("a free address") << "192.168.1.77" << "";
    QTest::newRow("not an address") << "300.1.1.1" << "Line 2 keeps its address: 300.1.1.1 is not an IPv4 address.";
    QTest::newRow("the broadcast address") << "192.168.1.255" << "Line 2 keeps its address: ";
    QTest::newRow("nothing") << "" << "Line 2 keeps its address: no address was typed.";
}

// A line's new address is typed into its cell (double-click, type, Enter): a valid one is taken,
// the plan checked again and run with it; anything else is refused, the reason said, and the
// line keeps its address.
void BatchDialogTest::newAddressEditedInTheTable() {
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    Fleet fleet({Recorder(1, kFactory, 1), Recorder(2, kFactory, 3), Recorder(3, kFactory, 1)});
    QVERIFY(fleet.simulator.Start());
    Window w(fleet.Options(300ms), fleet.Rows({1, 2, 3}));
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.TypeAddress("firstAddress", QStringLiteral("192.168.1.50"));
    QVERIFY(w.WaitRunnable());
    const int checks = static_cast<int>(w.checks.count());

    auto* table = w.Find<QTableView>("planTable");
    const QModelIndex cell = w.Model()->index(1, BatchLineModel::kNewAddress);
    table->scrollTo(cell);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    QVERIFY(QTest::qWaitFor([&] { return table->findChild<QLineEdit*>(QStringLiteral("addressEditor")) != nullptr; }, 2000));
    auto* editor = table->findChild<QLineEdit*>(QStringLiteral("addressEditor"));
    QCOMPARE(editor->text(), QStringLiteral("192.168.1.51"));
    // Letters are refused as they are typed.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, QStringLiteral("x") + typed);
    QCOMPARE(editor->text(), typed);
    const QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return open.isNull(); }, 2000));

    QVERIFY(QTest::qWaitFor([&] { return w.Text("statusText").startsWith(QStringLiteral("Line 2 ")); }, 2000));
    if (refusal.isEmpty()) {
        QCOMPARE(w.Text("statusText"), "Line 2 takes " + typed + "; the plan is checked again.");
        QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.50", typed, "192.168.1.52"}));
        QVERIFY(!w.Find("runButton")->isEnabled());
        QVERIFY(w.WaitRunnable());
        QCOMPARE(static_cast<int>(w.checks.count()), checks + 1);
        QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.50", typed, "192.168.1.52"}));
        w.Click("runButton");
        QVERIFY(w.WaitRuns(1));
        QCOMPARE(w.Column(BatchLineModel::kResult), Repeated(QStringLiteral("verified"), 3));
        QCOMPARE(fleet.AddressOf(2), typed);
        QCOMPARE(fleet.AddressOf(3), QStringLiteral("192.168.1.52"));
    } else {
        QVERIFY2(w.Text("statusText").startsWith(refusal) && w.Text("statusText").size() > refusal.size() - 1,
                 qPrintable(w.Text("statusText")));
        QCOMPARE(w.Column(BatchLineModel::kNewAddress), (QStringList{"192.168.1.50", "192.168.1.51", "192.168.1.52"}));
        QTest::qWait(800);
        QCOMPARE(static_cast<int>(w.checks.count()), checks);
        QVERIFY(w.Find("runButton")->isEnabled());
    }
}

QTEST_MAIN(BatchDialogTest)
#include "batch_dialog_test.moc"
