// Feeds arbitrary bytes to the AVI reader: opening and decoding every frame
// must end in a result or an error, never a fault or a hang, and what it
// accepts stays within its limits.
#include "core/avireader.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AviReader reader;
    const SysResult opened =
        reader.open(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!opened) {
        FUZZ_CHECK(!opened.error().message.isEmpty());
        return 0;
    }
    FUZZ_CHECK(reader.frameCount() > 0);
    FUZZ_CHECK(reader.width() > 0 && reader.width() <= AviReader::kMaxDimension);
    FUZZ_CHECK(reader.height() > 0 && reader.height() <= AviReader::kMaxDimension);
    FUZZ_CHECK(reader.palette().size() <= 256);
    AviImage frame;
    const int count = std::min(reader.frameCount(), 64);
    for (int i = 0; i < count; ++i)
        if (reader.decodeFrame(i, frame))
            FUZZ_CHECK(frame.pixels.size() == size_t(reader.width()) * size_t(reader.height()));
    // a jump back decodes the delta frames again from the start
    if (count > 1)
        reader.decodeFrame(count / 2, frame);
    return 0;
}
