#include "core/ticks.h"

#include <chrono>

quint32 systemTicks()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void busyWait(qint32 ms, const TickSource &ticks)
{
    const quint32 start = ticks();
    // A negative wait is no wait; compare in unsigned arithmetic otherwise.
    const quint32 wanted = ms > 0 ? quint32(ms) : 0u;
    while (quint32(ticks() - start) < wanted) {
    }
}
