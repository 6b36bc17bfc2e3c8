// purlox98-cli's reading of the window's stored settings: each value in its
// own field, in the window's read order.
#include "cli/clisettings.h"

#include "core/errors.h"
#include "platform/settings/hivefile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString SettingsKey = QStringLiteral("Software\\Norvale\\Purlox 98");

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The values the tool uses, in the window's read order: what a first run
// gives, a stored text unlike it, and the field the tool keeps it in.
struct Stored
{
    const char *name;
    QString firstRun;
    QString other;
    std::function<QString(const CliSettings &)> held;
};

const std::vector<Stored> &used()
{
    static const QString normal = QStringLiteral(
        "*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,backup*.wbk,"
        "*.$$$,*.ncb");
    static const std::vector<Stored> values{
        {"Filter1", "<not set>", "One", [](const CliSettings &s) { return s.filterNames[0]; }},
        {"Filter2", "<not set>", "Two", [](const CliSettings &s) { return s.filterNames[1]; }},
        {"Filter3", "<not set>", "Three", [](const CliSettings &s) { return s.filterNames[2]; }},
        {"Filter4", "<not set>", "Four", [](const CliSettings &s) { return s.filterNames[3]; }},
        {"Filter5", "<not set>", "Five", [](const CliSettings &s) { return s.filterNames[4]; }},
        {"DirectoryMask", "\\", "\\Data", [](const CliSettings &s) { return s.directoryMask; }},
        {"IgnoreHiddenFiles", "1", "0", [](const CliSettings &s) { return flag(s.ignoreHidden); }},
        {"IgnoreReadOnlyFiles", "1", "0",
         [](const CliSettings &s) { return flag(s.ignoreReadOnly); }},
        {"IgnoreSystemFiles", "1", "0", [](const CliSettings &s) { return flag(s.ignoreSystem); }},
        {"IgnoreZeroLengthFiles", "1", "0",
         [](const CliSettings &s) { return flag(s.ignoreZeroLength); }},
        {"UseRecycleBin", "1", "0", [](const CliSettings &s) { return flag(s.useRecycleBin); }},
        {"FilesToFind", normal, "*.n", [](const CliSettings &s) { return s.normalList; }},
        {"ExtraFilesToFind", "*.fts,*.gid", "*.e",
         [](const CliSettings &s) { return s.extraList; }},
        {"UserFilesToFind1", "", "*.u1", [](const CliSettings &s) { return s.userLists[0]; }},
        {"UserFilesToFind2", "", "*.u2", [](const CliSettings &s) { return s.userLists[1]; }},
        {"UserFilesToFind3", "", "*.u3", [](const CliSettings &s) { return s.userLists[2]; }},
        {"UserFilesToFind4", "", "*.u4", [](const CliSettings &s) { return s.userLists[3]; }},
        {"UserFilesToFind5", "", "*.u5", [](const CliSettings &s) { return s.userLists[4]; }},
    };
    return values;
}

class StoredSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("PURLOX_REGISTRY", hive().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("PURLOX_REGISTRY"); }

    QString hive() const { return m_dir.filePath("HKCU.reg"); }

    // A new hive holding only `values`.
    void store(const QList<RegValue> &values) const
    {
        QFile::remove(hive());
        HiveFile file(hive());
        ASSERT_TRUE(file.createKey(SettingsKey, Registry::Persist::Now));
        const SysResult stored = file.setValues(SettingsKey, values);
        ASSERT_TRUE(stored) << stored.error().message.toStdString();
    }

    // The message load() fails with, or "" when it reads.
    static QString failure()
    {
        try {
            CliSettings::load();
        } catch (const PurloxError &e) {
            return e.message();
        }
        return QString();
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(StoredSettings, aFirstRunGivesEveryDefault)
{
    const CliSettings s = CliSettings::load();
    for (const Stored &v : used())
        EXPECT_EQ(v.held(s), v.firstRun) << v.name;
}

TEST_F(StoredSettings, eachValueLandsInItsOwnField)
{
    for (const Stored &v : used()) {
        SCOPED_TRACE(v.name);
        store({RegValue::text(v.name, v.other)});
        const CliSettings s = CliSettings::load();
        for (const Stored &w : used())
            EXPECT_EQ(w.held(s), &w == &v ? v.other : w.firstRun) << w.name;
    }
}

// With every value from one on of the wrong type, the message names that
// one: the tool reads in the window's order. The sound option it never
// reads, so a wrong one stops nothing.
TEST_F(StoredSettings, readsInTheWindowsOrderAndLeavesTheSoundOptionUnread)
{
    for (std::size_t first = 0; first < used().size(); ++first) {
        QList<RegValue> wrong{RegValue::dword("PlaySounds", 1)};
        for (std::size_t i = first; i < used().size(); ++i)
            wrong << RegValue::dword(used()[i].name, 1);
        store(wrong);
        EXPECT_EQ(failure().section(u'\r', 0, 0),
                  QStringLiteral("Invalid data type for '%1'").arg(used()[first].name));
    }
    store({RegValue::dword("PlaySounds", 1)});
    EXPECT_EQ(failure(), QString());
}

} // namespace
