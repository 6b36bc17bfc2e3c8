// Moving files into the freedesktop.org trash. HOME and XDG_DATA_HOME point
// into a temporary folder for the whole program, and every test works in a
// folder of its own under the same home, so the files and the home trash
// share a file system.
#include "platform/deletion/filedelete.h"
#include "platform/deletion/safeunlink.h"
#include "platform/deletion/trash.h"
#include "platform/deletion/trashinfo.h"

#include "trashhome_helper.h"
#include "volume_helper.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set before any trash exists: see trashTestHome().
const bool homeSet = !trashTestHome().isEmpty();

class TrashTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(homeSet);
        m_root = newTrashTestFolder("work");
        ASSERT_FALSE(m_root.isEmpty());
    }
    // rm reaches any depth, which QTemporaryDir's clean-up does not.
    void TearDown() override { QProcess::execute("rm", {"-rf", QFile::decodeName(m_root)}); }

    QByteArray path(const QByteArray &rel) const { return m_root + '/' + rel; }
    static QByteArray trashDir() { return Trash::homeTrashDir(); }
    static QByteArray trashed(const QByteArray &name) { return trashDir() + "/files/" + name; }

    // By bytes, through POSIX calls: QFile's names are text, and a name that
    // is not UTF-8 would not survive it.
    void write(const QByteArray &rel, const QByteArray &data = "x") const
    {
        UniqueFd fd(::open(path(rel).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd.valid()) << rel.constData();
        ASSERT_EQ(::write(fd.get(), data.constData(), size_t(data.size())), data.size());
    }
    static bool exists(const QByteArray &p)
    {
        struct stat st;
        return ::lstat(p.constData(), &st) == 0;
    }
    static QByteArray read(const QByteArray &p)
    {
        UniqueFd fd(::open(p.constData(), O_RDONLY | O_CLOEXEC));
        QByteArray data(64 * 1024, Qt::Uninitialized);
        const ssize_t n = fd.valid() ? ::read(fd.get(), data.data(), size_t(data.size())) : -1;
        return n >= 0 ? data.first(n) : QByteArray();
    }
    FileIdentity identity(const QByteArray &rel) const
    {
        auto id = FileIdentity::ofPath(path(rel));
        EXPECT_TRUE(id.has_value()) << rel.constData();
        return id.value_or(FileIdentity{path(rel)});
    }
    // Names in the trash whose .trashinfo says they came from the given path
    // (read as bytes: a name that is not UTF-8 would not survive QDir).
    static QList<QByteArray> trashedFrom(const QByteArray &original)
    {
        QList<QByteArray> names;
        const QByteArray infoDir = trashDir() + "/info";
        DIR *dir = ::opendir(infoDir.constData());
        while (const dirent *e = dir ? ::readdir(dir) : nullptr) {
            const QByteArray entry(e->d_name);
            if (!entry.endsWith(".trashinfo"))
                continue;
            const auto parsed = TrashInfo::read(infoDir + '/' + entry);
            if (parsed && parsed->path == original)
                names << entry.chopped(10);
        }
        if (dir)
            ::closedir(dir);
        return names;
    }

    QByteArray m_root;
};

} // namespace

TEST_F(TrashTest, fileLandsInHomeTrashWithItsInfo)
{
    const QByteArray name = "a b%\xc3\xbc.tmp";
    write(name, "content");
    const FileIdentity id = identity(name);
    // The date has whole seconds, from time(), which reads the kernel's coarse
    // clock: just after a second begins it may still tell the one before.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 1);
    Trash trash;
    const DeleteOutcome out = trash.moveToTrash(id);
    ASSERT_EQ(out.status, DeleteOutcome::Deleted) << out.reason.toStdString();
    EXPECT_FALSE(exists(path(name)));

    const QList<QByteArray> names = trashedFrom(path(name));
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(read(trashed(names[0])), "content");
    const QByteArray infoFile = trashDir() + "/info/" + names[0] + ".trashinfo";
    const QByteArray raw = read(infoFile);
    EXPECT_TRUE(raw.startsWith("[Trash Info]\n")) << raw.constData();
    const qsizetype pathAt = raw.indexOf("\nPath=");
    ASSERT_GE(pathAt, 0) << raw.constData();
    const QByteArray pathLine = raw.mid(pathAt + 1, raw.indexOf('\n', pathAt + 1) - pathAt - 1);
    EXPECT_FALSE(pathLine.contains(' ')) << "not percent-encoded: " << pathLine.constData();
    const auto info = TrashInfo::read(infoFile);
    ASSERT_TRUE(info.has_value());
    EXPECT_GE(info->deletionDate, before);
    EXPECT_LE(info->deletionDate, QDateTime::currentDateTime().addSecs(1));
}

TEST_F(TrashTest, sameNameTwiceGetsTwoTrashEntries)
{
    Trash trash;
    for (int i = 0; i < 2; ++i) {
        write("twice.bak", QByteArray::number(i));
        EXPECT_EQ(trash.moveToTrash(identity("twice.bak")).status, DeleteOutcome::Deleted);
    }
    const QList<QByteArray> names = trashedFrom(path("twice.bak"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(read(trashed(names[0])), read(trashed(names[1])));
}

struct TrashRuleCase
{
    const char *name;
    void (*setUp)(const TrashTest &);
    DeleteOutcome::Status status;
    bool stays;
};

void PrintTo(const TrashRuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrashRules : public TrashTest, public ::testing::WithParamInterface<TrashRuleCase>
{
};

TEST_P(TrashRules, movesFilesAndLinksOnly)
{
    write("precious", "keep");
    GetParam().setUp(*this);
    const FileIdentity id = exists(path("t")) ? identity("t") : FileIdentity{path("t"), 1, 1};
    Trash trash;
    const DeleteOutcome out = trash.moveToTrash(id);
    EXPECT_EQ(out.status, GetParam().status) << out.reason.toStdString();
    EXPECT_EQ(exists(path("t")), GetParam().stays);
    EXPECT_EQ(trashedFrom(path("t")).size(), GetParam().status == DeleteOutcome::Deleted ? 1 : 0);
    EXPECT_EQ(read(path("precious")), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TrashRules,
    ::testing::Values(
        TrashRuleCase{"readOnlyFile",
                      [](const TrashTest &t) {
                          t.write("t");
                          ::chmod(t.path("t").constData(), 0444);
                      },
                      DeleteOutcome::Deleted, false},
        TrashRuleCase{"linkToPrecious",
                      [](const TrashTest &t) {
                          ::symlink(t.path("precious").constData(), t.path("t").constData());
                      },
                      DeleteOutcome::Deleted, false},
        TrashRuleCase{"folder", [](const TrashTest &t) { ::mkdir(t.path("t").constData(), 0755); },
                      DeleteOutcome::Failed, true},
        TrashRuleCase{"missing", [](const TrashTest &) {}, DeleteOutcome::Gone, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TrashTest, entriesOfTheTrashAreNotTrashedAgain)
{
    write("once.tmp", "data");
    Trash trash;
    ASSERT_EQ(trash.moveToTrash(identity("once.tmp")).status, DeleteOutcome::Deleted);
    const QList<QByteArray> names = trashedFrom(path("once.tmp"));
    ASSERT_EQ(names.size(), 1);
    const QByteArray inTrash = trashed(names[0]);
    const DeleteOutcome again = trash.moveToTrash(*FileIdentity::ofPath(inTrash));
    EXPECT_EQ(again.status, DeleteOutcome::Failed);
    EXPECT_EQ(read(inTrash), "data");
    EXPECT_EQ(trashedFrom(path("once.tmp")), names) << "its restore record is untouched";
    EXPECT_TRUE(trashedFrom(inTrash).isEmpty());
    // Deleting it for good is emptying the trash, which is allowed.
    EXPECT_EQ(safeUnlink(*FileIdentity::ofPath(inTrash)).status, DeleteOutcome::Deleted);
}

TEST_F(TrashTest, trashedLinkIsStillALink)
{
    write("precious", "keep");
    ASSERT_EQ(::symlink("precious", path("link").constData()), 0);
    Trash trash;
    ASSERT_EQ(trash.moveToTrash(identity("link")).status, DeleteOutcome::Deleted);
    const QList<QByteArray> names = trashedFrom(path("link"));
    ASSERT_EQ(names.size(), 1);
    struct stat st;
    ASSERT_EQ(::lstat(trashed(names[0]).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(TrashTest, changedEntriesAreNotTrashed)
{
    ASSERT_EQ(::mkdir(path("dir").constData(), 0755), 0);
    write("dir/t", "listed");
    const FileIdentity listed = identity("dir/t");
    ::rename(path("dir/t").constData(), path("moved").constData());
    write("dir/t", "stranger");
    Trash trash;
    DeleteOutcome out = trash.moveToTrash(listed);
    EXPECT_EQ(out.status, DeleteOutcome::Failed);
    EXPECT_EQ(out.reason, deletereason::changed());
    EXPECT_EQ(read(path("dir/t")), "stranger");

    // The folder itself moves and a link takes its place: the same inode is
    // reachable, but only through the link, which a path would follow.
    ::unlink(path("dir/t").constData());
    ::rename(path("moved").constData(), path("dir/t").constData());
    ::rename(path("dir").constData(), path("real").constData());
    ASSERT_EQ(::symlink("real", path("dir").constData()), 0);
    out = trash.moveToTrash(listed);
    EXPECT_EQ(out.status, DeleteOutcome::Failed);
    EXPECT_EQ(out.reason, deletereason::pathChanged());
    EXPECT_EQ(read(path("real/t")), "listed");
    EXPECT_TRUE(trashedFrom(path("dir/t")).isEmpty());
}

namespace {

// Plays the other side of a race: once right before the move (the
// .trashinfo is written) and once right after it.
class RacingTrash : public Trash
{
public:
    explicit RacingTrash(std::function<void()> beforeMove, std::function<void()> afterMove = {})
        : m_before(std::move(beforeMove)), m_after(std::move(afterMove))
    {
    }

protected:
    void reached(Moment moment, const SafeParent &) override
    {
        std::function<void()> &act = moment == Moment::InfoWritten ? m_before : m_after;
        if (act)
            std::exchange(act, nullptr)();
    }

private:
    std::function<void()> m_before;
    std::function<void()> m_after;
};

} // namespace

TEST_F(TrashTest, strangerTrashedInARaceIsMovedBack)
{
    write("t", "listed");
    RacingTrash trash([this] {
        ::rename(path("t").constData(), path("listed-moved-away").constData());
        write("t", "stranger");
    });
    const DeleteOutcome out = trash.moveToTrash(identity("t"));
    EXPECT_EQ(out.status, DeleteOutcome::Failed);
    EXPECT_EQ(read(path("t")), "stranger");
    EXPECT_EQ(read(path("listed-moved-away")), "listed");
    EXPECT_TRUE(trashedFrom(path("t")).isEmpty()) << "its .trashinfo went with it";
}

// The stranger is in the trash and its name has been taken again: it stays
// there, with a .trashinfo that tells where it came from, and the report
// says where it is.
TEST_F(TrashTest, strangerWhoseNameIsTakenStaysInTheTrashAndIsNamed)
{
    write("t", "listed");
    RacingTrash trash(
        [this] {
            ::rename(path("t").constData(), path("listed-moved-away").constData());
            write("t", "stranger");
        },
        [this] { write("t", "third"); });
    const DeleteOutcome out = trash.moveToTrash(identity("t"));
    EXPECT_EQ(out.status, DeleteOutcome::Failed);
    EXPECT_EQ(read(path("t")), "third");
    EXPECT_EQ(read(path("listed-moved-away")), "listed");
    const QList<QByteArray> names = trashedFrom(path("t"));
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(read(trashed(names[0])), "stranger");
    EXPECT_TRUE(out.reason.contains(QFile::decodeName(trashed(names[0]))))
        << out.reason.toStdString();
}

TEST_F(TrashTest, fileThatVanishesBeforeTheMoveIsGone)
{
    write("t", "listed");
    RacingTrash trash([this] { ::unlink(path("t").constData()); });
    EXPECT_EQ(trash.moveToTrash(identity("t")).status, DeleteOutcome::Gone);
    EXPECT_TRUE(trashedFrom(path("t")).isEmpty()) << "its .trashinfo is removed again";
}

TEST_F(TrashTest, unusableTrashLeavesFilesInPlace)
{
    const QByteArray dir = trashDir();
    const QByteArray aside = dir + ".aside";
    if (exists(dir)) {
        ASSERT_EQ(::rename(dir.constData(), aside.constData()), 0);
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QFile::decodeName(dir)).path()));
    {
        QFile plain(QFile::decodeName(dir));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    write("a", "one");
    write("b", "two");
    const QList<FileIdentity> targets{identity("a"), identity("b")};
    FileDeleter deleter(FileDeleter::MoveToTrash);
    const DeleteBatchResult result = deleter.run(targets);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(read(path("a")), "one");
    EXPECT_EQ(read(path("b")), "two");
    const QStringList lines = result.failureLines(targets);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QFile::decodeName(path("a")) + ": "));

    ::unlink(dir.constData());
    if (exists(aside))
        ::rename(aside.constData(), dir.constData());
}

TEST_F(TrashTest, trashCliListsAndRestores)
{
    if (QStandardPaths::findExecutable("trash-list").isEmpty() ||
        QStandardPaths::findExecutable("trash-restore").isEmpty())
        FAIL() << "trash-cli is not installed (scripts/install-deps.sh installs it)";
    write("restore me.tmp", "back");
    ASSERT_EQ(Trash().moveToTrash(identity("restore me.tmp")).status, DeleteOutcome::Deleted);

    QProcess list;
    list.start("trash-list", {});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_TRUE(list.readAllStandardOutput().contains(path("restore me.tmp")));

    QProcess restore;
    restore.setWorkingDirectory(QFile::decodeName(m_root));
    restore.start("trash-restore", {QFile::decodeName(path("restore me.tmp"))});
    restore.write("0\n");
    restore.closeWriteChannel();
    ASSERT_TRUE(restore.waitForFinished(30000));
    EXPECT_EQ(read(path("restore me.tmp")), "back") << restore.readAllStandardOutput().constData();
}

// Files on another file system than the home go to that volume's own trash
// ($topdir/.Trash-$uid, Path relative to the volume's top). The volume is a
// small ext4 image, loop-mounted in a private mount namespace (volume_helper).
namespace {

bool gioTrashWorks()
{
    if (QStandardPaths::findExecutable("gio").isEmpty() ||
        QStandardPaths::findExecutable("dbus-run-session").isEmpty())
        return false;
    QProcess p;
    p.start("dbus-run-session", {"--", "gio", "trash", "--list"});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST_F(TrashTest, fileOnAnotherVolumeGoesToThatVolumesTrash)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume();
    const QByteArray volume = testVolume();
    ASSERT_EQ(::mkdir(volume + "/sub", 0755), 0);
    const QByteArray file = volume + "/sub/f.tmp";
    QFile f(QFile::decodeName(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("on the volume");
    f.close();
    Trash trash;
    const DeleteOutcome out = trash.moveToTrash(*FileIdentity::ofPath(file));
    ASSERT_EQ(out.status, DeleteOutcome::Deleted) << out.reason.toStdString();
    const QByteArray volumeTrash = volume + "/.Trash-" + QByteArray::number(::getuid());
    EXPECT_EQ(read(volumeTrash + "/files/f.tmp"), "on the volume");
    const auto info = TrashInfo::read(volumeTrash + "/info/f.tmp.trashinfo");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->path, "sub/f.tmp");
    EXPECT_TRUE(trashedFrom(file).isEmpty()) << "nothing of it in the home trash";

    // The desktop's tools find it there and put it back.
    if (QStandardPaths::findExecutable("trash-restore").isEmpty())
        return;
    QProcess restore;
    restore.setProcessChannelMode(QProcess::MergedChannels);
    restore.setWorkingDirectory(QFile::decodeName(volume));
    restore.start("trash-restore", {});
    restore.write("0\n");
    restore.closeWriteChannel();
    ASSERT_TRUE(restore.waitForFinished(60000));
    EXPECT_EQ(read(file), "on the volume") << restore.readAll().constData();
    EXPECT_FALSE(exists(volumeTrash + "/info/f.tmp.trashinfo"));

    if (!gioTrashWorks())
        return;
    ASSERT_EQ(trash.moveToTrash(*FileIdentity::ofPath(file)).status, DeleteOutcome::Deleted);
    ASSERT_FALSE(exists(file));
    QProcess gio;
    gio.setProcessChannelMode(QProcess::SeparateChannels);
    // gio names the volume's entries with a location of its own: take it from
    // its list, by the original path.
    gio.start("dbus-run-session",
              {"--", "sh", "-c",
               "uri=$(gio trash --list | awk -F '\\t' -v p=\"$1\" '$2 == p {print $1}') && "
               "gio trash --restore \"$uri\"",
               "sh", QFile::decodeName(file)});
    ASSERT_TRUE(gio.waitForFinished(60000));
    EXPECT_EQ(read(file), "on the volume") << gio.readAllStandardError().constData();
}

// A bind mount shows a folder of the home's own file system, yet no rename
// crosses from it to the home trash: its files go to the trash at its own
// top, where the desktop's tools look for them.
TEST_F(TrashTest, fileOnABindMountGoesToThatMountsTrash)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "bind-mounting needs root";
    const QByteArray source = path("shown");
    const QByteArray mount = path("bound");
    ASSERT_EQ(::mkdir(source.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(mount.constData(), 0755), 0);
    if (::mount(source.constData(), mount.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    write("bound/f.tmp", "on the bind mount");
    DeleteOutcome out;
    {
        Trash trash; // holds the mount's trash open until it goes
        out = trash.moveToTrash(*FileIdentity::ofPath(mount + "/f.tmp"));
    }
    const QByteArray mountTrash = mount + "/.Trash-" + QByteArray::number(::geteuid());
    const QByteArray landed = read(mountTrash + "/files/f.tmp");
    const auto info = TrashInfo::read(mountTrash + "/info/f.tmp.trashinfo");
    ::umount(mount.constData());
    ASSERT_EQ(out.status, DeleteOutcome::Deleted) << out.reason.toStdString();
    EXPECT_EQ(landed, "on the bind mount");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->path, "f.tmp");
}

TEST_F(TrashTest, fileOnAVolumeWithoutUsableTrashStays)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume();
    const QByteArray volume = testVolume();
    // A plain file where the volume's trash folder would be made.
    QFile blocker(QFile::decodeName(volume + "/.Trash-" + QByteArray::number(::getuid())));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray file = volume + "/f.tmp";
    QFile f(QFile::decodeName(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("stays");
    f.close();
    FileDeleter deleter(FileDeleter::MoveToTrash);
    const QList<FileIdentity> targets{*FileIdentity::ofPath(file)};
    const DeleteBatchResult result = deleter.run(targets);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(read(file), "stays");
    EXPECT_EQ(result.failureLines(targets).size(), 1);
}

// Which trash of a volume takes a file, and which are refused because they
// were planted (a link, a folder of someone else, one others can enter).
struct VolumeTrashCase
{
    const char *name;
    void (*setUp)(const QByteArray &volume, const QByteArray &uid);
    const char *lands;    // trash folder below the volume's top; nullptr: the file stays
    unsigned mode = 0700; // the trash folder's mode afterwards (never changed)
};

void PrintTo(const VolumeTrashCase &c, std::ostream *os)
{
    *os << c.name;
}

class VolumeTrash : public TrashTest, public ::testing::WithParamInterface<VolumeTrashCase>
{
};

namespace {

constexpr uid_t kStranger = 54321;

void makeDir(const QByteArray &path, mode_t mode, uid_t owner = ::getuid())
{
    ASSERT_EQ(::mkdir(path.constData(), mode), 0) << path.constData();
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
    ASSERT_EQ(::chown(path.constData(), owner, owner), 0);
}

} // namespace

TEST_P(VolumeTrash, onlyATrashOfTheUsersOwnIsUsed)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume();
    const QByteArray volume = testVolume();
    const QByteArray uid = QByteArray::number(::getuid());
    ASSERT_EQ(::mkdir(volume + "/elsewhere", 0700), 0);
    GetParam().setUp(volume, uid);
    const QByteArray file = volume + "/f.tmp";
    QFile f(QFile::decodeName(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
    f.close();

    FileDeleter deleter(FileDeleter::MoveToTrash);
    const QList<FileIdentity> targets{*FileIdentity::ofPath(file)};
    const DeleteBatchResult result = deleter.run(targets);
    EXPECT_TRUE(QDir(QFile::decodeName(volume + "/elsewhere")).isEmpty())
        << "nothing is made through a planted link";
    if (!GetParam().lands) {
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(read(file), "data");
        EXPECT_EQ(result.failureLines(targets).size(), 1);
        return;
    }
    ASSERT_EQ(result.deleted, 1) << result.failureLines(targets).join('\n').toStdString();
    const QByteArray trash = volume + '/' + QByteArray(GetParam().lands).replace("$uid", uid);
    EXPECT_EQ(read(trash + "/files/f.tmp"), "data");
    const auto info = TrashInfo::read(trash + "/info/f.tmp.trashinfo");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->path, "f.tmp");
    struct stat st;
    ASSERT_EQ(::stat(trash.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, VolumeTrash,
    ::testing::Values(VolumeTrashCase{"none", [](const QByteArray &, const QByteArray &) {},
                                      ".Trash-$uid"},
                      VolumeTrashCase{"sharedSticky",
                                      [](const QByteArray &v, const QByteArray &) {
                                          makeDir(v + "/.Trash", 01777, 0);
                                      },
                                      ".Trash/$uid"},
                      VolumeTrashCase{"sharedNotSticky",
                                      [](const QByteArray &v, const QByteArray &) {
                                          makeDir(v + "/.Trash", 0777, 0);
                                      },
                                      ".Trash-$uid"},
                      VolumeTrashCase{"sharedIsALink",
                                      [](const QByteArray &v, const QByteArray &) {
                                          ::chmod((v + "/elsewhere").constData(), 01777);
                                          ::symlink("elsewhere", (v + "/.Trash").constData());
                                      },
                                      ".Trash-$uid"},
                      VolumeTrashCase{"sharedHoldsAStrangersFolder",
                                      [](const QByteArray &v, const QByteArray &uid) {
                                          makeDir(v + "/.Trash", 01777, 0);
                                          makeDir(v + "/.Trash/" + uid, 0700, kStranger);
                                      },
                                      ".Trash-$uid"},
                      VolumeTrashCase{"ownIsALink",
                                      [](const QByteArray &v, const QByteArray &uid) {
                                          ::symlink("elsewhere",
                                                    (v + "/.Trash-" + uid).constData());
                                      },
                                      nullptr},
                      VolumeTrashCase{"ownIsAStrangersFolder",
                                      [](const QByteArray &v, const QByteArray &uid) {
                                          makeDir(v + "/.Trash-" + uid, 0700, kStranger);
                                      },
                                      nullptr},
                      VolumeTrashCase{"ownIsOpenToOthers",
                                      [](const QByteArray &v, const QByteArray &uid) {
                                          makeDir(v + "/.Trash-" + uid, 0777);
                                      },
                                      nullptr},
                      // What trash-put makes under umask 022, files/ and
                      // info/ included: others may look, not write.
                      VolumeTrashCase{"ownReadableByOthers",
                                      [](const QByteArray &v, const QByteArray &uid) {
                                          makeDir(v + "/.Trash-" + uid, 0755);
                                          makeDir(v + "/.Trash-" + uid + "/files", 0755);
                                          makeDir(v + "/.Trash-" + uid + "/info", 0755);
                                      },
                                      ".Trash-$uid", 0755},
                      VolumeTrashCase{"ownWritableByItsGroup",
                                      [](const QByteArray &v, const QByteArray &uid) {
                                          makeDir(v + "/.Trash-" + uid, 0775);
                                      },
                                      nullptr},
                      VolumeTrashCase{"filesIsALink",
                                      [](const QByteArray &v, const QByteArray &uid) {
                                          makeDir(v + "/.Trash-" + uid, 0700);
                                          ::symlink("../elsewhere",
                                                    (v + "/.Trash-" + uid + "/files").constData());
                                      },
                                      nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// Names that are hard to trash (too long to carry ".trashinfo", not UTF-8,
// deeper than one path may be) come back under their whole original names
// with the desktop's own restore tools.
namespace {

enum class Restorer
{
    TrashCli,
    Gio
};

struct HardName
{
    const char *name;
    // Makes the file below the folder; returns its path.
    QByteArray (*make)(const QByteArray &folder);
    // Whether each tool can put it back. Where it cannot, for reasons of its
    // own, it must still list the entry with where it came from.
    bool trashCliRestores;
    bool gioRestores;
};

void PrintTo(const HardName &c, std::ostream *os)
{
    *os << c.name;
}

bool writeAt(int dirFd, const QByteArray &name, const QByteArray &data)
{
    UniqueFd fd(::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return fd.valid() && ::write(fd.get(), data.constData(), size_t(data.size())) == data.size();
}

QByteArray makeInFolder(const QByteArray &folder, const QByteArray &name)
{
    UniqueFd dir(::open(folder.constData(), O_PATH | O_DIRECTORY));
    return writeAt(dir.get(), name, "hard name") ? folder + '/' + name : QByteArray();
}

// Forty folders below the depth where the path passes PATH_MAX.
QByteArray makeDeep(const QByteArray &folder)
{
    UniqueFd dir(::open(folder.constData(), O_PATH | O_DIRECTORY));
    QByteArray path = folder;
    int levelsPast = 0;
    for (int i = 0; levelsPast < 40 && dir.valid(); ++i) {
        const QByteArray part = "level" + QByteArray::number(i).rightJustified(5, '0');
        ::mkdirat(dir.get(), part.constData(), 0755);
        dir.reset(::openat(dir.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
        path += '/' + part;
        if (path.size() > PATH_MAX)
            ++levelsPast;
    }
    return dir.valid() && writeAt(dir.get(), "deep.tmp", "hard name") ? path + "/deep.tmp"
                                                                      : QByteArray();
}

// Reads a file of any depth, folder by folder.
QByteArray readByParts(const QByteArray &path)
{
    const Result<SafeParent> parent = SafeParent::open(path);
    if (!parent)
        return "<no folder>";
    UniqueFd fd(::openat(parent->fd(), parent->leaf().constData(), O_RDONLY | O_CLOEXEC));
    char buffer[64];
    const ssize_t n = fd.valid() ? ::read(fd.get(), buffer, sizeof buffer) : -1;
    return n >= 0 ? QByteArray(buffer, n) : QByteArray("<missing>");
}

} // namespace

class HardNames : public TrashTest,
                  public ::testing::WithParamInterface<std::tuple<HardName, Restorer>>
{
};

TEST_P(HardNames, comeBackWithTheDesktopsRestore)
{
    const auto [hard, restorer] = GetParam();
    if (restorer == Restorer::TrashCli && QStandardPaths::findExecutable("trash-restore").isEmpty())
        FAIL() << "trash-cli is not installed (scripts/install-deps.sh installs it)";
    if (restorer == Restorer::Gio && !gioTrashWorks())
        GTEST_SKIP() << "gio trash with its trash: location (gvfs, a session bus) is not here";
    const QByteArray file = hard.make(m_root);
    ASSERT_FALSE(file.isEmpty());
    const auto id = FileIdentity::ofPath(file);
    ASSERT_TRUE(id.has_value());
    FileDeleter deleter(FileDeleter::MoveToTrash);
    const DeleteBatchResult result = deleter.run({*id});
    ASSERT_EQ(result.deleted, 1) << result.failureLines({*id}).join('\n').toStdString();
    EXPECT_EQ(readByParts(file), "<missing>");
    const QList<QByteArray> names = trashedFrom(file);
    ASSERT_EQ(names.size(), 1) << "Path= holds the whole original path";
    EXPECT_LE(names[0].size() + 10, NAME_MAX);

    const bool restores = restorer == Restorer::TrashCli ? hard.trashCliRestores : hard.gioRestores;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QFile::decodeName(m_root));
    if (!restores) {
        if (restorer == Restorer::TrashCli)
            p.start("trash-list", {});
        else
            p.start("dbus-run-session", {"--", "gio", "trash", "--list"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_TRUE(p.readAll().contains(m_root + '/')) << "the tool lists the entry";
        // By bytes: the home's own clean-up cannot remove a name that is not UTF-8.
        ::unlink(trashed(names[0]).constData());
        ::unlink((trashDir() + "/info/" + names[0] + ".trashinfo").constData());
        return;
    }
    if (restorer == Restorer::TrashCli) {
        // Lists what was trashed from below the working folder: this one file.
        p.start("trash-restore", {});
        p.write("0\n");
        p.closeWriteChannel();
    } else {
        const QByteArray uri = "trash:///" + names[0].toPercentEncoding();
        p.start("dbus-run-session", {"--", "gio", "trash", "--restore", QString::fromLatin1(uri)});
    }
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(readByParts(file), "hard name") << p.readAll().right(2000).constData();
    EXPECT_TRUE(trashedFrom(file).isEmpty());
}

// What the tools cannot do: a path longer than PATH_MAX cannot be handed to
// rename(2) in one piece, trash-cli 0.17 decodes Path= as UTF-8 (a byte that
// is not becomes U+FFFD), and gio 2.74 restores its own entries of such a
// name under the text "\xff" and fails on names with multi-byte letters once
// they pass about 40 letters. That our entries say what its own say is
// checked below.
INSTANTIATE_TEST_SUITE_P(
    Restore, HardNames,
    ::testing::Combine(
        ::testing::Values(HardName{"name250",
                                   [](const QByteArray &f) {
                                       return makeInFolder(f, QByteArray(246, 'n') + ".tmp");
                                   },
                                   true, true},
                          HardName{"name250Utf8",
                                   [](const QByteArray &f) {
                                       // 2-byte letters, so a cut at the limit would split one
                                       return makeInFolder(
                                           f, "x" + QByteArray("\xc3\xa9").repeated(122) + ".tmp");
                                   },
                                   true, false},
                          HardName{"notUtf8",
                                   [](const QByteArray &f) {
                                       return makeInFolder(f, "bad\xff\xfe name%.tmp");
                                   },
                                   false, false},
                          HardName{"deeperThanPathMax", makeDeep, false, false}),
        ::testing::Values(Restorer::TrashCli, Restorer::Gio)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Restorer::Gio ? "_gio" : "_trashCli");
    });

// The Path= line is the one gio writes for the same file, byte for byte.
TEST_F(TrashTest, pathLineIsTheOneGioWrites)
{
    if (QStandardPaths::findExecutable("gio").isEmpty())
        FAIL() << "gio is not installed (scripts/install-deps.sh installs it)";
    for (const QByteArray &name :
         {QByteArray("bad\xff\xfe name%.tmp"), QByteArray("\xc3\xa9t\xc3\xa9 #1+[x].tmp"),
          QByteArray("a~b-c_d.e=f&g,h;i'j.tmp")}) {
        QByteArray lines[2];
        for (int round = 0; round < 2; ++round) {
            write(name, "x");
            if (round == 0) {
                ASSERT_EQ(Trash().moveToTrash(identity(name)).status, DeleteOutcome::Deleted);
            } else {
                // The folder holds this one file; a glob hands gio its bytes.
                ASSERT_EQ(QProcess::execute("sh", {"-c", "cd \"$1\" && gio trash ./*", "sh",
                                                   QFile::decodeName(m_root)}),
                          0);
            }
            const QList<QByteArray> names = trashedFrom(path(name));
            ASSERT_EQ(names.size(), 1) << name.constData();
            const QByteArray info = trashDir() + "/info/" + names[0] + ".trashinfo";
            const QByteArray raw = read(info);
            const qsizetype at = raw.indexOf("\nPath=");
            lines[round] = raw.mid(at + 1, raw.indexOf('\n', at + 1) - at - 1);
            ::unlink(info.constData());
            ::unlink(trashed(names[0]).constData());
        }
        EXPECT_EQ(lines[0], lines[1]) << name.constData();
    }
}

// A trash that already holds many entries of one name: the new one takes a
// free name (never one of theirs), and what is there is left as it was. An
// entry of files/ whose .trashinfo is missing (a crash between the two) is
// not overwritten either.
// Each run of the program makes a trash object of its own; entries of one
// name left by many earlier runs must never use up the names to try.
TEST_F(TrashTest, manyRunsTrashingOneNameAllSucceed)
{
    constexpr int kRuns = 300;
    for (int run = 0; run < kRuns; ++run) {
        write("daily.tmp", QByteArray::number(run));
        ASSERT_EQ(Trash().moveToTrash(identity("daily.tmp")).status, DeleteOutcome::Deleted)
            << "run " << run;
    }
    const QList<QByteArray> names = trashedFrom(path("daily.tmp"));
    ASSERT_EQ(names.size(), kRuns);
    QSet<QByteArray> contents;
    for (const QByteArray &name : names)
        contents.insert(read(trashed(name)));
    EXPECT_EQ(contents.size(), kRuns) << "every run's file is kept under a name of its own";
}

TEST_F(TrashTest, clashesTakeAFreeNumberAndOverwriteNothing)
{
    write("primer");
    ASSERT_EQ(Trash().moveToTrash(identity("primer")).status, DeleteOutcome::Deleted);
    const QByteArray info = trashDir() + "/info/";
    const QByteArray files = trashDir() + "/files/";
    write("../clash-marker", "old");
    QList<QByteArray> taken{"clash.tmp"};
    for (int i = 2; i <= 1000; ++i)
        taken << "clash_" + QByteArray::number(i) + ".tmp";
    for (const QByteArray &name : taken)
        ASSERT_EQ(
            ::link(path("../clash-marker").constData(), (info + name + ".trashinfo").constData()),
            0);
    ASSERT_EQ(::link(path("../clash-marker").constData(), (files + "orphan.tmp").constData()), 0);

    Trash trash;
    write("clash.tmp", "new");
    ASSERT_EQ(trash.moveToTrash(identity("clash.tmp")).status, DeleteOutcome::Deleted);
    write("orphan.tmp", "new orphan");
    ASSERT_EQ(trash.moveToTrash(identity("orphan.tmp")).status, DeleteOutcome::Deleted);

    const QList<QByteArray> clash = trashedFrom(path("clash.tmp"));
    ASSERT_EQ(clash.size(), 1);
    EXPECT_FALSE(taken.contains(clash[0])) << clash[0].constData();
    EXPECT_EQ(read(trashed(clash[0])), "new");
    const QList<QByteArray> orphan = trashedFrom(path("orphan.tmp"));
    ASSERT_EQ(orphan.size(), 1);
    EXPECT_NE(orphan[0], "orphan.tmp");
    EXPECT_EQ(read(trashed(orphan[0])), "new orphan");
    EXPECT_EQ(read(files + "orphan.tmp"), "old");
    EXPECT_FALSE(exists(info + "orphan.tmp.trashinfo")) << "no record for the orphan is made";
    for (const QByteArray &name : taken)
        ASSERT_EQ(read(info + name + ".trashinfo"), "old") << name.constData();
    for (const QByteArray &name : taken)
        ::unlink((info + name + ".trashinfo").constData());
    ::unlink((files + "orphan.tmp").constData());
}

namespace {

// Which run of ours planned the file a record names.
enum class Planned
{
    ByKilledRun, // a run whose journal has no end
    ByEndedRun,  // a run that ended: it left nothing halfway
    ByNone,      // no run of ours: another program's record
};

// What a killed run left in the trash, by the record and its entry in files/.
struct StaleCase
{
    const char *what;
    const char *entry; // null: no entry; else its bytes
    mode_t entryMode;
    const char *record; // the record's bytes; null: a record of the file
    int age;            // seconds the record was written before (or, negative, after) the run began
    Planned planned;
    bool swept;
};

constexpr Planned Killed = Planned::ByKilledRun;

const StaleCase StaleCases[] = {
    {"record without its file", nullptr, 0, nullptr, 3600, Killed, true},
    {"empty record without its file", nullptr, 0, "", 3600, Killed, true},
    {"record beside an empty placeholder", "", 0, nullptr, 3600, Killed, true},
    {"record with its file", "x", 0644, nullptr, 3600, Killed, false},
    {"record with an empty file that has permissions", "", 0600, nullptr, 3600, Killed, false},
    {"placeholder-like file with bytes", "x", 0, nullptr, 3600, Killed, false},
    {"not a record, without a file", nullptr, 0, "notes", 3600, Killed, false},
    {"record without its file, newer than the run", nullptr, 0, nullptr, -3600, Killed, false},
    {"placeholder, newer than the run", "", 0, nullptr, -3600, Killed, false},
    {"another program's record without its file", nullptr, 0, nullptr, 3600, Planned::ByNone,
     false},
    {"another program's empty record", nullptr, 0, "", 3600, Planned::ByNone, false},
    {"another program's record beside an empty file", "", 0, nullptr, 3600, Planned::ByNone, false},
    {"record of a file an ended run planned", nullptr, 0, nullptr, 3600, Planned::ByEndedRun,
     false},
    {"record written before the killed run began", nullptr, 0, nullptr, 3 * 3600, Killed, false},
    {"record with a line of another program's", nullptr, 0, "X-Other=1\n", 3600, Killed, false},
};

// A journal of a run of ours that began two hours ago and planned `paths`;
// `ended`: it ran to its end.
void writeJournal(const QByteArray &dir, int id, const QList<QByteArray> &paths, bool ended)
{
    QByteArray text = "purlox98-run 1\nstarted " +
                      QByteArray::number(qint64(std::time(nullptr)) - 7200) +
                      "\nprogram test\naction trash\n";
    for (const QByteArray &p : paths)
        text += "plan 1 2 - 0 - " + TrashInfo::encodePath(p) + '\n';
    if (ended)
        text += "ended 1\n";
    const QByteArray file = dir + '/' + QByteArray::number(id) + ".run";
    UniqueFd fd(::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid()) << file.constData();
    ASSERT_EQ(::write(fd.get(), text.constData(), size_t(text.size())), text.size());
}

} // namespace

// A run killed between a record and its move leaves the record alone, or
// beside the placeholder that held the name; the next run that opens that
// trash removes both when the journal of a killed run planned that file, and
// leaves every other record and file as it is: another program's record
// without its file yet may be a move of its own in progress.
TEST_F(TrashTest, aKilledRunsRecordsWithoutTheirFilesAreSweptByTheNext)
{
    const QByteArray infoDir = trashDir() + "/info/";
    const QByteArray runs = path("state/purlox98/runs");
    ASSERT_EQ(QProcess::execute("mkdir", {"-p", QFile::decodeName(runs)}), 0);
    ::setenv("XDG_STATE_HOME", path("state").constData(), 1);
    write("opens-the-trash", "x");
    ASSERT_EQ(Trash().moveToTrash(identity("opens-the-trash")).status, DeleteOutcome::Deleted);
    QList<QByteArray> names;
    QList<QByteArray> killedPlan, endedPlan;
    for (const StaleCase &c : StaleCases) {
        const QByteArray name =
            "stale-" + QByteArray::number(names.size()) + '-' + QByteArray::number(::getpid());
        names << name;
        if (c.planned == Planned::ByKilledRun)
            killedPlan << path(name);
        else if (c.planned == Planned::ByEndedRun)
            endedPlan << path(name);
        const QByteArray info = infoDir + name + ".trashinfo";
        UniqueFd fd(::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd.valid()) << info.constData();
        const QByteArray record = TrashInfo::format(path(name), std::time(nullptr) - c.age);
        const QByteArray text = !c.record          ? record
                                : *c.record == 'X' ? record + c.record
                                                   : QByteArray(c.record);
        ASSERT_EQ(::write(fd.get(), text.constData(), size_t(text.size())), text.size());
        if (c.entry) {
            const QByteArray file = trashed(name);
            UniqueFd entry(::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            ASSERT_TRUE(entry.valid()) << file.constData();
            const qsizetype n = qsizetype(std::strlen(c.entry));
            ASSERT_EQ(::write(entry.get(), c.entry, size_t(n)), n);
            ASSERT_EQ(::fchmod(entry.get(), c.entryMode), 0);
        }
        const struct timespec times[2] = {{std::time(nullptr) - c.age, 0},
                                          {std::time(nullptr) - c.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, info.constData(), times, 0), 0);
    }

    writeJournal(runs, 1, killedPlan, false);
    writeJournal(runs, 2, endedPlan, true);
    write("next-run", "x");
    ASSERT_EQ(Trash().moveToTrash(identity("next-run")).status, DeleteOutcome::Deleted);
    ::unsetenv("XDG_STATE_HOME");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const StaleCase &c = StaleCases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exists(infoDir + names[i] + ".trashinfo"), !c.swept);
        EXPECT_EQ(exists(trashed(names[i])), c.entry && !c.swept);
        ::unlink((infoDir + names[i] + ".trashinfo").constData());
        ::unlink(trashed(names[i]).constData());
    }
}
