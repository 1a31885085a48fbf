/*
 * Estimates a window's frame from its style and font height, never from the real frame's size.
 */
#include "widgets/screen_room.h"

#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace vexor {

QSize RoomOnScreen(const QWidget& window) {
    const QScreen* shown = window.screen();
    if (shown == nullptr) return {};
    const int titleBar = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                                  2 * window.fontMetrics().height());
    const int border = window.fontMetrics().height() / 2;
    // With a font height of 16 and titleBar at 32, border is 8 and 1920x1040 leaves 1904x992.
    return shown->availableGeometry().size() - QSize(2 * border, titleBar + 2 * border);
}

}  // namespace vexor
