/*
 * Gathers the picture names from the header into one list; a name added there is missing here
 * until it is entered too.
 */
#include "art/art.h"

namespace art {

QStringList allPictures()
{
    // Each call converts the names and builds a new list.
    return {kSkin,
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
}

} // namespace art
