#pragma once

#include "workflow/change_journal.h"

namespace vexor::cli {

// Opens the journal of changes at JournalPath, the file the window writes too, for appending. A
// change whose record could be lost is not made: when the journal cannot be opened, this says why
// on standard error and returns false, and the caller sends nothing (exit 2).
bool OpenJournal(Journal& journal);

}  // namespace vexor::cli
