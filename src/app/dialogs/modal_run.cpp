/*
 * Applies a dialog's style and layout limits, then blocks in its modal loop.
 */
#include "dialogs/modal_run.h"

#include <QDialog>
#include <QLayout>

namespace vexor {

int RunModal(QDialog& dialog) {
    dialog.ensurePolished();
    if (dialog.layout() != nullptr) dialog.layout()->activate();
    return dialog.exec();
}

}  // namespace vexor
