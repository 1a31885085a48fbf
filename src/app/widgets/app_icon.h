#pragma once

#include <QIcon>

namespace vexor {

// The application icon in all its sizes, from the resources built into vexor_app.
QIcon AppIcon();

}  // namespace vexor
