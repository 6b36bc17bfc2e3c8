#pragma once

#include "core/versionblock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// Writing version-information blocks, the inverse of VersionBlock::parse():
// the version tool writes the program's own block with it, and the tests
// write blocks (well formed or broken on purpose) to read back.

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
