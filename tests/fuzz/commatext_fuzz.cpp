// Comma text read into a pattern list: any text reads; the list is sorted
// and duplicate-free; its own comma text reads back as the same list.
#include "core/collate.h"
#include "core/commatext.h"
#include "core/patternlist.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList items = splitCommaText(text);
    const PatternList list(text);
    FUZZ_CHECK(list.count() <= items.size());
    for (int i = 1; i < list.count(); ++i)
        FUZZ_CHECK(compareText(list.at(i - 1), list.at(i)) < 0);
    for (const QString &item : items)
        FUZZ_CHECK(list.contains(item));

    const QString written = list.commaText();
    FUZZ_CHECK(PatternList(written).toStringList() == list.toStringList());
    FUZZ_CHECK(PatternList(written).commaText() == written);
    return 0;
}
