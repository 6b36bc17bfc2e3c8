#include "art/art.h"

namespace art {

QStringList allPictures()
{
    QStringList names = {kSkin,
                         kMinimize,
                         kMinimizeHot,
                         kClose,
                         kCloseHot,
                         kGlyphSearch,
                         kGlyphSearchDisabled,
                         kGlyphStop,
                         kGlyphStopDisabled,
                         kGlyphSelectAll,
                         kGlyphSelectAllDisabled,
                         kGlyphDelete,
                         kGlyphDeleteDisabled,
                         kGlyphAbout,
                         kGlyphExit,
                         kGlyphOk,
                         kDecoration,
                         kSplash,
                         kAbout,
                         kIcon,
                         kHand};
    for (int size : kIconSizes)
        names << QString::fromLatin1(kIconSizePattern).arg(size);
    for (const char *type : {"fixed", "removable", "cdrom", "network", "ram"})
        names << QString::fromLatin1(kDriveIconPattern).arg(QLatin1String(type));
    return names;
}

} // namespace art
