#include "window/main_window.h"

#include "widgets/app_icon.h"
#include "dialogs/batch_dialog.h"
#include "window/change_controller.h"
#include "window/device_list_flow.h"
#include "models/device_filter_model.h"
#include "widgets/device_list_view.h"
#include "models/device_table_model.h"
#include "window/controls.h"
#include "window/countdown_line.h"
#include "window/message_line.h"
#include "window/search_flow.h"
#include "window/settings_panel.h"
#include "window/site_record_flow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexor {

namespace {

constexpr int kTitleCellHeight = 20;

// Bold serif with a character cell of 20 pixels. Times New Roman
// where it is installed, otherwise the closest serif face the system has.
QFont MakeTitleFont() {
    QFont font;
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char* name : {"Times New Roman", "Liberation Serif", "Nimbus Roman", "DejaVu Serif"}) {
        if (installed.contains(QString::fromLatin1(name))) {
            families << QString::fromLatin1(name);
        }
    }
    if (!families.isEmpty()) {
        font.setFamilies(families);
    }
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    // The title is measured by its cell height (ascent plus descent); Qt sizes the em square,
    // so shrink until the cell fits.
    int pixels = kTitleCellHeight;
    font.setPixelSize(pixels);
    while (pixels > 8 && QFontMetrics(font).height() > kTitleCellHeight) {
        font.setPixelSize(--pixels);
    }
    return font;
}

}  // namespace

MainWindow::MainWindow(SearchOptions searchOptions, ClientOptions clientOptions, QWidget* parent)
    : MainWindow(std::move(searchOptions), std::move(clientOptions), WindowOptions{}, parent) {}

MainWindow::MainWindow(SearchOptions searchOptions, ClientOptions clientOptions, WindowOptions windowOptions,
                       QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_options(windowOptions),
      m_clientOptions(std::move(clientOptions)) {
    searchOptions.duration = m_options.searchDuration;
    m_search = std::make_unique<SearchSession>(std::move(searchOptions));
    setObjectName(QStringLiteral("vexorDialog"));
    setWindowTitle(QString::fromLatin1(kApplicationName));
    m_icon = AppIcon();
    CreateControls();
    LayOutControls();
    Connect();
    SetTabOrder();
    RestoreWindowSettings();
}

// The sessions cancel and join what is left; the change's goes before the journal its worker
// writes, which the controller holds.
MainWindow::~MainWindow() {
    m_close.MarkClosing();
    m_change.reset();
    m_search.reset();
    if (m_waitCursorShown) {
        QApplication::restoreOverrideCursor();
    }
}

// The controls, each with its object name and control id.
void MainWindow::CreateControls() {
    m_titleText = MakeLabel(tr("Network Video Recorder"), "titleText", kIdTitle, this);

    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("filterEdit"));
    m_filterEdit->setClearButtonEnabled(true);
    m_filterEdit->setPlaceholderText(tr("Name, IP, MAC or model"));
    m_filterEdit->setAccessibleName(tr("Filter recorders"));
    m_filterLabel = new QLabel(tr("&Filter:"), this);
    m_filterLabel->setObjectName(QStringLiteral("filterLabel"));
    m_filterLabel->setBuddy(m_filterEdit);

    m_devices = new DeviceTableModel(this);
    m_shownDevices = new DeviceFilterModel(this);
    m_shownDevices->SetRecordersOnly(true);
    m_shownDevices->setSourceModel(m_devices);
    m_deviceList = new DeviceListView(this);
    m_deviceList->setObjectName(QStringLiteral("deviceList"));
    m_deviceList->setProperty("controlId", kIdDeviceList);
    m_deviceList->setAccessibleName(tr("Recorders"));
    m_deviceList->setModel(m_shownDevices);

    m_refreshButton = MakeButton(tr("&Refresh"), "refreshButton", kIdRefresh, this);
    m_configurationButton = MakeButton(tr("&Configuration"), "configurationButton", kIdConfiguration, this);
    m_configurationButton->setToolTip(tr("Open the recorder's web pages"));
    m_assignButton = MakeButton(tr("A&ssign addresses…"), "assignButton", kIdAssign, this);
    m_assignButton->setToolTip(tr("Give the selected recorders addresses numbered upward, or load a plan"));
    m_siteRecord = new SiteRecordFlow(this, m_devices, m_deviceList, m_close,
                                      [this](QDialog& dialog) { return RunModal(dialog); }, JournalTimeNow());
    m_aboutButton = MakeButton(tr("A&bout"), "aboutButton", kIdAbout, this);
    m_exitButton = MakeButton(tr("E&xit"), "exitButton", kIdExit, this);

    m_lanText = MakeLabel(tr("LAN"), "lanText", kIdLan, this);
    m_titleFont = MakeTitleFont();
    m_titleText->setFont(m_titleFont);
    m_lanText->setFont(m_titleFont);

    m_settingsPanel = new SettingsPanel(this);

    m_messageText = new MessageLine(this);
    NameControl(m_messageText, "messageText", kIdMessage);
    m_countdownText = new CountdownLine(m_options.settle, m_options.countdownTick, this);
    NameControl(m_countdownText, "countdownText", kIdCountdown);

    // Under the list: what the search found and through which interfaces, or why it found
    // nothing. People copy it into a support request, so it can be selected.
    m_searchStatus = new QLabel(this);
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    m_searchStatus->setTextFormat(Qt::PlainText);
    m_searchStatus->setWordWrap(true);
    m_searchStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_searchStatus->setAccessibleName(tr("Search result"));
    m_autoRefresh = new QCheckBox(
        tr("Search again &every %1 s").arg(std::max<qint64>(1, m_options.autoRefreshInterval.count() / 1000)), this);
    m_autoRefresh->setObjectName(QStringLiteral("autoRefreshCheck"));
    m_autoRefresh->setToolTip(tr("Keeps the list up to date without emptying it"));
    // A search the user did not ask for waits while anything else goes on: a change, a search,
    // a message or prompt that is open, a window that is not shown.
    m_searchFlow = new SearchFlow(
        m_options.autoRefreshInterval,
        [this] { return !m_close.Closing() && !IsBusy() && !m_openModal && isVisible(); }, this);
    m_list = new DeviceListFlow(m_devices, m_shownDevices, m_deviceList, m_filterEdit, m_searchStatus, m_settingsPanel,
                                m_messageText, this);

    ChangeController::Parts change;
    change.window = this;
    change.client = m_clientOptions;
    change.settle = m_options.settle;
    change.search = m_search.get();
    change.searchFlow = m_searchFlow;
    change.list = m_list;
    change.devices = m_devices;
    change.panel = m_settingsPanel;
    change.message = m_messageText;
    change.countdown = m_countdownText;
    change.close = &m_close;
    change.runModal = [this](QDialog& dialog) { return RunModal(dialog); };
    change.refresh = [this] { Refresh(); };
    m_change = std::make_unique<ChangeController>(std::move(change));
}

// The title and list at the top with Refresh and Configuration
// beside it, "LAN" with the message lines, the settings panel (the address fields on the left
// with the DHCP choice and Apply to their right), About and Exit at the bottom right. The list
// takes what the window gains in size.
void MainWindow::LayOutControls() {
    enum { kLabels, kFields, kGap, kDhcpLabel, kDhcpChoice, kButtons, kColumns };
    m_contents = new QWidget;
    m_contents->setObjectName(QStringLiteral("windowContents"));
    auto* grid = new QGridLayout(m_contents);
    grid->setColumnStretch(kGap, 1);

    auto* filter = new QHBoxLayout;
    filter->addStretch();
    filter->addWidget(m_filterLabel);
    filter->addWidget(m_filterEdit);
    grid->addWidget(m_titleText, 0, kLabels, 1, kGap + 1, Qt::AlignLeft | Qt::AlignBottom);
    grid->addLayout(filter, 0, kGap, 1, kDhcpChoice - kGap + 1);

    grid->addWidget(m_deviceList, 1, kLabels, 1, kButtons);
    grid->setRowStretch(1, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(m_refreshButton);
    listButtons->addWidget(m_configurationButton);
    listButtons->addWidget(m_assignButton);
    listButtons->addWidget(m_siteRecord->SaveButton());
    listButtons->addWidget(m_siteRecord->CompareButton());
    listButtons->addStretch();
    grid->addLayout(listButtons, 1, kButtons);

    auto* underList = new QVBoxLayout;
    underList->addWidget(m_searchStatus);
    underList->addWidget(m_siteRecord->ComparisonPanel());
    grid->addLayout(underList, 2, kLabels, 1, kDhcpLabel - kLabels);
    grid->addWidget(m_autoRefresh, 2, kDhcpLabel, 1, kColumns - kDhcpLabel, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_lanText, 3, kLabels, 1, 1, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(m_countdownText, 3, kFields, 1, kColumns - kFields, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(m_messageText, 4, kFields, 1, kColumns - kFields);

    // Across the whole width, so that its Apply stands right below Refresh and above Exit.
    grid->addWidget(m_settingsPanel, 5, kLabels, 1, kColumns);

    grid->setRowMinimumHeight(6, fontMetrics().height());
    grid->addWidget(m_aboutButton, 7, kDhcpLabel, 1, 2, Qt::AlignRight);
    grid->addWidget(m_exitButton, 7, kButtons);

    // The buttons share one width, that of the widest text.
    int buttonWidth = m_settingsPanel->ButtonWidthHint();
    const auto buttons = {m_refreshButton,
                          m_configurationButton,
                          m_assignButton,
                          m_siteRecord->SaveButton(),
                          m_siteRecord->CompareButton(),
                          m_aboutButton,
                          m_exitButton};
    for (QPushButton* button : buttons) {
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    }
    for (QPushButton* button : buttons) {
        button->setMinimumWidth(buttonWidth);
    }
    m_settingsPanel->SetButtonWidth(buttonWidth);
    // Room for the longest count from the start.
    m_countdownText->setMinimumWidth(m_countdownText->fontMetrics().horizontalAdvance(
        CountdownLine::Text(std::max(m_countdownText->Start(), 20))));
    // The hint in the empty field shows whole, beside the clear button it gets once typed in.
    const QFontMetrics filterMetrics = m_filterEdit->fontMetrics();
    m_filterEdit->setMinimumWidth(filterMetrics.horizontalAdvance(m_filterEdit->placeholderText()) +
                                  2 * filterMetrics.height());

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("windowScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_contents);
    m_contents->installEventFilter(this);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_scroll);
}

void MainWindow::Connect() {
    connect(m_configurationButton, &QPushButton::clicked, this, &MainWindow::OnConfiguration);
    connect(m_refreshButton, &QPushButton::clicked, this, &MainWindow::Refresh);
    connect(m_assignButton, &QPushButton::clicked, this, &MainWindow::OnAssignAddresses);
    connect(m_siteRecord, &SiteRecordFlow::Said, this, [this](const QString& text, bool problem) {
        if (problem) {
            m_messageText->Say(text);
        } else {
            m_messageText->SayDone(text);
        }
    });
    connect(m_siteRecord, &SiteRecordFlow::ContentsGrew, this, &MainWindow::MakeRoomForContents);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_settingsPanel, &SettingsPanel::ApplyRequested, m_change.get(), &ChangeController::OnApply);
    connect(m_deviceList, &QAbstractItemView::doubleClicked, this, &MainWindow::OnConfiguration);
    connect(m_aboutButton, &QPushButton::clicked, this, &MainWindow::OnAbout);
    connect(m_autoRefresh, &QCheckBox::toggled, this,
            [this](bool on) { m_searchFlow->SetAutoRefresh(on, m_initialised && !IsBusy()); });
    connect(m_searchFlow, &SearchFlow::BackgroundSearchDue, this, [this] { StartSearch(true); });

    auto* refresh = new QAction(this);
    refresh->setObjectName(QStringLiteral("refreshAction"));
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Refresh);
    if (!keys.contains(QKeySequence(Qt::Key_F5))) {
        keys.prepend(QKeySequence(Qt::Key_F5));
    }
    refresh->setShortcuts(keys);
    connect(refresh, &QAction::triggered, this, &MainWindow::Refresh);
    addAction(refresh);

    connect(m_search.get(), &SearchSession::Replied, this, [this](const std::vector<DeviceView>& rows) {
        if (!m_close.Closing() && m_search->Busy()) {
            m_list->AddReplies(rows, SearchFlow::ShownIn(m_searchFlow->Current()).liveCount);
        }
    });
    connect(m_search.get(), &SearchSession::Finished, this, &MainWindow::OnSearchFinished);
    connect(m_change.get(), &ChangeController::Finished, this, &MainWindow::ChangeFinished);
}

// The list and its buttons first, then the settings panel up to Apply, then About, and Exit
// last: Tab from the last field reaches Apply, never Exit, which would lose what was typed. The
// filter field comes ahead of the list it filters.
void MainWindow::SetTabOrder() {
    QList<QWidget*> chain = {m_filterEdit,
                             m_deviceList,
                             m_refreshButton,
                             m_configurationButton,
                             m_assignButton,
                             m_siteRecord->SaveButton(),
                             m_siteRecord->CompareButton(),
                             m_siteRecord->MissingList(),
                             m_siteRecord->ClearButton(),
                             m_autoRefresh};
    chain << m_settingsPanel->TabStops() << m_aboutButton << m_exitButton;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The contents' layout is brought up to date as this event is handled; the room is made
    // after it.
    if (watched == m_contents && event->type() == QEvent::LayoutRequest && m_initialised) {
        QTimer::singleShot(0, this, &MainWindow::MakeRoomForContents);
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_initialised || event->spontaneous()) {
        return;
    }
    m_initialised = true;
    setWindowIcon(m_icon);
    m_countdownText->clear();
    m_messageText->clear();
    // The first search starts exactly as the Refresh button starts one.
    Refresh();
    m_deviceList->setFocus(Qt::OtherFocusReason);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    // Where a minimised window is still painted, it shows the application icon centred.
    QPainter painter(this);
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    m_icon.paint(&painter, (width() - side + 1) / 2, (height() - side + 1) / 2, side, side);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    UpdateWaitCursor();
    QDialog::mouseMoveEvent(event);
}

// The wait cursor covers the whole window, buttons, list and text fields included, while a
// search runs; the application's override cursor is the one cursor that does that.
void MainWindow::UpdateWaitCursor() {
    const bool wait = m_search->Busy() && SearchFlow::ShownIn(m_searchFlow->Current()).waitCursor && !m_close.Closing();
    if (wait && !m_waitCursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursorShown = true;
    } else if (!wait && m_waitCursorShown) {
        QApplication::restoreOverrideCursor();
        m_waitCursorShown = false;
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused push button, and in the settings panel it is Apply; Enter and
    // Escape never end the program, which a half-typed address would otherwise lose, not even
    // on Exit. The program ends by a click on Exit, its Space or Alt key, or the close box.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QWidget* focus = focusWidget();
    if (enter && plain) {
        if (focus == m_exitButton) {
            return;
        }
        if (auto* button = qobject_cast<QPushButton*>(focus)) {
            button->click();
        } else if (focus != nullptr && m_settingsPanel->isAncestorOf(focus)) {
            m_settingsPanel->ClickApply();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape && plain) {
        // Escape empties the filter, as in a search field, and otherwise does nothing.
        if (focus == m_filterEdit) {
            m_filterEdit->clear();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MainWindow::IsBusy() const {
    return m_search->Busy() || m_change->Busy();
}

QString MainWindow::SelectedMac() const {
    return m_list->SelectedMac();
}

std::vector<DeviceView> MainWindow::SelectedRows() const {
    return m_list->SelectedRows();
}

SearchState MainWindow::CurrentSearch() const {
    return m_search->State();
}

void MainWindow::done(int result) {
    // A second close while the first waits for the workers changes nothing.
    if (m_close.Closing()) {
        return;
    }
    // A change is not cut short behind the user's back, as Assign addresses' run is not: the
    // recorder may be taking its new settings. A search changes nothing and goes without a
    // question. A close while a prompt or message of this window is open comes from outside
    // (the window system, the session's end), since Exit cannot be reached then: it goes
    // without a question too.
    if (m_change->Busy() && !m_openModal &&
        !m_close.AskToStop(*this, windowTitle(),
                           m_change->Flow().StakeOf(m_devices->NameOf(m_change->Flow().Mac())),
                           [this](QDialog& question) { return RunModal(question); })) {
        return;
    }
    SaveWindowSettings();
    StopWork();
    QDialog::done(result);
}

// Every way out goes through here before the sessions and the journal can go. Nothing waits on
// this thread: the workers are told to stop, and their last words are taken as they come, with
// the window still painting and taking input. The change is cancelled rather than stopped: at
// every step its journal line says the truth (cancelled before the settings went out,
// interrupted after), and waiting for an answer in flight would hold the close for seconds.
void MainWindow::StopWork() {
    m_close.MarkClosing();
    m_searchFlow->Pause();
    m_countdownText->Stop();
    if (auto* batch = qobject_cast<BatchDialog*>(m_openModal.data())) {
        // Going without a question: the window that would show its results goes too.
        batch->Abandon();
    }
    m_close.Close(
        *this,
        [this] {
            m_search->Cancel();
            m_change->Session().Cancel();
        },
        {m_search.get(), &m_change->Session()});
    UpdateWaitCursor();
}

// The caller finds m_close.Closing() set when a close ended the dialog, and does nothing more.
int MainWindow::RunModal(QDialog& dialog) {
    // One may open over another (a login prompt over the question whether to stop); the one
    // beneath is the open one again once it ends.
    const QPointer<QDialog> beneath = std::exchange(m_openModal, &dialog);
    const int result = dialog.exec();
    m_openModal = beneath;
    return result;
}

}  // namespace vexor
