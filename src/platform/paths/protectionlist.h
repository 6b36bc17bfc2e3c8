#pragma once

#include "core/protections.h"

#include <QString>
#include <QStringList>

class DriveMap;

// The protections that path patterns name (-ignore= and --ignore items: comma
// texts already split), read as expandPattern reads them: relative to the
// working folder, through a linked folder, in drive form or as host paths.
// Each item's folder is taken at its real path, the place the walk reaches it
// by; its last component is kept as a name to match each file against, so it
// also protects what appears there later. Taken again before each delete, so
// a folder made meanwhile counts too.
Protections protectionsOf(const QStringList &items, const DriveMap &map);

// "a/" names the folder a, as a shell user means it ("C:\" and "/" stay).
QString withoutTrailingSeparators(QString item);
