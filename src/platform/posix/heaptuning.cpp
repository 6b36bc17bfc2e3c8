#include "platform/posix/heaptuning.h"

#include <malloc.h>

void giveBigBlocksBack()
{
    // Setting the threshold also turns its raising off.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}
