/*
 * Sets Qt's application names and builds the journal's path in the application data folder.
 */
#include "session/journal_location.h"

#include "session/application_name.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace vexor {

void SetApplicationNames() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

QString JournalFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString JournalPath() {
    const QString folder = JournalFolder();
    // Without the test, an empty folder would give "/journal.jsonl", a path at the root.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/journal.jsonl");
}

}  // namespace vexor
