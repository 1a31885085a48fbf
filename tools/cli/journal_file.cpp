#include "journal_file.h"

#include "device_output.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>

#include <iostream>

namespace vexor::cli {

std::string JournalPath() {
    // The names the window's application object carries; set without one, they give the
    // same folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Vexor"));
    QCoreApplication::setApplicationName(QStringLiteral("Vexor Utility"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) return {};
    return (folder + QStringLiteral("/journal.jsonl")).toStdString();
}

bool OpenJournal(Journal& journal) {
    const std::string path = JournalPath();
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
