/*
 * Builds version blocks with the writer, parses them back and queries the result. sampleBlock
 * supplies one good block; the damage tests alter copies of it, using poke16 to overwrite a header
 * field and nodeOffset to find the node that holds it. Good blocks must give back their strings,
 * translations and fixed info. Malformed ones must be rejected whole, with each query answering
 * empty.
 */
#include "core/versionblock.h"
#include "versionwriter/versionblockwriter.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The string table's name is its translation in hex: language 0409, then code page 04E4. It has to
// agree with the pair passed to addTranslation.
const QString kTable = QStringLiteral("040904E4");

QString path(const QString &key)
{
    // Full query path of a string in the sample's only table.
    return QStringLiteral("\\StringFileInfo\\") + kTable + u'\\' + key;
}

QByteArray sampleBlock()
{
    VersionBlockBuilder b;
    b.setFileVersion(2, 2, 2, 13);
    b.setProductVersion(2, 2, 2, 14);
    b.addTranslation({0x0409, 0x04E4});
    b.addString(kTable, QStringLiteral("ProductName"), QStringLiteral("Purlox 98"));
    // A null value still creates the entry, which lets a test tell an empty string from a missing
    // one.
    b.addString(kTable, QStringLiteral("LegalTrademarks"), QString());
    b.addString(kTable, QStringLiteral("Odd"), QStringLiteral("abc")); // 3 units: padding
    b.addString(kTable, QStringLiteral("ProductVersion"),
                QStringLiteral("2.2.2 - (July 27th 1998)"));
    return b.build();
}

void poke16(QByteArray &b, qsizetype at, quint16 v)
{
    // Overwrites two bytes in place, low byte first, as the block stores its numbers. The array
    // does not grow, so at + 1 must lie inside it.
    qToLittleEndian(v, b.data() + at);
}

// Offset of the node whose key is `key` (the UTF-16 text after its header).
qsizetype nodeOffset(const QByteArray &b, const QString &key)
{
    // Spells the key as UTF-16 with the low byte first, the form it has inside the block, so that
    // a byte search can find it.
    QByteArray encoded;
    for (QChar c : key) {
        encoded.append(char(c.unicode() & 0xFF));
        encoded.append(char(c.unicode() >> 8));
    }
    // Three 16-bit fields come before the key: the node's length, the value's length and the type,
    // 6 bytes in all. The first occurrence is taken, so the key must be present and must not
    // appear earlier as part of other text.
    return b.indexOf(encoded) - 6;
}

TEST(VersionBlock, BuiltBlockReadsBack)
{
    const VersionBlock block = VersionBlock::parse(sampleBlock());
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.queryString(path(QStringLiteral("ProductName"))), QStringLiteral("Purlox 98"));
    EXPECT_EQ(block.queryString(path(QStringLiteral("ProductVersion"))),
              QStringLiteral("2.2.2 - (July 27th 1998)"));
    EXPECT_EQ(block.queryString(path(QStringLiteral("Odd"))), QStringLiteral("abc"));
    // present and empty, and absent: both read as empty; only the first exists
    EXPECT_TRUE(block.queryValue(path(QStringLiteral("LegalTrademarks"))).has_value());
    EXPECT_EQ(block.queryString(path(QStringLiteral("LegalTrademarks"))), QString());
    EXPECT_FALSE(block.queryValue(path(QStringLiteral("Comments"))).has_value());
    // keys compare without regard to case
    EXPECT_EQ(block.queryString(QStringLiteral("\\stringfileinfo\\040904e4\\PRODUCTNAME")),
              QStringLiteral("Purlox 98"));

    const auto fixed = block.fixedInfo();
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->signature, 0xFEEF04BDu);
    // Each word packs two of the four numbers, the first in the high half: 2, 2 gives 0x00020002
    // and 2, 13 gives 0x0002000D.
    EXPECT_EQ(fixed->fileVersionMS, 0x00020002u);
    EXPECT_EQ(fixed->fileVersionLS, 0x0002000Du);
    EXPECT_EQ(fixed->productVersionLS, 0x0002000Eu);
    EXPECT_EQ(block.translations(), (QList<VersionTranslation>{{0x0409, 0x04E4}}));
}

TEST(VersionBlock, TranslationNamesAreUpperCaseHex)
{
    EXPECT_EQ(versionTranslationName({0x0409, 0x04E4}), QStringLiteral("040904E4"));
    // Both halves are padded to four digits, so 0x0007 becomes "0007" and the name keeps its eight
    // characters.
    EXPECT_EQ(versionTranslationName({0x0007, 0x04B0}), QStringLiteral("000704B0"));
    EXPECT_EQ(versionTranslationName({0xABCD, 0xEF01}), QStringLiteral("ABCDEF01"));
}

TEST(VersionBlock, TwoTranslationsAreListedInOrder)
{
    VersionBlockBuilder b;
    b.addTranslation({0x0409, 0x04E4});
    b.addTranslation({0x0407, 0x04B0});
    // The same key in both tables with different values, so the query below shows that the table
    // named in the path decides which one is read.
    b.addString(QStringLiteral("040904E4"), QStringLiteral("ProductName"), QStringLiteral("A"));
    b.addString(QStringLiteral("040704B0"), QStringLiteral("ProductName"), QStringLiteral("B"));
    const VersionBlock block = VersionBlock::parse(b.build());
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.translations(),
              (QList<VersionTranslation>{{0x0409, 0x04E4}, {0x0407, 0x04B0}}));
    EXPECT_EQ(block.queryString(QStringLiteral("\\StringFileInfo\\040704B0\\ProductName")),
              QStringLiteral("B"));
}

TEST(VersionBlock, TranslationValueUsesCompleteEntriesOnly)
{
    // 6 bytes: one entry and a half
    VersionNodeSpec root = versionBinaryNode(QStringLiteral("VS_VERSION_INFO"), {});
    // The bytes 09 04 E4 04 are the pair 0x0409, 0x04E4 with the low byte first. The last two, 07
    // 04, would begin a second pair and are ignored.
    root.children.push_back(
        versionGroupNode(QStringLiteral("VarFileInfo"),
                         {versionBinaryNode(QStringLiteral("Translation"),
                                            QByteArray("\x09\x04\xE4\x04\x07\x04", 6))}));
    const VersionBlock block = VersionBlock::parse(encodeVersionNode(root));
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.translations(), (QList<VersionTranslation>{{0x0409, 0x04E4}}));
    // The root was made with an empty value. That means no fixed info, but the block is still
    // valid.
    EXPECT_FALSE(block.fixedInfo().has_value());
}

TEST(VersionBlock, ReadsFromAnOddAddress)
{
    // The parser must not depend on the buffer's alignment in memory.
    const QByteArray good = sampleBlock();
    // The extra byte in front is cut off again by the view, so parsing starts one byte past the
    // beginning of the buffer.
    QByteArray shifted = "x" + good;
    const VersionBlock block = VersionBlock::parse(QByteArrayView(shifted).sliced(1));
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.queryString(path(QStringLiteral("ProductName"))), QStringLiteral("Purlox 98"));
}

TEST(VersionBlock, TextLengthCountedInBytesStillReads)
{
    // Some writers store a text value's length in bytes instead of characters.
    VersionNodeSpec s = versionTextNode(QStringLiteral("ProductName"), QStringLiteral("Purlox 98"));
    // Overrides the stored length with the size of the encoded value in bytes. UTF-16 takes two
    // bytes a unit, so this is twice the usual number, and a reader that takes it for characters
    // would run past the text.
    s.valueLength = quint16(s.value.size());
    VersionNodeSpec root = versionBinaryNode(QStringLiteral("VS_VERSION_INFO"), {});
    root.children.push_back(
        versionGroupNode(QStringLiteral("StringFileInfo"), {versionGroupNode(kTable, {s})}));
    const VersionBlock block = VersionBlock::parse(encodeVersionNode(root));
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.queryString(path(QStringLiteral("ProductName"))), QStringLiteral("Purlox 98"));
}

TEST(VersionBlock, NestingDepthIsLimited)
{
    // Builds a chain of exactly depth levels. The leaf and the root are two of them and the loop
    // adds the other depth - 2 as groups: for depth 3 it runs once, giving root, group, leaf.
    auto nested = [](int depth) {
        VersionNodeSpec node = versionTextNode(QStringLiteral("leaf"), QStringLiteral("x"));
        for (int i = 1; i < depth - 1; ++i)
            node = versionGroupNode(QStringLiteral("n"), {node});
        VersionNodeSpec root = versionBinaryNode(QStringLiteral("VS_VERSION_INFO"), {});
        root.children.push_back(node);
        return encodeVersionNode(root);
    };
    // kMaxDepth itself is still allowed and one level more is not, which pins the limit from both
    // sides.
    EXPECT_TRUE(VersionBlock::parse(nested(VersionBlock::kMaxDepth)).isValid());
    EXPECT_FALSE(VersionBlock::parse(nested(VersionBlock::kMaxDepth + 1)).isValid());
    EXPECT_FALSE(VersionBlock::parse(nested(2000)).isValid());
}

struct Malformed
{
    // Becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores only.
    const char *name;
    // Receives its own copy of the good block and returns the bytes to parse, either that copy
    // altered or something quite different.
    std::function<QByteArray(QByteArray)> damage;
};

class VersionBlockMalformed : public testing::TestWithParam<Malformed>
{
};

TEST_P(VersionBlockMalformed, IsRejectedWhole)
{
    const QByteArray bad = GetParam().damage(sampleBlock());
    const VersionBlock block = VersionBlock::parse(bad);
    EXPECT_FALSE(block.isValid());
    // Even damage to a single child leaves nothing readable: this string and the root value asked
    // for below are gone along with the rest.
    EXPECT_EQ(block.queryString(path(QStringLiteral("ProductName"))), QString());
    EXPECT_FALSE(block.queryValue(u"\\").has_value());
    EXPECT_TRUE(block.translations().isEmpty());
    EXPECT_FALSE(block.fixedInfo().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionBlockMalformed,
    testing::Values(Malformed{"Empty", [](QByteArray) { return QByteArray(); }},
                    Malformed{"HeaderOnly", [](QByteArray b) { return b.left(5); }},
                    Malformed{"TruncatedHalf", [](QByteArray b) { return b.left(b.size() / 2); }},
                    Malformed{"TruncatedByOne", [](QByteArray b) { return b.left(b.size() - 1); }},
                    Malformed{"RootLengthZero",
                              [](QByteArray b) {
                                  // Offset 0 is the root's own length.
                                  poke16(b, 0, 0);
                                  return b;
                              }},
                    Malformed{"RootLengthBelowHeader",
                              [](QByteArray b) {
                                  // One byte less than the 6-byte header that every node needs.
                                  poke16(b, 0, 5);
                                  return b;
                              }},
                    Malformed{"RootLengthPastData",
                              [](QByteArray b) {
                                  // Claims 8 bytes more than the array holds.
                                  poke16(b, 0, quint16(b.size() + 8));
                                  return b;
                              }},
                    Malformed{"ChildLengthPastParent",
                              [](QByteArray b) {
                                  // Far larger than the root around it, so the child would reach
                                  // past its parent's end.
                                  poke16(b, nodeOffset(b, QStringLiteral("StringFileInfo")),
                                         0xFFF0);
                                  return b;
                              }},
                    Malformed{"ChildLengthZero",
                              [](QByteArray b) {
                                  // A walk over the strings that steps by each node's length would
                                  // never move on from a length of zero.
                                  poke16(b, nodeOffset(b, QStringLiteral("ProductName")), 0);
                                  return b;
                              }},
                    Malformed{"BinaryValuePastNode",
                              [](QByteArray b) {
                                  poke16(b, 2, 0xF000); // the fixed info's length
                                  return b;
                              }},
                    Malformed{"UnknownType",
                              [](QByteArray b) {
                                  // Offset 4 is the type field, which is 0 for binary and 1 for
                                  // text; 7 is neither.
                                  poke16(b, 4, 7);
                                  return b;
                              }},
                    Malformed{"KeyWithoutNul",
                              [](QByteArray) {
                                  // After the 6-byte header only four bytes remain, two units of
                                  // 0x4141. The key reaches the node's end without a terminator.
                                  QByteArray b(10, 'A');
                                  poke16(b, 0, 10);
                                  poke16(b, 2, 0);
                                  poke16(b, 4, 0);
                                  return b;
                              }},
                    Malformed{"NotAVersionBlock",
                              [](QByteArray) {
                                  // A well-formed node whose key is not VS_VERSION_INFO, so the
                                  // root's key is checked and not just the structure.
                                  return encodeVersionNode(versionTextNode(QStringLiteral("Other"),
                                                                           QStringLiteral("x")));
                              }}),
    [](const testing::TestParamInfo<Malformed> &info) { return std::string(info.param.name); });

TEST(VersionBlock, NoPrefixOrSingleByteDamageCrashes)
{
    // Every prefix shorter than the block is rejected; every damaged byte
    // gives some answer without crashing or looping (the sanitizer build
    // checks the reads).
    const QByteArray good = sampleBlock();
    for (qsizetype n = 0; n < good.size(); ++n)
        ASSERT_FALSE(VersionBlock::parse(good.left(n)).isValid()) << n;
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Zero, all bits set and one: in a length field these make it vanish, grow far too large
        // or shrink to almost nothing.
        for (const char value : {'\x00', '\xFF', '\x01'}) {
            // Starts from the good block each time, so no more than one byte differs. The answers
            // are not compared, because damage inside a string's text can still leave a valid
            // block.
            QByteArray bad = good;
            bad[at] = value;
            const VersionBlock block = VersionBlock::parse(bad);
            (void)block.queryString(path(QStringLiteral("ProductName")));
            (void)block.translations();
        }
    }
}

TEST(VersionBlock, EncoderRefusesBlocksOver64KiB)
{
    VersionBlockBuilder b;
    // 40000 characters take 80000 bytes, more than a 16-bit length can hold. The writer must
    // return an empty array, not a block with a wrapped length.
    b.addString(kTable, QStringLiteral("Big"), QString(40000, u'x'));
    EXPECT_TRUE(b.build().isEmpty());
}

} // namespace
