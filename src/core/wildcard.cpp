#include "core/wildcard.h"

#include <QChar>

namespace {

// Reads the code point at s[*i] and advances *i past it (a surrogate pair is
// one character, so "?" never splits it).
char32_t next(QStringView s, qsizetype *i)
{
    const char16_t hi = s[*i].unicode();
    ++*i;
    if (QChar::isHighSurrogate(hi) && *i < s.size() && QChar::isLowSurrogate(s[*i].unicode())) {
        const char16_t lo = s[*i].unicode();
        ++*i;
        return QChar::surrogateToUcs4(hi, lo);
    }
    return hi;
}

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Plain matching of "*" and "?" with one back-tracking point: after a "*"
// failed to line up, it swallows one more character and the rest is retried.
bool plainMatch(QStringView p, QStringView n)
{
    qsizetype pi = 0, ni = 0;
    qsizetype starP = -1, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size()) {
            qsizetype pj = pi;
            const char32_t pc = next(p, &pj);
            if (pc == '*') {
                starP = pj;
                starN = ni;
                pi = pj;
                continue;
            }
            qsizetype nj = ni;
            const char32_t nc = next(n, &nj);
            if (pc == '?' || fold(pc) == fold(nc)) {
                pi = pj;
                ni = nj;
                continue;
            }
        }
        if (starP < 0)
            return false;
        next(n, &starN);
        pi = starP;
        ni = starN;
    }
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

// Folding of one UTF-16 unit outside the surrogate range.
inline char16_t foldUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

inline bool unitMatches(char16_t p, char16_t n)
{
    return p == '?' || p == n || foldUnit(p) == foldUnit(n);
}

bool hasSurrogates(QStringView s)
{
    for (const QChar c : s) {
        if (c.unicode() - 0xd800u < 0x800u)
            return true;
    }
    return false;
}

// Whether the units p[0..len) match n[0..len).
inline bool segmentAt(const char16_t *p, const char16_t *n, qsizetype len)
{
    for (qsizetype i = 0; i < len; ++i) {
        if (!unitMatches(p[i], n[i]))
            return false;
    }
    return true;
}

// The same matching for texts without surrogates, where one unit is one
// character: the part before the first "*" must start the name and the part
// after the last "*" must end it, so most names fail at once. Between them,
// each run of the pattern between two stars is taken at its first place in
// what is left of the name; an earliest place never loses a match.
bool unitMatch(QStringView pattern, QStringView name)
{
    const char16_t *p = pattern.utf16();
    const char16_t *n = name.utf16();
    const qsizetype pn = pattern.size();
    const qsizetype nn = name.size();
    qsizetype first = 0;
    while (first < pn && p[first] != u'*')
        ++first;
    if (first == pn)
        return pn == nn && segmentAt(p, n, pn);
    qsizetype last = pn - 1;
    while (p[last] != u'*')
        --last;
    const qsizetype tail = pn - last - 1;
    if (first + tail > nn || !segmentAt(p, n, first) ||
        !segmentAt(p + last + 1, n + nn - tail, tail))
        return false;
    qsizetype ni = first;
    const qsizetype nend = nn - tail;
    qsizetype pi = first + 1;
    while (pi < last) {
        qsizetype seg = pi;
        while (p[seg] != u'*')
            ++seg;
        const qsizetype len = seg - pi;
        for (;;) {
            if (ni + len > nend)
                return false;
            if (segmentAt(p + pi, n + ni, len))
                break;
            ++ni;
        }
        ni += len;
        pi = seg + 1;
    }
    return true;
}

// Units stand for characters unless a surrogate pair is involved. A pattern
// of plain units without "?" can only match whole pairs of the name, so only
// a pattern with "?" or surrogates of its own needs the name checked.
bool match(QStringView p, QStringView n)
{
    bool question = false;
    for (const QChar c : p) {
        if (c.isSurrogate())
            return plainMatch(p, n);
        question |= c == u'?';
    }
    if (question && hasSurrogates(n))
        return plainMatch(p, n);
    return unitMatch(p, n);
}

bool hasDot(QStringView n)
{
    for (const QChar c : n) {
        if (c == u'.')
            return true;
    }
    return false;
}

bool endsWithDotStar(QStringView s)
{
    return s.size() >= 2 && s[s.size() - 2] == u'.' && s[s.size() - 1] == u'*';
}

} // namespace

bool wildcardMatch(QStringView pattern, QStringView name)
{
    if (pattern.isEmpty())
        return false;
    if (match(pattern, name))
        return true;
    // "x.*" and "x." also take names without any extension.
    if (endsWithDotStar(pattern))
        return !hasDot(name) && match(pattern.chopped(2), name);
    if (pattern.back() == u'.')
        return !hasDot(name) && match(pattern.chopped(1), name);
    return false;
}
