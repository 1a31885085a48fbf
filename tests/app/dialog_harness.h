#pragma once

#include "sim/simulator.h"
#include "window/main_window.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableView;

namespace vexor {
class LoginDialog;
class Ipv4Field;
}

namespace vexor::test {

// Counts the searches and settings changes the window reports as ended.
class DoneCounter : public QObject {
public:
    void Watch(MainWindow& dialog);
    int applyDone = 0;
    int searchDone = 0;
};

// Answers whatever modal window the main window opens, from a timer, by mouse and keys, and
// writes down what it saw: "box:<text>" for a message, "stop:<question>|<detail>" for the
// question a close asks while work runs, "login:<prompt>" for the login prompt,
// "site:<name>|<note>" for the site's name and note as the dialog offered them, and
// "file:<dialog>" for a file dialog. Login prompts are answered from a script; once the script
// is used up they are cancelled. File dialogs are answered only from a script of paths.
class ModalDriver : public QObject {
public:
    using LoginAnswer = std::optional<std::pair<QString, QString>>;  // nothing: Cancel
    // The site's name and note to type; nothing: OK with what the dialog offers.
    using SiteAnswer = std::optional<std::pair<QString, QString>>;

    ModalDriver();
    void ScriptLogins(std::vector<LoginAnswer> answers);
    // Paths typed into the file dialogs in turn; an empty path cancels the dialog. With a
    // type, that entry of the dialog's file types is chosen first, with the keyboard.
    void ScriptFiles(QStringList paths, QList<int> types = {});
    SiteAnswer site;
    // The answers to the question whether to stop the work and close, in turn (true: Yes);
    // once used up, Yes.
    QList<bool> stops;
    // Only write down what opens, and leave it open.
    bool leaveOpen = false;
    QStringList seen;

private:
    void Poll();
    void AnswerSite(QWidget& dialog);
    void AnswerFile(QFileDialog& file);
    QTimer timer_;
    QPointer<QWidget> lastSeen_;
    QPointer<QWidget> fileShown_;
    std::vector<LoginAnswer> logins_;
    std::size_t nextLogin_ = 0;
    QStringList files_;
    QList<int> fileTypes_;
    qsizetype nextFile_ = 0;
};

// Types the user name and password into the login prompt and presses OK; nothing presses Cancel.
void AnswerLogin(LoginDialog& login, const ModalDriver::LoginAnswer& answer);

// The window's waits as short as the simulator on loopback allows: it answers within
// milliseconds, so a search listens for a fraction of the 3 seconds and a change waits one
// second for the recorder instead of 20. The tests of the real waits pass RealTimes().
WindowOptions QuickTimes();
WindowOptions RealTimes();

// The window's own settings group is emptied, so that the next window opens at its default
// size with its default columns.
void ForgetWindowSettings();

// A simulator with its own fleet on a loopback port of its own, and the main window pointed at
// it: searches and requests never leave 127.0.0.1. The window is driven through the object
// names of its controls, by mouse and keys.
class DialogHarness {
public:
    explicit DialogHarness(std::vector<sim::SimDevice> fleet, WindowOptions options = QuickTimes());
    ~DialogHarness();

    // The character set the window reads names and sends logins in, as its --charset sets it;
    // set before Open.
    std::string charset = "UTF-8";

    // Starts the simulator and shows the window, which starts the first search.
    bool Open();
    // Closes and destroys the window; the simulator keeps running for a new Open.
    void Close();
    // Makes the window the active one again, as a click on it does, after another has been.
    bool Activate();
    // Waits until the window has reported `count` ended searches (changes) in all.
    bool WaitSearches(int count, int timeoutMs = 8000);
    bool WaitApplies(int count, int timeoutMs);
    // Waits until no search or change runs.
    bool WaitIdle(int timeoutMs = 2000);

    MainWindow& dialog() { return *dialog_; }
    sim::Simulator& simulator() { return simulator_; }
    const DoneCounter& done() const { return counter_; }
    ModalDriver& modals() { return driver_; }

    QTableView* List() const;
    QPushButton* Button(const char* name) const;
    Ipv4Field* Field(const char* name) const;
    QComboBox* Dhcp() const;
    QLabel* Label(const char* name) const;

    // The shown list as "name|ip|netmask|gateway" rows, top to bottom.
    QStringList Rows() const;
    // The shown names, top to bottom.
    QStringList Names() const;
    int RowOf(const QString& name) const;
    // -1 when no row is selected.
    int SelectedRow() const;
    QString SelectedName() const;
    // A click on the row; true when it is then the selected one.
    bool SelectRow(int row);
    // A Ctrl+click on the selected row takes the selection away.
    bool Deselect();
    void Click(const char* button);
    // Clicks into the field, selects all of it and types the address; an empty text blanks it.
    void TypeAddress(const char* field, const QString& dotted);
    // The DHCP choice as a person makes it, with the keyboard: true is "Enable".
    void ChooseDhcp(bool dhcp);
    QString CountdownText() const;
    QString MessageText() const;

private:
    sim::Simulator simulator_;
    WindowOptions options_;
    std::unique_ptr<MainWindow> dialog_;
    DoneCounter counter_;
    ModalDriver driver_;
};

// The message line after a change that ended verified. The recorders of the tests answer on
// loopback at addresses outside every subnet of this machine, so the address check says, under
// the success, that it could not look at the link there.
QString AnswersAt(const QString& name, const QString& ip);

// Packed form of a dotted address, first number most significant.
quint32 Packed(const char* dotted);

// The fleet most tests share: six recorders of both protocol versions and a non-VXR camera.
//  0 "Recorder-1"  v1 static      192.168.1.10
//  1 "Recorder-2"  v3 DHCP        192.168.1.11
//  2 "Recorder-3"  v3 PPPoE, port 8080, password "1234"
//  3 "Recorder-4"  answers both probes (listed once)
//  4 "Camera"      model CAM-100 (not listed)
//  5 "Recorder-6"  v1 static, web port 0
std::vector<sim::SimDevice> StandardFleet();

}  // namespace vexor::test
