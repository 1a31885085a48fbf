#include "dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cmath>

namespace vexor {

namespace {

int Scale(int value, int base, int divisor) {
    return static_cast<int>(std::lround(static_cast<double>(value) * base / divisor));
}

}  // namespace

DialogBaseUnits DialogBaseUnitsOf(const QFontMetrics& fm) {
    // The width of the 52 Latin letters rather than the font's own average: the font's figure
    // differs between font formats and platforms, the letter run gives the same layout everywhere.
    const int run = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    units.cx = (run / 26 + 1) / 2;
    if (units.cx <= 0) {
        units.cx = fm.averageCharWidth();
    }
    units.cy = fm.height();
    return units;
}

QRect DialogUnitsToPixels(const QFontMetrics& fm, int x, int y, int w, int h) {
    const DialogBaseUnits units = DialogBaseUnitsOf(fm);
    return QRect(Scale(x, units.cx, 4), Scale(y, units.cy, 8), Scale(w, units.cx, 4), Scale(h, units.cy, 8));
}

QFont DialogFont(int pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

}  // namespace vexor
