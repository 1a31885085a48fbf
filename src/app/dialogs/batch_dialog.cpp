// The batch window's construction, a plan loaded from a file, and the one rule that sets its
// controls.

#include "dialogs/batch_dialog.h"

#include "models/batch_line_model.h"
#include "widgets/ipv4_field.h"
#include "widgets/screen_room.h"
#include "dialogs/address_delegate.h"
#include "dialogs/batch_column_fit.h"
#include "dialogs/batch_check_flow.h"
#include "dialogs/batch_progress_bar.h"
#include "dialogs/message_dialog.h"
#include "dialogs/modal_run.h"

#include "workflow/plan_file.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace vexor {

namespace {

// The accessible name is passed apart from the text, which carries the "&" of its shortcut and
// sometimes an ellipsis: "&Load plan…" is announced as "Load plan". The object name is a fixed,
// untranslated identifier. The parent owns the button.
QPushButton* MakeButton(const QString& text, const QString& accessibleName, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName);
    // Enter in an address field must not start a run.
    button->setAutoDefault(false);
    return button;
}

// Plain text, because some of these labels later show text that comes from elsewhere, such as a
// file path in the status line: a "<" in it must appear as typed and not be read as markup.
QLabel* MakeLabel(const QString& text, const QString& accessibleName, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(accessibleName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The label must exist first: as its buddy, the field takes the focus when the "&" key of the
// label is pressed.
Ipv4Field* MakeField(const QString& accessibleName, const char* name, QLabel* label, QWidget* parent) {
    auto* field = new Ipv4Field(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(accessibleName);
    label->setBuddy(field);
    return field;
}

}  // namespace

// The session is built from the member m_options, not from the parameter, which has already been
// moved from. The steps of the body depend on each other: the layout and the check flow use the
// widgets of CreateControls, and ConnectControls dereferences both m_check and m_session.
BatchDialog::BatchDialog(BatchOptions options, std::vector<DeviceView> selected, Credentials first, QWidget* parent)
    : QDialog(parent),
      m_options(std::move(options)),
      m_selected(std::move(selected)),
      m_first(std::move(first)),
      m_session(std::make_unique<BatchSession>(m_options)) {
    setObjectName(QStringLiteral("batchDialog"));
    setWindowTitle(tr("Assign addresses"));
    setSizeGripEnabled(true);
    CreateControls();
    LayOutControls();
    m_check = std::make_unique<BatchCheckFlow>(
        m_selected, m_options.change.search.charset, *m_session, m_flow, m_close,
        BatchCheckFlow::View{*m_firstAddress, *m_netmask, *m_gateway, *m_planSource, *m_model, *m_columns, *m_summary,
                             *m_status, *m_progress},
        this);
    ConnectControls();
    // The first selected recorder, in the order of the main window's list, fills the three address
    // fields. With nothing selected there is no front() to read, and the fields stay as they were
    // built.
    if (!m_selected.empty()) {
        m_firstAddress->SetAddress(m_selected.front().ipValue.Host());
        m_netmask->SetAddress(m_selected.front().netmaskValue.Host());
        m_gateway->SetAddress(m_selected.front().gatewayValue.Host());
    }
    // Last, so that the fields already hold their addresses and whatever the check flow signals
    // from here on finds its slots connected.
    m_check->NumberSelection();
}

void BatchDialog::CreateControls() {
    m_firstLabel = MakeLabel(tr("&First address:"), tr("First address"), "firstAddressLabel", this);
    m_netmaskLabel = MakeLabel(tr("&Netmask:"), tr("Netmask"), "netmaskLabel", this);
    m_gatewayLabel = MakeLabel(tr("&Gateway:"), tr("Gateway"), "gatewayLabel", this);
    // These three undo the plain text set by MakeLabel; they hold only the fixed captions given
    // above.
    m_firstLabel->setTextFormat(Qt::AutoText);
    m_netmaskLabel->setTextFormat(Qt::AutoText);
    m_gatewayLabel->setTextFormat(Qt::AutoText);
    m_firstAddress = MakeField(tr("First address"), "firstAddress", m_firstLabel, this);
    m_netmask = MakeField(tr("Netmask"), "netmask", m_netmaskLabel, this);
    m_gateway = MakeField(tr("Gateway"), "gateway", m_gatewayLabel, this);
    m_loadButton = MakeButton(tr("&Load plan…"), tr("Load plan"), "loadPlanButton", this);
    m_checkButton = MakeButton(tr("C&heck again"), tr("Check again"), "checkButton", this);
    m_planSource = MakeLabel(tr("The selected recorders, numbered upward from the first address."), tr("Plan source"),
                             "planSource", this);
    m_planSource->setWordWrap(true);

    m_model = new BatchLineModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("planTable"));
    m_table->setAccessibleName(tr("Plan"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Closed to editing until UpdateControls opens it, which it does only while the state of the
    // flow allows.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setItemDelegateForColumn(BatchLineModel::kNewAddress,
                                      new AddressDelegate(
                                          [this](int row, const QString& text) {
                                              // The table is shown afresh only once its editor has closed.
                                              QTimer::singleShot(0, this, [this, row, text] {
                                                  // Row and text are captured by value, since the
                                                  // delegate's call has returned by the time this
                                                  // runs. The timer has the dialog as its context, so
                                                  // the call is dropped if the dialog is gone by then.
                                                  // m_check does not exist yet when this lambda is
                                                  // made; it is read through `this` when an edit ends.
                                                  m_check->EditAddress(row, text);
                                              });
                                          },
                                          m_table));
    m_table->setWordWrap(false);
    // One stop for the Tab key: it leaves the table for Run and Close rather than walking its cells.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    // The sentences of the check and of the reason take the room the window has to spare, not
    // the gateway that happens to come last; what still does not fit is cut in the middle, where
    // the addresses at both ends stay readable, and the tooltip holds it whole.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->horizontalHeader()->setStretchLastSection(false);
    // Made after setModel, because from its constructor on it answers resizes of the viewport by
    // asking the model for its column count. The table is its parent and deletes it.
    m_columns = new BatchColumnFit(*m_table, *this);

    m_summary = MakeLabel(QString(), tr("Summary"), "summaryText", this);
    m_status = MakeLabel(QString(), tr("Status"), "statusText", this);
    m_status->setWordWrap(true);
    m_progress = new BatchProgressBar(m_options.change.settle, m_options.change.search.duration, this);

    m_runButton = MakeButton(tr("&Run"), tr("Run"), "runButton", this);
    m_failedAgainButton = MakeButton(tr("Run failed &again"), tr("Run failed again"), "runFailedAgainButton", this);
    m_saveButton = MakeButton(tr("&Save results…"), tr("Save results"), "saveResultsButton", this);
    m_cancelButton = MakeButton(tr("Cancel"), tr("Cancel"), "cancelButton", this);
    m_closeButton = MakeButton(tr("&Close"), tr("Close"), "closeButton", this);

}

void BatchDialog::LayOutControls() {
    auto* fields = new QHBoxLayout;
    // The first pair spells out its type; the two braced pairs after it are converted to that
    // type.
    for (auto [label, field] : {std::pair<QLabel*, Ipv4Field*>{m_firstLabel, m_firstAddress},
                                {m_netmaskLabel, m_netmask},
                                {m_gatewayLabel, m_gateway}}) {
        fields->addWidget(label);
        fields->addWidget(field);
        fields->addSpacing(fontMetrics().averageCharWidth() * 2);
    }
    fields->addStretch();

    auto* source = new QHBoxLayout;
    source->addWidget(m_planSource, 1);
    source->addWidget(m_loadButton);
    source->addWidget(m_checkButton);

    auto* progress = new QHBoxLayout;
    // The status gets two shares of the row to the bar's one: of 900 pixels to share, about 600 go
    // to the text and 300 to the bar, as far as their minimum widths allow.
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_status, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_runButton);
    buttons->addWidget(m_failedAgainButton);
    buttons->addWidget(m_saveButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_closeButton);

    // Everything in a scroll area, as in the main window: on a small screen at a large scale the
    // window fits the screen, and Run, Close and the progress stay reachable by scrolling.
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("batchContents"));
    // The controls were created as children of the dialog; adding these layouts to one that
    // belongs to `contents` moves them under it, and setWidget below hands `contents` to the
    // scroll area.
    auto* layout = new QVBoxLayout(contents);
    layout->addLayout(fields);
    layout->addLayout(source);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_summary);
    layout->addLayout(progress);
    layout->addLayout(buttons);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("windowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the contents grow with the window, so that the table, the only row with a stretch,
    // takes the extra height. Scroll bars appear once the window is smaller than the contents'
    // minimum.
    scroll->setWidgetResizable(true);
    scroll->setWidget(contents);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroll);

    const int em = fontMetrics().averageCharWidth();
    QSize least(em * 90, fontMetrics().height() * 22);
    // Wide enough for every column with its check and its result where the screen allows, so
    // that the result of a line is seen without scrolling sideways.
    QSize size(em * 200, fontMetrics().height() * 30);
    // The screen is that of the parent's window, or the dialog's own without a parent. An empty
    // answer sets no bound. The minimum is bounded too, or the window could not be made to fit a
    // small screen.
    if (const QSize room = RoomOnScreen(parentWidget() != nullptr ? *parentWidget()->window() : *this);
        !room.isEmpty()) {
        least = least.boundedTo(room);
        size = size.boundedTo(room);
    }
    setMinimumSize(least);
    resize(size.expandedTo(least));
}

void BatchDialog::ConnectControls() {
    // Results are kept by plan row, so they mean nothing once another plan takes those rows.
    connect(m_check.get(), &BatchCheckFlow::PlanReplaced, this, [this] { m_results.DropPlan(); });
    connect(m_check.get(), &BatchCheckFlow::ControlsChanged, this, &BatchDialog::UpdateControls);
    connect(m_check.get(), &BatchCheckFlow::CheckFinished, this, &BatchDialog::CheckFinished);
    // The same slot as the Run button's: OnRun tells a rerun from a first run by whether
    // m_check->Rows() is empty, and asks the matching question.
    connect(m_check.get(), &BatchCheckFlow::RunDue, this, &BatchDialog::OnRun);
    connect(m_loadButton, &QPushButton::clicked, this, &BatchDialog::OnLoadPlan);
    connect(m_checkButton, &QPushButton::clicked, m_check.get(), &BatchCheckFlow::CheckAgain);
    connect(m_runButton, &QPushButton::clicked, this, &BatchDialog::OnRun);
    connect(m_failedAgainButton, &QPushButton::clicked, this, &BatchDialog::OnRunFailedAgain);
    connect(m_saveButton, &QPushButton::clicked, this, &BatchDialog::OnSaveResults);
    connect(m_cancelButton, &QPushButton::clicked, this, &BatchDialog::OnCancel);
    // reject() ends in done(), which holds the questions and the waiting for a run that goes on;
    // closing by another path would pass them by.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    connect(m_session.get(), &BatchSession::LineMoved, this, &BatchDialog::OnLineMoved);
    connect(m_session.get(), &BatchSession::PhaseChanged, this, &BatchDialog::OnPhaseChanged);
    connect(m_session.get(), &BatchSession::RunFinished, this, &BatchDialog::OnRunFinished);
    // OnCredentialsAsked answers the prompt on each of its paths, with nullopt when the login is
    // dismissed or the window is closing.
    connect(&m_session->Prompt(), &PromptBridge::Asked, this, &BatchDialog::OnCredentialsAsked);
}

void BatchDialog::OnLoadPlan() {
    QFileDialog dialog(this, tr("Load plan"));
    dialog.setObjectName(QStringLiteral("planFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Plans (*.csv)"), tr("All files (*)")});
    // The window may have begun to close while the file dialog was open, so Closing() is asked
    // again after it.
    if (RunModal(dialog) != QDialog::Accepted || m_close.Closing() || dialog.selectedFiles().isEmpty()) return;
    LoadPlanFile(dialog.selectedFiles().constFirst());
}

// The current plan is replaced only at the end, by Load: a file that cannot be read, is too large
// or does not parse gets a message and leaves the plan shown as it was.
bool BatchDialog::LoadPlanFile(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    const PlanFileRead read = ReadPlanFile(QFile::encodeName(path).toStdString());
    if (read.failure == PlanFileRead::Failure::Unreadable) {
        // Both texts go into one arg() call, which fills the places in a single pass: with chained
        // calls, a file named "a%2.csv" would have the error text put into its name. strerror
        // gives its text in the locale's encoding, hence fromLocal8Bit.
        ShowMessage(tr("Cannot read the plan %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(read.error))));
        return false;
    }
    if (read.failure == PlanFileRead::Failure::TooLarge) {
        ShowMessage(tr("The plan %1 is larger than 4 MiB.").arg(shown));
        return false;
    }
    const PlanRead plan = ReadPlan(read.text);
    if (!plan.error.empty()) {
        ShowMessage(tr("%1: %2").arg(shown, QString::fromStdString(plan.error)));
        return false;
    }
    m_check->Load(plan.lines, QFileInfo(path).fileName());
    return true;
}

// Works out every state afresh from the flow, the plan and the results, so it must be called after
// a change to one of them. Offers() gives the check flow's part; the two facts about results are
// added here, where m_results is kept. The Close button is left out: it stays usable during a run,
// when done() asks first.
void BatchDialog::UpdateControls() {
    BatchRunFlow::Plan plan = m_check->Offers();
    plan.hasResults = !m_results.Outcomes().empty();
    plan.failed = !m_results.FailedRows().empty();
    const BatchRunFlow::Controls enabled = BatchRunFlow::Enabled(m_flow.Current(), plan);
    for (QWidget* widget : {static_cast<QWidget*>(m_firstAddress), static_cast<QWidget*>(m_netmask),
                            static_cast<QWidget*>(m_gateway), static_cast<QWidget*>(m_firstLabel),
                            static_cast<QWidget*>(m_netmaskLabel), static_cast<QWidget*>(m_gatewayLabel)}) {
        widget->setEnabled(enabled.fields);
    }
    m_loadButton->setEnabled(enabled.load);
    // Only editing is switched, not the table itself, which can still be scrolled and selected
    // from during a run.
    m_table->setEditTriggers(enabled.editTable
                                 ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
    m_checkButton->setEnabled(enabled.check);
    m_runButton->setEnabled(enabled.run);
    m_failedAgainButton->setEnabled(enabled.runFailed);
    m_saveButton->setEnabled(enabled.save);
    m_cancelButton->setEnabled(enabled.cancel);
}


// OnCredentialsAsked reads this label back to restore the earlier status after a login, so the
// label is the only place the text is kept.
void BatchDialog::SetStatus(const QString& text) {
    m_status->setText(text);
}

// Returns only once the box is closed, and the window's state may have changed by then;
// LoadPlanFile returns straight after it.
int BatchDialog::ShowMessage(const QString& text) {
    MessageDialog box(text, this);
    return RunModal(box);
}

}  // namespace vexor
