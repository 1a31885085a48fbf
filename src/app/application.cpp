#include "application.h"

#include "frontend/application_name.h"
#include "frontend/journal_location.h"
#include "widgets/app_icon.h"
#include "window/main_window.h"

namespace vexor {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    SetIdentity();
    // Only an application object knows its folder; nothing has read the settings yet.
    UsePortableLocationsIfMarked(applicationDirPath());
    setWindowIcon(AppIcon());
}

void Application::SetIdentity() {
    // The organization and application names place the settings file that holds the default
    // login; vexor-cli reads the same file by the same two names.
    setApplicationName(QString::fromLatin1(kApplicationName));
    setApplicationVersion(QStringLiteral(VEXOR_VERSION_TEXT));
    setOrganizationName(QString::fromLatin1(kOrganizationName));
    setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

void Application::RunMainWindow() {
    MainWindow window(searchOptions, clientOptions);
    window.exec();
}

}  // namespace vexor
