#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A version-information block in the layout Windows executables carry
// (VS_VERSIONINFO): a tree of nodes, each
//   WORD wLength       bytes of the node, its children included
//   WORD wValueLength  length of the value: bytes (binary) or UTF-16 units (text)
//   WORD wType         0 binary, 1 text
//   WCHAR szKey[]      UTF-16LE, NUL-terminated
//   padding to a 4-byte boundary, the value, padding, then the children.
// Offsets are counted from the start of the block, which is what the 4-byte
// alignment refers to.
//
// Parsing checks every length and offset against the node that holds it and
// limits the nesting depth, so any byte string can be handed in: a block that
// breaks a rule is rejected whole and every lookup on it comes back empty.

struct VersionFixedInfo
{
    quint32 signature = 0; // 0xFEEF04BD
    quint32 strucVersion = 0;
    quint32 fileVersionMS = 0;
    quint32 fileVersionLS = 0;
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    quint32 fileFlagsMask = 0;
    quint32 fileFlags = 0;
    quint32 fileOS = 0;
    quint32 fileType = 0;
    quint32 fileSubtype = 0;
    quint32 fileDateMS = 0;
    quint32 fileDateLS = 0;
};

struct VersionTranslation
{
    quint16 language = 0;
    quint16 codePage = 0;
    bool operator==(const VersionTranslation &) const = default;
};

class VersionBlock
{
public:
    // The deepest tree a block may hold: the root is level 1, a string sits
    // at level 4 (root, StringFileInfo, string table, string).
    static constexpr int kMaxDepth = 8;
    // wLength is 16 bits wide, so no block is larger.
    static constexpr int kMaxSize = 0xFFFF;

    VersionBlock() = default;
    static VersionBlock parse(QByteArrayView data);

    bool isValid() const { return m_valid; }

    // The value at a path such as "\StringFileInfo\040904E4\ProductName" or
    // "\VarFileInfo\Translation"; "\" is the root's own value. Keys compare
    // without regard to ASCII letter case. nullopt when there is no such node.
    std::optional<QByteArray> queryValue(QStringView path) const;
    // A text value up to its first NUL; empty when absent or not valid.
    QString queryString(QStringView path) const;

    std::optional<VersionFixedInfo> fixedInfo() const;
    // The pairs of "\VarFileInfo\Translation", every complete 4-byte entry.
    QList<VersionTranslation> translations() const;

private:
    friend class VersionBlockParser;
    struct Node
    {
        QString key;
        quint16 type = 0;
        QByteArray value;
        std::vector<Node> children;
    };

    const Node *find(QStringView path) const;

    Node m_root;
    bool m_valid = false;
};

// Formats a translation as "%04X%04X", language first ("040904E4").
QString versionTranslationName(VersionTranslation t);

// One node of a block to be written; encodeVersionNode() lays it out with the
// lengths and padding filled in. valueLength is written as given, so callers
// can produce odd or broken blocks on purpose; versionTextNode() and
// versionBinaryNode() fill it in the usual way.
struct VersionNodeSpec
{
    QString key;
    quint16 type = 0;
    QByteArray value;
    quint16 valueLength = 0;
    std::vector<VersionNodeSpec> children;
};

VersionNodeSpec versionTextNode(const QString &key, const QString &text);
VersionNodeSpec versionBinaryNode(const QString &key, const QByteArray &value);
VersionNodeSpec versionGroupNode(const QString &key, std::vector<VersionNodeSpec> children);
// Empty when the node does not fit in 64 KiB.
QByteArray encodeVersionNode(const VersionNodeSpec &node);

// Builds a complete block: fixed info, string tables and the translation list.
class VersionBlockBuilder
{
public:
    void setFileVersion(quint16 a, quint16 b, quint16 c, quint16 d);
    void setProductVersion(quint16 a, quint16 b, quint16 c, quint16 d);
    void addTranslation(VersionTranslation t);
    // table is the string table's key, e.g. "040904E4"; tables are written
    // in the order they first appear, strings in the order they were added.
    void addString(const QString &table, const QString &key, const QString &value);
    QByteArray build() const;

private:
    struct Table
    {
        QString name;
        std::vector<std::pair<QString, QString>> strings;
    };
    VersionFixedInfo m_fixed;
    QList<VersionTranslation> m_translations;
    std::vector<Table> m_tables;
};
