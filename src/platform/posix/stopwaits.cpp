/*
 * Keeps one process-wide count, raised by requests and read by waits.
 */
#include "platform/posix/stopwaits.h"

#include <atomic>

namespace {

std::atomic_uint g_stopRequests{0};
static_assert(std::atomic_uint::is_always_lock_free, "counted from a signal handler");

} // namespace

void requestStopWaiting() noexcept
{
    // Relaxed order is enough, as the count publishes no other data.
    g_stopRequests.fetch_add(1, std::memory_order_relaxed);
}

unsigned stopRequestsSoFar() noexcept
{
    return g_stopRequests.load(std::memory_order_relaxed);
}
