#pragma once

#include <optional>

#include "core/foundentry.h"
#include "core/patternset.h"
#include "core/walkoptions.h"
#include "platform/paths/trashplaces.h"
#include "platform/posix/entrystat.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

class WalkSink;

// What a walk needs to know while it reads folders; shared read-only by
// every thread of a walk.
struct WalkContext
{
    PatternSet patterns;
    WalkOptions options; // a copy: the caller's lists may change meanwhile
    quint64 rootDev = 0;
    // The root folder's inode, from the one look the walk takes at it before
    // it starts (a second look that failed would leave the walk unrooted).
    quint64 rootIno = 0;
    // The mount the root lies on. A bind mount of a folder of the same file
    // system has the root's st_dev, so only the mount ID tells it apart.
    std::optional<quint64> rootMount;
    // Trash folders are never entered, whatever their names on the way.
    TrashPlaces trash;
};

// The mount ID of an entry (an empty name: the folder fd itself), when the
// kernel tells it.
std::optional<quint64> mountIdAt(int dirFd, const char *name);

// A sub-folder found while reading a folder; its name lives in a name arena
// at [nameOffset, nameOffset + nameLength).
struct SubFolder
{
    std::size_t nameOffset = 0;
    std::size_t nameLength = 0;
    quint64 dev = 0;
    quint64 ino = 0;
};

// A file of a folder that passed the name, attribute and size tests, as the
// one stat of it gave it; the name lives in a name arena. Paths are made
// only when the file is reported.
struct MatchRecord
{
    std::size_t nameOffset = 0;
    std::size_t nameLength = 0;
    EntryStat stat;
};

// What the reader could not look at in a folder: an entry (by its name) or,
// with an empty name, the folder itself, which could not be read to its end.
// An entry that went between the folder's read and its look is no failure.
struct ReadFailure
{
    std::string name;
    int error = 0;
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
// folders are stat'ed, once each (one statx that also brings a sub-folder's
// mount ID). Matches come back sorted by their names (case ignored; names
// that differ in case alone are both kept, in byte order): within one folder
// that is the order of their full paths. Sub-folders on the walk's mount come
// in directory order.
class FolderReader
{
public:
    // keepScratch: the sort's buffers stay for the next folder whatever their
    // size (for a walk with one reader; parallel readers give a big folder's
    // back).
    explicit FolderReader(bool keepScratch = false);

    // false when the hook asked to stop (the results are then incomplete).
    // Names are appended to the arenas, records to the lists. What could not
    // be read is in failures() afterwards; the rest of the folder is still
    // read and its results kept.
    bool read(int fd, const WalkContext &context, std::string &matchNames,
              std::vector<MatchRecord> &matches, std::string &folderNames,
              std::vector<SubFolder> &subFolders, ReadHook &hook);
    // The failures of the last read, taken by the caller.
    std::vector<ReadFailure> takeFailures() { return std::exchange(m_failures, {}); }

    // Sorts records [from, end) by their names in `names`.
    void sortMatches(const std::string &names, std::vector<MatchRecord> &matches,
                     std::size_t from = 0);

private:
    bool sortAscii(const std::string &names, const MatchRecord *records, std::size_t count);
    void sortHeads(std::size_t from, std::size_t to);
    void settleTies(const std::string &names, const MatchRecord *records, std::size_t from,
                    std::size_t to, std::size_t chunk);
    void permute(MatchRecord *records, std::size_t count);
    void sortCollated(const std::string &names, const MatchRecord *records, std::size_t count);
    struct Pass;
    bool readEntry(Pass &pass, const char *name, unsigned char type, quint64 ino);
    const char *putBack(int fd, const char *aside, std::size_t length);
    long readChunk(int fd);
    void releaseScratch();

    struct RankHead
    {
        quint64 head; // eight ranks of the name (the first eight, then the next)
        std::size_t index;
    };

    std::vector<char> m_buffer;
    std::vector<ReadFailure> m_failures;
    QString m_utf16; // the names being sorted, one after the other
    std::vector<RankHead> m_heads;
    std::vector<RankHead> m_spare;      // the radix sort's other half
    std::vector<qsizetype> m_starts;    // where each begins in m_utf16
    QByteArray m_keys;                  // collation keys of a big folder's names
    std::vector<qsizetype> m_keyStarts; // where each begins in m_keys
    std::vector<std::size_t> m_order;   // record indexes, sorted
    bool m_keepScratch = false;
};

// Appends a host name's bytes to a QString without a temporary string: UTF-8
// decoded (a leading byte-order mark dropped, as QString::fromUtf8 does), and
// a name that is not UTF-8 as hostText reads it (each stray byte kept).
void appendUtf8(QString &to, const char *bytes, std::size_t length);

// Turns a folder's match records into FoundEntry values and hands them to the
// sink, in their order. One entry is reused for all, so a sink that does not
// keep the entry costs no allocation per file. Files on the ignore list
// (compared on their Windows-style paths) are left out here.
class MatchReporter
{
public:
    explicit MatchReporter(const WalkContext &context) : m_context(context) {}

    // windowsPrefix ends with '\', hostPrefix with '/'.
    void report(WalkSink &sink, const QString &windowsPrefix, const std::string &hostPrefix,
                const std::string &names, const MatchRecord *begin, const MatchRecord *end);
    // Hands what a folder's read could not look at to the sink's
    // folderUnreadable, each with its own path (the folder's for a read that
    // ended early).
    static void reportFailures(WalkSink &sink, const QString &windowsPrefix,
                               const std::string &hostPrefix,
                               const std::vector<ReadFailure> &failures);

private:
    const WalkContext &m_context;
    FoundEntry m_entry;
};
