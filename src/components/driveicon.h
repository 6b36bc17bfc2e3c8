#pragma once

#include "platform/paths/drivemap.h"

#include <QPixmap>

// The pictures of the drives, for the window only (the command-line tool
// links no GUI library).

// A 16x16 picture for a drive type: the desktop theme's icon, or a small
// drawing of our own when the theme has none.
QPixmap driveSmallIcon(DriveType type);
// The drawn fall-back on its own (used when the theme has no icon).
QPixmap drawnDriveIcon(DriveType type);
