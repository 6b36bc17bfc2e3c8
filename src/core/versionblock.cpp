/*
 * Reads a Windows version resource, a tree of length-prefixed nodes, and answers queries on it.
 * parse() has VersionBlockParser copy the whole tree into m_root and sets m_valid only when every
 * node fits its bounds and the root has the expected key. Queries by path go through find(), which
 * gives nothing for an invalid block; fixedInfo() reads the root's own value instead.
 */
#include "core/versionblock.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kFixedSize = 13 * 4;
// Three 16-bit words: node length, value length and type.
constexpr int kHeaderSize = 6;

// Does no bounds check: the caller must know that both bytes are there. The data need not be
// aligned.
quint16 read16(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.data() + at);
}

quint32 read32(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.data() + at);
}

qsizetype align4(qsizetype at)
{
    // Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40.
    return (at + 3) & ~qsizetype(3);
}

// Decodes UTF-16LE units up to the first NUL or the end of the bytes.
QString decodeText(QByteArrayView bytes)
{
    QString text;
    // An odd byte at the end is left out, as it makes no whole unit.
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        const char16_t unit = read16(bytes, at);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

// The parser works on offsets from the start of the whole block, because the
// padding rule aligns to the block, not to the node.
class VersionBlockParser
{
public:
    explicit VersionBlockParser(QByteArrayView data) : m_data(data) {}

    using Node = VersionBlock::Node;

    // Parses the node at start, which must end by limit, and recurses into its children with its
    // own end as their limit. One bad child fails the whole tree; the depth check bounds the
    // recursion on nested input. On false, out may be partly filled.
    bool parseNode(qsizetype start, qsizetype limit, int depth, Node &out) const
    {
        if (depth > VersionBlock::kMaxDepth || limit - start < kHeaderSize)
            return false;
        const qsizetype length = read16(m_data, start);
        if (length < kHeaderSize || start + length > limit)
            return false;
        const qsizetype end = start + length;
        const quint16 valueLength = read16(m_data, start + 2);
        out.type = read16(m_data, start + 4);
        if (out.type > 1)
            return false;

        qsizetype at = start + kHeaderSize;
        if (!readKey(at, end, out.key))
            return false;
        // A node without a value may end right after its key, unpadded; without the cap, at would
        // pass end and the value's bounds would be wrong.
        at = std::min(align4(at), end);

        // A text value's length counts UTF-16 units, so 5 means 10 bytes; a binary value's length
        // is already in bytes.
        qsizetype valueBytes = out.type == 1 ? qsizetype(valueLength) * 2 : valueLength;
        if (at + valueBytes > end) {
            // Some writers count a text value in bytes, not in characters;
            // the text still ends inside the node.
            if (out.type != 1)
                return false;
            // With 20 bytes left and a text length of 20 meant as bytes, the doubled 40 is cut
            // back to 20.
            valueBytes = end - at;
        }
        out.value = m_data.sliced(at, valueBytes).toByteArray();
        at = align4(at + valueBytes);

        // Padding can carry at up to three bytes past end; the signed difference is then negative
        // and the loop stops. A tail shorter than a header is ignored.
        while (end - at >= kHeaderSize) {
            out.children.emplace_back();
            if (!parseNode(at, end, depth + 1, out.children.back()))
                return false;
            // The child's length was checked to be at least a header, so at moves forward on each
            // pass and the loop ends.
            at = align4(at + read16(m_data, at));
        }
        return true;
    }

private:
    // Reads a NUL-terminated key; it must end inside the node.
    bool readKey(qsizetype &at, qsizetype end, QString &key) const
    {
        for (; at + 1 < end; at += 2) {
            const char16_t unit = read16(m_data, at);
            if (unit == 0) {
                at += 2;
                return true;
            }
            key.append(QChar(unit));
        }
        return false;
    }

    QByteArrayView m_data;
};

VersionBlock VersionBlock::parse(QByteArrayView data)
{
    VersionBlock block;
    if (data.size() < kHeaderSize)
        return block;
    const qsizetype length = read16(data, 0);
    VersionBlockParser parser(data);
    // Bytes after the root's stated length are ignored. A block cut short fails: for a length of
    // 100 in 80 bytes the limit is 80, and parseNode() rejects the root.
    if (!parser.parseNode(0, std::min<qsizetype>(data.size(), length), 1, block.m_root))
        return VersionBlock();
    if (block.m_root.key != QLatin1String("VS_VERSION_INFO"))
        return VersionBlock();
    block.m_valid = true;
    return block;
}

// Walks down one key per path part, ignoring case, and takes the first child that fits. Empty
// parts are skipped, so "\" gives the root. The pointer leads into this block's tree and must not
// outlive it.
const VersionBlock::Node *VersionBlock::find(QStringView path) const
{
    if (!m_valid)
        return nullptr;
    const Node *node = &m_root;
    for (const QStringView part : path.tokenize(u'\\', Qt::SkipEmptyParts)) {
        const Node *next = nullptr;
        for (const Node &child : node->children) {
            if (part.compare(child.key, Qt::CaseInsensitive) == 0) {
                next = &child;
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

std::optional<QByteArray> VersionBlock::queryValue(QStringView path) const
{
    if (const Node *node = find(path))
        return node->value;
    return std::nullopt;
}

// A missing node and an empty value both give an empty string; queryValue() tells them apart.
QString VersionBlock::queryString(QStringView path) const
{
    const Node *node = find(path);
    return node ? decodeText(node->value) : QString();
}

std::optional<VersionFixedInfo> VersionBlock::fixedInfo() const
{
    if (!m_valid || m_root.value.size() < kFixedSize)
        return std::nullopt;
    const QByteArrayView v(m_root.value);
    if (read32(v, 0) != kVersionFixedSignature)
        return std::nullopt;
    VersionFixedInfo info;
    // Listed in stored order, since entry i is read from offset i * 4: fileFlags, at index 7,
    // comes from byte 28.
    quint32 *fields[] = {&info.signature,     &info.strucVersion,     &info.fileVersionMS,
                         &info.fileVersionLS, &info.productVersionMS, &info.productVersionLS,
                         &info.fileFlagsMask, &info.fileFlags,        &info.fileOS,
                         &info.fileType,      &info.fileSubtype,      &info.fileDateMS,
                         &info.fileDateLS};
    for (int i = 0; i < 13; ++i)
        *fields[i] = read32(v, i * 4);
    return info;
}

QList<VersionTranslation> VersionBlock::translations() const
{
    QList<VersionTranslation> list;
    const std::optional<QByteArray> value = queryValue(u"\\VarFileInfo\\Translation");
    if (!value)
        return list;
    const QByteArrayView v(*value);
    // Each pair takes four bytes, language first; a shorter rest is dropped, so 10 bytes give two
    // pairs.
    for (qsizetype at = 0; at + 4 <= v.size(); at += 4)
        list.append({read16(v, at), read16(v, at + 2)});
    return list;
}

QString versionTranslationName(VersionTranslation t)
{
    // Language 0x409 with code page 0x4B0 gives "040904B0"; the zero padding keeps both halves
    // four digits wide.
    return QStringLiteral("%1%2")
        .arg(t.language, 4, 16, QLatin1Char('0'))
        .arg(t.codePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}
