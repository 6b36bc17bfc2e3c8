#pragma once

#include "platform/drivemap.h"

#include <QChar>
#include <QPixmap>
#include <QString>

// The drive type of a letter under the current drive map: NoRoot when the
// map has no such drive or its folder is gone.
DriveType driveTypeOf(QChar letter);
DriveType driveTypeOf(QChar letter, const DriveMap &map);

// "<label or last mount-path component> (X:)"; a drive mounted at "/"
// without a label reads "Local Disk (C:)".
QString driveDisplayName(const Drive &drive);

// A 16x16 picture for a drive type: the desktop theme's icon, or a small
// drawing of our own when the theme has none.
QPixmap driveSmallIcon(DriveType type);
// The drawn fall-back on its own (used when the theme has no icon).
QPixmap drawnDriveIcon(DriveType type);
