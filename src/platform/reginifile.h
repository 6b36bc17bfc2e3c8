#pragma once

#include "platform/registry.h"

#include <memory>
#include <QString>

// The settings object: named sections (subkeys) of one registry key, each
// holding string values. Failures throw PurloxError with the messages
// "Invalid data type for '%s'", "Failed to create key %s" and
// "Failed to set data for '%s'".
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

    const QString &key() const { return m_key; }
    Registry &registry() const { return *m_registry; }
    // The registry key that holds a section's values.
    QString sectionKey(const QString &section) const;

private:
    std::optional<QString> readText(const QString &section, const QString &name);

    std::shared_ptr<Registry> m_registry;
    QString m_key;
};
