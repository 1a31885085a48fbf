#pragma once

#include <QSize>

class QWidget;

namespace vexor {

// The room the screen of `window` leaves for its contents, the frame and title bar that the
// window system adds taken off, so that a window sized within it can be reached whole on a small
// or scaled screen; empty without a screen.
QSize RoomOnScreen(const QWidget& window);

}  // namespace vexor
