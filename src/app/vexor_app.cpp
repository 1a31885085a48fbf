#include "vexor_app.h"

#include "app_icon.h"
#include "vexor_dlg.h"

#include <memory>

namespace vexor {

CVexorApp::CVexorApp(int& argc, char** argv) : QApplication(argc, argv) {
    SetIdentity();
    setWindowIcon(AppIcon());
}

void CVexorApp::SetIdentity() {
    // The organization and application names place the settings file that holds the default
    // login; vexor-cli reads the same file by the same two names.
    setApplicationName(QString::fromLatin1(kApplicationName));
    setApplicationVersion(QStringLiteral(VEXOR_VERSION_TEXT));
    setOrganizationName(QStringLiteral("Vexor"));
    setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

bool CVexorApp::InitInstance() {
    auto dialog = std::make_unique<CVexorDlg>(searchOptions, clientOptions);
    dialog->exec();
    dialog.reset();
    return false;
}

}  // namespace vexor
