#pragma once

#include <QFont>
#include <QRect>

class QFontMetrics;

namespace vexor {

// Average character size of a dialog font: the base of dialog-unit coordinates.
// One horizontal dialog unit is cx/4 pixels, one vertical unit cy/8 pixels.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;
};

DialogBaseUnits DialogBaseUnitsOf(const QFontMetrics& fm);

// Maps a template rectangle (x, y, width, height in dialog units) to pixels. Each value is
// scaled on its own and rounded, so that controls with equal template sizes get equal pixel
// sizes wherever they sit.
QRect DialogUnitsToPixels(const QFontMetrics& fm, int x, int y, int w, int h);

// The face that stands in for "MS Shell Dlg": the desktop's general UI font at the given size.
QFont DialogFont(int pointSize);

}  // namespace vexor
