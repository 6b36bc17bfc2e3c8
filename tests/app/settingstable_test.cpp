// The stored values as the window reads and writes them: their names, read
// order, first-run contents and the member each lands in, against the one
// table both the window and purlox98-cli take them from.
#include "mainform_helper.h"

#include "core/settingsdefaults.h"
#include "platform/settings/hivefile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Every value in the order the window reads it: what a first run holds and
// writes for it, a stored text unlike any default, and where the window
// holds it (in its stored form).
struct Stored
{
    const char *name;
    QString firstRun;
    QString other;
    std::function<QString(TfrmMain &)> held;
};

const QString NormalSorted = QStringLiteral("*.?~?,*.~*,*.$$$,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,"
                                            "*.ncb,*.pch,*.rws,*.sbr,*.tmp,~*.*,backup*.wbk");

const std::vector<Stored> &format()
{
    static const std::vector<Stored> values{
        {"Filter1", "<not set>", "One", [](TfrmMain &f) { return f.filterName(1); }},
        {"Filter2", "<not set>", "Two", [](TfrmMain &f) { return f.filterName(2); }},
        {"Filter3", "<not set>", "Three", [](TfrmMain &f) { return f.filterName(3); }},
        {"Filter4", "<not set>", "Four", [](TfrmMain &f) { return f.filterName(4); }},
        {"Filter5", "<not set>", "Five", [](TfrmMain &f) { return f.filterName(5); }},
        {"DirectoryMask", "\\", "\\Data", [](TfrmMain &f) { return f.edtDirectory->text(); }},
        {"IgnoreHiddenFiles", "1", "0", [](TfrmMain &f) { return flag(f.ignoreHiddenFiles()); }},
        {"IgnoreReadOnlyFiles", "1", "0",
         [](TfrmMain &f) { return flag(f.ignoreReadOnlyFiles()); }},
        {"IgnoreSystemFiles", "1", "0", [](TfrmMain &f) { return flag(f.ignoreSystemFiles()); }},
        {"IgnoreZeroLengthFiles", "1", "0",
         [](TfrmMain &f) { return flag(f.ignoreZeroLengthFiles()); }},
        {"UseRecycleBin", "1", "0", [](TfrmMain &f) { return flag(f.useRecycleBin()); }},
        {"PlaySounds", "1", "0", [](TfrmMain &f) { return flag(f.playSounds()); }},
        {"FilesToFind", NormalSorted, "*.n",
         [](TfrmMain &f) { return f.normalList().commaText(); }},
        {"ExtraFilesToFind", "*.fts,*.gid", "*.e",
         [](TfrmMain &f) { return f.extraList().commaText(); }},
        {"UserFilesToFind1", "", "*.u1", [](TfrmMain &f) { return f.userList(1).commaText(); }},
        {"UserFilesToFind2", "", "*.u2", [](TfrmMain &f) { return f.userList(2).commaText(); }},
        {"UserFilesToFind3", "", "*.u3", [](TfrmMain &f) { return f.userList(3).commaText(); }},
        {"UserFilesToFind4", "", "*.u4", [](TfrmMain &f) { return f.userList(4).commaText(); }},
        {"UserFilesToFind5", "", "*.u5", [](TfrmMain &f) { return f.userList(5).commaText(); }},
    };
    return values;
}

// The write order with only the values in `kept`.
QStringList writeOrderOf(const QStringList &kept)
{
    QStringList names;
    for (const QString &name : writeOrder())
        if (kept.contains(name))
            names << name;
    return names;
}

class SettingsTableTest : public ::testing::Test
{
protected:
    void SetUp() override { testApp(); }

    MessageBoxRecorder recorder;
};

TEST_F(SettingsTableTest, TheTableHoldsTheStoredValuesInReadAndWriteOrder)
{
    ASSERT_EQ(SettingsDefaults::ValueCount, format().size());
    for (std::size_t i = 0; i < format().size(); ++i)
        EXPECT_EQ(SettingsDefaults::Values[i].name, QLatin1String(format()[i].name)) << i;
    QStringList written;
    for (std::size_t index : SettingsDefaults::WriteOrder)
        written << SettingsDefaults::Values[index].name.toString();
    EXPECT_EQ(written, writeOrder());
}

// A first run on a new hive file: every value in write order, each a plain
// string holding its default.
TEST_F(SettingsTableTest, AFirstRunStoresEveryDefault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hive = dir.filePath("HKCU.reg");
    qputenv("PURLOX_REGISTRY", hive.toLocal8Bit());
    auto form = makeForm(nullptr);
    ASSERT_TRUE(form->startupComplete());
    form->close();
    form.reset();
    qunsetenv("PURLOX_REGISTRY");

    ASSERT_TRUE(QFile::exists(hive));
    HiveFile stored(hive);
    EXPECT_EQ(stored.valueNames(SettingsKey), writeOrder());
    for (const Stored &s : format()) {
        SCOPED_TRACE(s.name);
        const std::optional<RegValue> v = stored.value(SettingsKey, s.name);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, RegValue::text(s.name, s.firstRun));
    }
}

// Each value reaches its own member and goes back under its own name. It
// is stored as an expandable string, so the close rewrites it (as a plain
// string) and every other value keeps its default.
TEST_F(SettingsTableTest, EachValueLandsInItsOwnMemberAndGoesBackUnderItsName)
{
    for (const Stored &s : format()) {
        SCOPED_TRACE(s.name);
        auto registry = std::make_shared<RecordingRegistry>();
        registry->createKey(SettingsKey, Registry::Persist::Now);
        registry->HiveTree::setValue(SettingsKey,
                                     RegValue::text(s.name, s.other, RegType::ExpandSz));
        auto form = makeForm(registry);
        ASSERT_TRUE(form->startupComplete());
        for (const Stored &t : format())
            EXPECT_EQ(t.held(*form), &t == &s ? s.other : t.firstRun) << t.name;

        form->close();
        EXPECT_EQ(registry->writes, writeOrder());
        for (const Stored &t : format())
            EXPECT_EQ(registry->value(SettingsKey, t.name),
                      RegValue::text(t.name, &t == &s ? s.other : t.firstRun))
                << t.name;
    }
}

// A value that cannot be read stops the reading there: the values before it
// in read order were taken and are written back, none after it.
TEST_F(SettingsTableTest, AnUnreadableValueStopsTheReadingInReadOrder)
{
    QStringList readBefore;
    for (const Stored &s : format()) {
        SCOPED_TRACE(s.name);
        auto registry = std::make_shared<RecordingRegistry>();
        storeDword(*registry, s.name, 1);
        recorder.boxes.clear();
        auto form = makeForm(registry);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Invalid data type for '%1'").arg(s.name));
        EXPECT_FALSE(form->startupComplete());

        form->show();
        pumpEvents();
        ASSERT_TRUE(form->closeSequenceDone());
        EXPECT_EQ(registry->writes, writeOrderOf(readBefore));
        EXPECT_EQ(registry->value(SettingsKey, s.name), RegValue::dword(s.name, 1));
        readBefore << s.name;
    }
}

} // namespace
