/*
 * Converts between Qt values and the little-endian bytes that a registry value holds.
 */
#include "platform/settings/regvalue.h"

#include <QtEndian>

RegValue RegValue::text(const QString &name, const QString &text, quint32 type)
{
    RegValue v;
    v.name = name;
    v.type = type;
    v.data.reserve((text.size() + 1) * 2);
    // Each UTF-16 unit is written low byte first whatever the host's byte order: "A" becomes 41
    // 00, followed by the closing 00 00.
    for (QChar c : text) {
        v.data.append(char(c.unicode() & 0xff));
        v.data.append(char(c.unicode() >> 8));
    }
    v.data.append(2, '\0');
    return v;
}

RegValue RegValue::dword(const QString &name, quint32 value)
{
    RegValue v;
    v.name = name;
    v.type = RegType::Dword;
    v.data.resize(4);
    qToLittleEndian(value, v.data.data());
    return v;
}

QString RegValue::textData() const
{
    QString out;
    const qsizetype units = data.size() / 2;
    out.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        // The quint8 casts stop a byte of 0x80 or more from being sign-extended into the other
        // half.
        const char16_t u = char16_t(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8));
        if (u == 0)
            break;
        out.append(QChar(u));
    }
    return out;
}
