#pragma once

#include "core/errors.h"
#include "platform/settings/registry.h"

#include <QByteArray>
#include <QString>

// The settings section the program reads, as TRegIniFile names it and as the
// registry keys it.
inline const QString section = QStringLiteral("Purlox 98");
inline const QString sectionKey = QStringLiteral("Software\\Norvale\\Purlox 98");
inline const QString keyPath = QStringLiteral("\\Software\\Norvale\\");

// A value with any type and data bytes, as another program may store it.
RegValue raw(const QString &name, quint32 type, const QByteArray &data);

// The message a call throws, or "" when it throws none.
template <typename F> QString thrown(F f)
{
    try {
        f();
    } catch (const PurloxError &e) {
        return e.message();
    }
    return QString();
}
