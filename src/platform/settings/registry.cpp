/*
 * Gives hives defaults for what they need not override, such as storing several values through
 * single writes.
 */
#include "platform/settings/registry.h"

Registry::~Registry() = default;

SysResult Registry::setValues(const QString &key, const QList<RegValue> &values)
{
    for (const RegValue &v : values) {
        // Values before the refused one stay stored.
        if (SysResult stored = setValue(key, v); !stored)
            return stored;
    }
    return {};
}

QByteArray Registry::valuePath(const QString &key, const QString &name)
{
    return (key + u'\\' + name).toUtf8();
}

QString Registry::location() const
{
    return QString();
}
