#pragma once

#include "platform/paths/mountprobe.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Windows drive type numbers, as the drive list shows them.
enum class DriveType
{
    Unknown = 0, // the type cannot be determined
    NoRoot = 1,  // no drive with this letter
    Removable = 2,
    Fixed = 3,
    Network = 4,
    CdRom = 5,
    Ram = 6,
};

struct Drive
{
    QChar letter;         // 'C'..'Z' (or any letter given in PURLOX_DRIVES)
    QByteArray mountPath; // absolute host path, no trailing '/' except for "/"
    DriveType type = DriveType::Fixed;
    QString label;     // volume label, may be empty
    QString fsType;    // e.g. ext4, tmpfs; empty when not known
    QByteArray source; // the mounted device or source, when known
};

// One line of /proc/self/mountinfo, decoded.
struct MountEntry
{
    quint64 id = 0;        // the mount ID (statx's stx_mnt_id)
    QByteArray root;       // the folder of the file system shown at the mount point
    QByteArray mountPoint; // octal escapes decoded
    QByteArray fsType;
    QByteArray source;
    unsigned major = 0;
    unsigned minor = 0;
};

// Letters -> mount paths. C: is "/"; every other real mounted file system
// gets D:, E:, ... in mount-path order. PURLOX_DRIVES replaces the map:
// "C=/tmp/t/c;D=/tmp/t/d:removable" (type after a colon: fixed, removable,
// cdrom, network, ram; default fixed). A path that does not exist is no drive.
class DriveMap
{
public:
    DriveMap() = default;
    explicit DriveMap(QList<Drive> drives);

    // The map of this process: PURLOX_DRIVES when set, else the mount table.
    // Cached; re-read when PURLOX_DRIVES changes or after invalidate().
    // Thread-safe (a copy is cheap: the drive list is shared).
    static DriveMap current();
    static void invalidate();

    // Builders, exposed so tests can feed text of their own.
    static DriveMap fromSpecText(const QString &text);
    static DriveMap fromMountInfo(const QByteArray &mountInfo, const MountProbe &probe);
    static QList<MountEntry> parseMountInfo(const QByteArray &mountInfo);

    const QList<Drive> &drives() const { return m_drives; }
    // The file systems the map had no letter left for (past Z:), each as a
    // drive with no letter, in mount-path order.
    const QList<Drive> &unlettered() const { return m_unlettered; }
    // The drive of a letter (either case), or nullptr.
    const Drive *drive(QChar letter) const;
    // The drive whose mount path is the longest prefix of an absolute host
    // path (at a component boundary), or nullptr.
    const Drive *driveOfHostPath(const QByteArray &absolutePath) const;

private:
    QList<Drive> m_drives; // sorted by letter
    QList<Drive> m_unlettered;
};

// Parses a drive type word of PURLOX_DRIVES; nullopt for an unknown word.
std::optional<DriveType> driveTypeFromWord(QStringView word);
