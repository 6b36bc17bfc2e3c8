/*
 * Checks how a DriveMap is built and queried, from three sources: mount table text, the
 * environment text set through TempDrive, and a hand-written list of drives. The mount table tests
 * pass in fakeProbe() where drives are made, so labels, removable flags and folder checks don't
 * depend on the host. Together they fix the lettering rule: "/" is C:, the other mounts get D: to
 * Z: in mount-path order, and what is left over stays in unlettered().
 */
#include "support/walktree_helper.h"

#include "platform/paths/driveinfo.h"
#include "platform/paths/drivemap.h"

#include <gtest/gtest.h>

#include <QDir>

using walktest::TempDrive;

namespace {

// A mount table as a desktop machine shows it (trimmed), with the usual
// kernel and runtime file systems that are no drives.
const char MountInfo[] =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid shared:2 - sysfs sysfs rw\n"
    "25 22 0:5 / /dev rw,nosuid shared:8 - devtmpfs udev rw\n"
    "26 25 0:23 / /dev/shm rw shared:9 - tmpfs tmpfs rw\n"
    "27 22 0:24 / /run rw shared:5 - tmpfs tmpfs rw\n"
    "28 24 0:25 / /sys/fs/cgroup rw shared:6 - cgroup2 cgroup2 rw\n"
    "40 22 259:1 / /boot/efi rw shared:30 - vfat /dev/nvme0n1p1 rw\n"
    "41 22 259:3 / /home rw shared:31 - ext4 /dev/nvme0n1p3 rw\n"
    "42 22 0:40 / /tmp rw shared:32 - tmpfs tmpfs rw\n"
    "43 27 8:17 / /run/media/ann/USB\\040STICK rw shared:40 - vfat /dev/sdb1 rw\n"
    "44 22 11:0 / /mnt/cd ro shared:41 - iso9660 /dev/sr0 ro\n"
    "45 22 0:50 / /mnt/share rw shared:42 - cifs //srv/share rw\n"
    "46 22 8:33 / /data rw shared:43 - xfs /dev/sdc1 rw\n"
    "47 27 0:51 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "48 22 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro\n"
    "49 22 259:2 /etc/hosts /etc/hosts rw - ext4 /dev/nvme0n1p2 rw\n"
    "garbage line\n"
    "50 22 0:60 / /srv/remote rw - fuse.sshfs me@host: rw\n";

// Answers the three questions that the table text can't. Only 8:33 (/data) is removable, only the
// /home partition has a label, and only /etc/hosts is not a folder, so each answer shows up in
// exactly one line of the table.
MountProbe fakeProbe()
{
    MountProbe p;
    p.isRemovable = [](unsigned major, unsigned minor) { return major == 8 && minor == 33; };
    p.labelOf = [](const QByteArray &source) {
        return source == "/dev/nvme0n1p3" ? QStringLiteral("Home (new)") : QString();
    };
    p.isDirectory = [](const QByteArray &mountPoint) { return mountPoint != "/etc/hosts"; };
    return p;
}

// Of the 19 lines, 9 become drives. The file system type alone doesn't decide: the tmpfs on /tmp
// is a drive, while those on /run and /dev/shm are not. The /etc/hosts line has a plain ext4
// source and is dropped because its mount point is no folder.
TEST(DriveMap, FromAMountTable)
{
    const DriveMap map = DriveMap::fromMountInfo(MountInfo, fakeProbe());
    // Listed in letter order, which after "/" is the byte order of the mount paths and not the
    // order of the table: /data comes late there but gets E:. Without a label the display name is
    // the last part of the mount path, as in "efi (D:)". The USB stick is Removable although the
    // probe says no for 8:17, so that type must come from its table line.
    const struct
    {
        char letter;
        const char *mount;
        DriveType type;
        const char *display;
    } expected[] = {
        {'C', "/", DriveType::Fixed, "Local Disk (C:)"},
        {'D', "/boot/efi", DriveType::Fixed, "efi (D:)"},
        {'E', "/data", DriveType::Removable, "data (E:)"}, // sysfs says removable
        {'F', "/home", DriveType::Fixed, "Home (new) (F:)"},
        {'G', "/mnt/cd", DriveType::CdRom, "cd (G:)"},
        {'H', "/mnt/share", DriveType::Network, "share (H:)"},
        {'I', "/run/media/ann/USB STICK", DriveType::Removable, "USB STICK (I:)"},
        {'J', "/srv/remote", DriveType::Network, "remote (J:)"},
        {'K', "/tmp", DriveType::Ram, "tmp (K:)"},
    };
    // An ASSERT, since the loop below indexes expected[] by the map's size and would run past its
    // end if there were more drives.
    ASSERT_EQ(map.drives().size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < map.drives().size(); ++i) {
        const Drive &d = map.drives()[i];
        const auto &e = expected[i];
        EXPECT_EQ(d.letter, QChar(e.letter));
        EXPECT_EQ(d.mountPath, QByteArray(e.mount));
        EXPECT_EQ(int(d.type), int(e.type)) << e.mount;
        EXPECT_EQ(driveDisplayName(d).toStdString(), e.display);
    }
}

TEST(DriveMap, ParsesEscapesAndSkipsBrokenLines)
{
    const QList<MountEntry> m =
        DriveMap::parseMountInfo("1 0 8:1 / /a\\040b\\134c rw - ext4 /dev/x\\011y rw\n"
                                 "2 0 8:1 / /short\n"
                                 "3 0 x:y / /bad rw - ext4 /dev/z rw\n"
                                 "4 0 8:2 / relative rw - ext4 /dev/z rw\n"
                                 "25 0 8:3 /sub\\040dir/ /t/ rw opt:1 opt:2 - tmpfs none rw\n");
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].mountPoint, QByteArray("/a b\\c"));
    EXPECT_EQ(m[0].source, QByteArray("/dev/x\ty"));
    EXPECT_EQ(m[0].major, 8u);
    // The trailing slash is cut from the mount point and from the root: "/t/" becomes "/t" and
    // "/sub dir/" becomes "/sub dir".
    EXPECT_EQ(m[1].mountPoint, QByteArray("/t"));
    EXPECT_EQ(m[1].fsType, QByteArray("tmpfs"));
    EXPECT_EQ(m[0].root, QByteArray("/"));
    EXPECT_EQ(m[1].root, QByteArray("/sub dir"));
    EXPECT_EQ(m[1].id, 25u);
}

TEST(DriveMap, LaterMountHidesEarlierOneOnThePoint)
{
    const DriveMap map = DriveMap::fromMountInfo("1 0 8:1 / / rw - ext4 /dev/a rw\n"
                                                 "2 1 8:2 / /m rw - ext4 /dev/b rw\n"
                                                 "3 1 11:0 / /m rw - iso9660 /dev/sr0 ro\n",
                                                 fakeProbe());
    // Two drives from three lines: "/" and a single /m, whose type is that of the later iso9660
    // line and not of the ext4 one beneath it.
    ASSERT_EQ(map.drives().size(), 2);
    EXPECT_EQ(int(map.drives()[1].type), int(DriveType::CdRom));
}

TEST(DriveMap, AtMostTwentyThreeOtherDrives)
{
    QByteArray text = "1 0 8:1 / / rw - ext4 /dev/a rw\n";
    // Counting from 100 keeps all the numbers at three digits, so path order is the same as number
    // order. The lines share one id and device number, yet each mount point counts as its own file
    // system.
    for (int i = 0; i < 40; ++i)
        text += "2 1 8:2 / /m" + QByteArray::number(100 + i) + " rw - ext4 /dev/b rw\n";
    const DriveMap map = DriveMap::fromMountInfo(text, fakeProbe());
    // C: for "/" plus the 23 letters from D: to Z:.
    EXPECT_EQ(map.drives().size(), 24);
    EXPECT_EQ(map.drives().last().letter, QChar(u'Z'));
}

// The file systems past Z: are not dropped: the map keeps them, with no
// letter, in mount-path order, so a run over every fixed drive can name them
// and walk them by path.
TEST(DriveMap, FileSystemsPastZAreKeptWithoutALetter)
{
    QByteArray text = "1 0 8:1 / / rw - ext4 /dev/a rw\n";
    for (int i = 0; i < 40; ++i)
        text += "2 1 8:2 / /m" + QByteArray::number(100 + i) + " rw - ext4 /dev/b rw\n";
    text += "3 1 0:40 / /m150 rw - tmpfs tmpfs rw\n";
    const DriveMap map = DriveMap::fromMountInfo(text, fakeProbe());
    // There are 41 mounts besides "/": 40 ext4 ones and the tmpfs on /m150. The letters D: to Z:
    // go to /m100 to /m122, which leaves 18: /m123 to /m139, the 17 that the loop checks, and then
    // /m150.
    ASSERT_EQ(map.unlettered().size(), 41 - 23);
    for (qsizetype i = 0; i < 17; ++i) {
        const Drive &d = map.unlettered()[i];
        EXPECT_TRUE(d.letter.isNull());
        EXPECT_EQ(d.mountPath, "/m" + QByteArray::number(123 + i));
        EXPECT_EQ(int(d.type), int(DriveType::Fixed));
    }
    EXPECT_EQ(map.unlettered().last().mountPath, "/m150");
    EXPECT_EQ(int(map.unlettered().last().type), int(DriveType::Ram));
    // Every mount the table lists is a drive or kept without a letter.
    EXPECT_EQ(map.drives().size() + map.unlettered().size(), 1 + 41);
}

TEST(DriveMap, FromTheEnvironmentText)
{
    // Entries are split at ";" and have the form letter=path with an optional :type. The
    // lower-case "d" and the upper-case "RAM" check that case doesn't matter in either part, and
    // "junk" has no "=" and is skipped.
    TempDrive drive(
        QStringLiteral("d=$BASE/d:removable;E=$BASE/e:cdrom;F=$BASE/missing;G=$BASE/g:bogus;"
                       "C=$BASE/again;junk;H=$BASE/h:RAM"));
    for (const char *f : {"/d", "/e", "/h", "/g:bogus"})
        QDir().mkpath(QString::fromUtf8(drive.base() + f));
    // The folders must exist before the map is read, since an entry without a folder gives no
    // drive. The call to invalidate() makes current() read the text again instead of handing out a
    // map built earlier.
    DriveMap::invalidate();
    const DriveMap map = DriveMap::current();
    QString letters;
    for (const Drive &d : map.drives())
        letters += d.letter;
    EXPECT_EQ(letters, u"CDEGH"_qs); // F names no folder; C is given once
    // Lookup ignores case too, and C: is still the drive's own root, not $BASE/again.
    EXPECT_EQ(map.drive(u'c')->mountPath, drive.root());
    EXPECT_EQ(int(map.drive(u'D')->type), int(DriveType::Removable));
    EXPECT_EQ(int(map.drive(u'E')->type), int(DriveType::CdRom));
    EXPECT_EQ(int(map.drive(u'H')->type), int(DriveType::Ram));
    // An unknown type word is part of the path.
    EXPECT_EQ(map.drive(u'G')->mountPath, drive.base() + "/g:bogus");
    // A letter that has no drive gives NoRoot.
    EXPECT_EQ(int(driveTypeOf(u'F', map)), int(DriveType::NoRoot));
    EXPECT_EQ(int(driveTypeOf(u'D', map)), int(DriveType::Removable));
}

// A mount path matches only at a "/" or at the end of the path: /tmp/tx is not under /tmp/t and
// falls back to C:, and /tmp/t/eh belongs to D:, not to E: at /tmp/t/e.
TEST(DriveMap, HostPathsMapToTheLongestMountPath)
{
    const DriveMap map({{u'C', "/", DriveType::Fixed, {}, {}, {}},
                        {u'D', "/tmp/t", DriveType::Fixed, {}, {}, {}},
                        {u'E', "/tmp/t/e", DriveType::Fixed, {}, {}, {}}});
    const struct
    {
        const char *path;
        char letter;
    } cases[] = {{"/", 'C'},        {"/usr/bin", 'C'}, {"/tmp/t", 'D'},       {"/tmp/tx", 'C'},
                 {"/tmp/t/x", 'D'}, {"/tmp/t/e", 'E'}, {"/tmp/t/e/f/g", 'E'}, {"/tmp/t/eh", 'D'}};
    for (const auto &c : cases) {
        const Drive *d = map.driveOfHostPath(c.path);
        ASSERT_TRUE(d) << c.path;
        EXPECT_EQ(d->letter, QChar(c.letter)) << c.path;
    }
    // With no drive at "/", a path outside every mount path has no drive, so callers must be ready
    // for a null pointer.
    EXPECT_EQ(DriveMap({{u'D', "/tmp/t", DriveType::Fixed, {}, {}, {}}}).driveOfHostPath("/usr"),
              nullptr);
}

} // namespace
