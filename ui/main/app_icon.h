// The application's icon, drawn rather than loaded, so that it is sharp at every size and scale.
#pragma once

#include <QIcon>

QIcon AppIcon();
