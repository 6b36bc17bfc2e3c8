// The wildcard matcher against the plain reading of its rules
// (wildcard_reference.h) on any text; the input is "pattern\nname".
#include "core/wildcard.h"
#include "fuzz_check.h"
#include "wildcard_reference.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(u'\n');
    const QString pattern = cut < 0 ? input : input.left(cut);
    const QString name = cut < 0 ? QString() : input.mid(cut + 1);
    const bool match = wildcardMatch(pattern, name);
    // The reference is slow (pattern by name by name), so long texts are
    // only run through the matcher.
    if (pattern.size() <= 80 && name.size() <= 120)
        FUZZ_CHECK(match == reference::match(pattern, name));
    return 0;
}
