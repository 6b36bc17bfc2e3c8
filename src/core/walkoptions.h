#pragma once

#include "core/patternlist.h"
#include "core/protections.h"

#include <memory>

#include <QtGlobal>

// The settings of one walk. The walk copies them (the ignore list included)
// when it starts, so a dialog that changes the window's lists during a walk
// never pulls them from under it.
struct WalkOptions
{
    // Files whose attributes share a bit with this are skipped
    // (1 read-only, 2 hidden, 4 system).
    quint32 attrMask = 0;
    // Skip files of zero length.
    bool ignoreZeroLength = false;
    // The sink needs the files' names and kinds only: a match whose folder
    // entry tells its kind is then not stat'ed, and comes with its inode
    // from the entry, the root's device, and no size, time or read-only bit.
    // Only for a walk that tests no read-only bit and no zero length.
    bool namesOnly = false;
    // The sink uses the files' host paths alone: FoundEntry::path is then
    // left empty (unless the ignore list below needs it), which saves
    // decoding every name of a big listing into a second path.
    bool drivePaths = true;
    // Full Windows-style paths never reported (compared case-insensitively).
    PatternList ignoreList;
    // Files never reported: what -ignore= / --ignore protect, asked per file
    // as the walk meets it (shared: the walk only reads it).
    std::shared_ptr<const Protections> protections;
    // Folders read on this many threads; the results come in the same order
    // whatever the number.
    int jobs = 1;
    // With several threads: folders the readers may have read ahead of the
    // files reported so far, each held in memory with its matches until
    // reported (some hundred bytes a folder besides its matches). Generous:
    // readers held back leave the reporter to read the folders it reaches
    // itself, one at a time, so a tree of tens of thousands of folders should
    // not meet it.
    int readAhead = 65536;
    // With several threads: matches the readers may hold in folders read
    // ahead of the reporter (about 50 bytes each until reported, some 13 MB
    // in all). A reader past it waits, in the middle of a folder if need be,
    // unless its folder is the one the reporter waits for: a tree of big
    // flat folders then costs a few of them at a time, not all of them.
    int matchesAhead = 262144;
};
