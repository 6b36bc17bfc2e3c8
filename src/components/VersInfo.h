#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the version information of an executable (by default the program's
// own) and offers its standard strings by name and by index:
//   0 FileDescription  1 FileVersion   2 InternalName  3 LegalCopyright
//   4 LegalTrademarks  5 OriginalFilename  6 ProductName  7 ProductVersion
//   8 Comments
// Lookups use the first translation the file lists. Nothing is cached: each
// read queries the stored block afresh. A file without version information,
// or with a malformed block, reads as empty strings.
//
// CompanyName reads the file's "CompanyName" string, as its name says; the
// file description, index 0, is FileDescription.
class TVersionInfoResource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Filename READ Filename WRITE setFilename)
    Q_PROPERTY(QString CompanyName READ CompanyName)
    Q_PROPERTY(QString FileVersion READ FileVersion)
    Q_PROPERTY(QString InternalName READ InternalName)
    Q_PROPERTY(QString LegalCopyright READ LegalCopyright)
    Q_PROPERTY(QString LegalTrademarks READ LegalTrademarks)
    Q_PROPERTY(QString OriginalFilename READ OriginalFilename)
    Q_PROPERTY(QString ProductName READ ProductName)
    Q_PROPERTY(QString ProductVersion READ ProductVersion)
    Q_PROPERTY(QString Comments READ Comments)

public:
    static const char *const VersionKeyNames[9];

    // Reads nothing yet: the owner calls loaded() once it has set the
    // stored properties, as a window does when it has been built.
    explicit TVersionInfoResource(QObject *owner = nullptr);

    // The moment the stored properties have all been applied.
    void loaded() { ReadVersionBlock(); }

    QString Filename() const { return m_filename; }
    // Stores the name, then reads that file's block.
    void setFilename(const QString &name);

    QString StringAt(int index) const;
    QString QueryString(const QString &key) const;
    void ReadVersionBlock();

    // One entry per translation of the block: "%04X%04X", language first.
    QStringList Translations() const { return m_translations; }
    int TranslationIndex() const { return m_translationIndex; }
    bool hasVersionBlock() const { return m_block.has_value(); }

    QString CompanyName() const { return QueryString(QStringLiteral("CompanyName")); }
    QString FileDescription() const { return StringAt(0); }
    QString FileVersion() const { return StringAt(1); }
    QString InternalName() const { return StringAt(2); }
    QString LegalCopyright() const { return StringAt(3); }
    QString LegalTrademarks() const { return StringAt(4); }
    QString OriginalFilename() const { return StringAt(5); }
    QString ProductName() const { return StringAt(6); }
    QString ProductVersion() const { return StringAt(7); }
    QString Comments() const { return StringAt(8); }

private:
    QString m_filename;
    std::optional<QByteArray> m_block;
    QStringList m_translations;
    int m_translationIndex = 0;
};
