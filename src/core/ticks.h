#pragma once

#include <QtGlobal>

#include <functional>

// A millisecond tick counter: unsigned 32-bit, counting from an arbitrary
// start and wrapping around after about 49.7 days.
using TickSource = std::function<quint32()>;

// The monotonic clock of the machine, truncated to 32 bits.
quint32 systemTicks();

// Blocks until at least ms milliseconds have passed on the tick source,
// reading it over and over without sleeping and without processing events.
// The elapsed time is taken modulo 2^32, so a wrap of the counter during the
// wait does not matter. The counter is read at least twice.
void busyWait(qint32 ms, const TickSource &ticks);
