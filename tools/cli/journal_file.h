#pragma once

#include "workflow/change_journal.h"

#include <string>

namespace vexor::cli {

// The journal of changes in the user's application data folder, the one the window writes too:
// ~/.local/share/Vexor/Vexor Utility/journal.jsonl, moved by $XDG_DATA_HOME. Empty when the
// system names no such folder.
std::string JournalPath();

// Opens the journal for appending. A change whose record could be lost is not made: when the
// journal cannot be opened, this says why on standard error and returns false, and the caller
// sends nothing (exit 2).
bool OpenJournal(Journal& journal);

}  // namespace vexor::cli
