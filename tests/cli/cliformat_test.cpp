#include "cli/cliformat.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <cstdlib>
#include <ctime>

namespace {

// Sets TZ for one scope and puts back what was there.
class ZoneScope
{
public:
    explicit ZoneScope(const char *zone) : m_had(std::getenv("TZ") != nullptr)
    {
        if (m_had)
            m_old = std::getenv("TZ");
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            ::setenv("TZ", m_old.constData(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The JSON's "modified" stamp is made with localtime_r and checked here
// against QDateTime's own ISO text, in zones east and west, with half- and
// quarter-hour offsets, a historic offset of odd seconds, daylight saving's
// edges, times before 1970 and at the ends of four-digit years.
TEST(IsoTime, SameTextAsQDateTimeInEveryZone)
{
    const char *zones[] = {"UTC",
                           "Europe/Berlin",
                           "America/St_Johns",
                           "Asia/Kathmandu",
                           "Africa/Monrovia",
                           "Pacific/Kiritimati",
                           "America/Los_Angeles"};
    QList<qint64> times = {0,
                           -1,
                           1,
                           -2208988800LL,
                           1711846799,
                           1711846800,
                           1711850400,
                           1729990800,
                           1730000000,
                           63072000,
                           -631152000,
                           253402300799LL,
                           253402300800LL,
                           -62135596800LL,
                           -62135596801LL};
    QRandomGenerator rng(1998);
    for (int i = 0; i < 400; ++i)
        times << rng.bounded(qint64(-2208988800LL), qint64(4102444800LL));
    for (const char *zone : zones) {
        SCOPED_TRACE(zone);
        const ZoneScope scope(zone);
        for (qint64 t : times) {
            SCOPED_TRACE(t);
            EXPECT_EQ(cliformat::isoTime(t).toStdString(), cliformat::isoTimeOfQt(t).toStdString());
        }
    }
    // The zones are really there (tzdata): else every zone would be UTC.
    const ZoneScope kathmandu("Asia/Kathmandu");
    EXPECT_EQ(cliformat::isoTime(1700000000).toStdString(), "2023-11-15T03:58:20+05:45");
}

} // namespace
