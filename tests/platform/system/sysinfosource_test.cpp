/*
 * Checks how the text of Linux host files becomes the memory, processor and version figures shown
 * to a 32-bit program. The SysFigures tests hand literal text to the parsers and pass some results
 * on to fillMemory and fillProcessor, so they give the same answer on any machine. The
 * LinuxSystemInfo tests take the whole path through LinuxSystemInfoSource::figures(), twice with a
 * lambda in place of the file reader and once with the default one, where bounds alone can be
 * checked.
 */
#include "platform/system/sysinfosource.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

using namespace sysfigures;

// The "kB" of the /proc files counts 1024 bytes, so expected figures are written in these units:
// 1024 kB of swap is 1 MiB.
constexpr quint64 KiB = 1024;
constexpr quint64 MiB = 1024 * KiB;
constexpr quint64 GiB = 1024 * MiB;

// MemFree is a mere 1 kB, so a parser that took it where MemAvailable is given would miss the
// expected figure. Swap is fixed at 1 MiB, half of it free.
QByteArray meminfo(quint64 totalKb, quint64 availKb)
{
    return QStringLiteral(
               "MemTotal:       %1 kB\nMemFree:          1 kB\n"
               "MemAvailable:   %2 kB\nSwapTotal:      1024 kB\nSwapFree:        512 kB\n")
        .arg(totalKb)
        .arg(availKb)
        .toLatin1();
}

TEST(SysFigures, MemInfoFigures)
{
    struct Case
    {
        quint64 totalKb, availKb;
        quint64 total, avail;
        // The used share in percent, fraction dropped: 63488 of 65536 kB is 96.875 and gives 96, 2
        // of 3 GiB is 66.67 and gives 66.
        quint32 load;
    } cases[] = {
        {65536, 2048, 64 * MiB, 2 * MiB, 96},
        {3 * 1024 * 1024, 1024 * 1024, 3 * GiB, 1 * GiB, 66},
        {64 * 1024 * 1024, 32 * 1024 * 1024, 64 * GiB, 32 * GiB, 50},
        {1024, 4096, 1 * MiB, 1 * MiB, 0}, // more free than total is capped
    };
    for (const Case &c : cases) {
        const MemInfo m = parseMeminfo(meminfo(c.totalKb, c.availKb));
        ASSERT_TRUE(m.valid);
        EXPECT_EQ(m.total, c.total);
        EXPECT_EQ(m.available, c.avail);
        EXPECT_EQ(m.swapTotal, 1 * MiB);
        EXPECT_EQ(m.swapFree, 512 * KiB);
        EXPECT_EQ(memoryLoad(m.total, m.available), c.load) << c.totalKb;
    }
}

TEST(SysFigures, MemInfoWithoutAvailableOrTotal)
{
    // old kernels: free + buffers + cached
    const MemInfo old = parseMeminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\n"
                                     "Cached: 30 kB\n");
    EXPECT_TRUE(old.valid);
    // 100 free + 20 buffers + 30 cached = 150 kB.
    EXPECT_EQ(old.available, 150 * KiB);
    // Without a numeric MemTotal the result is marked invalid, even when other lines can be read.
    EXPECT_FALSE(parseMeminfo("").valid);
    EXPECT_FALSE(parseMeminfo("MemFree: 100 kB\n").valid);
    EXPECT_FALSE(parseMeminfo("MemTotal: lots\n").valid);
    // A total of 0 must not be divided by. With the largest total, used * 100 would overflow 64
    // bits, yet the load has to be 100.
    EXPECT_EQ(memoryLoad(0, 0), 0u);
    EXPECT_EQ(memoryLoad(0, 5), 0u);
    EXPECT_EQ(memoryLoad(~quint64(0), 0), 100u);
}

TEST(SysFigures, PageFileIsMemoryPlusSwap)
{
    SystemFigures f;
    fillMemory(f, parseMeminfo(meminfo(65536, 2048)));
    EXPECT_EQ(f.totalPhys, 64 * MiB);
    EXPECT_EQ(f.availPhys, 2 * MiB);
    // 64 MiB of memory + 1 MiB of swap; below, 2 MiB available + 512 KiB of free swap.
    EXPECT_EQ(f.totalPageFile, 65 * MiB);
    EXPECT_EQ(f.availPageFile, 2 * MiB + 512 * KiB);
}

TEST(SysFigures, KernelRelease)
{
    struct Case
    {
        const char *release;
        quint32 major, minor, patch;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
        {"4.19", 4, 19, 0},
        {"3", 3, 0, 0},
        {"", 0, 0, 0},
        {"x.y", 0, 0, 0},
        {"99999999999999.1.2", 999999999, 1, 2},
    };
    for (const Case &c : cases) {
        const KernelVersion v = parseKernelRelease(c.release);
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
        EXPECT_EQ(v.patch, c.patch) << c.release;
    }
}

// The value may be in double quotes, single quotes or none, and \" inside it stands for a quote.
// NAME is no substitute: without PRETTY_NAME the result is empty.
TEST(SysFigures, OsReleasePrettyName)
{
    struct Case
    {
        const char *text, *name;
    } cases[] = {
        {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted'\n", "Single quoted"},
        {"PRETTY_NAME=Bare\n", "Bare"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"NAME=Debian\n", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOsReleasePrettyName(c.text), QString::fromUtf8(c.name)) << c.text;
    // A long name is cut to 128 characters.
    EXPECT_EQ(parseOsReleasePrettyName("PRETTY_NAME=" + QByteArray(300, 'x')).size(), 128);
}

TEST(SysFigures, ProcessorAsA32BitProgramSeesIt)
{
    // The first processor counts: the family 15 of the second must not replace 6. "model name"
    // must not be taken for "model" either.
    const CpuId cpu = parseCpuinfo("processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
                                   "model\t\t: 158\nmodel name\t: Some CPU\nstepping\t: 10\n\n"
                                   "processor\t: 1\ncpu family\t: 15\n");
    EXPECT_EQ(cpu.family, 6);
    EXPECT_EQ(cpu.model, 158);
    EXPECT_EQ(cpu.stepping, 10);

    SystemFigures f;
    fillProcessor(f, cpu, 4, 4096);
    EXPECT_EQ(f.processorArchitecture, 0);
    EXPECT_EQ(f.processorType, 586u);
    EXPECT_EQ(f.processorLevel, 6);
    // Model in the high byte, stepping in the low one: 158 << 8 | 10 is 0x9E0A.
    EXPECT_EQ(f.processorRevision, 158 << 8 | 10);
    EXPECT_EQ(f.numberOfProcessors, 4u);
    EXPECT_EQ(f.activeProcessorMask, 0xFu);
    EXPECT_EQ(f.pageSize, 4096u);
    EXPECT_EQ(f.allocationGranularity, 65536u);
    EXPECT_EQ(f.minimumApplicationAddress, 0x10000u);
    // From 0x10000 to 0x7FFEFFFF inclusive is 0x7FFE0000 bytes, the same figure the source gives
    // as totalVirtual.
    EXPECT_EQ(f.maximumApplicationAddress, 0x7FFEFFFFu);

    // The mask has 32 bits, one per processor. A plain (1 << count) - 1 has no defined result from
    // 32 on, so those counts need the full mask.
    for (const auto &[count, mask] : {std::pair<quint32, quint32>{1, 1},
                                      {31, 0x7FFFFFFF},
                                      {32, 0xFFFFFFFF},
                                      {256, 0xFFFFFFFF}}) {
        fillProcessor(f, cpu, count, 4096);
        EXPECT_EQ(f.activeProcessorMask, mask) << count;
    }
    EXPECT_EQ(parseCpuinfo("Processor: ARM\n").family, 0);
}

TEST(LinuxSystemInfo, TakesFiguresFromTheHostFiles)
{
    const QHash<QString, QByteArray> files{
        {QStringLiteral("/proc/meminfo"), meminfo(65536, 2048)},
        {QStringLiteral("/proc/cpuinfo"), "cpu family : 5\nmodel : 2\nstepping : 12\n"},
        {QStringLiteral("/proc/self/status"), "VmSize:   102400 kB\n"},
        {QStringLiteral("/etc/os-release"), "PRETTY_NAME=\"Test OS 1\"\n"},
    };
    // A path that is not in the table gives an empty array. The lambda holds files by reference,
    // so the table has to outlive the source.
    const LinuxSystemInfoSource source([&](const QString &p) { return files.value(p); });
    const SystemFigures f = source.figures();
    EXPECT_EQ(f.totalPhys, 64 * MiB);
    EXPECT_EQ(f.availPhys, 2 * MiB);
    EXPECT_EQ(f.memoryLoad, 96u);
    EXPECT_EQ(f.totalVirtual, 0x7FFE0000u);
    // VmSize is 102400 kB, so 100 MiB of the address space is taken.
    EXPECT_EQ(f.availVirtual, 0x7FFE0000u - 100 * MiB);
    EXPECT_EQ(f.processorLevel, 5);
    EXPECT_EQ(f.platformId, 2u);
    EXPECT_GE(f.majorVersion, 3u); // the running kernel
    EXPECT_EQ(f.csdVersion, QStringLiteral("Test OS 1"));
    EXPECT_GE(f.numberOfProcessors, 1u);
}

TEST(LinuxSystemInfo, UnreadableFilesFallBack)
{
    // sysinfo(2) stands in for /proc/meminfo; a process larger than the
    // address space leaves none free; no os-release gives "".
    const LinuxSystemInfoSource source([](const QString &p) -> QByteArray {
        // About 95 GiB against an address space of less than 2 GiB: the subtraction has to stop at
        // 0 and not wrap.
        if (p == QLatin1String("/proc/self/status"))
            return "VmSize: 99999999 kB\n";
        return {};
    });
    const SystemFigures f = source.figures();
    EXPECT_GT(f.totalPhys, 0u);
    EXPECT_LE(f.availPhys, f.totalPhys);
    EXPECT_LE(f.memoryLoad, 100u);
    EXPECT_EQ(f.availVirtual, 0u);
    EXPECT_EQ(f.csdVersion, QString());
}

TEST(LinuxSystemInfo, TheRealMachine)
{
    // The default reader is used here, so the figures differ by machine and are compared with each
    // other or with low bounds.
    const SystemFigures f = LinuxSystemInfoSource().figures();
    EXPECT_GT(f.totalPhys, 16 * MiB);
    EXPECT_LE(f.availPhys, f.totalPhys);
    EXPECT_GE(f.totalPageFile, f.totalPhys);
    EXPECT_GT(f.pageSize, 0u);
}

} // namespace
