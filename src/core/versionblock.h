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

// The first word of the fixed part of every block.
inline constexpr quint32 kVersionFixedSignature = 0xFEEF04BD;

struct VersionFixedInfo
{
    quint32 signature = 0; // kVersionFixedSignature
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
