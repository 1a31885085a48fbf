// The batch window's construction, its plan (numbered from the fields or loaded from a file)
// and the check of the plan on the worker thread.

#include "dialogs/batch_dialog.h"

#include "models/batch_line_model.h"
#include "widgets/ipv4_field.h"
#include "widgets/screen_room.h"
#include "dialogs/address_delegate.h"
#include "dialogs/batch_column_fit.h"
#include "dialogs/batch_plan_edit.h"
#include "dialogs/batch_progress_bar.h"
#include "dialogs/message_dialog.h"
#include "dialogs/modal_run.h"

#include "platform/ipv4.h"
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

#include <algorithm>
#include <cstring>

namespace vexor {

namespace {

// Edits of the fields settle this long before the plan is checked: a check searches for three
// seconds, which each keystroke should not start again.
constexpr int kCheckDelayMs = 600;

QPushButton* MakeButton(const QString& text, const QString& accessibleName, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName);
    // Enter in an address field must not start a run.
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(const QString& text, const QString& accessibleName, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleName(accessibleName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

Ipv4Field* MakeField(const QString& accessibleName, const char* name, QLabel* label, QWidget* parent) {
    auto* field = new Ipv4Field(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(accessibleName);
    label->setBuddy(field);
    return field;
}

std::vector<std::string> MacsOf(const std::vector<DeviceView>& devices) {
    std::vector<std::string> macs;
    for (const DeviceView& device : devices) macs.push_back(device.mac);
    return macs;
}

}  // namespace

BatchDialog::BatchDialog(BatchOptions options, std::vector<DeviceView> selected, Credentials first, QWidget* parent)
    : QDialog(parent),
      m_options(std::move(options)),
      m_selected(std::move(selected)),
      m_first(std::move(first)),
      m_planEdit(MacsOf(m_selected)),
      m_session(std::make_unique<BatchSession>(m_options)) {
    setObjectName(QStringLiteral("batchDialog"));
    setWindowTitle(tr("Assign addresses"));
    setSizeGripEnabled(true);
    CreateControls();
    LayOutControls();
    ConnectControls();
    if (!m_selected.empty()) {
        m_firstAddress->SetAddress(m_selected.front().ipValue.Host());
        m_netmask->SetAddress(m_selected.front().netmaskValue.Host());
        m_gateway->SetAddress(m_selected.front().gatewayValue.Host());
    }
    NumberSelection();
}

void BatchDialog::CreateControls() {
    m_firstLabel = MakeLabel(tr("&First address:"), tr("First address"), "firstAddressLabel", this);
    m_netmaskLabel = MakeLabel(tr("&Netmask:"), tr("Netmask"), "netmaskLabel", this);
    m_gatewayLabel = MakeLabel(tr("&Gateway:"), tr("Gateway"), "gatewayLabel", this);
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
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setItemDelegateForColumn(BatchLineModel::kNewAddress,
                                      new AddressDelegate(
                                          [this](int row, const QString& text) {
                                              // The table is shown afresh only once its editor has closed.
                                              QTimer::singleShot(0, this, [this, row, text] {
                                                  const QString refused = EditAddress(row, text);
                                                  if (!refused.isEmpty()) SetStatus(refused);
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

    m_checkTimer = new QTimer(this);
    m_checkTimer->setObjectName(QStringLiteral("checkTimer"));
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(kCheckDelayMs);
}

void BatchDialog::LayOutControls() {
    auto* fields = new QHBoxLayout;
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
    if (const QSize room = RoomOnScreen(parentWidget() != nullptr ? *parentWidget()->window() : *this);
        !room.isEmpty()) {
        least = least.boundedTo(room);
        size = size.boundedTo(room);
    }
    setMinimumSize(least);
    resize(size.expandedTo(least));
}

void BatchDialog::ConnectControls() {
    for (Ipv4Field* field : {m_firstAddress, m_netmask, m_gateway}) {
        connect(field, &Ipv4Field::AddressEdited, this, &BatchDialog::OnFieldsEdited);
    }
    connect(m_checkTimer, &QTimer::timeout, this, &BatchDialog::StartCheck);
    connect(m_loadButton, &QPushButton::clicked, this, &BatchDialog::OnLoadPlan);
    connect(m_checkButton, &QPushButton::clicked, this, &BatchDialog::CheckAgain);
    connect(m_runButton, &QPushButton::clicked, this, &BatchDialog::OnRun);
    connect(m_failedAgainButton, &QPushButton::clicked, this, &BatchDialog::OnRunFailedAgain);
    connect(m_saveButton, &QPushButton::clicked, this, &BatchDialog::OnSaveResults);
    connect(m_cancelButton, &QPushButton::clicked, this, &BatchDialog::OnCancel);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    connect(m_session.get(), &BatchSession::CheckFinished, this, &BatchDialog::OnCheckFinished);
    connect(m_session.get(), &BatchSession::LineMoved, this, &BatchDialog::OnLineMoved);
    connect(m_session.get(), &BatchSession::PhaseChanged, this, &BatchDialog::OnPhaseChanged);
    connect(m_session.get(), &BatchSession::RunFinished, this, &BatchDialog::OnRunFinished);
    connect(&m_session->Prompt(), &PromptBridge::Asked, this, &BatchDialog::OnCredentialsAsked);
}

void BatchDialog::OnFieldsEdited() {
    if (!m_planEdit.Numbered() || m_flow.Running()) return;
    m_planEdit.ForgetPassedOver();
    NumberSelection();
}

void BatchDialog::NumberSelection() {
    const auto address = [](const Ipv4Field* field) { return Ipv4::FromHost(field->GetAddress()); };
    m_planEdit.Number(address(m_firstAddress), address(m_netmask), address(m_gateway));
    ShowPlan();
    if (m_planEdit.Numbered()) m_planSource->setText(m_planEdit.NumberedSource());
}

QString BatchDialog::EditAddress(int row, const QString& text) {
    const std::vector<PlanLine>& plan = m_planEdit.Lines();
    if (m_flow.Running() || m_close.Closing() || row < 0 || static_cast<std::size_t>(row) >= plan.size()) {
        return {};
    }
    const std::size_t index = static_cast<std::size_t>(row);
    QString refused;
    switch (m_planEdit.TypeAddress(index, text, refused)) {
        case BatchPlanEdit::Typed::Unchanged:
            return {};
        case BatchPlanEdit::Typed::Refused:
            return refused;
        case BatchPlanEdit::Typed::Taken:
            break;
    }
    // Another plan: checked afresh, and the results of this one go with it.
    if (m_planEdit.Numbered() && index < m_selected.size()) {
        NumberSelection();
    } else {
        ShowPlan();
    }
    SetStatus(tr("Line %1 takes %2; the plan is checked again.")
                  .arg(plan[index].line)
                  .arg(QString::fromStdString(plan[index].ip)));
    return {};
}

void BatchDialog::OnLoadPlan() {
    QFileDialog dialog(this, tr("Load plan"));
    dialog.setObjectName(QStringLiteral("planFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Plans (*.csv)"), tr("All files (*)")});
    if (RunModal(dialog) != QDialog::Accepted || m_close.Closing() || dialog.selectedFiles().isEmpty()) return;
    LoadPlanFile(dialog.selectedFiles().constFirst());
}

bool BatchDialog::LoadPlanFile(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    const PlanFileRead read = ReadPlanFile(QFile::encodeName(path).toStdString());
    if (read.failure == PlanFileRead::Failure::Unreadable) {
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
    m_planEdit.Load(plan.lines);
    m_planSource->setText(tr("The plan from %1; the address fields are not used.").arg(QFileInfo(path).fileName()));
    ShowPlan();
    return true;
}

// A new plan is shown unchecked and checked once the edits settle; a check of an older plan
// still running is cut short, and its result dropped. The results of the plan before, and with
// them what "Run failed again" would send, go with it.
void BatchDialog::ShowPlan() {
    m_rows.clear();
    m_results.DropPlan();
    ++m_planVersion;
    m_checked.reset();
    m_runAfterCheck = false;
    m_model->SetPlan(m_planEdit.Lines(), m_selected);
    m_columns->Fit();
    m_summary->setText(m_planEdit.Lines().empty() ? tr("The plan has no lines.") : tr("The plan is not checked yet."));
    if (m_flow.Current() == BatchRunFlow::State::Checking) m_session->Cancel();
    if (!m_planEdit.Lines().empty()) m_checkTimer->start();
    UpdateControls();
}

void BatchDialog::CheckAgain() {
    if (m_flow.Running() || m_planEdit.Lines().empty()) return;
    m_rows.clear();
    ++m_planVersion;
    m_checked.reset();
    m_runAfterCheck = false;
    m_model->MarkUnchecked({});
    m_summary->setText(tr("The plan is not checked yet."));
    if (m_flow.Current() == BatchRunFlow::State::Checking) m_session->Cancel();
    m_checkTimer->start();
    UpdateControls();
}

void BatchDialog::StartCheck() {
    m_checkTimer->stop();
    // A check still running ends soon; its end starts this one (OnCheckFinished).
    if (!m_flow.Idle() || m_close.Closing() || m_planEdit.Lines().empty()) return;
    std::vector<PlanLine> plan;
    if (m_rows.empty()) {
        plan = m_planEdit.Lines();
    } else {
        for (const std::size_t row : m_rows) plan.push_back(m_planEdit.Lines()[row]);
    }
    if (!m_session->StartCheck(std::move(plan), m_planVersion)) return;
    m_flow.StartCheck();
    m_progress->ShowChecking();
    SetStatus(tr("Checking the plan…"));
    UpdateControls();
}

void BatchDialog::OnCheckFinished(int version, const PlanCheck& check) {
    m_flow.EndCheck();
    if (m_close.Closing()) {
        emit CheckFinished();
        return;
    }
    // A bar for the run to come: what a run before it reached is in the table, and its "stopped
    // at" would now read as this run's.
    m_progress->ShowReady();
    const bool cancelled = m_session->Cancelled();
    if (version != m_planVersion) {
        // The plan changed meanwhile: check the one shown.
        SetStatus(QString());
        if (!m_checkTimer->isActive()) StartCheck();
        return;
    }
    if (!check.searched) {
        m_runAfterCheck = false;
        m_summary->setText(tr("The plan is not checked."));
        SetStatus(cancelled ? tr("The check was cancelled.") : tr("Check network Failed!"));
    } else {
        if (m_rows.empty() && m_planEdit.PassOverHeld(check)) {
            NumberSelection();
            SetStatus(tr("Numbering again past the addresses that are held…"));
            StartCheck();
            return;
        }
        m_model->SetChecked(m_rows, check.lines, m_options.change.search.charset);
        m_columns->Fit();
        m_checked = check.lines;
        ShowCheckSummary();
        SetStatus(QString());
    }
    UpdateControls();
    emit CheckFinished();
    if (m_runAfterCheck && m_checked && !m_close.Closing()) {
        m_runAfterCheck = false;
        OnRun();
    }
}

// Both forms go through tr(), so that English reads "1 recorder" without a translation loaded.
void BatchDialog::ShowCheckSummary() {
    const int ready = static_cast<int>(RunnableCount());
    const int problems = static_cast<int>(ProblemCount());
    const QString readyText =
        ready == 1 ? tr("%n recorder ready", nullptr, ready) : tr("%n recorders ready", nullptr, ready);
    m_summary->setText(tr("%1, %n with problems", nullptr, problems).arg(readyText));
}

std::size_t BatchDialog::RunnableCount() const {
    if (!m_checked) return 0;
    return static_cast<std::size_t>(
        std::count_if(m_checked->begin(), m_checked->end(), [](const CheckedLine& line) { return line.Runnable(); }));
}

std::size_t BatchDialog::ProblemCount() const {
    return m_checked ? m_checked->size() - RunnableCount() : 0;
}

void BatchDialog::UpdateControls() {
    BatchRunFlow::Plan plan;
    plan.numbered = m_planEdit.Numbered();
    plan.hasLines = !m_planEdit.Lines().empty();
    plan.runnable = RunnableCount() > 0;
    plan.hasResults = !m_results.Outcomes().empty();
    plan.failed = !m_results.FailedRows().empty();
    const BatchRunFlow::Controls enabled = BatchRunFlow::Enabled(m_flow.Current(), plan);
    for (QWidget* widget : {static_cast<QWidget*>(m_firstAddress), static_cast<QWidget*>(m_netmask),
                            static_cast<QWidget*>(m_gateway), static_cast<QWidget*>(m_firstLabel),
                            static_cast<QWidget*>(m_netmaskLabel), static_cast<QWidget*>(m_gatewayLabel)}) {
        widget->setEnabled(enabled.fields);
    }
    m_loadButton->setEnabled(enabled.load);
    m_table->setEditTriggers(enabled.editTable
                                 ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
    m_checkButton->setEnabled(enabled.check);
    m_runButton->setEnabled(enabled.run);
    m_failedAgainButton->setEnabled(enabled.runFailed);
    m_saveButton->setEnabled(enabled.save);
    m_cancelButton->setEnabled(enabled.cancel);
}





void BatchDialog::SetStatus(const QString& text) {
    m_status->setText(text);
}

int BatchDialog::ShowMessage(const QString& text) {
    MessageDialog box(text, this);
    return RunModal(box);
}

}  // namespace vexor
