#pragma once

#include "core/foundentry.h"
#include "core/foundpathlist.h"
#include "platform/paths/hostpath.h"

#include <QList>
#include <QString>
#include <QStringList>

class DriveMap;

// How the patterns of one list are read.
struct ExpandRules
{
    // A name that fits several entries differing only in letter case, none
    // exactly: a list of files to delete names none of them (and says which
    // pattern), a list of files to keep names them all.
    CaseTwins twins = CaseTwins::None;
    // Folders at their real paths, entries in drive form (see DirSearchRules):
    // a relative pattern, or one spelt through a linked folder, then names
    // the entry as a walk from a real root reaches it.
    bool realFolders = false;
};

// Adds to target every directory entry named by the comma text of path
// patterns: the patterns are taken in sorted order (case ignored), each once;
// a wildcard counts in the last component only; entries of every kind match,
// sub-folders included, "." and ".." never. Each entry's path is the
// pattern's directory part followed by the name as the file system spells it
// (a pattern without a directory part searches the working folder and adds
// bare names). A pattern that matches nothing, names a missing folder or ends
// in a separator adds nothing. The patterns are taken as typed: each folder
// and name as spelt when it exists, by a case-insensitive look-up only when
// it does not, and twins by the rules. A pattern that named nothing because
// of twins is appended to *unclear.
//
// A pattern given as a POSIX path ("/home/u/x.tmp") adds its entries under
// their drive paths ("C:\home\u\x.tmp"), the form the walk compares with, so
// such a pattern works on the ignore list too. The window and purlox98-cli
// both fill their ignore and forced-delete lists through this one function.
void ExpandPatterns(FoundPathList &target, const QString &text, const DriveMap &map,
                    const ExpandRules &rules = {}, QStringList *unclear = nullptr);
void ExpandPatterns(FoundPathList &target, const QString &text, const ExpandRules &rules = {},
                    QStringList *unclear = nullptr);

// One pattern of such a list; gives every entry it names, those that target
// held already included.
QList<FoundEntry> expandPattern(FoundPathList &target, const QString &pattern, const DriveMap &map,
                                const ExpandRules &rules, QStringList *unclear = nullptr);
