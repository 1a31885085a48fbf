/*
 * Runs the main window against a simulator on loopback and works it as a person would, with mouse
 * and key events on controls found by object name. Open starts the simulator, hands its port to a
 * new window and connects the counters; the Wait functions then run the event loop until a count
 * or the idle state is reached, and results are read back from the labels and the list's model.
 * Modal dialogs are met by a timer in ModalDriver, since the test's own call may be held up while
 * one is open; what it saw gathers in a shared list that tests compare.
 */
#include "dialog_harness.h"

#include "widgets/ipv4_field.h"
#include "dialogs/login_dialog.h"
#include "dialogs/message_dialog.h"

#include "platform/ipv4.h"
#include "sim/fleet.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTest>

namespace vexor::test {

void DoneCounter::Watch(MainWindow& dialog) {
    // The counter is the context object, so a connection ends with the window or the counter,
    // whichever goes first. Watch once per window: a second call would count each signal twice.
    QObject::connect(&dialog, &MainWindow::SearchFinished, this, [this] { ++searchDone; });
    QObject::connect(&dialog, &MainWindow::ChangeFinished, this, [this] { ++applyDone; });
}

// A dialog run with exec() has its own event loop, in which this timer still fires, so a dialog is
// answered even while the click that opened it has not returned.
ModalDriver::ModalDriver() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
}

void ModalDriver::ScriptLogins(std::vector<LoginAnswer> answers) {
    logins_ = std::move(answers);
    // A new script starts from its first answer, however much of the old one was used.
    nextLogin_ = 0;
}

void ModalDriver::ScriptFiles(QStringList paths, QList<int> types) {
    files_ = std::move(paths);
    // Types pair with paths by position; the list may be shorter, and a path without a type leaves
    // the dialog's choice alone.
    fileTypes_ = std::move(types);
    nextFile_ = 0;
}

void ModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog left open is noted once, not at every 20 ms tick. lastSeen_ is a QPointer and turns
    // null when its dialog is destroyed, so a later dialog at the same address still counts as
    // new.
    if (modal == nullptr || (leaveOpen && modal == lastSeen_)) {
        return;
    }
    if (auto* file = qobject_cast<QFileDialog*>(modal)) {
        // Answered at the second look: at the first, the dialog may not be laid out yet, and a
        // click on it would go nowhere.
        if (modal != lastSeen_ && nextFile_ < files_.size() && !leaveOpen) {
            if (fileShown_ != modal) {
                fileShown_ = modal;
                return;
            }
            // Set before the typing, so that later ticks leave this dialog alone and one path is
            // spent on it, even if it stays open.
            lastSeen_ = modal;
            AnswerFile(*file);
        }
        return;
    }
    lastSeen_ = modal;
    if (modal->objectName() == QStringLiteral("siteDialog")) {
        AnswerSite(*modal);
        return;
    }
    if (modal->objectName() == QStringLiteral("stopQuestion") && qobject_cast<MainWindow*>(modal->parentWidget())) {
        seen << QStringLiteral("stop:") + modal->findChild<QLabel*>(QStringLiteral("questionText"))->text() + u'|' +
                    modal->findChild<QLabel*>(QStringLiteral("questionDetail"))->text();
        if (!leaveOpen) {
            // The empty check must come first, as takeFirst needs an entry. With stops = {false}
            // the first question gets No and a second one Yes.
            const bool yes = stops.isEmpty() || stops.takeFirst();
            QTest::mouseClick(modal->findChild<QPushButton*>(yes ? QStringLiteral("yesButton") : QStringLiteral("noButton")),
                              Qt::LeftButton);
        }
    } else if (auto* box = qobject_cast<MessageDialog*>(modal)) {
        seen << QStringLiteral("box:") + box->findChild<QLabel*>(QStringLiteral("boxText"))->text();
        if (!leaveOpen) {
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        }
    } else if (auto* login = qobject_cast<LoginDialog*>(modal)) {
        seen << QStringLiteral("login:") + login->findChild<QLabel*>(QStringLiteral("prompt"))->text();
        // Returns before the script is touched, so a prompt left open uses up no answer.
        if (leaveOpen) {
            return;
        }
        AnswerLogin(*login, nextLogin_ < logins_.size() ? logins_[nextLogin_++] : std::nullopt);
    }
}

void ModalDriver::AnswerSite(QWidget& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("siteNameEdit"));
    auto* note = dialog.findChild<QLineEdit*>(QStringLiteral("siteNoteEdit"));
    // Noted before anything is typed, so the entry holds what the dialog offered, not the answer.
    seen << QStringLiteral("site:") + name->text() + u'|' + note->text();
    if (leaveOpen) {
        return;
    }
    // The answer is not used up: each later site dialog gets the same one. Delete comes before the
    // typing so that an empty text blanks the field.
    if (site) {
        for (const auto& [edit, text] : {std::pair(name, site->first), std::pair(note, site->second)}) {
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
}

// The whole path is typed, so that the file does not depend on the folder the dialog shows,
// which it changes in the background; without the name's completer, whose pop-up the offscreen
// platform warns about.
void ModalDriver::AnswerFile(QFileDialog& file) {
    // Poll has checked that a path is left; nothing here checks it again.
    const QString wanted = files_[nextFile_];
    const int type = fileTypes_.value(nextFile_, -1);
    ++nextFile_;
    seen << QStringLiteral("file:") + file.objectName();
    auto* buttons = file.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (wanted.isEmpty()) {
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        return;
    }
    if (type >= 0) {
        auto* types = file.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types->setFocus(Qt::TabFocusReason);
        // Home gives a known start whatever entry was current: type 2 is Home, Down, Down. The
        // type comes before the name, so the typed path replaces any change the dialog makes to
        // the name for a new type.
        QTest::keyClick(types, Qt::Key_Home);
        for (int k = 0; k < type; ++k) {
            QTest::keyClick(types, Qt::Key_Down);
        }
    }
    auto* name = file.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setCompleter(nullptr);
    name->setFocus(Qt::TabFocusReason);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QFileInfo(wanted).absoluteFilePath());
    // The button box has an Open or a Save button according to the mode; asking for the wrong one
    // would give null.
    QTest::mouseClick(
        buttons->button(file.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save),
        Qt::LeftButton);
}

void AnswerLogin(LoginDialog& login, const ModalDriver::LoginAnswer& answer) {
    if (answer) {
        // The prompt after a refused attempt keeps its user name: it is replaced as a person
        // replaces a text, by selecting it first.
        auto* user = login.findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
        // Without the Delete, an answer with an empty user name would type nothing and keep the
        // old name.
        if (!user->text().isEmpty()) {
            QTest::keyClick(user, Qt::Key_Delete);
        }
        QTest::keyClicks(user, answer->first);
        QTest::keyClicks(login.findChild<QLineEdit*>(QStringLiteral("passwordEdit")), answer->second);
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    } else {
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    }
}

WindowOptions QuickTimes() {
    // Only these two waits are shortened; the other options keep their defaults.
    WindowOptions options;
    options.settle = std::chrono::milliseconds(1000);
    options.searchDuration = std::chrono::milliseconds(600);
    return options;
}

WindowOptions RealTimes() {
    return WindowOptions{};
}

void ForgetWindowSettings() {
    QSettings().remove(QStringLiteral("Window"));
}

DialogHarness::DialogHarness(std::vector<sim::SimDevice> fleet, WindowOptions options)
    : simulator_(std::move(fleet),
                 [] {
                     sim::SimOptions simOptions;
                     simOptions.bindAddress = "127.0.0.1";
                     // Port 0 asks the system for a free port; Open reads the real one from Port()
                     // once the simulator has started.
                     simOptions.port = 0;
                     simOptions.log = false;
                     return simOptions;
                 }()),
      options_(options) {}

DialogHarness::~DialogHarness() {
    // The window goes first, so that it never runs against a stopped simulator. Left to member
    // order, it would be destroyed only after Stop.
    dialog_.reset();
    simulator_.Stop();
}

bool DialogHarness::Open() {
    // Port 0 means not started yet. After Close and a second Open the port is already set, so the
    // same simulator goes on with its devices and counters as they are.
    if (simulator_.Port() == 0 && !simulator_.Start()) {
        return false;
    }
    SearchOptions search;
    search.interfaces = std::vector<std::string>{"127.0.0.1"};
    search.target = "127.0.0.1";
    search.port = simulator_.Port();
    search.charset = charset;
    ClientOptions client;
    client.target = vexor::Ipv4::FromBytes({127, 0, 0, 1});
    client.port = simulator_.Port();
    client.charset = charset;
    // Counts start again for each window, so WaitSearches(1) after a second Open waits for the new
    // window's search.
    counter_.applyDone = 0;
    counter_.searchDone = 0;
    dialog_ = std::make_unique<MainWindow>(search, client, options_);
    // Connected before show, so the end of the first search cannot be missed.
    counter_.Watch(*dialog_);
    dialog_->show();
    return QTest::qWaitForWindowActive(dialog_.get());
}

void DialogHarness::Close() {
    if (dialog_) {
        dialog_->close();
        // The window is destroyed even if the question asked by close() was answered No.
        dialog_.reset();
    }
}

bool DialogHarness::Activate() {
    dialog_->activateWindow();
    return QTest::qWaitForWindowActive(dialog_.get());
}

bool DialogHarness::WaitSearches(int count, int timeoutMs) {
    // The count is a total since Open: after one ended search, 2 waits for one more, and 1 returns
    // at once.
    return QTest::qWaitFor([&] { return counter_.searchDone >= count; }, timeoutMs);
}

bool DialogHarness::WaitApplies(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return counter_.applyDone >= count; }, timeoutMs);
}

bool DialogHarness::WaitIdle(int timeoutMs) {
    // Passes at once if the work has not begun yet, so wait for a count first where the work
    // itself matters.
    return QTest::qWaitFor([&] { return !dialog_->IsBusy(); }, timeoutMs);
}

QTableView* DialogHarness::List() const {
    return dialog_->findChild<QTableView*>(QStringLiteral("deviceList"));
}

QPushButton* DialogHarness::Button(const char* name) const {
    // Both name and type must match, else findChild gives null, which Click does not check.
    return dialog_->findChild<QPushButton*>(QString::fromLatin1(name));
}

Ipv4Field* DialogHarness::Field(const char* name) const {
    return dialog_->findChild<Ipv4Field*>(QString::fromLatin1(name));
}

QComboBox* DialogHarness::Dhcp() const {
    return dialog_->findChild<QComboBox*>(QStringLiteral("dhcpCombo"));
}

QLabel* DialogHarness::Label(const char* name) const {
    return dialog_->findChild<QLabel*>(QString::fromLatin1(name));
}

QStringList DialogHarness::Rows() const {
    // The view's own model is read, so rows come in the order and selection of rows the list
    // shows.
    const QAbstractItemModel* model = List()->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) {
            cells << model->index(r, c).data().toString();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList DialogHarness::Names() const {
    const QAbstractItemModel* model = List()->model();
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r) {
        names << model->index(r, 0).data().toString();
    }
    return names;
}

int DialogHarness::RowOf(const QString& name) const {
    // Gives -1 for a name not in the list, which SelectRow turns into false.
    return static_cast<int>(Names().indexOf(name));
}

int DialogHarness::SelectedRow() const {
    const QModelIndexList rows = List()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString DialogHarness::SelectedName() const {
    const int row = SelectedRow();
    return row < 0 ? QString() : List()->model()->index(row, 0).data().toString();
}

bool DialogHarness::SelectRow(int row) {
    QTableView* list = List();
    if (row < 0 || row >= list->model()->rowCount()) {
        return false;
    }
    const QModelIndex index = list->model()->index(row, 0);
    // A row scrolled out of view has its rectangle outside the viewport, where the click would
    // miss it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    return SelectedRow() == row;
}

bool DialogHarness::Deselect() {
    const int row = SelectedRow();
    // Nothing selected already counts as success; a Ctrl+click then could select a row instead.
    if (row < 0) {
        return true;
    }
    QTableView* list = List();
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    return SelectedRow() == -1;
}

void DialogHarness::Click(const char* button) {
    QTest::mouseClick(Button(button), Qt::LeftButton);
}

void DialogHarness::TypeAddress(const char* field, const QString& dotted) {
    QLineEdit* first = Field(field)->Octet(0);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    QTest::keyClick(first, Qt::Key_A, Qt::ControlModifier);
    if (dotted.isEmpty()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        return;
    }
    for (const QChar c : dotted) {
        // Keys go to whatever has the focus at that moment, not to the first box, so the typing
        // follows the field as it moves between its boxes. The window must be active for this.
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
}

void DialogHarness::ChooseDhcp(bool dhcp) {
    QComboBox* combo = Dhcp();
    combo->setFocus(Qt::TabFocusReason);
    // One key is enough for two entries with Enable on top; if the wanted one is already current,
    // the key has nowhere to go.
    QTest::keyClick(combo, dhcp ? Qt::Key_Up : Qt::Key_Down);
}

QString DialogHarness::CountdownText() const {
    return Label("countdownText")->text();
}

QString DialogHarness::MessageText() const {
    return Label("messageText")->text();
}

QString AnswersAt(const QString& name, const QString& ip) {
    return QStringLiteral(
               "%1 now answers at %2\nNote: %2 was not checked on the link: no interface of this machine "
               "is in its subnet.")
        .arg(name, ip);
}

quint32 Packed(const char* dotted) {
    return Ipv4::Parse(dotted).value_or(Ipv4()).Host();
}

std::vector<sim::SimDevice> StandardFleet() {
    // Fields not set below stay as generated. Tests rely on these positions and values, so keep
    // the table in the header in step.
    std::vector<sim::SimDevice> fleet = sim::GenerateFleet(6);
    fleet[0].protocolVersion = 1;
    fleet[1].protocolVersion = 3;
    fleet[1].dhcp = 1;
    fleet[2].protocolVersion = 3;
    fleet[2].linkFlags = 1;
    fleet[2].webPort = 8080;
    fleet[2].password = "1234";
    fleet[3].protocolVersion = sim::kBothVersions;
    fleet[4].name = "Camera";
    fleet[4].model = "CAM-100";
    fleet[5].protocolVersion = 1;
    fleet[5].webPort = 0;
    return fleet;
}

}  // namespace vexor::test
