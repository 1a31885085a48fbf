#include "default_credentials.h"

#include "session/application_name.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <iostream>

namespace vexor::cli {

Credentials ReadDefaultCredentials() {
    // The window's QSettings() takes these names and its format from its application object
    // and the portable mode; naming them here gives the same files, format and fallbacks
    // without one.
    const QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                             QString::fromLatin1(kApplicationName));
    // QSettings passes a file it cannot read by in silence, and the login then fails
    // with defaults nobody chose.
    const QFileInfo file(settings.fileName());
    if (file.exists() && (!file.isFile() || !file.isReadable() || settings.status() != QSettings::NoError)) {
        std::cerr << "vexor-cli: cannot read the settings file " << settings.fileName().toStdString()
                  << "; the default login is taken as user admin with an empty password\n";
    }
    Credentials credentials;
    credentials.user =
        settings.value(QStringLiteral("DefaultLoginUser"), QStringLiteral("admin")).toString().toStdString();
    credentials.password = settings.value(QStringLiteral("DefaultLoginPassword"), QString()).toString().toStdString();
    return credentials;
}

}  // namespace vexor::cli
