/*
 * Keeps one Line per plan line in m_lines and answers the view's cell queries from it. SetPlan
 * comes first, since it alone creates rows; the check, stage and outcome setters then address a
 * row by its index and pass over one that is out of range. Each of those setters ends in
 * RowChanged, which makes the view ask data() again, and data() builds its texts on every call.
 * Check state and run state are kept apart, so a new check does not disturb an earlier result.
 */
#include "models/batch_line_model.h"

#include "models/device_text.h"

#include "discovery/device_record.h"
#include "platform/ipv4.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QStyle>

namespace vexor {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList Texts(const std::vector<std::string>& texts) {
    QStringList list;
    for (const auto& text : texts) list << Text(text);
    return list;
}

}  // namespace

// The warning icon comes from the application's style, so a QApplication must exist before the
// model is built.
BatchLineModel::BatchLineModel(QObject* parent)
    : QAbstractTableModel(parent), m_warning(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)) {}

// Fills just the two cells that describe the device as it is now; the plan, check and result of
// the line are left alone.
void BatchLineModel::Show(Line& line, const DeviceView& device) {
    line.name = DeviceText(device.name);
    line.current = Text(device.ip);
}

void BatchLineModel::SetPlan(const std::vector<PlanLine>& plan, const std::vector<DeviceView>& known) {
    // A plan typed or loaded may write a hardware address in capitals.
    QHash<QString, const DeviceView*> byMac;
    // Both sides of the lookup are lowercased, so 02:4E:7A:00:00:01 in a plan finds
    // 02:4e:7a:00:00:01 in the list. If two devices share an address, the later one replaces the
    // earlier. The stored pointers refer into `known` and are not kept after this call.
    for (const DeviceView& device : known) byMac.insert(Text(device.mac).toLower(), &device);
    beginResetModel();
    m_lines.clear();
    for (const auto& planLine : plan) {
        Line line;
        line.plan = planLine;
        // A hash lookup that finds nothing gives a null pointer; the line then keeps an empty name
        // and current address.
        if (const DeviceView* device = byMac.value(Text(planLine.mac).toLower())) Show(line, *device);
        m_lines.push_back(std::move(line));
    }
    endResetModel();
}

void BatchLineModel::SetChecked(const std::vector<std::size_t>& rows, const std::vector<CheckedLine>& checked,
                                const std::string& charset) {
    for (std::size_t k = 0; k < checked.size(); ++k) {
        const std::size_t row = rows.empty() ? k : (k < rows.size() ? rows[k] : m_lines.size());
        if (row >= m_lines.size()) continue;
        const CheckedLine& checkedLine = checked[k];
        Line& line = m_lines[row];
        // The plan line is replaced by the one the check returned, so the address cells show what
        // was checked.
        line.plan = checkedLine.plan;
        line.checked = true;
        line.problems = Texts(checkedLine.problems);
        line.notes = Texts(checkedLine.notes);
        // Without a target the name and current address stay as SetPlan or an earlier check left
        // them.
        if (checkedLine.target) {
            Show(line, ViewOfRecord(checkedLine.target->record, checkedLine.target->localAddress.ToString(), charset));
        }
        RowChanged(row);
    }
}

void BatchLineModel::MarkUnchecked(const std::vector<std::size_t>& rows) {
    // An empty `rows` makes the loop run over the whole table, with k itself as the row.
    for (std::size_t k = 0; k < (rows.empty() ? m_lines.size() : rows.size()); ++k) {
        const std::size_t row = rows.empty() ? k : rows[k];
        if (row >= m_lines.size()) continue;
        m_lines[row].checked = false;
        m_lines[row].problems.clear();
        m_lines[row].notes.clear();
        RowChanged(row);
    }
}

namespace {

// Gives empty text for Finished, because a finished line is described by its outcome. The tr call
// is qualified so that these texts share the translation context of the class.
QString StageWords(LineStage stage) {
    switch (stage) {
        case LineStage::Waiting:
            return BatchLineModel::tr("Waiting");
        case LineStage::Login:
            return BatchLineModel::tr("Logging in");
        case LineStage::Settings:
            return BatchLineModel::tr("Sending settings");
        case LineStage::Accepted:
            return BatchLineModel::tr("Accepted");
        case LineStage::Finished:
            break;
    }
    return {};
}

}  // namespace

// Finished is ignored, so the last stage stays visible until SetOutcome arrives. A stage does not
// remove an older outcome, and ResultText prefers the outcome; ClearResults must therefore run
// before a line is run again, or its stages stay hidden.
void BatchLineModel::SetStage(std::size_t index, LineStage stage) {
    if (index >= m_lines.size() || stage == LineStage::Finished) return;
    m_lines[index].state = StageWords(stage);
    RowChanged(index);
}

QStringList BatchLineModel::ResultTexts() {
    QStringList texts;
    // Both lists are written out by hand. A new stage or result has to be added here as well, or
    // the column width is measured without its text.
    for (const LineStage stage : {LineStage::Waiting, LineStage::Login, LineStage::Settings, LineStage::Accepted}) {
        texts << StageWords(stage);
    }
    for (const LineResult result : {LineResult::Verified, LineResult::AcceptedNotSeen, LineResult::RefusedLogin,
                                    LineResult::NotAnswered, LineResult::SettingsRefused, LineResult::Skipped,
                                    LineResult::NotSent, LineResult::Conflict, LineResult::Interrupted}) {
        texts << ResultWords(result);
    }
    return texts;
}

void BatchLineModel::SetOutcome(std::size_t index, const LineOutcome& outcome) {
    if (index >= m_lines.size()) return;
    m_lines[index].outcome = outcome;
    // The stage has no more use once the line has an outcome.
    m_lines[index].state.clear();
    RowChanged(index);
}

// Unlike in MarkUnchecked, an empty `rows` clears nothing here.
void BatchLineModel::ClearResults(const std::vector<std::size_t>& rows) {
    for (const std::size_t row : rows) {
        if (row >= m_lines.size()) continue;
        m_lines[row].state.clear();
        m_lines[row].outcome.reset();
        RowChanged(row);
    }
}

int BatchLineModel::rowCount(const QModelIndex& parent) const {
    // A table has no children, so a valid parent has no rows; Qt expects this of table models.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

int BatchLineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Problems hide the notes: two problems read "A; B", while a line with no problems and one note
// reads "ready; note: X".
QString BatchLineModel::CheckText(const Line& line) const {
    if (!line.checked) return tr("not checked yet");
    if (!line.problems.isEmpty()) return line.problems.join(QStringLiteral("; "));
    QStringList parts{tr("ready")};
    for (const QString& note : line.notes) parts << tr("note: %1").arg(note);
    return parts.join(QStringLiteral("; "));
}

// In words here; the saved results and the journal keep the codes the command line prints.
QString BatchLineModel::ResultWords(LineResult result) {
    switch (result) {
        case LineResult::Verified:
            return tr("verified");
        case LineResult::AcceptedNotSeen:
            return tr("accepted, not seen after");
        case LineResult::RefusedLogin:
            return tr("refused the login");
        case LineResult::NotAnswered:
            return tr("did not answer");
        case LineResult::SettingsRefused:
            return tr("refused the settings");
        case LineResult::Skipped:
            return tr("skipped");
        case LineResult::NotSent:
            return tr("not sent");
        case LineResult::Conflict:
            return tr("in conflict");
        case LineResult::Interrupted:
            return tr("interrupted");
    }
    // Reached only by a value outside the cases above, which is then shown by its code name.
    return QString::fromLatin1(LineResultName(result));
}

QString BatchLineModel::ResultText(const Line& line) const {
    // The outcome wins over the stage; with neither, the cell is empty.
    if (line.outcome) return ResultWords(line.outcome->result);
    return line.state;
}

// Where a verified recorder's pages are is the next thing an installer wants; port 0 is no port
// a browser can reach.
QString BatchLineModel::WebText(const LineOutcome& outcome) {
    if (outcome.result != LineResult::Verified || !outcome.seen) return {};
    // Only the address and the web port of this view are used.
    const DeviceView seen = ViewOfRecord(*outcome.seen, {}, {});
    if (seen.webPort == 0) return tr("It reported no web port.");
    return tr("Web pages at %1").arg(Text(WebAddress(seen.ip, seen.webPort)));
}

// A conflict is worded from its facts, the address and every other device at it: the window
// names them all without reading what the core wrote.
QString BatchLineModel::ConflictText(const LineOutcome& outcome) {
    const int count = static_cast<int>(outcome.holders.size());
    QString others;
    for (int k = 0; k < count; ++k) {
        // The last name is joined with "and", the ones before it with commas: three holders give
        // "A, B and C", and one stands alone.
        if (k > 0) others += k + 1 == count ? tr(" and ") : QStringLiteral(", ");
        others += Text(outcome.holders[static_cast<std::size_t>(k)]);
    }
    // Needs outcome.seen to be set; ReasonText tests that before it calls. The address is read
    // from the record's own bytes.
    const QString ip = Text(Ipv4::FromBytes(outcome.seen->info.data() + info::kIpAddress).ToString());
    // The count includes this recorder, so three holders make four devices. The address and the
    // names are filled in by one arg call, so a percent sign followed by a digit in a name is not
    // taken for a placeholder.
    return tr("%1 devices answer at %2: this recorder and %3.").arg(count + 1).arg(ip, others);
}

QString BatchLineModel::ReasonText(const Line& line) const {
    if (!line.outcome) return {};
    if (line.outcome->result == LineResult::Verified) return WebText(*line.outcome);
    // A conflict without a seen record or without holders lacks the facts for the sentence and
    // falls back to the stored reason.
    if (line.outcome->result == LineResult::Conflict && line.outcome->seen && !line.outcome->holders.empty()) {
        return ConflictText(*line.outcome);
    }
    return Text(line.outcome->reason);
}

// A line with no outcome yet has not failed. Every result other than Verified counts as failed,
// Skipped and NotSent included.
bool BatchLineModel::ResultFailed(const Line& line) const {
    return line.outcome && line.outcome->result != LineResult::Verified;
}

QVariant BatchLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Line& line = m_lines[static_cast<std::size_t>(index.row())];
    // Problems count only while the line is checked.
    const bool problem = line.checked && !line.problems.isEmpty();
    const int column = index.column();
    // The tooltip repeats the cell's text, so a cell cut short by a narrow column can still be
    // read. The edit role is answered for the new address alone, so that its editor opens with the
    // present value.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || (role == Qt::EditRole && column == kNewAddress)) {
        switch (column) {
            case kLine:
                return line.plan.line;
            case kMac:
                return Text(line.plan.mac);
            case kName:
                return line.name;
            case kCurrent:
                return line.current;
            case kNewAddress:
                return Text(line.plan.ip);
            case kNetmask:
                return Text(line.plan.netmask);
            case kGateway:
                return Text(line.plan.gateway);
            case kCheck:
                return CheckText(line);
            case kResult:
                return ResultText(line);
            case kReason:
                return ReasonText(line);
            default:
                return {};
        }
    }
    // A problem is said in words and marked with an icon; the colour only adds to both.
    if (role == Qt::DecorationRole) {
        if ((column == kLine || column == kCheck) && problem) return m_warning;
        if (column == kResult && ResultFailed(line)) return m_warning;
        return {};
    }
    if (role == Qt::ForegroundRole) {
        if ((problem && column == kCheck) || (ResultFailed(line) && (column == kResult || column == kReason))) {
            return QBrush(QColor(0xa0, 0x10, 0x10));
        }
        return {};
    }
    // Given for every cell of the row, so a screen reader can tell of the problems from whichever
    // column has the focus.
    if (role == Qt::AccessibleDescriptionRole && problem) return tr("has problems");
    return {};
}

QVariant BatchLineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Headers and cells are both chosen by Column value, so reordering the enum moves them
    // together.
    switch (section) {
        case kLine:
            return tr("Line");
        case kMac:
            return tr("MAC");
        case kName:
            return tr("Name");
        case kCurrent:
            return tr("Current address");
        case kNewAddress:
            return tr("New address");
        case kNetmask:
            return tr("Netmask");
        case kGateway:
            return tr("Gateway");
        case kCheck:
            return tr("Check");
        case kResult:
            return tr("Result");
        case kReason:
            return tr("Reason");
        default:
            return {};
    }
}

Qt::ItemFlags BatchLineModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // The flag only lets an editor open. This model has no setData of its own, so a changed
    // address reaches m_lines through SetPlan or SetChecked.
    return index.isValid() && index.column() == kNewAddress ? base | Qt::ItemIsEditable : base;
}

// Redraws the full row, since one change can touch several columns: an outcome alters both the
// result and the reason. The caller must have checked the index.
void BatchLineModel::RowChanged(std::size_t index) {
    const int row = static_cast<int>(index);
    emit dataChanged(this->index(row, 0), this->index(row, kColumns - 1));
}

}  // namespace vexor
