/*
 * Collects memory, processor and kernel figures of the Linux host and puts them into the shape
 * that a 32-bit Windows program expects. figures() drives it: text fetched through m_read goes to
 * the parsers in sysfigures, and the fill functions copy the results into SystemFigures. The
 * parsers work on text alone, and what they cannot find becomes 0, an empty string or an invalid
 * MemInfo.
 */
#include "platform/system/sysinfosource.h"

#include <QFile>
#include <QList>

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace sysfigures {
namespace {

// A 32-bit Windows program's address space: 64 KiB to 2 GiB less 64 KiB.
constexpr quint32 kMinimumAddress = 0x00010000;
constexpr quint32 kMaximumAddress = 0x7FFEFFFF;
constexpr quint32 kAllocationGranularity = 0x10000;
constexpr quint32 kProcessorIntel586 = 586;
constexpr int kMaxCsdLength = 128;

// The number after "<key>:" on one line of a "key: value" file, with an
// optional "kB" unit.
std::optional<quint64> fieldValue(const QByteArray &line, QByteArrayView key, bool kilobytes)
{
    const qsizetype colon = line.indexOf(':');
    // The key must match as a whole, which keeps "model" from matching a "model name" line.
    if (colon < 0 || line.left(colon).trimmed() != key)
        return std::nullopt;
    QByteArray value = line.mid(colon + 1).trimmed();
    const bool inKb = value.endsWith(" kB");
    if (inKb)
        value.chop(3);
    bool ok = false;
    const quint64 n = value.trimmed().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (!kilobytes || !inKb)
        return n;
    // Kilobytes become bytes by a shift of 10, so 16384 kB give 16777216. A number that the shift
    // would overflow is set to the maximum instead.
    return n > (std::numeric_limits<quint64>::max() >> 10) ? std::numeric_limits<quint64>::max()
                                                           : n << 10;
}

} // namespace

MemInfo parseMeminfo(const QByteArray &text)
{
    MemInfo m;
    std::optional<quint64> total, available, free, buffers, cached, swapTotal, swapFree;
    const std::pair<const char *, std::optional<quint64> *> keys[] = {
        {"MemTotal", &total},   {"MemAvailable", &available}, {"MemFree", &free},
        {"Buffers", &buffers},  {"Cached", &cached},          {"SwapTotal", &swapTotal},
        {"SwapFree", &swapFree}};
    for (const QByteArray &line : text.split('\n')) {
        for (const auto &[key, slot] : keys) {
            if (!*slot)
                *slot = fieldValue(line, key, true);
        }
    }
    // MemTotal is the one required line. Without it valid stays false, and figures() turns to
    // sysinfo().
    if (!total)
        return m;
    m.valid = true;
    m.total = *total;
    // Without MemAvailable, the sum of free, buffer and cached memory serves as an estimate.
    // Nothing ties that sum to the total, hence the clamp that follows.
    m.available =
        available ? *available : free.value_or(0) + buffers.value_or(0) + cached.value_or(0);
    m.available = std::min(m.available, m.total);
    m.swapTotal = swapTotal.value_or(0);
    m.swapFree = std::min(swapFree.value_or(0), m.swapTotal);
    return m;
}

quint32 memoryLoad(quint64 total, quint64 available)
{
    if (total == 0)
        return 0;
    // The clamp keeps the unsigned subtraction from wrapping. With a total of 1000 and 250
    // available, 750 are used and the result is 75.
    const quint64 used = total - std::min(available, total);
    // used * 100 could overflow for absurd totals; divide first then.
    if (used > std::numeric_limits<quint64>::max() / 100)
        return quint32(used / (total / 100));
    return quint32(used * 100 / total);
}

void fillMemory(SystemFigures &f, const MemInfo &m)
{
    f.totalPhys = m.total;
    f.availPhys = m.available;
    f.memoryLoad = memoryLoad(m.total, m.available);
    f.totalPageFile = m.total + m.swapTotal;
    f.availPageFile = m.available + m.swapFree;
}

KernelVersion parseKernelRelease(const QByteArray &release)
{
    KernelVersion v;
    quint32 *parts[] = {&v.major, &v.minor, &v.patch};
    qsizetype at = 0;
    for (quint32 *part : parts) {
        qsizetype end = at;
        while (end < release.size() && release[end] >= '0' && release[end] <= '9')
            ++end;
        // A part without digits ends the scan and leaves the remaining parts at 0. At most 9
        // digits are converted, since any such number fits in 32 bits; "6.1.0-13" gives 6, 1 and
        // 0.
        if (end == at)
            break;
        *part = release.mid(at, std::min<qsizetype>(end - at, 9)).toUInt();
        if (end >= release.size() || release[end] != '.')
            break;
        at = end + 1;
    }
    return v;
}

QString parseOsReleasePrettyName(const QByteArray &text)
{
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("PRETTY_NAME="))
            continue;
        QByteArray value = line.mid(int(sizeof("PRETTY_NAME=")) - 1);
        // Quotes are removed only as a matching pair, and the size test keeps a lone quote from
        // counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        value.replace("\\\"", "\"").replace("\\\\", "\\");
        return QString::fromUtf8(value).left(kMaxCsdLength);
    }
    return {};
}

CpuId parseCpuinfo(const QByteArray &text)
{
    CpuId cpu;
    std::optional<quint64> family, model, stepping;
    for (const QByteArray &line : text.split('\n')) {
        // A blank line before the family is known does not stop the scan, so text without that
        // field is read to its end.
        if (line.trimmed().isEmpty() && family)
            break; // end of the first processor's paragraph
        if (!family)
            family = fieldValue(line, "cpu family", false);
        if (!model)
            model = fieldValue(line, "model", false);
        if (!stepping)
            stepping = fieldValue(line, "stepping", false);
    }
    // The caps make the numbers fit the 16-bit level and the two 8-bit halves of the revision in
    // fillProcessor.
    cpu.family = int(std::min<quint64>(family.value_or(0), 0xFFFF));
    cpu.model = int(std::min<quint64>(model.value_or(0), 0xFF));
    cpu.stepping = int(std::min<quint64>(stepping.value_or(0), 0xFF));
    return cpu;
}

void fillProcessor(SystemFigures &f, const CpuId &cpu, quint32 processors, quint32 pageSize)
{
    f.processorArchitecture = 0;
    f.processorType = kProcessorIntel586;
    f.processorLevel = quint16(cpu.family);
    // The model goes into the high byte and the stepping into the low one: 158 and 10 give 0x9E0A.
    f.processorRevision = quint16(cpu.model << 8 | cpu.stepping);
    f.numberOfProcessors = processors;
    // Shifting a 32-bit value by 32 is undefined, so 32 or more processors get the full mask; 4
    // processors give 0xF.
    f.activeProcessorMask = processors >= 32 ? 0xFFFFFFFFu : (1u << processors) - 1;
    f.pageSize = pageSize;
    f.minimumApplicationAddress = kMinimumAddress;
    f.maximumApplicationAddress = kMaximumAddress;
    f.allocationGranularity = kAllocationGranularity;
}

} // namespace sysfigures

namespace {

constexpr quint64 kAddressSpace = 0x7FFE0000;
constexpr quint32 kPlatformNt = 2;

QByteArray readHostFile(const QString &path)
{
    // /proc files report a size of 0, so read until the end; the cap keeps a
    // strange file from filling memory.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(1 << 20);
}

quint64 processSize(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        // Relabelling the line as MemTotal lets parseMeminfo do the unit conversion, so the result
        // is in bytes.
        if (line.startsWith("VmSize:"))
            return sysfigures::parseMeminfo("MemTotal:" + line.mid(7)).total;
    }
    return 0;
}

} // namespace

LinuxSystemInfoSource::LinuxSystemInfoSource() : m_read(readHostFile) {}

// The given reader replaces the access to the host's files; figures() treats empty bytes from it
// like a file that cannot be read.
LinuxSystemInfoSource::LinuxSystemInfoSource(FileReader reader) : m_read(std::move(reader)) {}

SystemFigures LinuxSystemInfoSource::figures() const
{
    using namespace sysfigures;
    SystemFigures f;

    MemInfo mem = parseMeminfo(m_read(QStringLiteral("/proc/meminfo")));
    struct sysinfo si
    {
    };
    // sysinfo() counts in units of mem_unit bytes, hence the multiplications. mem.valid stays
    // false here, which does no harm because fillMemory does not look at it. If both sources fail,
    // the memory figures are 0.
    if (!mem.valid && ::sysinfo(&si) == 0) {
        mem.total = quint64(si.totalram) * si.mem_unit;
        mem.available = quint64(si.freeram + si.bufferram) * si.mem_unit;
        mem.swapTotal = quint64(si.totalswap) * si.mem_unit;
        mem.swapFree = quint64(si.freeswap) * si.mem_unit;
    }
    fillMemory(f, mem);
    const quint64 own = processSize(m_read(QStringLiteral("/proc/self/status")));
    f.totalVirtual = kAddressSpace;
    // A 64-bit process can be larger than this 32-bit address space; the result is then 0 instead
    // of a wrapped number.
    f.availVirtual = f.totalVirtual - std::min(own, f.totalVirtual);

    // sysconf() returns -1 on failure, in which case one processor and pages of 4096 bytes are
    // assumed below.
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long page = ::sysconf(_SC_PAGESIZE);
    fillProcessor(f, parseCpuinfo(m_read(QStringLiteral("/proc/cpuinfo"))),
                  cpus > 0 ? quint32(cpus) : 1, page > 0 ? quint32(page) : 4096);

    struct utsname uts
    {
    };
    if (::uname(&uts) == 0) {
        const KernelVersion k = parseKernelRelease(uts.release);
        f.platformId = kPlatformNt;
        f.majorVersion = k.major;
        f.minorVersion = k.minor;
        f.buildNumber = quint16(k.patch);
        // The service-pack line belongs to the version query: without a
        // kernel version there is none either.
        QByteArray osRelease = m_read(QStringLiteral("/etc/os-release"));
        // The second path is the standard fallback for systems that have no os-release file under
        // /etc.
        if (osRelease.isEmpty())
            osRelease = m_read(QStringLiteral("/usr/lib/os-release"));
        f.csdVersion = parseOsReleasePrettyName(osRelease);
    }
    return f;
}
