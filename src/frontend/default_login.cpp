#include "frontend/default_login.h"

#include "frontend/application_name.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace vexor {

DefaultLogin ReadDefaultLogin(const QSettings& settings) {
    DefaultLogin login;
    // QSettings passes a file it cannot read by in silence, and the login then fails
    // with defaults nobody chose. Its access status is no witness here: without an
    // organisation name it reports an access error for files it read well.
    const QFileInfo file(settings.fileName());
    if (file.exists() && (!file.isFile() || !file.isReadable() || settings.status() == QSettings::FormatError)) {
        login.unreadableFile = settings.fileName().toStdString();
    }
    login.user = settings.value(QStringLiteral("DefaultLoginUser"), QStringLiteral("admin")).toString().toStdString();
    login.password = settings.value(QStringLiteral("DefaultLoginPassword"), QString()).toString().toStdString();
    return login;
}

DefaultLogin ReadDefaultLogin() {
    // The window's QSettings() takes these names and its format from its application object
    // and the portable mode; naming them here gives the same files, format and fallbacks
    // without one.
    const QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                             QString::fromLatin1(kApplicationName));
    return ReadDefaultLogin(settings);
}

}  // namespace vexor
