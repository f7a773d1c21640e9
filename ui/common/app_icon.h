// The application's icon, drawn rather than loaded, so that it is sharp at every size and scale.
#pragma once

#include <QIcon>
#include <QImage>

QIcon AppIcon();
// The icon at one size, drawn on an image so that it needs no display (the build draws the
// installed PNG icons with it).
QImage DrawAppIcon(int size);
