#pragma once

#include "core/sysresult.h"
#include "platform/settings/hivetree.h"

#include <QString>

// The registry of the current user kept in one hive file (hivefiletext.h).
//
// The file is read once, when the object is made; reads are served from that
// copy. Every change (one value, or all the values of one setValues call) is
// stored at once: under the lock file "<hive>.lock" the file is read again,
// the change is applied to what it holds now (so values other programs
// stored meanwhile are kept), and the result goes to a temporary file in the
// same folder which is synced and renamed over the hive, and the folder is
// synced: one rename and two syncs per change, however many values it holds.
// A killed process leaves the old or the new file, never a mixture. A file
// that cannot be read is never written. A failure's message names the file
// and the system's error, or the line that cannot be parsed.
class HiveFile : public Registry
{
public:
    // Throws PurloxError naming the file and the line when the file exists
    // but cannot be parsed (or cannot be read).
    explicit HiveFile(const QString &path);
    ~HiveFile() override;

    // $PURLOX_REGISTRY, else $XDG_CONFIG_HOME/purlox98/HKCU.reg (~/.config/...).
    static QString defaultPath();

    const QString &path() const { return m_path; }

    bool keyExists(const QString &key) const override;
    SysResult createKey(const QString &key, Persist persist) override;
    std::optional<RegValue> value(const QString &key, const QString &name) const override;
    SysResult setValue(const QString &key, const RegValue &value) override;
    // All the values in one replace of the file, or none of them.
    SysResult setValues(const QString &key, const QList<RegValue> &values) override;
    QStringList subKeys(const QString &key) const override;
    QStringList valueNames(const QString &key) const override;
    QString location() const override { return m_path; }

private:
    template <typename Change> SysResult store(Change change);
    Result<HiveTree> readFile() const;
    SysResult writeFile(const HiveTree &tree) const;

    QString m_path;
    HiveTree m_tree;
    QStringList m_pendingKeys; // created WithNextWrite, not yet in the file
};
