#pragma once

#include "core/walksink.h"

#include <QtGlobal>

#include <ctime>

// Lets the window process its events while a walk runs: at the first folder
// and then whenever PumpInterval has passed, never per file, whatever the
// pattern list (a walk without patterns still enters every folder).
class WalkPacer
{
public:
    static constexpr qint64 PumpIntervalMs = 20;

    explicit WalkPacer(WalkSink &sink) : m_sink(sink) {}

    void maybePump()
    {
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
    bool m_pumped = false;
    qint64 m_last = 0;
};
