// The settings object: reads, writes and their failures, over a tree in memory
// and over the hive file.
#include "core/errors.h"
#include "platform/settings/hivefile.h"
#include "platform/settings/hivefiletext.h"
#include "platform/settings/reginifile.h"

#include "registrytest_helper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The fixture and the settings object share one in-memory tree, so a test can plant a value of any
// type behind the object's back, or look at what a write really stored, without a file in between.
class RegIniOverTree : public ::testing::Test
{
protected:
    RegIniOverTree() : tree(std::make_shared<HiveTree>()), ini(tree, keyPath) {}

    // Puts a value straight into the section, bypassing the settings object. The key is created
    // first because opening the settings does not make the section; storing the same name again
    // replaces the value.
    void store(const RegValue &v)
    {
        tree->createKey(sectionKey, Registry::Persist::Now);
        tree->setValue(sectionKey, v);
    }

    // Must stay declared before ini: members are initialised in declaration order, and ini's
    // constructor is given this pointer.
    std::shared_ptr<HiveTree> tree;
    TRegIniFile ini;
};

TEST_F(RegIniOverTree, OpeningCreatesTheKeyButNoSection)
{
    EXPECT_TRUE(tree->keyExists("Software\\Norvale"));
    // Key names are matched without regard to case.
    EXPECT_TRUE(tree->keyExists("software\\NORVALE"));
    EXPECT_FALSE(tree->keyExists(sectionKey));
    // The object reports the path it was opened with, without the section.
    EXPECT_EQ(ini.key(), QStringLiteral("Software\\Norvale"));
}

// Two kinds of absence are covered: first the whole section is missing, then the section is there
// but lacks the value. Both must give the caller's default and not an error.
TEST_F(RegIniOverTree, MissingValuesGiveTheDefault)
{
    EXPECT_EQ(ini.ReadString(section, "Filter1", "<not set>"), QStringLiteral("<not set>"));
    EXPECT_TRUE(ini.ReadBool(section, "UseRecycleBin", true));
    // An unrelated value brings the section into being, so the reads below fail to find the value
    // and no longer the key.
    store(RegValue::text("Other", "x"));
    EXPECT_EQ(ini.ReadString(section, "Filter1", "<not set>"), QStringLiteral("<not set>"));
    EXPECT_FALSE(ini.ReadBool(section, "UseRecycleBin", false));
}

TEST_F(RegIniOverTree, ReadsStrings)
{
    store(RegValue::text("Empty", ""));
    store(RegValue::text("Mask", "%WINDIR%\\Temp", RegType::ExpandSz));
    // The text carries a zero character in its middle; the read below ends there and gives "ab".
    store(RegValue::text("Nul", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")));
    // A number type with no bytes at all is the exception to the type check: it reads as empty
    // text, neither as an error nor as the default.
    store(raw("NoData", RegType::Dword, QByteArray()));
    store(RegValue::text("Case", "kept"));
    EXPECT_EQ(ini.ReadString(section, "Empty", "def"), QString());
    // Variables in an expandable string are returned as written, so expanding them is left to the
    // caller.
    EXPECT_EQ(ini.ReadString(section, "Mask", "def"), QStringLiteral("%WINDIR%\\Temp"));
    EXPECT_EQ(ini.ReadString(section, "Nul", "def"), QStringLiteral("ab"));
    EXPECT_EQ(ini.ReadString(section, "NoData", "def"), QString());
    EXPECT_EQ(ini.ReadString(section, "CASE", "def"), QStringLiteral("kept"));
    // The section name, like the value name, is found in any case.
    EXPECT_EQ(ini.ReadString("PURLOX 98", "case", "def"), QStringLiteral("kept"));
}

// A value that exists with the wrong type throws even though a default was passed; the default
// stands in for absent values and, in ReadBool, for text that is no integer. The tree gives no
// place to report, so the message is a single line.
TEST_F(RegIniOverTree, OtherTypesFailWithTheValueName)
{
    store(RegValue::dword("IgnoreHiddenFiles", 1));
    store(raw("Blob", RegType::Binary, "1"));
    // The length is passed because the constructor would otherwise stop at the first zero and keep
    // one byte of the four.
    store(raw("Multi", RegType::MultiSz, QByteArray("a\0\0\0", 4)));
    const QString expected = QStringLiteral("Invalid data type for 'IgnoreHiddenFiles'");
    EXPECT_EQ(thrown([&] { ini.ReadString(section, "IgnoreHiddenFiles", ""); }), expected);
    EXPECT_EQ(thrown([&] { ini.ReadBool(section, "IgnoreHiddenFiles", true); }), expected);
    EXPECT_EQ(thrown([&] { ini.ReadString(section, "Blob", ""); }),
              QStringLiteral("Invalid data type for 'Blob'"));
    EXPECT_EQ(thrown([&] { ini.ReadBool(section, "Multi", true); }),
              QStringLiteral("Invalid data type for 'Multi'"));
}

// Each text is read with both defaults. Equal results mean the text itself decided; false then
// true means it was rejected and the default came through.
struct BoolCase
{
    const char16_t *text;
    bool whenDefaultFalse;
    bool whenDefaultTrue;
};

// The text counts only if the whole of it is a decimal integer, sign allowed, within the signed
// 32-bit range; any number but zero is then true. So "007" is 7 and true, while "1x", " 1" and
// "0x1" fall back to the default.
TEST_F(RegIniOverTree, ReadBoolTakesTheWholeTextAsAnInteger)
{
    const BoolCase cases[] = {
        {u"0", false, false},
        {u"1", true, true},
        {u"2", true, true},
        {u"-1", true, true},
        {u"+0", false, false},
        {u"-0", false, false},
        {u"007", true, true},
        {u"2147483647", true, true},
        {u"-2147483648", true, true},
        {u"2147483648", false, true}, // out of range: the default
        {u"99999999999", false, true},
        {u"-2147483649", false, true},
        {u"", false, true},
        {u"1x", false, true},
        {u"x1", false, true},
        {u" 1", false, true},
        {u"1 ", false, true},
        {u"yes", false, true},
        {u"true", false, true},
        {u"-", false, true},
        {u"0x1", false, true},
        {u"\u0661", false, true}, // Arabic-Indic one is no decimal digit here
    };
    for (const BoolCase &c : cases) {
        // The same name is used throughout, so each case overwrites the one before it.
        store(RegValue::text("B", QString::fromUtf16(c.text)));
        EXPECT_EQ(ini.ReadBool(section, "B", false), c.whenDefaultFalse)
            << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(ini.ReadBool(section, "B", true), c.whenDefaultTrue)
            << QString::fromUtf16(c.text).toStdString();
    }
}

// The section does not exist when the first write comes; the write has to create it. Booleans are
// stored as the texts "1" and "0", which is what ReadBool parses.
TEST_F(RegIniOverTree, WritesCreateTheSectionAndStoreText)
{
    ini.WriteString(section, "DirectoryMask", "\\Windows");
    ini.WriteBool(section, "PlaySounds", true);
    ini.WriteBool(section, "UseRecycleBin", false);
    // Compares the whole value, so a wrong type or a changed spelling of the name would fail too.
    EXPECT_EQ(tree->value(sectionKey, "DirectoryMask"),
              RegValue::text("DirectoryMask", "\\Windows"));
    EXPECT_EQ(tree->value(sectionKey, "PlaySounds")->textData(), QStringLiteral("1"));
    EXPECT_EQ(tree->value(sectionKey, "UseRecycleBin")->textData(), QStringLiteral("0"));
    // A value of another type is replaced by the text.
    store(RegValue::dword("IgnoreHiddenFiles", 7));
    ini.WriteBool(section, "IgnoreHiddenFiles", true);
    // The number type must be gone: had it stayed, the ReadBool below would throw for the data
    // type.
    EXPECT_EQ(tree->value(sectionKey, "IgnoreHiddenFiles")->type, RegType::Sz);
    EXPECT_TRUE(ini.ReadBool(section, "IgnoreHiddenFiles", false));
}

// A hive in memory whose writes fail, to see which message each step gives.
class FailingRegistry : public HiveTree
{
public:
    // Both switches can be flipped while a settings object is using the registry, so one object
    // can meet a failure and then a recovery.
    bool failCreate = false;
    bool failSet = false;
    SysResult createKey(const QString &key, Persist persist) override
    {
        // Only creations asked for with Persist::Now are refused; others still reach the tree.
        if (failCreate && persist == Persist::Now)
            return SysError::said(QString());
        return HiveTree::createKey(key, persist);
    }
    // The error names the operation and the place but has an empty reason, and the message the
    // test expects is then the first line alone.
    SysResult setValue(const QString &key, const RegValue &value) override
    {
        if (failSet)
            return SysError::said(QString()).on(QStringLiteral("set"), valuePath(key, value.name));
        return HiveTree::setValue(key, value);
    }
};

// A write has two steps, making the section and setting the value, and each has its own message.
// The switches make them fail in turn, and the last write shows that the object is usable after
// both failures.
TEST(RegIniFailures, WriteMessages)
{
    auto reg = std::make_shared<FailingRegistry>();
    TRegIniFile ini(reg, keyPath);
    // Switched on only after ini was built, so that opening the key is not what fails.
    reg->failCreate = true;
    EXPECT_EQ(thrown([&] { ini.WriteString(section, "Filter1", "x"); }),
              QStringLiteral("Failed to create key Purlox 98"));
    reg->failCreate = false;
    reg->failSet = true;
    EXPECT_EQ(thrown([&] { ini.WriteBool(section, "PlaySounds", true); }),
              QStringLiteral("Failed to set data for 'PlaySounds'"));
    EXPECT_TRUE(reg->keyExists(sectionKey)); // the key was made before the value failed
    reg->failSet = false;
    // An empty result from thrown means that nothing was thrown.
    EXPECT_EQ(thrown([&] { ini.WriteString(section, "Filter1", "x"); }), QString());
}

// A hive in memory that refuses the value of one name, and says why.
class RefusingRegistry : public HiveTree
{
public:
    // Compared exactly, case included: refusing "A" lets "a" through. Empty refuses none of the
    // names used here.
    QString refuse;
    // Names in the order they arrived, repeats included; a refused name is not recorded.
    QStringList stored;
    SysResult setValue(const QString &key, const RegValue &value) override
    {
        if (value.name == refuse)
            return SysError::said(QStringLiteral("the store is full"))
                .on(QStringLiteral("set"), valuePath(key, value.name));
        stored << value.name;
        return HiveTree::setValue(key, value);
    }
};

// Collected writes reach the store only at EndUpdate, in their order; a
// failure names the value as a lone write of it would have, with the
// store's reason on a second line.
TEST(RegIniUpdate, CollectedWritesAreStoredTogether)
{
    struct Case
    {
        const char *what;
        // Decides the message when the first value is refused: in a new section the failure is
        // reported as creating the key, in an existing one as setting the value.
        bool sectionExists;
        QString refuse;
        QString message;
    };
    // With "C" refused, the section is new as well, but "A" and "B" went in before it, so the
    // message names the value and not the key.
    const Case cases[] = {
        {"all stored", false, "", ""},
        {"first value refused, new section", false, "A",
         "Failed to create key Purlox 98\rthe store is full"},
        {"first value refused, section there", true, "A",
         "Failed to set data for 'A'\rthe store is full"},
        {"a later value refused", false, "C", "Failed to set data for 'C'\rthe store is full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto reg = std::make_shared<RefusingRegistry>();
        if (c.sectionExists)
            reg->createKey(sectionKey, Registry::Persist::Now);
        TRegIniFile ini(reg, keyPath);
        // Set before the update begins, yet the refusal shows only at EndUpdate, because the
        // collected writes do not touch the store.
        reg->refuse = c.refuse;
        ini.BeginUpdate();
        ini.WriteString(section, "A", "1");
        ini.WriteBool(section, "B", true);
        ini.WriteString(section, "C", "3");
        // The same value as "A" in another case. It is sent as a fourth write of its own and not
        // merged into the first, so its text wins while the name keeps its first spelling.
        ini.WriteString(section, "a", "again");
        EXPECT_TRUE(reg->stored.isEmpty());
        EXPECT_EQ(thrown([&] { ini.EndUpdate(); }), c.message);
        if (c.message.isEmpty()) {
            // Four writes arrive but three names remain, since "a" replaced the text of "A".
            EXPECT_EQ(reg->stored, QStringList({"A", "B", "C", "a"}));
            EXPECT_EQ(reg->valueNames(sectionKey), QStringList({"A", "B", "C"}));
            EXPECT_EQ(ini.ReadString(section, "A", ""), QStringLiteral("again"));
        }
        // Nothing is left over for a later update; writes are direct again.
        reg->refuse.clear();
        reg->stored.clear();
        // An empty update right after the earlier one: if a failed EndUpdate had kept its writes,
        // they would be stored here.
        ini.BeginUpdate();
        ini.EndUpdate();
        EXPECT_TRUE(reg->stored.isEmpty());
        ini.WriteString(section, "D", "4");
        EXPECT_EQ(reg->stored, QStringList({"D"}));
    }
}

// --- over the hive file ---

class RegIniOverFile : public ::testing::Test
{
protected:
    // The variable must be set before a settings object is built from keyPath alone, as that is
    // how it finds the file. The two folders in the path do not exist yet, so the first write has
    // to make them.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        hive = dir.filePath("cfg/purlox98/HKCU.reg");
        qputenv("PURLOX_REGISTRY", hive.toLocal8Bit());
    }
    // The environment belongs to the whole process; left set, it would point later tests at a
    // folder that is deleted with this fixture.
    void TearDown() override { qunsetenv("PURLOX_REGISTRY"); }

    // Plays the part of another program or an editor: the file is truncated and rewritten in
    // place, with no lock or rename. A failed ASSERT here ends only this helper, not the calling
    // test.
    void writeHive(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(hive).absolutePath());
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The marker for a missing file is no valid hive text, so a comparison can tell a missing file
    // from an empty one.
    QByteArray hiveBytes()
    {
        QFile f(hive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString hive;
};

TEST_F(RegIniOverFile, FirstRunWritesTheFileAtTheFirstWrite)
{
    {
        TRegIniFile ini(keyPath);
        EXPECT_EQ(ini.ReadString(section, "Filter3", "<not set>"), QStringLiteral("<not set>"));
        // Opening and reading must not touch the disk, although opening already creates the key in
        // memory.
        EXPECT_FALSE(QFile::exists(hive));
        ini.WriteString(section, "Filter3", "");
        ini.WriteString(section, "FilesToFind", "*.bak,*.TMP");
        ini.WriteBool(section, "PlaySounds", false);
    }
    // Pins the exact layout: each parent key has its own header, values stand in the order they
    // were written, and booleans are quoted text like the rest.
    EXPECT_EQ(hiveBytes(), QByteArray("REGEDIT4\n\n"
                                      "[HKEY_CURRENT_USER\\Software]\n\n"
                                      "[HKEY_CURRENT_USER\\Software\\Norvale]\n\n"
                                      "[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\n"
                                      "\"Filter3\"=\"\"\n"
                                      "\"FilesToFind\"=\"*.bak,*.TMP\"\n"
                                      "\"PlaySounds\"=\"0\"\n\n"));
    // A new object has to load the file, so these reads check what was saved and not what the
    // first object remembers.
    TRegIniFile again(keyPath);
    EXPECT_EQ(again.ReadString(section, "Filter3", "<not set>"), QString());
    EXPECT_EQ(again.ReadString(section, "FilesToFind", ""), QStringLiteral("*.bak,*.TMP"));
    EXPECT_FALSE(again.ReadBool(section, "PlaySounds", true));
}

TEST_F(RegIniOverFile, ReadsAHandWrittenFile)
{
    writeHive("REGEDIT4\r\n; by hand\r\n[HKEY_CURRENT_USER\\SOFTWARE\\norvale\\purlox 98]\r\n"
              "\"directorymask\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\r\n"
              "\"UseRecycleBin\"=\"\"\r\n\"IgnoreHiddenFiles\"=dword:00000001\r\n");
    TRegIniFile ini(keyPath);
    // The hex(2) bytes come back as text without their closing zero, and the variable is not
    // expanded.
    EXPECT_EQ(ini.ReadString(section, "DirectoryMask", "\\"), QStringLiteral("%TMP%"));
    // The stored text is empty, which is no integer, so the default of true is the answer.
    EXPECT_TRUE(ini.ReadBool(section, "UseRecycleBin", true));
    // The message names the value and, on its second line, the file and key
    // that hold it.
    const QStringList lines =
        thrown([&] { ini.ReadBool(section, "IgnoreHiddenFiles", true); }).split(u'\r');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Invalid data type for 'IgnoreHiddenFiles'"));
    EXPECT_TRUE(lines[1].contains(hive)) << lines[1].toStdString();
    // The key is spelled as the program asks for it, not in the mixed case of the file; contains()
    // would notice the difference.
    EXPECT_TRUE(lines[1].contains("HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98"))
        << lines[1].toStdString();
}

TEST_F(RegIniOverFile, AnUnreadableFileIsReportedAndNeverWritten)
{
    const QByteArray broken = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\n"
                              "\"Filter1\"=\"cut off";
    writeHive(broken);
    const QString message = thrown([&] { TRegIniFile ini(keyPath); });
    EXPECT_TRUE(message.contains(hive)) << message.toStdString();
    EXPECT_TRUE(message.contains("line 3")) << message.toStdString();

    // A program that had opened the file before it broke cannot write either.
    writeHive("REGEDIT4\n");
    // Opened while the file holds only its header, so this object knows of no section when the
    // file breaks under it.
    TRegIniFile ini(keyPath);
    writeHive(broken);
    const QStringList lines =
        thrown([&] { ini.WriteString(section, "Filter1", "x"); }).split(u'\r');
    ASSERT_EQ(lines.size(), 2);
    // The section was not in the file as this object read it, so the write fails at creating the
    // key, before it gets to the value.
    EXPECT_EQ(lines[0], QStringLiteral("Failed to create key Purlox 98"));
    EXPECT_TRUE(lines[1].contains(hive)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("line 3")) << lines[1].toStdString();
    EXPECT_EQ(hiveBytes(), broken);
}

// An update is one replace of the file: every value or none of them, added
// values in their order, merged with what other programs stored meanwhile.
TEST_F(RegIniOverFile, AnUpdateIsOneReplaceOfTheFile)
{
    writeHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\n"
              "\"Filter2\"=\"old\"\n");
    // From here the object knows only "Filter2"; what is stored next can reach the result only if
    // the update reads the file again.
    TRegIniFile ini(keyPath);
    // another program stores a value after this one read the file
    writeHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\n"
              "\"Filter2\"=\"old\"\n\"Theirs\"=\"kept\"\n");
    struct stat before
    {
    };
    // Replacing a file by renaming another over it changes its inode number, so an equal number
    // after the collected writes shows that no replace has happened.
    ASSERT_EQ(::stat(QFile::encodeName(hive).constData(), &before), 0);
    ini.BeginUpdate();
    ini.WriteString(section, "Filter3", "three");
    ini.WriteString(section, "Filter2", "two");
    ini.WriteString(section, "Filter1", "one");
    struct stat during
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(hive).constData(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino); // nothing written yet
    ini.EndUpdate();
    HiveFile file(hive);
    // "Filter2" is changed where it stood, "Theirs" is picked up from the disk, and the two new
    // names follow in the order of their writes, not of the alphabet.
    EXPECT_EQ(file.valueNames(sectionKey),
              QStringList({"Filter2", "Theirs", "Filter3", "Filter1"}));
    EXPECT_EQ(file.value(sectionKey, "Filter2")->textData(), QStringLiteral("two"));
    EXPECT_EQ(file.value(sectionKey, "Theirs")->textData(), QStringLiteral("kept"));

    // A file damaged meanwhile takes none of the values and is left alone.
    const QByteArray damaged = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\n";
    writeHive(damaged);
    ini.BeginUpdate();
    ini.WriteString(section, "Filter1", "lost");
    ini.WriteString(section, "Filter4", "lost");
    const QStringList lines = thrown([&] { ini.EndUpdate(); }).split(u'\r');
    ASSERT_EQ(lines.size(), 2);
    // The whole update fails, and the message names its first value; the section is already known
    // to this object, so it is not about creating the key.
    EXPECT_EQ(lines[0], QStringLiteral("Failed to set data for 'Filter1'"));
    EXPECT_TRUE(lines[1].contains(hive) && lines[1].contains("line 2")) << lines[1].toStdString();
    EXPECT_EQ(hiveBytes(), damaged);
}

TEST_F(RegIniOverFile, ControlCharactersRoundTrip)
{
    // Mixes line breaks, control characters, quotes, a backslash, and characters outside ASCII,
    // one of them a surrogate pair in UTF-16.
    const QString odd =
        QStringLiteral("line1\nline2\r\n\ttab \x01\x1f\x7f \"q\" \\ \u00e9 \U0001F600");
    {
        TRegIniFile ini(keyPath);
        ini.WriteString(section, "Filter1", odd);
        // A plain value after the odd one: a raw line break in the first would damage the lines
        // that follow, and this read would show it.
        ini.WriteString(section, "Filter2", "plain");
    }
    TRegIniFile again(keyPath);
    EXPECT_EQ(again.ReadString(section, "Filter1", ""), odd);
    EXPECT_EQ(again.ReadString(section, "Filter2", ""), QStringLiteral("plain"));
    // Every line of the file is still one line of REGEDIT4.
    HiveTree tree;
    HiveParseError error;
    EXPECT_TRUE(parseHiveText(hiveBytes(), &tree, &error)) << error.reason.toStdString();
    // Such text is written as hex(1), a string given as bytes, because a quoted string has to fit
    // on one line.
    EXPECT_TRUE(hiveBytes().contains("\"Filter1\"=hex(1):"));
}

TEST_F(RegIniOverFile, WritesKeepOtherKeysAndValues)
{
    writeHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Someone]\n\"Their\"=hex:de,ad\n\n"
              "[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\n\"Filter1\"=\"old\"\n"
              "\"Custom\"=dword:00000005\n");
    {
        TRegIniFile ini(keyPath);
        // Written in capitals on purpose: it must find the existing "Filter1" and not add a second
        // value.
        ini.WriteString(section, "FILTER1", "new");
    }
    HiveFile file(hive);
    EXPECT_EQ(file.value("Software\\Someone", "Their"), raw("Their", RegType::Binary, "\xde\xad"));
    EXPECT_EQ(file.value(sectionKey, "Custom"), RegValue::dword("Custom", 5));
    // Equality includes the name, so this also checks that the spelling in the file survived the
    // write in capitals.
    EXPECT_EQ(file.value(sectionKey, "filter1"), RegValue::text("Filter1", "new"));
    EXPECT_EQ(file.valueNames(sectionKey), QStringList({"Filter1", "Custom"}));
}

// A null pointer means the variable is unset and "" that it is set but empty; the first two cases
// after the override show that both are treated alike.
struct PathCase
{
    const char *registry;
    const char *xdg;
    const char *home;
    const char *expected;
};

// PURLOX_REGISTRY names the file itself and wins. Otherwise purlox98/HKCU.reg is appended to
// XDG_CONFIG_HOME, or to .config under HOME when XDG_CONFIG_HOME is unset or not an absolute path.
TEST(HiveFilePath, FromTheEnvironment)
{
    const PathCase cases[] = {
        {"/x/my.reg", "/cfg", "/home/u", "/x/my.reg"},
        {nullptr, "/cfg", "/home/u", "/cfg/purlox98/HKCU.reg"},
        {"", "/cfg", "/home/u", "/cfg/purlox98/HKCU.reg"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/purlox98/HKCU.reg"},
        {nullptr, "relative", "/home/u", "/home/u/.config/purlox98/HKCU.reg"},
    };
    // HOME is changed for the whole process, so it is kept here and put back after the loop for
    // the tests that follow.
    const QByteArray savedHome = qgetenv("HOME");
    for (const PathCase &c : cases) {
        auto set = [](const char *name, const char *value) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        };
        set("PURLOX_REGISTRY", c.registry);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(HiveFile::defaultPath(), QString::fromUtf8(c.expected));
    }
    qputenv("HOME", savedHome);
    qunsetenv("PURLOX_REGISTRY");
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
