// purlox-versionres <out.cpp> [--bin <out.bin>] [--corpus <dir>]
// Writes the program's version block as a C++ source whose array lands in
// the ELF section the program reads at run time; --bin also writes the bare
// block, --corpus writes seed inputs for the version-block fuzz target.
#include "core/versionblock.h"
#include "platform/system/elffile.h"
#include "versionwriter/elfimage.h"
#include "versionwriter/peimage.h"
#include "versionwriter/versionblockwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// The table key is the translation pair in hex: language 0x0409, then code page 0x04E4.
// programBlock() adds the same pair as a translation, and readers go from that pair to the table
// of this name, so change both together.
constexpr char kTable[] = "040904E4";

// The numeric versions and the version strings are separate inputs and neither is derived from the
// other, so a new version number has to be entered in both. An empty string such as
// LegalTrademarks still becomes an entry, whose value is just the terminating zero.
QByteArray programBlock()
{
    VersionBlockBuilder b;
    b.setFileVersion(2, 2, 2, 13);
    b.setProductVersion(2, 2, 2, 13);
    b.addTranslation({0x0409, 0x04E4});
    const QString table = QString::fromLatin1(kTable);
    const std::pair<const char *, QString> strings[] = {
        {"CompanyName", QStringLiteral("Norvale")},
        {"FileDescription", QStringLiteral("Purlox 98 for Windows 95/98/NT4/NT5")},
        {"FileVersion", QStringLiteral("2.2.2.13")},
        {"InternalName", QStringLiteral("Purlox 98")},
        {"LegalCopyright", QStringLiteral("Copyright \u00A9 1997-1998 Tamsin Orrell, Norvale")},
        {"LegalTrademarks", QString()},
        {"OriginalFilename", QStringLiteral("Purlox98.exe")},
        {"ProductName", QStringLiteral("Purlox 98")},
        {"ProductVersion", QStringLiteral("2.2.2 - (July 27th 1998)")},
        {"Comments",
         QStringLiteral("Mail: tamsin@norvale.example  Web: http://www.norvale.example/")},
    };
    for (const auto &[key, value] : strings)
        b.addString(table, QString::fromLatin1(key), value);
    return b.build();
}

// The `used` attribute keeps the compiler from dropping an array that no code refers to, and the
// 4-byte alignment matches the boundaries on which encodeVersionNode() lays out its nodes.
QByteArray cppSource(const QByteArray &block)
{
    QByteArray out = "// Written by purlox-versionres at build time.\n"
                     "extern \"C\" __attribute__((section(\"";
    out += elffile::kVersionSection;
    out += "\"), used, aligned(4)))\nconst unsigned char purlox_version_block[";
    out += QByteArray::number(block.size());
    out += "] = {";
    for (qsizetype i = 0; i < block.size(); ++i) {
        out += (i % 16 == 0) ? "\n    " : " ";
        // The cast keeps bytes above 127 positive: 0xA9 is written as 169, where a signed char
        // would give -87, which does not fit an unsigned char initialiser.
        out += QByteArray::number(quint8(block[i]));
        out += ',';
    }
    out += "\n};\n";
    return out;
}

// The parent directories are created first, because QFile::open() does not create them. A failure
// there shows up when the open fails, and a short write counts as an error too.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "purlox-versionres: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The truncated seed keeps its first length word, which still states the full size, so the length
// and the data disagree. In the big-endian ELF seed the headers are swapped but the block inside
// stays little-endian. The first failed write ends the chain.
bool writeCorpus(const QString &dir, const QByteArray &block)
{
    VersionBlockBuilder two;
    two.addTranslation({0x0409, 0x04E4});
    two.addTranslation({0x0407, 0x04B0});
    two.addString(QStringLiteral("040904E4"), QStringLiteral("ProductName"), QStringLiteral("A"));
    two.addString(QStringLiteral("040704B0"), QStringLiteral("ProductName"), QStringLiteral("B"));
    return writeFile(dir + "/block.bin", block) &&
           writeFile(dir + "/block-truncated.bin", block.left(block.size() / 2)) &&
           writeFile(dir + "/two-translations.bin", two.build()) &&
           writeFile(dir + "/pe.bin", pefile::buildImage(block)) &&
           writeFile(dir + "/pe-two-translations.bin", pefile::buildImage(two.build(), 1033)) &&
           writeFile(dir + "/elf64.bin", elffile::buildImage(elffile::kVersionSection, block)) &&
           writeFile(dir + "/elf32-big.bin",
                     elffile::buildImage(elffile::kVersionSection, two.build(), false, true));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: purlox-versionres <out.cpp> [--bin <file>] [--corpus <dir>]\n");
        return 2;
    }
    const QByteArray block = programBlock();
    // build() returns an empty array for a block that is too large. Checking here, before the
    // first write, means a bad block leaves existing output untouched.
    if (block.isEmpty() || !VersionBlock::parse(block).isValid()) {
        std::fprintf(stderr, "purlox-versionres: the block does not read back\n");
        return 1;
    }
    bool ok = writeFile(args[0], cppSource(block));
    // Options come in pairs after the output path: with `out.cpp --bin b.bin --corpus seeds`, i is
    // 1 and then 3. A failed write stops the loop and becomes exit code 1.
    for (qsizetype i = 1; ok && i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bin"))
            ok = writeFile(args[i + 1], block);
        else if (args[i] == QLatin1String("--corpus"))
            ok = writeCorpus(args[i + 1], block);
    }
    return ok ? 0 : 1;
}
