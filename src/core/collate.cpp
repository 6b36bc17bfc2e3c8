#include "core/collate.h"

#include <QLocale>
#include <QString>

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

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

namespace {

constexpr int FirstPrintable = 0x20;
constexpr int LastPrintable = 0x7e;

UCollationResult collateUnits(const UCollator *c, const UChar *a, int32_t la, const UChar *b,
                              int32_t lb)
{
    return ucol_strcoll(c, a, la, b, lb);
}

// Whether a set of the collator's touches the printable ASCII characters: a
// string made of them alone, or one of them.
bool touchesAscii(const USet *set)
{
    UErrorCode status = U_ZERO_ERROR;
    UChar text[64];
    for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &status);
        if (U_FAILURE(status))
            return true; // not known: assume the worst
        if (length == 0) {
            if (start <= LastPrintable && end >= FirstPrintable)
                return true;
            continue;
        }
        const bool allAscii = std::all_of(text, text + std::min<int32_t>(length, 64), [](UChar u) {
            return u >= FirstPrintable && u <= LastPrintable;
        });
        if (allAscii)
            return true;
    }
    return false;
}

// Root's order has no contraction or expansion among these characters (a
// test holds the installed ICU to that); a locale's own rules are the
// tailored set, which is small, where a full look through the collator's
// contractions took milliseconds at every start.
bool collatesOneByOne(const UCollator *c)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, decltype(&uset_close)> tailored(ucol_getTailoredSet(c, &status),
                                                          &uset_close);
    return U_SUCCESS(status) && tailored && !touchesAscii(tailored.get());
}

bool isCasePair(UChar a, UChar b)
{
    auto lower = [](UChar u) { return u >= 'A' && u <= 'Z' ? UChar(u + 32) : u; };
    return lower(a) == lower(b);
}

// The ranks, or nothing when the collation does not allow them.
std::optional<AsciiOrder> makeAsciiOrder(const UCollator *c)
{
    if (!c || !collatesOneByOne(c))
        return std::nullopt;
    std::vector<UChar> chars;
    for (int u = FirstPrintable; u <= LastPrintable; ++u) {
        const UChar ch = UChar(u);
        if (collateUnits(c, &ch, 1, nullptr, 0) == UCOL_EQUAL)
            return std::nullopt; // ignored by the collation
        chars.push_back(ch);
    }
    std::stable_sort(chars.begin(), chars.end(),
                     [c](UChar a, UChar b) { return collateUnits(c, &a, 1, &b, 1) == UCOL_LESS; });
    AsciiOrder order;
    unsigned char rank = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || collateUnits(c, &chars[i - 1], 1, &chars[i], 1) != UCOL_EQUAL) {
            ++rank;
            // Neighbours must differ at the first level: the first different
            // character then decides, whatever follows it.
            if (i > 0) {
                const UChar a[2] = {chars[i - 1], chars.back()};
                const UChar b[2] = {chars[i], chars.front()};
                if (collateUnits(c, a, 2, b, 2) != UCOL_LESS)
                    return std::nullopt;
            }
        } else if (!isCasePair(chars[i - 1], chars[i])) {
            return std::nullopt; // equal but not by letter case alone
        }
        order.m_rank[chars[i]] = rank;
    }
    return order;
}

} // namespace

const AsciiOrder *AsciiOrder::current()
{
    // Every thread collates for the same locale, and going through the
    // collator's contractions takes a while: the order is made once, by the
    // first thread that asks.
    static const std::optional<AsciiOrder> order = makeAsciiOrder(threadCollator().collator.get());
    return order ? &*order : nullptr;
}

bool AsciiOrder::availableFor(const char *locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> c(ucol_open(locale, &status));
    if (U_FAILURE(status) || !c)
        return false;
    ucol_setStrength(c.get(), UCOL_SECONDARY);
    return makeAsciiOrder(c.get()).has_value();
}

int AsciiOrder::compare(const char *a, std::size_t la, const char *b, std::size_t lb) const
{
    const std::size_t n = std::min(la, lb);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ra = rank(a[i]);
        const unsigned char rb = rank(b[i]);
        if (ra != rb)
            return ra < rb ? -1 : 1;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}
