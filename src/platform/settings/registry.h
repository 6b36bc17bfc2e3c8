#pragma once

#include "core/sysresult.h"
#include "platform/settings/regvalue.h"

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The registry of the current user: a tree of keys holding named values.
// Key paths are relative to HKEY_CURRENT_USER, parts separated by '\'
// ("Software\\Norvale\\Purlox 98"); key and value names ignore letter case.
class Registry
{
public:
    enum class Persist
    {
        Now,
        WithNextWrite
    };

    virtual ~Registry();

    virtual bool keyExists(const QString &key) const = 0;
    // Creates the key and its missing parents. Persist::Now: durable when it
    // succeeds. Persist::WithNextWrite: present at once for this object,
    // stored with the next change (opening a key creates it this way).
    virtual SysResult createKey(const QString &key, Persist persist) = 0;
    virtual std::optional<RegValue> value(const QString &key, const QString &name) const = 0;
    // Sets (adds or replaces) a value of an existing key; durable when it
    // succeeds; fails when the key does not exist or the hive failed. The
    // error's path is the value's (valuePath).
    virtual SysResult setValue(const QString &key, const RegValue &value) = 0;
    // Sets several values of one existing key, in their order, as one
    // change, durable when it succeeds. A failure's path is that of the
    // value that could not be stored. Whether the values before it were
    // stored depends on the hive: this default stores them one by one; the
    // hive file stores all of them or none (and names the first).
    virtual SysResult setValues(const QString &key, const QList<RegValue> &values);
    virtual QStringList subKeys(const QString &key) const = 0;
    virtual QStringList valueNames(const QString &key) const = 0;
    // "<key>\<name>", the path a failed value write names.
    static QByteArray valuePath(const QString &key, const QString &name);
    // Where the values are kept, for messages (a file's path); empty when
    // they live only in memory.
    virtual QString location() const;
};
