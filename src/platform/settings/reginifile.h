#pragma once

#include "platform/settings/registry.h"

#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <utility>

// The settings object: named sections (subkeys) of one registry key, each
// holding string values. Failures throw PurloxError with the messages
// "Invalid data type for '%s'", "Failed to create key %s" and
// "Failed to set data for '%s'"; when the hive can say more, a second line
// (after a "\r") gives the reason: the file, and the system's error or the
// line that cannot be parsed, or, for a value of the wrong type, the file
// and key that hold it.
class TRegIniFile
{
public:
    // keyPath is "\\Software\\Norvale\\" as the window passes it; the key is
    // created (in memory; it reaches the file with the first write). Opens the
    // user's hive file (HiveFile::defaultPath()) and throws PurloxError, naming
    // the file and the line, when it exists but cannot be parsed.
    explicit TRegIniFile(const QString &keyPath);
    TRegIniFile(std::shared_ptr<Registry> registry, const QString &keyPath);

    QString ReadString(const QString &section, const QString &name, const QString &def);
    bool ReadBool(const QString &section, const QString &name, bool def);
    void WriteString(const QString &section, const QString &name, const QString &value);
    void WriteBool(const QString &section, const QString &name, bool value);

    // Between BeginUpdate and EndUpdate the writes are only collected;
    // EndUpdate stores them in the order they were made, the values of a
    // section as one change of the hive (one replace of the hive file
    // instead of one per value). It fails as the first of those writes
    // would have failed on its own: with "Failed to create key %s" when the
    // section was new, else "Failed to set data for '%s'" naming the value
    // the hive refused. Nothing is kept for a later EndUpdate after a
    // failure.
    void BeginUpdate();
    void EndUpdate();

    const QString &key() const { return m_key; }
    Registry &registry() const { return *m_registry; }
    // The registry key that holds a section's values.
    QString sectionKey(const QString &section) const;

private:
    std::optional<QString> readText(const QString &section, const QString &name);
    // Writes values into the section; a missing section key is created
    // with newKey (Persist::Now: durably, before the values).
    void storeSection(const QString &section, const QList<RegValue> &values,
                      Registry::Persist newKey);
    // The window's form of the hive's error: message, then the hive's reason
    // on a line of its own when it gives one.
    [[noreturn]] static void fail(const QString &message, const SysError &why);

    std::shared_ptr<Registry> m_registry;
    QString m_key;
    bool m_collecting = false;
    QList<std::pair<QString, RegValue>> m_collected; // section, value
};
