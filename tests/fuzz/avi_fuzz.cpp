// Feeds arbitrary bytes to the AVI reader: opening and decoding every frame
// must end in a result or an error, never a fault or a hang.
#include "core/avireader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AviReader reader;
    if (!reader.open(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    AviImage frame;
    const int count = std::min(reader.frameCount(), 64);
    for (int i = 0; i < count; ++i)
        reader.decodeFrame(i, frame);
    // a jump back decodes the delta frames again from the start
    if (count > 1)
        reader.decodeFrame(count / 2, frame);
    return 0;
}
