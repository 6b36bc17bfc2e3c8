#include "platform/posix/fdtable.h"

#include "platform/posix/uniquefd.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>

void reserveDescriptorSlots(int count)
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0)
        return;
    long top = long(count) - 1;
    if (r.rlim_cur != RLIM_INFINITY)
        top = std::min(top, long(r.rlim_cur) - 1);
    if (top < 64)
        return; // the smallest table holds that many already
    // The lowest free number at or above `top`: the table grows to hold it.
    const UniqueFd any(::open("/", O_PATH | O_CLOEXEC));
    if (any.valid())
        UniqueFd(::fcntl(any.get(), F_DUPFD_CLOEXEC, int(top)));
}
