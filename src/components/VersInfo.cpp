/*
 * Loads the version block of a file and answers string queries from it. ReadVersionBlock replaces
 * the stored block and its translation list together; StringAt maps an index to a key, and
 * QueryString builds the path for the current translation and parses the block again for each
 * lookup.
 */
#include "components/VersInfo.h"

#include "core/versionblock.h"
#include "platform/system/versionfile.h"

const char *const TVersionInfoResource::VersionKeyNames[9] = {
    "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright", "LegalTrademarks",
    "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

TVersionInfoResource::TVersionInfoResource(QObject *owner) : QObject(owner) {}

void TVersionInfoResource::setFilename(const QString &name)
{
    m_filename = name;
    ReadVersionBlock();
}

void TVersionInfoResource::ReadVersionBlock()
{
    // Both are dropped before reading, so a failed read leaves no strings of the previous file
    // behind.
    m_translations.clear();
    m_block.reset();
    const QString name = m_filename.isEmpty() ? versionfile::ownExecutablePath() : m_filename;
    std::optional<QByteArray> bytes = versionfile::readVersionBlock(name);
    // A block that does not parse holds no version information; it is not
    // kept, so no lookup ever runs on it.
    if (bytes && VersionBlock::parse(*bytes).isValid()) {
        m_block = std::move(bytes);
        // Parses the stored copy, since bytes has just been moved from.
        for (const VersionTranslation &t : VersionBlock::parse(*m_block).translations())
            m_translations.append(versionTranslationName(t));
    }
    // Keeps the index inside the new list; for an empty list it becomes 0.
    if (m_translationIndex >= m_translations.size())
        m_translationIndex = 0;
}

QString TVersionInfoResource::StringAt(int index) const
{
    if (index < 0 || index > 8)
        return {};
    return QueryString(QString::fromLatin1(VersionKeyNames[index]));
}

QString TVersionInfoResource::QueryString(const QString &key) const
{
    if (!m_block)
        return {};
    const QString translation =
        m_translationIndex < m_translations.size() ? m_translations[m_translationIndex] : QString();
    // For translation "040904E4" and key "FileVersion" this gives
    // "\StringFileInfo\040904E4\FileVersion".
    const QString path = QStringLiteral("\\StringFileInfo\\") + translation + u'\\' + key;
    return VersionBlock::parse(*m_block).queryString(path);
}
