#include "vexor_app.h"

#include "app_icon.h"
#include "vexor_dlg.h"

#include <memory>

namespace vexor {

CVexorApp::CVexorApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kApplicationName));
    setApplicationVersion(QStringLiteral(VEXOR_VERSION_TEXT));
    setOrganizationName(QStringLiteral("Vexor"));
    setWindowIcon(AppIcon());
}

bool CVexorApp::InitInstance() {
    auto dialog = std::make_unique<CVexorDlg>(searchOptions, clientOptions);
    dialog->exec();
    dialog.reset();
    return false;
}

}  // namespace vexor
