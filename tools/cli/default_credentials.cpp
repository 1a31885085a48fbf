#include "default_credentials.h"

#include <QSettings>
#include <QString>

namespace vexor::cli {

Credentials ReadDefaultCredentials() {
    // The window's QSettings() takes these names from its application object; naming
    // them here gives the same files, format and fallbacks without one.
    const QSettings settings(QStringLiteral("Vexor"), QStringLiteral("Vexor Utility"));
    Credentials credentials;
    credentials.user =
        settings.value(QStringLiteral("DefaultLoginUser"), QStringLiteral("admin")).toString().toStdString();
    credentials.password = settings.value(QStringLiteral("DefaultLoginPassword"), QString()).toString().toStdString();
    return credentials;
}

}  // namespace vexor::cli
