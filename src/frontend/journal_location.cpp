#include "frontend/journal_location.h"

#include "frontend/application_name.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vexor {
namespace {

QString& PortableFolderSetting() {
    static QString folder;
    return folder;
}

}  // namespace

void SetApplicationNames() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

bool UsePortableLocationsIfMarked(const QString& programFolder) {
    if (programFolder.isEmpty()) return false;
    const QDir folder(programFolder);
    if (!QFileInfo(folder.filePath(QString::fromLatin1(kPortableMarker))).isFile()) return false;
    const QString path = folder.absolutePath();
    PortableFolderSetting() = path;
    // An INI file on every system (not Windows' registry), under this folder for both scopes: a
    // stick carried from machine to machine reads no machine's own settings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, path);
    return true;
}

QString PortableFolder() {
    return PortableFolderSetting();
}

QString JournalFolder() {
    if (!PortableFolderSetting().isEmpty()) return PortableFolderSetting();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString JournalPath() {
    const QString folder = JournalFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/journal.jsonl");
}

}  // namespace vexor
