#pragma once

#include <QByteArray>
#include <QStringView>

#include <cstddef>

// The one case-insensitive comparison of the program: the collation of the
// user's locale (from LC_ALL / LC_COLLATE / LANG, as QLocale::system() reads
// it) with letter case ignored. Every sorted list orders, de-duplicates and
// looks up its entries with it.
//
// Two texts compare equal only when they differ in letter case alone: texts
// the collation calls equal but that hold different characters (ignorable
// control characters, other Unicode forms of one letter) are ordered by their
// case-folded code units, so two different file names never collapse into one
// list entry.
//
// Thread-safe: each thread keeps its own collator.
int compareText(QStringView a, QStringView b);

// A byte string whose memcmp order is the order of compareText, for sorting
// big lists once instead of collating at every comparison.
QByteArray sortKeyOf(QStringView s);

// Name of the locale whose collation the calling thread uses ("en_US", "root").
QByteArray collationLocale();

// The collation's order of names made of printable ASCII alone (0x20 to
// 0x7e), as one rank per character: two such names compare as compareText
// compares them when their rank strings are compared byte by byte (a
// shorter prefix first), and names whose ranks are all equal differ in
// letter case alone. Sorting a folder of such names then needs no
// collation key. Only available when the locale's collation treats these
// characters one at a time: none ignored, none part of a contraction or an
// expansion, each pair of neighbouring ranks told apart at the first level.
class AsciiOrder
{
public:
    // The order of the collation compareText uses (the same on every
    // thread); null when it does not allow this order.
    static const AsciiOrder *current();
    // The same for a given ICU locale name ("root", "da"), for the tests.
    static bool availableFor(const char *locale);

    static bool isPrintableAscii(const char *bytes, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(bytes[i]) < 0x20 ||
                static_cast<unsigned char>(bytes[i]) > 0x7e)
                return false;
        return true;
    }
    // The rank of a printable ASCII character, from 1.
    unsigned char rank(char c) const { return m_rank[static_cast<unsigned char>(c) & 0x7f]; }
    // Sign of the order of two printable ASCII names; 0 when they differ in
    // letter case alone (or not at all).
    int compare(const char *a, std::size_t la, const char *b, std::size_t lb) const;

    unsigned char m_rank[128] = {};
};
