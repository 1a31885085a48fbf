#pragma once

#include "workflow/batch_plan.h"
#include "workflow/batch_run.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vexor {

// The plan of "Assign addresses" as the user shapes it: the selected recorders numbered upward
// from the first address, passing over the addresses a check found held and those typed into
// the table; or a plan loaded from a file; and a new address typed into one of its lines. What
// is shown, checked and run is the window's.
class BatchPlanEdit {
    Q_DECLARE_TR_FUNCTIONS(BatchPlanEdit)

public:
    // The result of an address typed into a line.
    enum class Typed {
        Unchanged,  // the line had that address already
        Refused,    // the line keeps its address; the text says why
        Taken,      // the plan changed: shown and checked afresh
    };

    // `macs`: the selected recorders, in the order the list shows them.
    explicit BatchPlanEdit(std::vector<std::string> macs);

    const std::vector<PlanLine>& Lines() const { return m_lines; }
    // Numbered from the address fields, not loaded from a file.
    bool Numbered() const { return m_numbered; }

    // The selection numbered from the fields. A line given an address of its own keeps it, and
    // the others keep theirs: the numbering goes on as before, passing over the typed addresses
    // as over the held ones.
    void Number(Ipv4 first, Ipv4 netmask, Ipv4 gateway);
    // The fields were edited: the addresses passed over and typed go with the numbering before.
    void ForgetPassedOver();
    // A plan from a file: the fields are not used from now on.
    void Load(std::vector<PlanLine> lines);
    // What the plan source says of a numbered plan, the held addresses passed over included.
    QString NumberedSource() const;
    // The addresses of a numbered plan that the check found held are passed over by the next
    // numbering; false when there were none.
    bool PassOverHeld(const PlanCheck& check);
    // `text` typed as the new address of the line in `row`. A numbered plan is numbered again
    // (by the caller, from the fields) once the address is Taken; a loaded plan has it at once.
    Typed TypeAddress(std::size_t row, const QString& text, QString& refused);

private:
    const std::vector<std::string> m_macs;
    std::vector<PlanLine> m_lines;
    bool m_numbered = true;
    // A numbered plan: the addresses its check found held, passed over by the numbering, and the
    // rows given an address of their own in the table.
    std::vector<std::string> m_passedOver;
    std::map<std::size_t, std::string> m_typed;
};

}  // namespace vexor
