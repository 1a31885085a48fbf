#include "frontend/default_login.h"

#include "frontend/application_name.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace vexor {

DefaultLogin ReadDefaultLogin() {
    // The window's QSettings() takes these names and its format from its application object
    // and the portable mode; naming them here gives the same files, format and fallbacks
    // without one.
    const QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                             QString::fromLatin1(kApplicationName));
    DefaultLogin login;
    // QSettings passes a file it cannot read by in silence, and the login then fails
    // with defaults nobody chose.
    const QFileInfo file(settings.fileName());
    if (file.exists() && (!file.isFile() || !file.isReadable() || settings.status() != QSettings::NoError)) {
        login.unreadableFile = settings.fileName().toStdString();
    }
    login.user = settings.value(QStringLiteral("DefaultLoginUser"), QStringLiteral("admin")).toString().toStdString();
    login.password = settings.value(QStringLiteral("DefaultLoginPassword"), QString()).toString().toStdString();
    return login;
}

}  // namespace vexor
