/*
 * Builds the plan lines in m_lines from the MACs and the address fields, or takes them as loaded.
 * The numbering is made afresh each time, so what must survive it is held apart: m_passedOver,
 * which PassOverHeld fills from a check, and m_typed, which TypeAddress fills by row. Number reads
 * both, so either one shows in the lines only after the next Number call.
 */
#include "dialogs/batch_plan_edit.h"

#include "platform/ipv4.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace vexor {

BatchPlanEdit::BatchPlanEdit(std::vector<std::string> macs) : m_macs(std::move(macs)) {}

void BatchPlanEdit::Number(Ipv4 first, Ipv4 netmask, Ipv4 gateway) {
    std::vector<std::string> passOver = m_passedOver;
    // A typed row is still given a number here and loses it below, so the rows after it do not
    // move up. With rows numbered .10, .11, .12 and .50 typed into the second, .11 stays unused
    // and the third keeps .12.
    for (const auto& [row, ip] : m_typed) passOver.push_back(ip);
    m_lines = NumberPlan(m_macs, first, netmask, gateway, passOver);
    for (const auto& [row, ip] : m_typed) {
        if (row < m_lines.size()) SetPlanAddress(m_lines[row], ip);
    }
}

void BatchPlanEdit::ForgetPassedOver() {
    m_passedOver.clear();
    m_typed.clear();
}

void BatchPlanEdit::Load(std::vector<PlanLine> lines) {
    m_numbered = false;
    m_lines = std::move(lines);
}

QString BatchPlanEdit::NumberedSource() const {
    QString text = tr("The selected recorders, numbered upward from the first address.");
    if (!m_passedOver.empty()) {
        QStringList held;
        for (const std::string& ip : m_passedOver) held << QString::fromStdString(ip);
        text += u' ' + (held.size() == 1 ? tr("Passed over %1, which is held.").arg(held.constFirst())
                                         : tr("Passed over %1, which are held.").arg(held.join(QStringLiteral(", "))));
    }
    return text;
}

bool BatchPlanEdit::PassOverHeld(const PlanCheck& check) {
    // Without a finished search, or for a loaded plan, there is nothing to number again.
    if (!m_numbered || !check.searched) return false;
    // Each round passes over more; the bound keeps a site full of held addresses from searching
    // on and on.
    constexpr std::size_t kMostPassedOver = 256;
    bool more = false;
    for (std::size_t row = 0; row < check.lines.size(); ++row) {
        const CheckedLine& line = check.lines[row];
        // A typed address stays even when held, as the user chose it. At the bound nothing more is
        // added, so the result turns false and the rounds end.
        if (!line.held || m_typed.count(row) != 0 || m_passedOver.size() >= kMostPassedOver) continue;
        if (std::find(m_passedOver.begin(), m_passedOver.end(), line.plan.ip) != m_passedOver.end()) continue;
        m_passedOver.push_back(line.plan.ip);
        more = true;
    }
    return more;
}

BatchPlanEdit::Typed BatchPlanEdit::TypeAddress(std::size_t row, const QString& text, QString& refused) {
    // A row outside the plan counts as Unchanged too, and `refused` is written only on a refusal.
    if (row >= m_lines.size() || text == QString::fromStdString(m_lines[row].ip)) return Typed::Unchanged;
    if (text.isEmpty()) {
        refused = tr("Line %1 keeps its address: no address was typed.").arg(m_lines[row].line);
        return Typed::Refused;
    }
    const bool dhcp = text.compare(QStringLiteral("dhcp"), Qt::CaseInsensitive) == 0;
    if (!dhcp && !Ipv4::Parse(text.toStdString())) {
        refused = tr("Line %1 keeps its address: %2 is not an IPv4 address.").arg(m_lines[row].line).arg(text);
        return Typed::Refused;
    }
    // The address is tried on a copy, so that a refusal leaves the line as it was.
    PlanLine line = m_lines[row];
    SetPlanAddress(line, dhcp ? std::string("dhcp") : Ipv4::Parse(text.toStdString())->ToString());
    if (!line.problem.empty()) {
        refused = tr("Line %1 keeps its address: %2").arg(m_lines[row].line).arg(QString::fromStdString(line.problem));
        return Typed::Refused;
    }
    if (m_numbered && row < m_macs.size()) {
        // m_lines keeps the old address until the caller numbers again; the row is the key, so
        // typing twice keeps the last address.
        m_typed[row] = line.ip;
    } else {
        m_lines[row] = std::move(line);
    }
    return Typed::Taken;
}

}  // namespace vexor
