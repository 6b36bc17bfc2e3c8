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

bool hasDot(QStringView n)
{
    return n.contains(u'.');
}

} // namespace

bool wildcardMatch(QStringView pattern, QStringView name)
{
    if (pattern.isEmpty())
        return false;
    if (plainMatch(pattern, name))
        return true;
    // "x.*" and "x." also take names without any extension.
    if (pattern.endsWith(u".*"))
        return !hasDot(name) && plainMatch(pattern.chopped(2), name);
    if (pattern.endsWith(u'.'))
        return !hasDot(name) && plainMatch(pattern.chopped(1), name);
    return false;
}
