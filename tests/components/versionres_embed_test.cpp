/*
 * Checks the version block inside the built programs by way of outside tools. For each program,
 * objcopy dumps the section to a temporary file, a Python script turns the dump into JSON, and the
 * test compares its fields with the expected strings. Both tools are started through run, which
 * hands back the exit code and the output. A second test feeds the script a damaged block and
 * expects a refusal.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The executables carry their version block in an ELF section; objcopy
// takes it out and a reader written apart from ours (in Python) checks it.
class EmbeddedBlock : public testing::TestWithParam<const char *>
{
};

// The exit code is -1 for a program that did not start, crashed or took longer than 60 seconds.
// Output and errors come back joined, so a failed assertion can print the tool's own message.
QByteArray run(const QString &program, const QStringList &args, int &exitCode)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        // The destructor of p kills a process that is still running at this point.
        exitCode = -1;
        return {};
    }
    exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

TEST_P(EmbeddedBlock, AnIndependentReaderAcceptsIt)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed";
    ASSERT_FALSE(objcopy.isEmpty()) << "objcopy is needed";
    QTemporaryDir dir;
    const QString exe = QStringLiteral(PURLOX_BINARY_DIR "/") + QString::fromLatin1(GetParam());
    const QString dump = dir.filePath(QStringLiteral("block.bin"));

    int code = 0;
    // Without an output name objcopy rewrites its input, so a throwaway copy is named to leave the
    // built program as it is.
    const QByteArray objcopyOut =
        run(objcopy,
            {QStringLiteral("--dump-section"), QStringLiteral(".purlox_version=") + dump, exe,
             dir.filePath(QStringLiteral("copy"))},
            code);
    ASSERT_EQ(code, 0) << objcopyOut.constData();

    const QByteArray json = run(
        python, {QStringLiteral(PURLOX_SOURCE_DIR "/tests/components/read_versionblock.py"), dump},
        code);
    ASSERT_EQ(code, 0) << json.constData();
    // Text that is not valid JSON gives an empty object here, and the comparisons below then fail.
    const QJsonObject doc = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(doc[QStringLiteral("fixed")][QStringLiteral("file")].toString(),
              QStringLiteral("2.2.2.13"));
    EXPECT_EQ(doc[QStringLiteral("fixed")][QStringLiteral("product")].toString(),
              QStringLiteral("2.2.2.13"));
    EXPECT_EQ(doc[QStringLiteral("translations")].toVariant().toStringList(),
              QStringList{QStringLiteral("040904E4")});
    const QJsonObject s = doc[QStringLiteral("strings")][QStringLiteral("040904E4")].toObject();
    const std::pair<const char *, const char *> expected[] = {
        {"CompanyName", "Norvale"},   {"FileDescription", "Purlox 98 for Windows 95/98/NT4/NT5"},
        {"FileVersion", "2.2.2.13"},  {"InternalName", "Purlox 98"},
        {"LegalTrademarks", ""},      {"OriginalFilename", "Purlox98.exe"},
        {"ProductName", "Purlox 98"}, {"ProductVersion", "2.2.2 - (July 27th 1998)"},
    };
    for (const auto &[key, value] : expected) {
        // A missing key would read as an empty string and so pass for LegalTrademarks, hence the
        // separate check that the key is there.
        ASSERT_TRUE(s.contains(QLatin1String(key))) << key;
        EXPECT_EQ(s[QLatin1String(key)].toString(), QString::fromUtf8(value)) << key;
    }
    EXPECT_TRUE(
        s[QStringLiteral("LegalCopyright")].toString().contains(QStringLiteral("1997-1998")));
    EXPECT_TRUE(s[QStringLiteral("Comments")].toString().contains(QStringLiteral("@")));
}

INSTANTIATE_TEST_SUITE_P(Programs, EmbeddedBlock, testing::Values("purlox98", "purlox98-cli"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Names of parameterised tests may not contain a hyphen, so
                             // purlox98-cli becomes purlox98_cli.
                             std::string n = info.param;
                             for (char &c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

TEST(IndependentReader, RejectsABrokenBlock)
{
    // the reader is worth its verdict only if it can say no
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first two bytes are a little-endian length of 0x40, so 64 bytes are claimed and 10 are
    // there. The count must be given because the literal contains zero bytes, where the array
    // would otherwise end.
    f.write(QByteArray("\x40\x00\x00\x00\x00\x00V\x00S\x00", 10)); // length past the end
    // Closing writes out the buffer, so the script finds all ten bytes.
    f.close();
    int code = 0;
    run(python, {QStringLiteral(PURLOX_SOURCE_DIR "/tests/components/read_versionblock.py"), path},
        code);
    // Exactly 1 is expected and not just a nonzero code, since run gives -1 when the script does
    // not finish.
    EXPECT_EQ(code, 1);
}

} // namespace
