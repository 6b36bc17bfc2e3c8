#pragma once

#include "core/walksink.h"

#include <QtGlobal>

#include <ctime>

// Lets the window process its events while a walk runs: at the first folder
// and then whenever PumpInterval has passed, never per file. A walk without
// patterns never pumps.
class WalkPacer
{
public:
    static constexpr qint64 PumpIntervalMs = 20;

    WalkPacer(WalkSink &sink, bool enabled) : m_sink(sink), m_enabled(enabled) {}

    void maybePump()
    {
        if (!m_enabled)
            return;
        const qint64 now = nowMs();
        if (m_pumped && now - m_last < PumpIntervalMs)
            return;
        m_sink.pump();
        m_pumped = true;
        m_last = nowMs();
    }

    static qint64 nowMs()
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

private:
    WalkSink &m_sink;
    bool m_enabled;
    bool m_pumped = false;
    qint64 m_last = 0;
};
