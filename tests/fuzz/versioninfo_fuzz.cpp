// Version blocks, raw and inside PE and ELF containers: no input may crash,
// hang or read outside the buffer, and what is found must lie inside it.
#include "core/versionblock.h"
#include "platform/system/bytesource.h"
#include "platform/system/elffile.h"
#include "platform/system/pefile.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

namespace {

// Checks version block parsing on untrusted bytes, first taking the whole input as a block, then
// taking it as a PE and as an ELF container and checking what either one yields in the same way.
// The size checks tie results to the input, so a made-up length shows up even where no memory
// fault does.
void query(const QByteArray &bytes)
{
    const VersionBlock block = VersionBlock::parse(bytes);
    const QList<VersionTranslation> translations = block.translations();
    // A translation takes four bytes, a language and a code page, so 10 bytes can hold two at
    // most.
    FUZZ_CHECK(translations.size() <= bytes.size() / 4);
    if (!block.isValid()) {
        FUZZ_CHECK(translations.isEmpty());
        FUZZ_CHECK(!block.fixedInfo().has_value());
    }
    const QString table =
        translations.isEmpty() ? QString() : versionTranslationName(translations.front());
    for (const char *key : {"ProductName", "ProductVersion", "LegalCopyright", "Comments"}) {
        // With no translation the table name is empty, and the lookup must cope with the doubled
        // backslash that leaves.
        const QString value = block.queryString(QStringLiteral("\\StringFileInfo\\") + table +
                                                u'\\' + QLatin1String(key));
        // Text is stored as two-byte units, hence half the byte count.
        FUZZ_CHECK(value.size() <= bytes.size() / 2);
    }
    (void)block.queryValue(u"\\");
    (void)block.fixedInfo();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    query(bytes);

    const BufferByteSource source(bytes);
    if (const auto resource = pefile::versionResource(source)) {
        FUZZ_CHECK(!resource->isEmpty());
        FUZZ_CHECK(resource->size() <= bytes.size());
        FUZZ_CHECK(resource->size() <= pefile::kMaxResourceSize);
        query(*resource);
    }
    if (const auto section = elffile::section(source, elffile::kVersionSection)) {
        FUZZ_CHECK(section->size() <= bytes.size());
        query(*section);
    }
    return 0;
}
