#include "core/collate.h"

#include <QLocale>
#include <QString>

#include <unicode/ucol.h>

#include <memory>

namespace {

// The locale name ICU understands for the user's collation locale; the C and
// POSIX locales have no collation of their own and take ICU's root order.
QByteArray systemCollationName()
{
    const QString name = QLocale::system().collation().name();
    if (name.isEmpty() || name == u"C" || name == u"POSIX")
        return QByteArrayLiteral("root");
    return name.toLatin1();
}

struct CollatorCloser
{
    void operator()(UCollator *c) const { ucol_close(c); }
};

struct ThreadCollator
{
    ThreadCollator()
    {
        locale = systemCollationName();
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open(locale.constData(), &status));
        if (U_FAILURE(status) || !collator) {
            status = U_ZERO_ERROR;
            locale = QByteArrayLiteral("root");
            collator.reset(ucol_open("", &status));
        }
        // Secondary strength: accents count, letter case does not.
        status = U_ZERO_ERROR;
        ucol_setStrength(collator.get(), UCOL_SECONDARY);
    }

    QByteArray locale;
    std::unique_ptr<UCollator, CollatorCloser> collator;
};

ThreadCollator &threadCollator()
{
    thread_local ThreadCollator c;
    return c;
}

const UChar *units(QStringView s)
{
    return reinterpret_cast<const UChar *>(s.utf16());
}

// Orders texts the collation calls equal: by their case-folded code units, so
// only texts that differ in letter case alone are equal.
int compareFolded(QStringView a, QStringView b)
{
    if (a.compare(b, Qt::CaseSensitive) == 0)
        return 0;
    const QString fa = a.toString().toCaseFolded();
    const QString fb = b.toString().toCaseFolded();
    return QStringView(fa).compare(QStringView(fb), Qt::CaseSensitive);
}

} // namespace

int compareText(QStringView a, QStringView b)
{
    const UCollationResult r = ucol_strcoll(threadCollator().collator.get(), units(a),
                                            int32_t(a.size()), units(b), int32_t(b.size()));
    if (r == UCOL_LESS)
        return -1;
    if (r == UCOL_GREATER)
        return 1;
    const int c = compareFolded(a, b);
    return (c > 0) - (c < 0);
}

QByteArray sortKeyOf(QStringView s)
{
    const UCollator *coll = threadCollator().collator.get();
    QByteArray key(64, Qt::Uninitialized);
    int32_t n = ucol_getSortKey(coll, units(s), int32_t(s.size()),
                                reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    if (n > key.size()) {
        key.resize(n);
        n = ucol_getSortKey(coll, units(s), int32_t(s.size()),
                            reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    }
    // The collation key ends with a 0 byte and holds no other, so what follows
    // only decides between texts whose keys are equal: the case-folded code
    // units, big-endian so that memcmp orders them as compareFolded does.
    key.resize(n);
    const QString folded = s.toString().toCaseFolded();
    key.reserve(n + folded.size() * 2);
    for (QChar c : folded) {
        key.append(char(c.unicode() >> 8));
        key.append(char(c.unicode() & 0xff));
    }
    return key;
}

QByteArray collationLocale()
{
    return threadCollator().locale;
}
