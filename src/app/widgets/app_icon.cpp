#include "widgets/app_icon.h"

#include <QtGlobal>

// The resources live in a static library, whose registration object the linker would drop
// because nothing refers to it; Q_INIT_RESOURCE refers to it. It must be used outside any
// namespace.
static void InitVexorResources() {
    Q_INIT_RESOURCE(vexor);
}

namespace vexor {

QIcon AppIcon() {
    InitVexorResources();
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/vexor/icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace vexor
