/*
 * Cuts the name from an entry's path; without a backslash the whole path is the name.
 */
#include "core/foundentry.h"

QString FoundEntry::name() const
{
    const qsizetype slash = path.lastIndexOf(u'\\');
    return slash < 0 ? path : path.mid(slash + 1);
}
