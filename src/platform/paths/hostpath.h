#pragma once

#include "platform/paths/drivemap.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include <optional>

// A Windows-style path resolved onto the host.
struct HostPath
{
    QChar letter;        // the drive it lies on
    QByteArray path;     // absolute host path (components that do not exist stay as spelt)
    QString windowsPath; // "X:\..." form, or the input itself when it was relative to a drive
    bool exists = false; // every component was found
    // Why exists is false: ENOENT, or the errno of a look that failed (a
    // folder on the way that cannot be searched or read).
    int error = 0;
};

// What a component that is not spelt as on disk names when its folder holds
// several entries that differ from it only in letter case, none exactly.
enum class CaseTwins
{
    First, // the first of them in directory order
    All,   // every one of them (a name that protects must protect them all)
    None,  // none: the name is not clear enough to act on
};

// Whether a look that failed with `error` tells that nothing is at the name
// (ENOENT, ENOTDIR, a name too long for any entry) rather than that it could
// not be looked at (an I/O error, a folder that may not be searched).
bool namesNothing(int error);

// Resolves "C:\dir\file", "C:/dir/file", "C:rel\x" (relative to the working
// directory when that lies on C:, else to C:'s root) and "\dir" (the drive
// with the longest mount path): a component that does not exist as spelt is
// looked up case-insensitively (first match in directory order), and ".."
// never climbs above the drive's root. A letter that is not in the map gives
// nullopt: there is never a fall-back to the working directory or "/".
// A path spelt for this machine ("/abs/path", "./x", "name": no drive letter,
// no backslash) is read as the kernel reads it: exact bytes, no look-up with
// letter case ignored, its folders at their physical paths (".." physical,
// links followed), the last name as spelt; an absolute one on no drive gives
// nullopt. Text stands for host bytes as hostText gives them.
std::optional<HostPath> resolveWindowsPath(const QString &windowsPath, const DriveMap &map);

// Every host path a Windows-style path may name when its spelling fits
// several entries that differ only in letter case. A component spelt as on
// disk is taken as it is; one that is not is looked up case-insensitively, and
// twins found there are dealt with by the rule. The paths come in directory
// order, each once. When nothing exists, one path as spelt is given (exists
// false); with CaseTwins::None a name that fits twins gives no existing path
// and sets `unclear`.
struct HostPathSpellings
{
    QList<HostPath> paths;
    bool unclear = false; // a component fitted several entries, none exactly
};
std::optional<HostPathSpellings> resolveWindowsPathSpellings(const QString &windowsPath,
                                                             const DriveMap &map, CaseTwins twins);

// The Windows-style path of an absolute host path ("C:\..."), or an empty
// string when no drive holds it.
QString windowsPathOfHost(const QByteArray &absoluteHostPath, const DriveMap &map);

// lstat of an exact host path into a FoundEntry (path left empty);
// false when it does not exist.
struct FoundEntry;
bool statHostPath(const QByteArray &hostPath, FoundEntry &entry);
