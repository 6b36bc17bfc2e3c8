/*
 * Compares the component's getters and Qt properties with figures handed in through a FixedSource,
 * so the expected values do not depend on the host. Further tests write to properties and expect
 * the old values back, and keep two components with different figures side by side. The last one
 * builds the component without a source and checks what should hold on the machine running it.
 */
#include "components/SysInfoComp.h"

#include <QVariant>

#include "fixedsysinfo_helper.h"

#include <gtest/gtest.h>

namespace {

SystemFigures sample()
{
    SystemFigures f;
    f.memoryLoad = 96;
    f.totalPhys = 5ull << 30; // more than 32 bits hold
    f.availPhys = 1ull << 30;
    f.totalPageFile = 6ull << 30;
    f.availPageFile = 2ull << 30;
    f.totalVirtual = 0x7FFE0000;
    f.availVirtual = 0x70000000;
    f.processorArchitecture = 0;
    f.pageSize = 4096;
    f.minimumApplicationAddress = 0x10000;
    f.maximumApplicationAddress = 0x7FFEFFFF;
    f.activeProcessorMask = 3;
    f.numberOfProcessors = 2;
    f.processorType = 586;
    f.allocationGranularity = 65536;
    f.processorLevel = 6;
    f.processorRevision = 0x9E0A;
    f.majorVersion = 4;
    f.minorVersion = 10;
    f.buildNumber = 1998;
    f.platformId = 2;
    f.csdVersion = QStringLiteral(" ");
    return f;
}

TEST(SysInfoComp, PropertiesHoldTheSnapshot)
{
    // The temporary source is gone after this statement, so the component has to take its figures
    // during construction.
    const TSysInfoComp info{FixedSource(sample())};
    EXPECT_EQ(info.msMemoryLoad(), 96u);
    // 5 GiB is 5368709120. Cut to 32 bits it would be 1073741824, the very value of msAvailPhys,
    // so this passes with the full width alone.
    EXPECT_EQ(info.msTotalPhys(), 5ull << 30);
    EXPECT_EQ(info.msAvailPhys(), 1ull << 30);
    EXPECT_EQ(info.msTotalPageFile(), 6ull << 30);
    EXPECT_EQ(info.msAvailPageFile(), 2ull << 30);
    EXPECT_EQ(info.msTotalVirtual(), 0x7FFE0000u);
    EXPECT_EQ(info.msAvailVirtual(), 0x70000000u);
    EXPECT_EQ(info.siPageSize(), 4096u);
    EXPECT_EQ(info.siMinimumApplicationAddress(), 0x10000u);
    EXPECT_EQ(info.siMaximumApplicationAddress(), 0x7FFEFFFFu);
    EXPECT_EQ(info.siActiveProcessorMask(), 3u);
    EXPECT_EQ(info.siNumberOfProcessors(), 2u);
    EXPECT_EQ(info.siProcessorType(), 586u);
    EXPECT_EQ(info.siAllocationGranularity(), 65536u);
    EXPECT_EQ(info.siProcessorLevel(), 6);
    EXPECT_EQ(info.siProcessorRevision(), 0x9E0A);
    EXPECT_EQ(info.osMajorVersion(), 4u);
    EXPECT_EQ(info.osMinorVersion(), 10u);
    EXPECT_EQ(info.osBuildNumber(), 1998);
    EXPECT_EQ(info.osPlatformId(), 2u);
    EXPECT_EQ(info.osCSDVersion(), QStringLiteral(" ")); // blanks kept
    // The same figure by name through the meta-object, where the QVariant has to carry 64 bits
    // too.
    EXPECT_EQ(info.property("msTotalPhys").toULongLong(), 5ull << 30);
}

TEST(SysInfoComp, WritingAPropertyKeepsTheSnapshot)
{
    TSysInfoComp info{FixedSource(sample())};
    const char *names[] = {"msMemoryLoad",   "msTotalPhys",     "msAvailPhys",
                           "siPageSize",     "siProcessorType", "siProcessorLevel",
                           "osMajorVersion", "osBuildNumber",   "osCSDVersion"};
    for (const char *name : names) {
        const QVariant before = info.property(name);
        // An unknown name gives an invalid QVariant before and after the write, and the two would
        // compare equal.
        ASSERT_TRUE(before.isValid()) << name;
        // The written value differs from the sample in each row: 0 against non-zero numbers, "x"
        // against a blank. A write that took effect would therefore show.
        info.setProperty(name, name == QByteArray("osCSDVersion") ? QVariant(QStringLiteral("x"))
                                                                  : QVariant(0));
        EXPECT_EQ(info.property(name), before) << name;
    }
}

TEST(SysInfoComp, TwoInstancesHoldTheirOwnSnapshots)
{
    SystemFigures later = sample();
    later.availPhys = 7;
    const TSysInfoComp first{FixedSource(sample())};
    const TSysInfoComp second{FixedSource(later)};
    EXPECT_EQ(first.msAvailPhys(), 1ull << 30);
    EXPECT_EQ(second.msAvailPhys(), 7u);
}

TEST(SysInfoComp, TheRunningMachine)
{
    const TSysInfoComp info;
    EXPECT_GT(info.msTotalPhys(), 0u);
    EXPECT_LE(info.msAvailPhys(), info.msTotalPhys());
    EXPECT_EQ(info.siProcessorType(), 586u);
    EXPECT_EQ(info.osPlatformId(), 2u);
}

} // namespace
