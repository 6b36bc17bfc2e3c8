#include "core/patternset.h"

#include "core/wildcard.h"

#include <cstring>

namespace {

inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(const char *s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// "*" and "?" with one back-tracking point, on a lower-cased ASCII pattern
// and an ASCII name: the byte-level twin of wildcardMatch's plain match.
bool plainAscii(const char *p, std::size_t pl, const char *n, std::size_t nl)
{
    std::size_t pi = 0, ni = 0, starN = 0;
    std::size_t starP = std::size_t(-1);
    while (ni < nl) {
        if (pi < pl) {
            const char pc = p[pi];
            if (pc == '*') {
                starP = ++pi;
                starN = ni;
                continue;
            }
            if (pc == '?' || pc == lowerAscii(n[ni])) {
                ++pi;
                ++ni;
                continue;
            }
        }
        if (starP == std::size_t(-1))
            return false;
        pi = starP;
        ni = ++starN;
    }
    while (pi < pl && p[pi] == '*')
        ++pi;
    return pi == pl;
}

// Length of a well-formed UTF-8 sequence by its lead byte.
inline std::size_t sequenceLength(unsigned char c)
{
    return c < 0x80 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
}

// Well-formed UTF-8 in the sense of QString::fromUtf8 (no overlong forms, no
// surrogates, nothing above U+10FFFF); anything else takes the QString road so
// that replacement characters are counted exactly as the reference does.
bool isWellFormedUtf8(const unsigned char *s, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n || s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        i += len;
    }
    return true;
}

// Does one name character (a UTF-8 sequence) equal a lower-cased ASCII
// pattern character with case folded? Only two non-ASCII characters fold to
// ASCII: LATIN SMALL LETTER LONG S to 's' and KELVIN SIGN to 'k'.
inline bool sameFolded(char pc, const unsigned char *n, std::size_t len)
{
    if (len == 1)
        return pc == lowerAscii(char(n[0]));
    if (pc == 's')
        return len == 2 && n[0] == 0xC5 && n[1] == 0xBF;
    if (pc == 'k')
        return len == 3 && n[0] == 0xE2 && n[1] == 0x84 && n[2] == 0xAA;
    return false;
}

// plainAscii for a well-formed UTF-8 name: "?" and "*" step by characters.
bool plainUtf8(const char *p, std::size_t pl, const unsigned char *n, std::size_t nl)
{
    std::size_t pi = 0, ni = 0, starN = 0;
    std::size_t starP = std::size_t(-1);
    while (ni < nl) {
        const std::size_t len = sequenceLength(n[ni]);
        if (pi < pl) {
            const char pc = p[pi];
            if (pc == '*') {
                starP = ++pi;
                starN = ni;
                continue;
            }
            if (pc == '?' || sameFolded(pc, n + ni, len)) {
                ++pi;
                ni += len;
                continue;
            }
        }
        if (starP == std::size_t(-1))
            return false;
        pi = starP;
        starN += sequenceLength(n[starN]);
        ni = starN;
    }
    while (pi < pl && p[pi] == '*')
        ++pi;
    return pi == pl;
}

bool plain(const char *p, std::size_t pl, const char *n, std::size_t nl, bool ascii)
{
    return ascii ? plainAscii(p, pl, n, nl)
                 : plainUtf8(p, pl, reinterpret_cast<const unsigned char *>(n), nl);
}

bool matchAscii(const std::string &p, const char *n, std::size_t nl, bool ascii)
{
    if (plain(p.data(), p.size(), n, nl, ascii))
        return true;
    // A final ".*" or "." also takes names without any dot.
    std::size_t cut = 0;
    if (p.size() >= 2 && p[p.size() - 2] == '.' && p.back() == '*')
        cut = 2;
    else if (!p.empty() && p.back() == '.')
        cut = 1;
    if (cut == 0 || std::memchr(n, '.', nl))
        return false;
    return plain(p.data(), p.size() - cut, n, nl, ascii);
}

bool matchesEverything(const QString &p)
{
    if (p == u"*.*")
        return true;
    for (QChar c : p)
        if (c != u'*')
            return false;
    return !p.isEmpty();
}

} // namespace

// A cheap first test for ASCII names: the fixed head (before the first '*')
// and fixed tail (after the last '*'). A pattern ending in ".*" or "." also
// matches without that ending, so its fixed parts are taken without it.
void PatternSet::setBounds(Ascii &a)
{
    const std::string &p = a.pattern;
    std::size_t end = p.size();
    if (p.size() >= 2 && p[p.size() - 2] == '.' && p.back() == '*')
        end -= 2;
    else if (p.back() == '.')
        end -= 1;
    const std::size_t firstStar = p.find('*');
    if (firstStar == std::string::npos || firstStar >= end) {
        a.head = end; // no star within: the head is the whole (shortest) form
        a.tail = 0;
        return;
    }
    a.head = firstStar;
    a.tail = end == p.size() ? p.size() - 1 - p.rfind('*') : 0;
}

bool PatternSet::withinBounds(const Ascii &a, const char *name, std::size_t length)
{
    if (a.head + a.tail > length)
        return false;
    for (std::size_t i = 0; i < a.head; ++i)
        if (a.pattern[i] != '?' && a.pattern[i] != lowerAscii(name[i]))
            return false;
    const char *p = a.pattern.data() + a.pattern.size() - a.tail;
    const char *n = name + length - a.tail;
    for (std::size_t i = 0; i < a.tail; ++i)
        if (p[i] != '?' && p[i] != lowerAscii(n[i]))
            return false;
    return true;
}

PatternSet::PatternSet(const QStringList &patterns) : m_patterns(patterns), m_byLast(128)
{
    for (int i = 0; i < patterns.size(); ++i) {
        const QString &p = patterns[i];
        if (p.isEmpty())
            continue; // an empty pattern matches nothing
        if (matchesEverything(p))
            m_matchAll = true;
        if (!isAscii(p)) {
            m_nonAscii.push_back(i);
            continue;
        }
        Ascii a;
        a.index = i;
        a.pattern = p.toLatin1().toLower().toStdString();
        setBounds(a);
        const char last = a.pattern.back();
        // A literal last character must be the name's last character too.
        if (last == '*' || last == '?' || last == '.')
            m_any.push_back(std::move(a));
        else
            m_byLast[static_cast<unsigned char>(last)].push_back(std::move(a));
    }
}

// The last character of a name, folded, as a bucket number; -1 when no
// ASCII pattern character can equal it.
int lastBucket(const char *name, std::size_t length, bool ascii)
{
    if (ascii || static_cast<unsigned char>(name[length - 1]) < 0x80)
        return static_cast<unsigned char>(lowerAscii(name[length - 1]));
    const auto *n = reinterpret_cast<const unsigned char *>(name);
    std::size_t i = length - 1;
    while (i > 0 && (n[i] & 0xC0) == 0x80)
        --i;
    if (sameFolded('s', n + i, length - i))
        return 's';
    if (sameFolded('k', n + i, length - i))
        return 'k';
    return -1;
}

bool PatternSet::matchesBytes(const char *name, std::size_t length, bool ascii) const
{
    if (length == 0)
        return matchesQString(QStringView());
    const int bucket = lastBucket(name, length, ascii);
    if (bucket >= 0)
        for (const Ascii &a : m_byLast[std::size_t(bucket)])
            if ((!ascii || withinBounds(a, name, length)) &&
                matchAscii(a.pattern, name, length, ascii))
                return true;
    for (const Ascii &a : m_any)
        if ((!ascii || withinBounds(a, name, length)) && matchAscii(a.pattern, name, length, ascii))
            return true;
    if (!m_nonAscii.empty()) {
        // Case folding can take a non-ASCII pattern character to an ASCII one.
        const QString qname = QString::fromUtf8(name, qsizetype(length));
        for (int i : m_nonAscii)
            if (wildcardMatch(m_patterns[i], qname))
                return true;
    }
    return false;
}

bool PatternSet::matchesQString(QStringView name) const
{
    for (const QString &p : m_patterns)
        if (wildcardMatch(p, name))
            return true;
    return false;
}

bool PatternSet::matchesUtf8(const char *name, std::size_t length) const
{
    if (m_matchAll)
        return true;
    if (m_patterns.isEmpty())
        return false;
    if (isAscii(name, length))
        return matchesBytes(name, length, true);
    if (isWellFormedUtf8(reinterpret_cast<const unsigned char *>(name), length))
        return matchesBytes(name, length, false);
    return matchesQString(QString::fromUtf8(name, qsizetype(length)));
}

bool PatternSet::matches(QStringView name) const
{
    if (m_matchAll)
        return true;
    if (m_patterns.isEmpty())
        return false;
    if (isAscii(name)) {
        const QByteArray bytes = name.toLatin1();
        return matchesBytes(bytes.constData(), std::size_t(bytes.size()), true);
    }
    // Well-formed UTF-16 (no lone surrogates) converts to UTF-8 and back unchanged.
    const QByteArray utf8 = name.toUtf8();
    if (QString::fromUtf8(utf8) == name)
        return matchesUtf8(utf8.constData(), std::size_t(utf8.size()));
    return matchesQString(name);
}

int PatternSet::firstMatch(QStringView name) const
{
    for (int i = 0; i < m_patterns.size(); ++i)
        if (wildcardMatch(m_patterns[i], name))
            return i;
    return -1;
}
