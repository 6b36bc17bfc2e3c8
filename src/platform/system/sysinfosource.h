#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// One snapshot of the machine's memory, processor and operating-system
// figures, in the terms a 32-bit Windows program gets them: memory status,
// system information and version record. Memory figures are 64-bit so that
// machines with 4 GiB or more are not wrapped.
struct SystemFigures
{
    // memory status
    quint32 memoryLoad = 0; // per cent in use, 0 when the total is unknown
    quint64 totalPhys = 0;
    quint64 availPhys = 0;
    quint64 totalPageFile = 0;
    quint64 availPageFile = 0;
    quint64 totalVirtual = 0;
    quint64 availVirtual = 0;
    // system information
    quint16 processorArchitecture = 0;
    quint32 pageSize = 0;
    quint32 minimumApplicationAddress = 0;
    quint32 maximumApplicationAddress = 0;
    quint32 activeProcessorMask = 0;
    quint32 numberOfProcessors = 0;
    quint32 processorType = 0;
    quint32 allocationGranularity = 0;
    quint16 processorLevel = 0;
    quint16 processorRevision = 0;
    // version record
    quint32 majorVersion = 0;
    quint32 minorVersion = 0;
    quint16 buildNumber = 0;
    quint32 platformId = 0;
    QString csdVersion;
};

// Where the figures come from; tests hand in their own.
class SystemInfoSource
{
public:
    virtual ~SystemInfoSource() = default;
    virtual SystemFigures figures() const = 0;
};

// The running Linux machine: /proc/meminfo (sysinfo(2) when it cannot be
// read), sysconf, /proc/cpuinfo, uname(2) and /etc/os-release.
//  - memory: physical = MemTotal / MemAvailable; the page file is physical
//    memory plus swap (the commit limit); the address space is what a 32-bit
//    program gets, 2 GiB less 128 KiB, and the free part of it is that less
//    the process's own size, floored at 0.
//  - processor: as a 32-bit x86 program sees it: architecture 0 (Intel),
//    type 586, level the CPU family, revision model << 8 | stepping.
//  - version: platform 2 (NT) with the kernel's major and minor version and
//    its patch number as the build; the service-pack text is the system's
//    PRETTY_NAME from os-release, or "" when there is none.
class LinuxSystemInfoSource : public SystemInfoSource
{
public:
    // Reads a whole file of the host; replaced in tests.
    using FileReader = std::function<QByteArray(const QString &path)>;

    LinuxSystemInfoSource();
    explicit LinuxSystemInfoSource(FileReader reader);
    SystemFigures figures() const override;

private:
    FileReader m_read;
};

// The pieces, host-free so that they are tested on given text.
namespace sysfigures {

struct MemInfo
{
    quint64 total = 0;
    quint64 available = 0;
    quint64 swapTotal = 0;
    quint64 swapFree = 0;
    bool valid = false;
};
// Figures of /proc/meminfo in bytes. MemAvailable, where the kernel lacks it,
// is MemFree + Buffers + Cached.
MemInfo parseMeminfo(const QByteArray &text);
// Per cent of `total` in use; 0 for a zero total.
quint32 memoryLoad(quint64 total, quint64 available);
void fillMemory(SystemFigures &f, const MemInfo &m);

struct KernelVersion
{
    quint32 major = 0;
    quint32 minor = 0;
    quint32 patch = 0;
};
// "6.1.0-18-amd64" -> 6, 1, 0; missing parts are 0.
KernelVersion parseKernelRelease(const QByteArray &release);
// PRETTY_NAME of an os-release file, unquoted; "" when absent.
QString parseOsReleasePrettyName(const QByteArray &text);

struct CpuId
{
    int family = 0;
    int model = 0;
    int stepping = 0;
};
// The first processor's "cpu family", "model" and "stepping".
CpuId parseCpuinfo(const QByteArray &text);
void fillProcessor(SystemFigures &f, const CpuId &cpu, quint32 processors, quint32 pageSize);

} // namespace sysfigures
