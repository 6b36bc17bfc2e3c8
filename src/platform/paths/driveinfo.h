#pragma once

#include "platform/paths/drivemap.h"

#include <QChar>
#include <QString>

// The drive type of a letter under a drive map: NoRoot when the map has no
// such drive or its folder is gone.
DriveType driveTypeOf(QChar letter, const DriveMap &map);

// "<label or last mount-path component> (X:)"; a drive mounted at "/"
// without a label reads "Local Disk (C:)".
QString driveDisplayName(const Drive &drive);
