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

bool matchAscii(const std::string &p, const char *n, std::size_t nl)
{
    if (plainAscii(p.data(), p.size(), n, nl))
        return true;
    // A final ".*" or "." also takes names without any dot.
    std::size_t cut = 0;
    if (p.size() >= 2 && p[p.size() - 2] == '.' && p.back() == '*')
        cut = 2;
    else if (!p.empty() && p.back() == '.')
        cut = 1;
    if (cut == 0 || std::memchr(n, '.', nl))
        return false;
    return plainAscii(p.data(), p.size() - cut, n, nl);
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

PatternSet::PatternSet(const QStringList &patterns)
    : m_patterns(patterns), m_byLast(128)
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
        const char last = a.pattern.back();
        // A literal last character must be the name's last character too.
        if (last == '*' || last == '?' || last == '.')
            m_any.push_back(std::move(a));
        else
            m_byLast[static_cast<unsigned char>(last)].push_back(std::move(a));
    }
}

bool PatternSet::matchesAsciiName(const char *name, std::size_t length) const
{
    if (length == 0)
        return matchesQString(QStringView());
    for (const Ascii &a : m_byLast[static_cast<unsigned char>(lowerAscii(name[length - 1]))])
        if (matchAscii(a.pattern, name, length))
            return true;
    for (const Ascii &a : m_any)
        if (matchAscii(a.pattern, name, length))
            return true;
    if (!m_nonAscii.empty()) {
        // Case folding can take a non-ASCII pattern character to an ASCII one.
        const QString qname = QString::fromLatin1(name, qsizetype(length));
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
        return matchesAsciiName(name, length);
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
        return matchesAsciiName(bytes.constData(), std::size_t(bytes.size()));
    }
    return matchesQString(name);
}

int PatternSet::firstMatch(QStringView name) const
{
    for (int i = 0; i < m_patterns.size(); ++i)
        if (wildcardMatch(m_patterns[i], name))
            return i;
    return -1;
}
