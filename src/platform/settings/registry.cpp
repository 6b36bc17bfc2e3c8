/*
 * Supplies the base store's defaults: values are stored one by one until the first refusal, and
 * the location is empty.
 */
#include "platform/settings/registry.h"

Registry::~Registry() = default;

qsizetype Registry::setValues(const QString &key, const QList<RegValue> &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!setValue(key, values[i]))
            return i;
    }
    return values.size();
}

QString Registry::location() const
{
    return QString();
}
