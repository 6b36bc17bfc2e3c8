/*
 * Tests one name against many wildcards, cheapest check first. The constructor compiles the
 * patterns and files each under its last literal character; anyCandidate then visits only the
 * name's bucket and the patterns without an ASCII ending. For each of these, the set of characters
 * in the name is checked before the full match runs. ASCII names are matched on their bytes,
 * others through matchesFolded.
 */
#include "core/patternset.h"

#include <cstdint>
#include <cstring>

namespace {

inline bool isAscii(const char *s, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Copying eight bytes into a word avoids an unaligned read; the mask finds a high bit in
        // whichever byte holds it.
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

inline std::size_t lowerAscii(char c)
{
    return std::size_t(static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c));
}

} // namespace

PatternSet::PatternSet(const QStringList &patterns) : m_patterns(patterns), m_byLast(128)
{
    m_wildcards.reserve(std::size_t(patterns.size()));
    for (int i = 0; i < patterns.size(); ++i) {
        m_wildcards.emplace_back(patterns[i]);
        const Wildcard &w = m_wildcards.back();
        m_matchAll |= w.matchesEverything();
        // A literal last character must be the name's last character too.
        const char32_t last = w.lastLiteral();
        // These are looked up by the name's lower-cased last character, so "A.TMP" asks bucket
        // "p". Patterns without an ASCII last literal can't be ruled out this way and are tried
        // for every name that finds no earlier match.
        if (last != 0 && last < 0x80)
            m_byLast[last].push_back(i);
        else
            m_others.push_back(i);
    }
}

template <typename Tries> bool PatternSet::anyCandidate(int last, const Tries &tries) const
{
    if (last >= 0)
        for (int i : m_byLast[std::size_t(last)])
            if (tries(i))
                return true;
    for (int i : m_others)
        if (tries(i))
            return true;
    return false;
}

bool PatternSet::matchesUtf8(const char *name, std::size_t length) const
{
    if (m_matchAll)
        return true;
    // A default-constructed set has no buckets, so this return also keeps anyCandidate from
    // indexing an empty m_byLast.
    if (m_patterns.isEmpty())
        return false;
    if (!isAscii(name, length))
        return matchesFolded(FoldedName(name, length));
    Wildcard::Characters has;
    for (std::size_t i = 0; i < length; ++i)
        has.add(char32_t(lowerAscii(name[i])));
    return anyCandidate(length > 0 ? int(lowerAscii(name[length - 1])) : -1, [&](int i) {
        const Wildcard &w = m_wildcards[std::size_t(i)];
        return w.mayMatch(has) && w.matchesAscii(name, length);
    });
}

bool PatternSet::matchesFolded(const FoldedName &name) const
{
    const std::size_t n = name.size();
    Wildcard::Characters has;
    for (std::size_t i = 0; i < n; ++i)
        has.add(name[i]);
    return anyCandidate(n > 0 && name[n - 1] < 0x80 ? int(name[n - 1]) : -1, [&](int i) {
        const Wildcard &w = m_wildcards[std::size_t(i)];
        return w.mayMatch(has) && w.matches(name);
    });
}

bool PatternSet::matches(QStringView name) const
{
    if (m_matchAll)
        return true;
    if (m_patterns.isEmpty())
        return false;
    return matchesFolded(FoldedName(name));
}

// Goes through the patterns in their given order, as the buckets would lose it, and takes no
// m_matchAll shortcut because an earlier pattern may match too.
int PatternSet::firstMatch(QStringView name) const
{
    if (m_patterns.isEmpty())
        return -1;
    const FoldedName folded(name);
    for (std::size_t i = 0; i < m_wildcards.size(); ++i)
        if (m_wildcards[i].matches(folded))
            return int(i);
    return -1;
}
