#include "ui/common/dialog_units.h"

#include <QFontMetricsF>
#include <cmath>

namespace {
// Base units of the classic 8-point dialog font at 96 dots per inch.
constexpr double kClassicBaseX = 6.0;
} // namespace

int DIALOG_UNITS::Width(int units) const {
    return static_cast<int>(std::lround(units * x));
}

int DIALOG_UNITS::Height(int units) const {
    return static_cast<int>(std::lround(units * y));
}

int DIALOG_UNITS::ScalePixels(int pixels) const {
    return static_cast<int>(std::lround(pixels * x * 4.0 / kClassicBaseX));
}

DIALOG_UNITS DialogUnitsFor(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The average width of the 52 Latin letters, as the dialog templates measure it.
    const double average =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52.0;
    return DIALOG_UNITS{average / 4.0, metrics.height() / 8.0};
}
