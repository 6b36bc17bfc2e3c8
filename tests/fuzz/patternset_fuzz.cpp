// The compiled pattern set as the walk asks it (a host name's raw bytes)
// against the plain reading of the rules for each of its patterns. The input
// is "pattern,pattern,...\nname bytes"; the name need not be valid UTF-8.
#include "core/patternset.h"
#include "fuzz_check.h"
#include "wildcard_reference.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *newline = std::memchr(bytes, '\n', size);
    const size_t cut = newline ? size_t(static_cast<const char *>(newline) - bytes) : size;
    const QStringList patterns = QString::fromUtf8(bytes, qsizetype(cut)).split(u',');
    const char *name = bytes + (newline ? cut + 1 : cut);
    const size_t length = size - size_t(name - bytes);

    const PatternSet set(patterns);
    const bool match = set.matchesUtf8(name, length);
    // The bytes are read as the text the window shows.
    const QString text = QString::fromUtf8(name, qsizetype(length));
    FUZZ_CHECK(set.matches(text) == match);
    FUZZ_CHECK((set.firstMatch(text) >= 0) == match);
    if (cut <= 80 && length <= 120) {
        bool any = false;
        for (const QString &p : patterns)
            any = any || reference::match(p, text);
        FUZZ_CHECK(match == any);
    }
    return 0;
}
