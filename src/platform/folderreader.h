#pragma once

#include <optional>

#include "core/foundentry.h"
#include "core/patternset.h"
#include "core/walkoptions.h"

#include <QString>

#include <string>
#include <vector>

// What a walk needs to know while it reads folders; shared read-only by
// every thread of a walk.
struct WalkContext
{
    PatternSet patterns;
    WalkOptions options; // a copy: the caller's lists may change meanwhile
    quint64 rootDev = 0;
    // The mount the root lies on. A bind mount of a folder of the same file
    // system has the root's st_dev, so only the mount ID tells it apart.
    std::optional<quint64> rootMount;
};

// The mount ID of an entry (an empty name: the folder fd itself), when the
// kernel tells it.
std::optional<quint64> mountIdAt(int dirFd, const char *name);

// A sub-folder found while reading a folder; its name lives in the reader's
// name arena at [nameOffset, nameOffset + nameLength).
struct SubFolder
{
    std::size_t nameOffset = 0;
    std::size_t nameLength = 0;
    quint64 dev = 0;
    quint64 ino = 0;
};

// Asked by the reader while it goes through a folder.
class ReadHook
{
public:
    virtual ~ReadHook() = default;
    // Before each entry that matches a pattern: false stops the walk.
    virtual bool beforeMatch() = 0;
    // Every few hundred entries of a big folder.
    virtual void tick() {}
};

// Reads one open folder in a single pass over its entries: every name is
// matched against all patterns, and only matches and entries that may be
// folders are stat'ed. Matches come back sorted by their full paths (case
// ignored; entries that differ in case alone are both kept, in byte order),
// sub-folders on the walk's file system in directory order.
class FolderReader
{
public:
    FolderReader();

    // false when the hook asked to stop (the results are then incomplete).
    bool read(int fd, const WalkContext &context, const QString &windowsPrefix,
              const std::string &hostPrefix, std::vector<FoundEntry> &matches, std::string &names,
              std::vector<SubFolder> &subFolders, ReadHook &hook);

    static void sortMatches(std::vector<FoundEntry> &matches);

private:
    std::vector<char> m_buffer;
};
