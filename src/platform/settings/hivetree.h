#pragma once

#include "platform/settings/registry.h"

#include <memory>
#include <vector>

// An in-memory key tree, the content of one hive file. The top level holds
// the root keys by name ("HKEY_CURRENT_USER", and any other a file carries);
// keys and values keep the order in which they were first added.
// As a Registry it is the current user's tree without any storage, which
// makes it the fake for tests of the settings' users.
class HiveTree : public Registry
{
public:
    static constexpr QStringView currentUser = u"HKEY_CURRENT_USER";

    struct Key
    {
        QString name;
        std::vector<RegValue> values;
        std::vector<std::unique_ptr<Key>> children;

        Key *child(QStringView name) const;
        Key *addChild(const QString &name);
        const RegValue *value(QStringView name) const;
        // Replaces the value of that name (in its place) or appends it.
        void setValue(const RegValue &value);
        bool removeValue(QStringView name);
        bool removeChild(QStringView name);
    };

    HiveTree();
    HiveTree(const HiveTree &other);
    HiveTree &operator=(const HiveTree &other);
    ~HiveTree() override;

    // Full paths from the top ("HKEY_CURRENT_USER\\Software"). An empty path
    // is the top itself.
    Key *findFull(const QString &path) const;
    Key *makeFull(const QString &path);
    bool removeFull(const QString &path);
    const Key &top() const { return m_top; }

    static QStringList splitPath(const QString &path);
    static QString userPath(const QString &key);

    // Registry, over HKEY_CURRENT_USER.
    bool keyExists(const QString &key) const override;
    SysResult createKey(const QString &key, Persist persist) override;
    std::optional<RegValue> value(const QString &key, const QString &name) const override;
    SysResult setValue(const QString &key, const RegValue &value) override;
    QStringList subKeys(const QString &key) const override;
    QStringList valueNames(const QString &key) const override;

private:
    Key m_top;
};
