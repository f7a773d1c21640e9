// Dialog units: sizes in the window layouts are kept in the units of the classic dialog templates
// (a quarter of the font's average character width, an eighth of its height) and converted for the
// font in use, so that the window keeps its proportions with any default font and scaling.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

struct DIALOG_UNITS {
    double x = 1.5;   // pixels per horizontal dialog unit
    double y = 1.625; // pixels per vertical dialog unit

    int Width(int units) const;
    int Height(int units) const;
    QSize Size(int width, int height) const { return {Width(width), Height(height)}; }
    // Scales a pixel length of the classic 8-point dialog font (6 x 13 base units) to this font.
    int ScalePixels(int pixels) const;
};

DIALOG_UNITS DialogUnitsFor(const QFont& font);
