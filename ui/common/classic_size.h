// The dialogs keep the sizes of their classic layout as the least size of each control; a control
// whose caption (in the current language and font) needs more room gets it, so nothing is cut and
// the window cannot be shrunk so far that something is.
#pragma once

#include <QSize>

class QWidget;

// Remembers the classic size of the control and applies it.
void SetClassicSize(QWidget* widget, QSize classic);
// After the captions were set: every control below `root` with a classic size gets at least the
// room its content asks for, inner controls before the ones that hold them.
void FitClassicSizes(QWidget* root);
