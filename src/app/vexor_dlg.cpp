#include "vexor_dlg.h"

#include "app_icon.h"
#include "dialog_units.h"
#include "ipv4_field.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace vexor {

namespace {

constexpr int kFontPoints = 9;
constexpr int kColumnWidth = 170;
constexpr int kTitleCellHeight = 20;

void Place(QWidget* control, const QFontMetrics& fm, int id, int x, int y, int w, int h) {
    control->setGeometry(DialogUnitsToPixels(fm, x, y, w, h));
    control->setProperty("controlId", id);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QFontMetrics& fm, int id, int x, int y, int w, int h) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(label, fm, id, x, y, w, h);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name, const QFontMetrics& fm, int id, int x,
                        int y, int w, int h) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Not a default-button candidate: Enter is handled by the window (keyPressEvent).
    button->setAutoDefault(false);
    Place(button, fm, id, x, y, w, h);
    return button;
}

// Bold serif with a character cell of 20 pixels, the original's title font. Times New Roman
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
    // The original asked for a cell height (ascent plus descent); Qt sizes the em square, so
    // shrink until the cell fits.
    int pixels = kTitleCellHeight;
    font.setPixelSize(pixels);
    while (pixels > 8 && QFontMetrics(font).height() > kTitleCellHeight) {
        font.setPixelSize(--pixels);
    }
    return font;
}

// The desktop's font runs wider than the one the layout was drawn for; a red line grows to the
// right, and then to the left, until its longest message fits inside the window's margin.
void FitToLongestText(QLabel* line, const QStringList& texts, int rightLimit) {
    int needed = 0;
    for (const QString& text : texts) {
        needed = std::max(needed, line->fontMetrics().horizontalAdvance(text) + 2);
    }
    QRect area = line->geometry();
    if (needed <= area.width()) {
        return;
    }
    area.setWidth(std::min(needed, rightLimit + 1));
    if (area.right() > rightLimit) {
        area.moveRight(rightLimit);
    }
    line->setGeometry(area);
}

}  // namespace

CVexorDlg::CVexorDlg(SearchOptions searchOptions, ClientOptions clientOptions, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_clientOptions(std::move(clientOptions)),
      m_searcher(std::move(searchOptions)),
      m_modelPrefix(QStringLiteral("VXR")) {
    setObjectName(QStringLiteral("vexorDialog"));
    setWindowTitle(QString::fromLatin1(kApplicationName));
    CreateControls();
    m_icon = AppIcon();
}

CVexorDlg::~CVexorDlg() {
    m_closing.store(1, std::memory_order_release);
    StopWorkers();
}

// Dialog template 102: every control with its id, text and place, created in template order
// so that the focus chain, and with it the tab order, follows the template.
void CVexorDlg::CreateControls() {
    setFont(DialogFont(kFontPoints));
    const QFontMetrics fm(font());

    m_deviceList = new QTableWidget(0, 4, this);
    m_deviceList->setObjectName(QStringLiteral("deviceList"));
    Place(m_deviceList, fm, kIdDeviceList, 7, 34, 276, 85);

    m_refreshButton = MakeButton(this, QStringLiteral("Refresh"), "refreshButton", fm, kIdRefresh, 288, 33, 52, 18);
    m_configurationButton =
        MakeButton(this, QStringLiteral("Configuration"), "configurationButton", fm, kIdConfiguration, 288, 56, 52, 19);
    m_aboutButton = MakeButton(this, QStringLiteral("About"), "aboutButton", fm, kIdAbout, 229, 221, 51, 17);

    m_ipAddress = new Ipv4Field(this);
    m_ipAddress->setObjectName(QStringLiteral("ipAddress"));
    Place(m_ipAddress, fm, kIdIpAddress, 57, 155, 74, 12);
    m_netmask = new Ipv4Field(this);
    m_netmask->setObjectName(QStringLiteral("netmask"));
    Place(m_netmask, fm, kIdNetmask, 56, 172, 76, 12);
    m_gateway = new Ipv4Field(this);
    m_gateway->setObjectName(QStringLiteral("gateway"));
    Place(m_gateway, fm, kIdGateway, 56, 191, 76, 12);

    m_exitButton = MakeButton(this, QStringLiteral("Exit"), "exitButton", fm, kIdExit, 289, 221, 51, 17);
    m_applyButton = MakeButton(this, QStringLiteral("Apply"), "applyButton", fm, kIdApply, 288, 151, 52, 18);

    m_dhcpCombo = new QComboBox(this);
    m_dhcpCombo->setObjectName(QStringLiteral("dhcpCombo"));
    Place(m_dhcpCombo, fm, kIdDhcp, 221, 154, 47, 17);
    // The template's height is that of the dropped list; the closed box is as tall as its font.
    QRect comboRect = m_dhcpCombo->geometry();
    comboRect.setHeight(std::min(comboRect.height(), m_dhcpCombo->sizeHint().height()));
    m_dhcpCombo->setGeometry(comboRect);

    MakeLabel(this, QStringLiteral("Receive DHCP:"), fm, kIdDhcpLabel, 167, 157, 48, 11);
    m_titleText = MakeLabel(this, QStringLiteral("Network Video Recorder"), fm, kIdTitle, 7, 14, 159, 11);
    m_titleText->setObjectName(QStringLiteral("titleText"));
    m_lanText = MakeLabel(this, QStringLiteral("LAN"), fm, kIdLan, 7, 135, 59, 11);
    m_lanText->setObjectName(QStringLiteral("lanText"));
    MakeLabel(this, QStringLiteral("IP:"), fm, kIdIpLabel, 7, 156, 30, 11);
    MakeLabel(this, QStringLiteral("Netmask:"), fm, kIdNetmaskLabel, 7, 173, 32, 13);
    MakeLabel(this, QStringLiteral("Gateway:"), fm, kIdGatewayLabel, 7, 193, 33, 11);
    m_messageText = MakeLabel(this, QStringLiteral("Static"), fm, kIdMessage, 65, 142, 76, 12);
    m_messageText->setObjectName(QStringLiteral("messageText"));
    m_countdownText = MakeLabel(this, QStringLiteral("Static"), fm, kIdCountdown, 185, 134, 147, 12);
    m_countdownText->setObjectName(QStringLiteral("countdownText"));

    // The two message lines draw their text in pure red; every other control keeps the system's
    // colours.
    for (QLabel* line : {m_messageText, m_countdownText}) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        line->setPalette(palette);
    }

    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setObjectName(QStringLiteral("countdownTimer"));
    m_countdownTimer->setInterval(1000);

    setFixedSize(DialogUnitsToPixels(fm, 0, 0, 347, 245).size());
    const int rightLimit = DialogUnitsToPixels(fm, 340, 0, 0, 0).x() - 1;
    FitToLongestText(m_messageText, {QStringLiteral("Invalid IP Address!"), QStringLiteral("Invalid Netmask!")},
                     rightLimit);
    FitToLongestText(m_countdownText, {QStringLiteral("Please wait while setting. remain 20 seconds")}, rightLimit);

    connect(m_configurationButton, &QPushButton::clicked, this, &CVexorDlg::OnConfiguration);
    connect(m_refreshButton, &QPushButton::clicked, this, &CVexorDlg::Refresh);
    connect(m_exitButton, &QPushButton::clicked, this, &CVexorDlg::OnExit);
    connect(m_applyButton, &QPushButton::clicked, this, &CVexorDlg::OnApply);
    connect(m_dhcpCombo, &QComboBox::activated, this, &CVexorDlg::OnDhcpChanged);
    connect(m_deviceList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CVexorDlg::OnDeviceSelectionChanged);
    connect(m_deviceList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CVexorDlg::OnDeviceSelectionChanged);
    connect(m_aboutButton, &QPushButton::clicked, this, &CVexorDlg::OnAbout);
    connect(m_countdownTimer, &QTimer::timeout, this, &CVexorDlg::OnTimer);
}

void CVexorDlg::SetUpDeviceList() {
    // A report-style list: one selected row at a time, whole rows, grid lines, and the selection
    // still shown when another control has the focus.
    m_deviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_deviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_deviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_deviceList->setShowGrid(true);
    m_deviceList->setWordWrap(false);
    m_deviceList->setTabKeyNavigation(false);
    m_deviceList->setCornerButtonEnabled(false);
    m_deviceList->verticalHeader()->hide();
    m_deviceList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_deviceList->verticalHeader()->setDefaultSectionSize(m_deviceList->fontMetrics().height() + 4);
    m_deviceList->horizontalHeader()->setHighlightSections(false);
    m_deviceList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_deviceList->horizontalHeader()->setStretchLastSection(false);
    QPalette palette = m_deviceList->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    m_deviceList->setPalette(palette);

    m_deviceList->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("IP"), QStringLiteral("Netmask"), QStringLiteral("Gateway")});
    for (int column = 0; column < 4; ++column) {
        m_deviceList->setColumnWidth(column, kColumnWidth);
    }
}

void CVexorDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initialised && !event->spontaneous()) {
        m_initialised = true;
        OnInitDialog();
    }
}

void CVexorDlg::OnInitDialog() {
    setWindowIcon(m_icon);

    m_titleFont = MakeTitleFont();
    m_lanText->setFont(m_titleFont);
    m_titleText->setFont(m_titleFont);

    SetUpDeviceList();

    m_dhcpCombo->addItem(QStringLiteral("Enable"), 1);
    m_dhcpCombo->addItem(QStringLiteral("Disable"), 0);
    m_dhcpCombo->setCurrentIndex(0);
    UpdateAddressFields();

    m_countdownText->clear();
    m_messageText->clear();

    // The first search starts exactly as the Refresh button starts one.
    Refresh();
    m_deviceList->setFocus(Qt::OtherFocusReason);
}

void CVexorDlg::paintEvent(QPaintEvent* event) {
    OnPaint(event);
}

void CVexorDlg::OnPaint(QPaintEvent* event) {
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    // Where a minimised window is still painted, it shows the application icon centred.
    QPainter painter(this);
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    const int x = (width() - side + 1) / 2;
    const int y = (height() - side + 1) / 2;
    m_icon.paint(&painter, x, y, side, side);
}

void CVexorDlg::mouseMoveEvent(QMouseEvent* event) {
    OnSetCursor();
    QDialog::mouseMoveEvent(event);
}

// The wait cursor covers the whole window, buttons, list and text fields included, while a
// search runs; the application's override cursor is the one cursor that does that.
void CVexorDlg::OnSetCursor() {
    const bool wait = m_waitCursor.load(std::memory_order_acquire) != 0 && m_closing.load() == 0;
    if (wait && !m_waitCursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursorShown = true;
    } else if (!wait && m_waitCursorShown) {
        QApplication::restoreOverrideCursor();
        m_waitCursorShown = false;
    }
}

void CVexorDlg::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused push button, and in the settings panel it is Apply; Enter and
    // Escape never end the program, which a half-typed address would otherwise lose. The
    // program ends by Exit or the close box.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain) {
        QWidget* focus = focusWidget();
        if (auto* button = qobject_cast<QPushButton*>(focus)) {
            button->click();
        } else if (focus != nullptr && (m_ipAddress->isAncestorOf(focus) || m_netmask->isAncestorOf(focus) ||
                                        m_gateway->isAncestorOf(focus) || focus == m_ipAddress ||
                                        focus == m_netmask || focus == m_gateway || focus == m_dhcpCombo)) {
            m_applyButton->click();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape && plain) {
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CVexorDlg::RunOnUiThread(std::function<void()> work) {
    return m_uiCalls.Run(std::move(work));
}

void CVexorDlg::done(int result) {
    StopWorkers();
    QDialog::done(result);
}

// Every way out goes through here before the searcher and the client can be destroyed: the
// original left a worker running into the destroyed dialog when the window was closed by
// Escape, Enter or the close box.
void CVexorDlg::StopWorkers() {
    m_closing.store(1, std::memory_order_release);
    m_running.store(0, std::memory_order_release);
    if (m_change) {
        m_change->Cancel();
    }
    // From here on a worker's call to the UI thread returns at once without running, so the
    // joins below cannot wait on a worker that waits on this thread.
    m_uiCalls.Close();
    m_countdownTimer->stop();
    if (m_openModal) {
        m_openModal->reject();
    }
    m_searchThread.Join();
    m_applyThread.Join();
    m_waitCursor.store(0);
    OnSetCursor();
}

// A worker that has given up its handle may still be in its last steps, some of them on this
// thread; waiting through the gate serves those before the thread is joined.
void CVexorDlg::JoinEnded(WorkerThread& worker) {
    if (!worker.Joinable()) {
        return;
    }
    m_uiCalls.WaitUntil([&worker] { return worker.Ended(); }, std::chrono::hours(1));
    worker.Join();
}

}  // namespace vexor
