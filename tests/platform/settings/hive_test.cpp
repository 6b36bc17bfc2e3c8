// The hive file's text: reading odd files, and writing what reads back the same.
#include "platform/settings/hivefiletext.h"

#include "registrytest_helper.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// One line per value: "key path|name|type|data as hex", in tree order.
void dumpKey(const HiveTree::Key &key, const QString &path, QStringList *out)
{
    // The top key has no name and gets no line. Every other key gets a line of its own before its
    // values, so a key without values still shows up in a comparison.
    if (!path.isEmpty())
        out->append(path);
    for (const RegValue &v : key.values)
        out->append(QStringLiteral("%1|%2|%3|%4")
                        .arg(path, v.name)
                        .arg(v.type)
                        .arg(QString::fromLatin1(v.data.toHex())));
    // A root such as HKEY_CURRENT_USER starts the path without a leading backslash; deeper keys
    // are joined to their parent's path.
    for (const auto &c : key.children)
        dumpKey(*c, path.isEmpty() ? c->name : path + u'\\' + c->name, out);
}

// Two trees compare equal only if keys and values also come in the same order, since the lines
// follow the tree.
QStringList dump(const HiveTree &tree)
{
    QStringList out;
    dumpKey(tree.top(), QString(), &out);
    return out;
}

// The data a text value should hold, as hex: UTF-16 with the low byte first and a closing NUL, so
// "1" gives 31000000.
QString sz(const QString &text)
{
    return QString::fromLatin1(RegValue::text(QString(), text).data.toHex());
}

const QString cu = QStringLiteral("HKEY_CURRENT_USER");
// Three levels below cu. Reading a file that names only this key also creates the keys above it,
// and the dump lists each of them.
const QString np = QStringLiteral("HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98");

struct ReadCase
{
    const char *name;
    QByteArray file;
    // The dump of the whole tree, parent keys included; an empty list means that the file is
    // accepted and holds no keys.
    QStringList expected;
};

TEST(HiveText, ReadsOddFiles)
{
    // Numbers are stored low byte first: dword:0000002a becomes 2a000000, and a short dword:1
    // becomes 01000000. Plain hex: is type 3, while hex(2): names its type. A backslash at a
    // line's end joins the next line, so 25,00 then 54,00 then 00,00 make 250054000000. A repeated
    // name keeps its first spelling but takes the last data: "Mask" ends up holding "2".
    const ReadCase cases[] = {
        {"empty file", "", {}},
        {"header only", "REGEDIT4\n", {}},
        {"crlf, comments, blank lines",
         "REGEDIT4\r\n\r\n; a comment\r\n  ; indented comment\r\n"
         "[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n\"Filter1\"=\"Pics\"\r\n",
         {cu, cu + "\\Software", cu + "\\Software\\Norvale", np, np + "|Filter1|1|" + sz("Pics")}},
        {"byte order mark and version 5 header",
         "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n@=\"d\"\n",
         {cu, cu + "\\A", cu + "\\A||1|" + sz("d")}},
        {"escapes and UTF-8",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\\\"b\"=\"C:\\\\x\\\\\"\n\"\xC3\xA9\"="
         "\"\xE2\x82\xAC\"\n",
         {cu, cu + "\\A", cu + "\\A|a\"b|1|" + sz("C:\\x\\"), cu + "\\A|\u00e9|1|" + sz("\u20ac")}},
        {"typed hex with continuation",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"P\"=hex(2):25,00,\\\n  54,00,\\\r\n    00,00\n"
         "\"B\"=hex:01,ff\n\"D\"=dword:0000002a\n\"M\"=hex(7):\n\"E\"=hex(2):\n",
         {cu, cu + "\\A", cu + "\\A|P|2|250054000000", cu + "\\A|B|3|01ff", cu + "\\A|D|4|2a000000",
          cu + "\\A|M|7|", cu + "\\A|E|2|"}},
        {"value and key names ignore case, the last value wins",
         "REGEDIT4\n[HKEY_CURRENT_USER\\Soft]\n\"Mask\"=\"1\"\n[hkey_current_user\\SOFT]\n"
         "\"MASK\"=\"2\"\n\"x\"=dword:1\n",
         {cu, cu + "\\Soft", cu + "\\Soft|Mask|1|" + sz("2"), cu + "\\Soft|x|4|01000000"}},
        {"other roots and keys are kept",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=\"1\"\n[HKEY_CURRENT_USER\\Y]\n",
         {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\X", "HKEY_LOCAL_MACHINE\\X|v|1|" + sz("1"), cu,
          cu + "\\Y"}},
        {"deletions",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=\"2\"\n\"x\"=-\n[HKEY_CURRENT_"
         "USER\\B]\n"
         "[-HKEY_CURRENT_USER\\B]\n",
         {cu, cu + "\\A", cu + "\\A|y|1|" + sz("2")}},
        {"blanks around = and trailing comments",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A] ; key\n\"x\" = \"1\" ; one\n\"y\"=dword:2 ; two\n",
         {cu, cu + "\\A", cu + "\\A|x|1|" + sz("1"), cu + "\\A|y|4|02000000"}},
        {"no final line end",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"",
         {cu, cu + "\\A", cu + "\\A|x|1|" + sz("1")}},
    };
    for (const ReadCase &c : cases) {
        HiveTree tree;
        HiveParseError error;
        // An assert, so the first file that fails to parse ends the test, with the parser's line
        // and reason in the message.
        ASSERT_TRUE(parseHiveText(c.file, &tree, &error))
            << c.name << ": line " << error.line << ": " << error.reason.toStdString();
        EXPECT_EQ(dump(tree), c.expected) << c.name;
    }
}

struct ErrorCase
{
    const char *name;
    QByteArray file;
    int line;
};

TEST(HiveText, NamesTheLineItCannotRead)
{
    // An empty file reads as an empty tree, but a first line that is not a complete header is an
    // error, even a blank one. A dword takes at most eight digits and no sign. In the last case C3
    // opens a two-byte sequence that 28 cannot continue.
    const ErrorCase cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\A]\n", 1},
        {"truncated header", "REGED", 1},
        {"blank first line", "\nREGEDIT4\n", 1},
        {"truncated in a text", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"unfinish", 3},
        {"truncated in a name", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x", 3},
        {"truncated key", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Sof", 3},
        {"continuation at the end", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,\\\n", 3},
        {"bad byte on a continued line",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,\\\n  0g\n", 4},
        {"unknown escape", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"a\\nb\"\n", 3},
        {"value outside a key", "REGEDIT4\n\"x\"=\"1\"\n", 2},
        {"value under a deleted key", "REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n", 3},
        {"missing =", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\" \"1\"\n", 3},
        {"text after a value", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"2\n", 3},
        {"long dword", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123456789\n", 3},
        {"negative dword", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:-1\n", 3},
        {"three-digit byte", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:100\n", 3},
        {"empty byte", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,,02\n", 3},
        {"bad type", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex(z):01\n", 3},
        {"unknown data", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=str:1\n", 3},
        {"stray text", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\nx=1\n", 3},
        {"empty key name", "REGEDIT4\n[\\]\n", 2},
        {"invalid UTF-8", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"\xC3\x28\"\n", 3},
    };
    for (const ErrorCase &c : cases) {
        HiveTree tree;
        HiveParseError error;
        // Expectations rather than asserts, so that one wrongly accepted file does not hide the
        // cases after it.
        EXPECT_FALSE(parseHiveText(c.file, &tree, &error)) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.reason.toStdString();
        EXPECT_FALSE(error.reason.isEmpty()) << c.name;
    }
}

// Every value comes back byte for byte, whatever its text holds.
TEST(HiveText, WritesWhatReadsBackTheSame)
{
    HiveTree tree;
    // Creates each missing key on the path and returns the last one, which receives all the values
    // below.
    HiveTree::Key *k = tree.makeFull(np);
    // The names are awkward as well as the data. The names must all differ, even with case
    // ignored, because setting a value under an existing name replaces it. The raw entries hold
    // bytes that do not fit their type, such as text of three bytes, text without a closing NUL or
    // a dword of one byte; quoted text or dword: would give back other bytes, so these have to
    // survive in another form.
    const RegValue values[] = {
        RegValue::text("plain", "*.gif,*.jpg"),
        RegValue::text("", "default"),
        RegValue::text("quotes \"and\" \\slashes\\", "C:\\dir\\\"x\"\\"),
        RegValue::text("newline", "a\nb"),
        RegValue::text("crlf and tab", "a\r\n\tb"),
        RegValue::text("control", QString(QChar(1)) + u'x' + QChar(0x7f)),
        RegValue::text("nul inside", QStringLiteral("a") + QChar(0) + u'b'),
        RegValue::text("empty", ""),
        RegValue::text("unicode", "\u00e9t\u00e9 \u20ac \U0001F600"),
        RegValue::text("lone surrogate", QString(QChar(char16_t(0xD800))) + u'x'),
        RegValue::text("expand", "%HOME%\\x", RegType::ExpandSz),
        RegValue::dword("dword", 0xdeadbeef),
        raw("no data", RegType::Sz, QByteArray()),
        raw("odd size", RegType::Sz, QByteArray("a\0b", 3)),
        raw("unterminated", RegType::Sz, QByteArray("a\0b\0", 4)),
        raw("short dword", RegType::Dword, QByteArray("\x01", 1)),
        raw("binary", RegType::Binary, QByteArray(200, '\xab')),
        raw("qword", RegType::Qword, QByteArray("\1\2\3\4\5\6\7\x08", 8)),
        raw("type 0x1234", 0x1234, QByteArray("z")),
    };
    for (const RegValue &v : values)
        k->setValue(v);
    // Keys without values must be written too, or they would be lost when the file is read back.
    tree.makeFull("HKEY_LOCAL_MACHINE\\Other\\Empty");
    tree.makeFull(cu + "\\Software\\Empty");

    const QByteArray text = hiveText(tree);
    HiveTree back;
    HiveParseError error;
    ASSERT_TRUE(parseHiveText(text, &back, &error))
        << error.line << ": " << error.reason.toStdString() << "\n"
        << text.toStdString();
    // Compares the two trees, not two texts, so the choice between quoted text and hex is left to
    // the checks below.
    EXPECT_EQ(dump(back), dump(tree)) << text.toStdString();

    // Printable text stays readable; text with control characters goes as hex.
    EXPECT_TRUE(text.contains("\n\"plain\"=\"*.gif,*.jpg\"\n"));
    // Type 1 is kept in the hex form: 61,00 is "a", 0a,00 the newline, 62,00 "b", and 00,00 the
    // closing NUL.
    EXPECT_TRUE(text.contains("\n\"newline\"=hex(1):61,00,0a,00,62,00,00,00\n"));
    // Written as a number, highest digit first, although the stored bytes run the other way:
    // efbeadde.
    EXPECT_TRUE(text.contains("\n\"dword\"=dword:deadbeef\n"));
    EXPECT_TRUE(text.startsWith("REGEDIT4\n"));
    // The 200 bytes of "binary" would need 599 characters for the hex pairs and commas alone, so
    // this holds only if long data is split over continued lines.
    for (const QByteArray &line : text.split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

// Writing what was read keeps every other key and value as it was.
TEST(HiveText, RewriteKeepsOtherKeys)
{
    // A key of another program stands beside the one to be changed, with a typed hex value and a
    // dword that must both come through.
    const QByteArray file = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                            "\"Keep\"=hex(2):41,00,00,00\r\n\"N\"=dword:00000007\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
                            "\"FilesToFind\"=\"*.tmp\"\r\n\"PlaySounds\"=\"0\"\r\n";
    HiveTree tree;
    HiveParseError error;
    ASSERT_TRUE(parseHiveText(file, &tree, &error));
    const QStringList before = dump(tree);
    // Spelt in lower case on purpose: it must find "PlaySounds" and change its data, not add a
    // second value.
    tree.findFull(np)->setValue(RegValue::text("playsounds", "1"));

    HiveTree back;
    ASSERT_TRUE(parseHiveText(hiveText(tree), &back, &error));
    // The expected result is the earlier dump with one line changed from "0" to "1". The name
    // keeps its old spelling and its place, and any other difference fails the test.
    QStringList expected = before;
    expected.replaceInStrings(np + "|PlaySounds|1|" + sz("0"), np + "|PlaySounds|1|" + sz("1"));
    EXPECT_EQ(dump(back), expected);
}

} // namespace
