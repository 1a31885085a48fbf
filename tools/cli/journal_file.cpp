/*
 * Opens the caller's change journal at the path the system gives, and turns either failure, no
 * path or a refused open, into a message on standard error and a false result.
 */
#include "journal_file.h"

#include "device_output.h"
#include "frontend/journal_location.h"

#include <iostream>

namespace vexor::cli {

bool OpenJournal(Journal& journal) {
    const std::string path = JournalPath().toStdString();
    if (path.empty()) {
        std::cerr << "vexor-cli: cannot keep the journal of changes: the system names no data folder for it; "
                     "nothing was sent\n";
        return false;
    }
    if (journal.Open(path)) return true;
    // The journal's reason names the file or folder.
    std::cerr << "vexor-cli: cannot keep the journal of changes: " << PrintableText(journal.Error())
              << "; nothing was sent\n";
    return false;
}

}  // namespace vexor::cli
