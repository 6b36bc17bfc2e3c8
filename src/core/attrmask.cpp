/*
 * Gives each set flag its own bit, so adding equals OR-ing: read-only plus hidden makes 3.
 */
#include "core/attrmask.h"

std::uint32_t buildAttrMask(bool ignoreReadOnly, bool ignoreSystem, bool ignoreHidden)
{
    std::uint32_t mask = 0;
    if (ignoreReadOnly)
        mask += attrmask::ReadOnly;
    if (ignoreSystem)
        mask += attrmask::System;
    if (ignoreHidden)
        mask += attrmask::Hidden;
    return mask;
}
