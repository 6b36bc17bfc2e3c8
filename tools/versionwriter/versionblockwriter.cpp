/*
 * Collects versions, strings and translations in a builder, turns them into a tree of nodes and
 * encodes that tree recursively into one little-endian block. Node lengths are filled in after the
 * contents, because a parent's length covers its children and the padding between them. A node
 * that grows too large makes the whole result empty.
 */
#include "versionwriter/versionblockwriter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Writes UTF-16 units without a terminator, so callers add the zero themselves. A character
// outside the 16-bit range goes out as its two surrogates.
void appendText(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const quint16 unit = qToLittleEndian<quint16>(c.unicode());
        out.append(reinterpret_cast<const char *>(&unit), 2);
    }
}

void append16(QByteArray &out, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void append32(QByteArray &out, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

void padTo4(QByteArray &out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

} // namespace

// Text lengths count 16-bit units including the terminator, not bytes: "A" has valueLength 2 and a
// 4-byte value.
VersionNodeSpec versionTextNode(const QString &key, const QString &text)
{
    VersionNodeSpec node;
    node.key = key;
    node.type = 1;
    appendText(node.value, text);
    append16(node.value, 0);
    node.valueLength = quint16(text.size() + 1);
    return node;
}

// Here the length is in bytes, so one translation pair gives 4.
VersionNodeSpec versionBinaryNode(const QString &key, const QByteArray &value)
{
    VersionNodeSpec node;
    node.key = key;
    node.type = 0;
    node.value = value;
    node.valueLength = quint16(value.size());
    return node;
}

// A group has no value of its own; valueLength stays 0 and encodeVersionNode() goes straight from
// the key to the children.
VersionNodeSpec versionGroupNode(const QString &key, std::vector<VersionNodeSpec> children)
{
    VersionNodeSpec node;
    node.key = key;
    node.type = 1;
    node.children = std::move(children);
    return node;
}

// For key "ProductName" and text "A", the three header words, the key and its terminator take 6 +
// 22 + 2 = 30 bytes; padding brings that to 32 and the value to 36, the stored length.
QByteArray encodeVersionNode(const VersionNodeSpec &node)
{
    // Every node starts on a 4-byte boundary of the block, so padding to a
    // multiple of 4 within the node is padding to the block's boundary.
    QByteArray out;
    append16(out, 0); // wLength, filled in below
    append16(out, node.valueLength);
    append16(out, node.type);
    appendText(out, node.key);
    append16(out, 0);
    if (!node.value.isEmpty()) {
        padTo4(out);
        out.append(node.value);
    }
    for (const VersionNodeSpec &child : node.children) {
        const QByteArray bytes = encodeVersionNode(child);
        // An encoded node has at least its header and key terminator, so an empty result can only
        // mean failure, and it is passed up to the root.
        if (bytes.isEmpty())
            return {};
        padTo4(out);
        out.append(bytes);
    }
    // This check has to come before the size is narrowed to 16 bits below.
    if (out.size() > VersionBlock::kMaxSize)
        return {};
    const quint16 length = qToLittleEndian<quint16>(quint16(out.size()));
    std::memcpy(out.data(), &length, 2);
    return out;
}

// Packs two parts into each 32-bit word: 2, 2, 2, 13 becomes 0x00020002 and 0x0002000D.
void VersionBlockBuilder::setFileVersion(quint16 a, quint16 b, quint16 c, quint16 d)
{
    m_fixed.fileVersionMS = quint32(a) << 16 | b;
    m_fixed.fileVersionLS = quint32(c) << 16 | d;
}

void VersionBlockBuilder::setProductVersion(quint16 a, quint16 b, quint16 c, quint16 d)
{
    m_fixed.productVersionMS = quint32(a) << 16 | b;
    m_fixed.productVersionLS = quint32(c) << 16 | d;
}

void VersionBlockBuilder::addTranslation(VersionTranslation t)
{
    m_translations.append(t);
}

// A repeated key is appended as a second entry and does not replace the first.
void VersionBlockBuilder::addString(const QString &table, const QString &key, const QString &value)
{
    auto it = std::find_if(m_tables.begin(), m_tables.end(),
                           [&](const Table &t) { return t.name == table; });
    if (it == m_tables.end()) {
        m_tables.push_back({table, {}});
        // push_back() may reallocate the vector, so the iterator is taken afresh.
        it = m_tables.end() - 1;
    }
    it->strings.emplace_back(key, value);
}

QByteArray VersionBlockBuilder::build() const
{
    // The order of these 13 words is the fixed layout, 52 bytes in all.
    QByteArray fixed;
    append32(fixed, kVersionFixedSignature);
    append32(fixed, 0x00010000); // structure version 1.0
    append32(fixed, m_fixed.fileVersionMS);
    append32(fixed, m_fixed.fileVersionLS);
    append32(fixed, m_fixed.productVersionMS);
    append32(fixed, m_fixed.productVersionLS);
    append32(fixed, 0x3F);       // flags mask
    append32(fixed, 0);          // flags
    append32(fixed, 0x00040004); // 32-bit Windows on NT
    append32(fixed, 1);          // an application
    append32(fixed, 0);
    append32(fixed, 0);
    append32(fixed, 0);

    std::vector<VersionNodeSpec> tables;
    for (const Table &t : m_tables) {
        std::vector<VersionNodeSpec> strings;
        for (const auto &[key, value] : t.strings)
            strings.push_back(versionTextNode(key, value));
        tables.push_back(versionGroupNode(t.name, std::move(strings)));
    }
    QByteArray pairs;
    // Language comes before code page: 0x0409 and 0x04E4 are stored as 09 04 E4 04.
    for (const VersionTranslation &t : m_translations) {
        append16(pairs, t.language);
        append16(pairs, t.codePage);
    }

    VersionNodeSpec root = versionBinaryNode(QStringLiteral("VS_VERSION_INFO"), fixed);
    // A builder without strings or translations leaves out the matching group altogether, so no
    // empty group is written.
    if (!tables.empty())
        root.children.push_back(
            versionGroupNode(QStringLiteral("StringFileInfo"), std::move(tables)));
    if (!m_translations.isEmpty()) {
        std::vector<VersionNodeSpec> vars;
        vars.push_back(versionBinaryNode(QStringLiteral("Translation"), pairs));
        root.children.push_back(versionGroupNode(QStringLiteral("VarFileInfo"), std::move(vars)));
    }
    return encodeVersionNode(root);
}
