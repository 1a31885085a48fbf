#include "session/journal_location.h"

#include <QStandardPaths>

namespace vexor {

QString JournalFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString JournalPath() {
    const QString folder = JournalFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/journal.jsonl");
}

}  // namespace vexor
