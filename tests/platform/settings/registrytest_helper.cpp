/*
 * Builds a registry value from its three parts as given, without checking that the type fits the
 * bytes.
 */
#include "registrytest_helper.h"

RegValue raw(const QString &name, quint32 type, const QByteArray &data)
{
    RegValue v;
    v.name = name;
    v.type = type;
    v.data = data;
    return v;
}
