#pragma once

class QDialog;

namespace vexor {

// Runs a secondary window modally; it is made a child of the window that asks, so that a close
// of that window ends it first. The size limits are settled before the window exists:
// changed on a shown window they go to the window system again, which not every platform
// supports.
int RunModal(QDialog& dialog);

}  // namespace vexor
