#include "dialog_harness.h"

#include "fleet.h"
#include "login_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

namespace vexor::test {

bool DoneCounter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == CVexorDlg::WM_APPLY_DONE) {
        ++applyDone;
    } else if (event->type() == CVexorDlg::WM_SEARCH_DONE) {
        ++searchDone;
    }
    return QObject::eventFilter(watched, event);
}

ModalDriver::ModalDriver() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
}

void ModalDriver::ScriptLogins(std::vector<LoginAnswer> answers) {
    logins_ = std::move(answers);
    nextLogin_ = 0;
}

void ModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || (leaveOpen && modal == lastSeen_)) {
        return;
    }
    lastSeen_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen << QStringLiteral("box:") + box->text();
        if (!leaveOpen) {
            box->button(QMessageBox::Ok)->click();
        }
    } else if (auto* login = qobject_cast<CLoginDialog*>(modal)) {
        seen << QStringLiteral("login:") + login->m_prompt->text();
        if (leaveOpen) {
            return;
        }
        const LoginAnswer answer = nextLogin_ < logins_.size() ? logins_[nextLogin_++] : std::nullopt;
        if (answer) {
            login->m_userNameEdit->setText(answer->first);
            login->m_passwordEdit->setText(answer->second);
            login->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        } else {
            login->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        }
    }
}

DialogHarness::DialogHarness(std::vector<sim::SimDevice> fleet)
    : simulator_(std::move(fleet), [] {
          sim::SimOptions options;
          options.bindAddress = "127.0.0.1";
          options.port = 0;
          options.log = false;
          return options;
      }()) {}

DialogHarness::~DialogHarness() {
    dialog_.reset();
    simulator_.Stop();
}

bool DialogHarness::Open() {
    if (!simulator_.Start()) {
        return false;
    }
    SearchOptions search;
    search.interfaces = std::vector<std::string>{"127.0.0.1"};
    search.target = "127.0.0.1";
    search.port = simulator_.Port();
    ClientOptions client;
    client.target = "127.0.0.1";
    client.port = simulator_.Port();
    dialog_ = std::make_unique<CVexorDlg>(search, client);
    dialog_->installEventFilter(&counter_);
    dialog_->show();
    return true;
}

bool DialogHarness::WaitSearches(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return counter_.searchDone >= count; }, timeoutMs);
}

bool DialogHarness::WaitApplies(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return counter_.applyDone >= count; }, timeoutMs);
}

QStringList DialogHarness::Rows() const {
    QStringList rows;
    const QTableWidget* list = dialog_->m_deviceList;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) {
            cells << (list->item(r, c) != nullptr ? list->item(r, c)->text() : QString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

int DialogHarness::RowOf(const QString& name) const {
    const QTableWidget* list = dialog_->m_deviceList;
    for (int r = 0; r < list->rowCount(); ++r) {
        if (list->item(r, 0) != nullptr && list->item(r, 0)->text() == name) {
            return r;
        }
    }
    return -1;
}

bool DialogHarness::SelectRow(int row) {
    QTableWidget* list = dialog_->m_deviceList;
    if (row < 0 || row >= list->rowCount()) {
        return false;
    }
    // A click on the row, as the user selects a device.
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    return dialog_->m_selectedRow == row;
}

QString DialogHarness::CountdownText() const {
    return dialog_->m_countdownText->text();
}
QString DialogHarness::MessageText() const {
    return dialog_->m_messageText->text();
}

quint32 Packed(const char* dotted) {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    std::sscanf(dotted, "%hhu.%hhu.%hhu.%hhu", &bytes[0], &bytes[1], &bytes[2], &bytes[3]);
    return (quint32{bytes[0]} << 24) | (quint32{bytes[1]} << 16) | (quint32{bytes[2]} << 8) | bytes[3];
}

std::vector<sim::SimDevice> StandardFleet() {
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
