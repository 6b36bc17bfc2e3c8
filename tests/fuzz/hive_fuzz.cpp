// The hive reader: any bytes either parse or are refused with a line number
// inside the file; what parses is written so that it reads back the same, and
// writing that again gives the same bytes.
#include "fuzz_check.h"
#include "platform/settings/hivefiletext.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    HiveTree tree;
    HiveParseError error;
    if (!parseHiveText(bytes, &tree, &error)) {
        FUZZ_CHECK(error.line >= 1 && error.line <= bytes.count('\n') + 1);
        FUZZ_CHECK(!error.reason.isEmpty());
        return 0;
    }
    const QByteArray written = hiveText(tree);
    HiveTree back;
    FUZZ_CHECK(parseHiveText(written, &back, &error));
    FUZZ_CHECK(hiveText(back) == written);
    return 0;
}
