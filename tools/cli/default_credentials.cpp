#include "default_credentials.h"

#include "session/application_name.h"

#include <QSettings>
#include <QString>

namespace vexor::cli {

Credentials ReadDefaultCredentials() {
    // The window's QSettings() takes these names from its application object; naming
    // them here gives the same files, format and fallbacks without one.
    const QSettings settings(QString::fromLatin1(kOrganizationName), QString::fromLatin1(kApplicationName));
    Credentials credentials;
    credentials.user =
        settings.value(QStringLiteral("DefaultLoginUser"), QStringLiteral("admin")).toString().toStdString();
    credentials.password = settings.value(QStringLiteral("DefaultLoginPassword"), QString()).toString().toStdString();
    return credentials;
}

}  // namespace vexor::cli
