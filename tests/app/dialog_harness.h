#pragma once

#include "simulator.h"
#include "vexor_dlg.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QEvent;

namespace vexor::test {

// Counts the two notifications the workers post to the window, as the window receives them.
class DoneCounter : public QObject {
public:
    int applyDone = 0;
    int searchDone = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Answers whatever modal window the main window opens, from a timer, and writes down what it
// saw: "box:<text>" for a message box, "login:<prompt>" for the login prompt. Login prompts are
// answered from a script; once the script is used up they are cancelled.
class ModalDriver : public QObject {
public:
    using LoginAnswer = std::optional<std::pair<QString, QString>>;  // nothing: Cancel

    ModalDriver();
    void ScriptLogins(std::vector<LoginAnswer> answers);
    // Only write down what opens, and leave it open.
    bool leaveOpen = false;
    QStringList seen;

private:
    void Poll();
    QTimer timer_;
    QPointer<QWidget> lastSeen_;
    std::vector<LoginAnswer> logins_;
    std::size_t nextLogin_ = 0;
};

// A simulator with its own fleet on a loopback port of its own, and the main window pointed at
// it: searches and requests never leave 127.0.0.1.
class DialogHarness {
public:
    explicit DialogHarness(std::vector<sim::SimDevice> fleet);
    ~DialogHarness();

    // Starts the simulator and shows the window, which starts the first search.
    bool Open();
    // Waits until the window has handled `count` search completions in all.
    bool WaitSearches(int count, int timeoutMs = 8000);
    bool WaitApplies(int count, int timeoutMs);

    CVexorDlg& dialog() { return *dialog_; }
    sim::Simulator& simulator() { return simulator_; }
    const DoneCounter& done() const { return counter_; }
    ModalDriver& modals() { return driver_; }

    // The list as "name|ip|netmask|gateway" rows, top to bottom.
    QStringList Rows() const;
    int RowOf(const QString& name) const;
    bool SelectRow(int row);
    QString CountdownText() const;
    QString MessageText() const;

private:
    sim::Simulator simulator_;
    std::unique_ptr<CVexorDlg> dialog_;
    DoneCounter counter_;
    ModalDriver driver_;
};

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
