#pragma once

#include <QByteArray>
#include <QString>

// Value types of the registry, with their Windows numbers (they appear in the
// hive file as hex(N)).
namespace RegType {
constexpr quint32 None = 0;
constexpr quint32 Sz = 1;
constexpr quint32 ExpandSz = 2;
constexpr quint32 Binary = 3;
constexpr quint32 Dword = 4;
constexpr quint32 DwordBigEndian = 5;
constexpr quint32 Link = 6;
constexpr quint32 MultiSz = 7;
constexpr quint32 Qword = 11;
} // namespace RegType

// One value: its name, type and data bytes as the host keeps them. Text types
// hold UTF-16LE code units ending with a NUL.
struct RegValue
{
    QString name;
    quint32 type = RegType::None;
    QByteArray data;

    static RegValue text(const QString &name, const QString &text, quint32 type = RegType::Sz);
    static RegValue dword(const QString &name, quint32 value);
    // The data read as UTF-16LE up to its first NUL (an odd last byte is dropped).
    QString textData() const;
    bool operator==(const RegValue &) const = default;
};
