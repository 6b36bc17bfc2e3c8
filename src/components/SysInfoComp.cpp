/*
 * Copies the figures during construction, so the source may be a temporary.
 */
#include "components/SysInfoComp.h"

TSysInfoComp::TSysInfoComp(QObject *owner) : TSysInfoComp(LinuxSystemInfoSource(), owner) {}

TSysInfoComp::TSysInfoComp(const SystemInfoSource &source, QObject *owner)
    : QObject(owner), m_f(source.figures())
{
}
