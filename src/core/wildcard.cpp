#include "core/wildcard.h"

#include <QChar>
#include <QString>

#include <algorithm>

namespace {

constexpr std::size_t None = std::size_t(-1);

inline char32_t foldChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

inline bool isLiteral(char32_t e)
{
    return e < Wildcard::Star;
}

inline bool isStar(char32_t e)
{
    return e == Wildcard::Star || e == Wildcard::DosStar;
}

// An all-ASCII name read in place, folded as it is read.
struct AsciiText
{
    const char *s;
    std::size_t n;
    std::size_t size() const { return n; }
    char32_t operator[](std::size_t i) const
    {
        const char c = s[i];
        return char32_t((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
};

template <class Text> std::size_t lastDot(const Text &name)
{
    for (std::size_t i = name.size(); i > 0; --i)
        if (name[i - 1] == '.')
            return i - 1;
    return None;
}

// Where a DOS_STAR that starts at `from` has to stop at the latest.
template <class Text> std::size_t dosStarLimit(const Text &name, std::size_t from)
{
    const std::size_t dot = lastDot(name);
    return dot != None && dot >= from ? dot + 1 : name.size();
}

// The length of the well-formed UTF-8 sequence at s[0..n), or 0.
std::size_t sequenceAt(const unsigned char *s, std::size_t n)
{
    const unsigned char c = s[0];
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (len > n || s[1] < lo || s[1] > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (s[k] < 0x80 || s[k] > 0xBF)
            return 0;
    return len;
}

} // namespace

FoldedName::FoldedName(QStringView name)
{
    fold(name);
}

FoldedName::FoldedName(const char *utf8, std::size_t length)
{
    // A name never holds more characters than bytes.
    char32_t *out = reserve(length);
    const auto *s = reinterpret_cast<const unsigned char *>(utf8);
    std::size_t count = 0;
    std::size_t i = 0;
    if (length >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        i = 3; // a byte order mark, which QString::fromUtf8 drops too
    while (i < length) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out[count++] = (c >= 'A' && c <= 'Z') ? c + 32u : c;
            ++i;
            continue;
        }
        const std::size_t len = sequenceAt(s + i, length - i);
        if (len == 0) {
            out[count++] = 0xFFFD;
            ++i;
            continue;
        }
        char32_t cp = c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        out[count++] = foldChar(cp);
        i += len;
    }
    m_size = count;
}

char32_t *FoldedName::reserve(std::size_t characters)
{
    if (characters > std::size(m_local)) {
        m_heap.resize(characters);
        m_data = m_heap.data();
    }
    return m_data;
}

void FoldedName::fold(QStringView name)
{
    const std::size_t units = std::size_t(name.size());
    char32_t *out = reserve(units);
    const char16_t *u = name.utf16();
    std::size_t count = 0;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = u[i];
        if (QChar::isHighSurrogate(c) && i + 1 < units && QChar::isLowSurrogate(u[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), u[++i]);
        out[count++] = foldChar(c);
    }
    m_size = count;
}

Wildcard::Wildcard(QStringView pattern)
{
    rewrite(pattern);
    if (m_none)
        return;
    simplify();
    split();
    m_all = m_elements.size() == 1 && m_elements[0] == Star;
    m_affix = m_stars.size() == 1 && m_stars[0] == Star && m_minLength + 1 == m_elements.size();
    if (m_dosStar && m_stars.size() > 1 && m_elements.size() < 64)
        compileAutomaton();
}

void Wildcard::rewrite(QStringView p)
{
    m_none = p.isEmpty();
    if (m_none)
        return;
    if (p == u"*.*" || p == u"*.*.") {
        m_elements.push_back(Star);
        return;
    }
    const qsizetype n = p.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        const char16_t next = i + 1 < n ? p[i + 1].unicode() : u'\0';
        if (c == u'*') {
            m_elements.push_back(next == u'.' ? DosStar : Star);
        } else if (c == u'?') {
            m_elements.push_back(DosQm);
        } else if (c == u'.') {
            if (i + 1 == n)
                continue; // a final dot is dropped
            m_elements.push_back(next == u'*' || next == u'?' ? char32_t(DosDot) : char32_t(u'.'));
        } else {
            char32_t cp = c;
            if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(next))
                cp = QChar::surrogateToUcs4(c, p[++i].unicode());
            m_elements.push_back(foldChar(cp));
        }
    }
}

// Equivalent shorter forms: a DOS_STAR before a literal dot can only stop at
// a dot, which is never beyond the last one, so it is a plain star; a plain
// star next to another star (a DOS_STAR may take nothing) is that one star.
void Wildcard::simplify()
{
    std::vector<char32_t> out;
    out.reserve(m_elements.size());
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        char32_t e = m_elements[i];
        if (e == DosStar && i + 1 < m_elements.size() && m_elements[i + 1] == u'.')
            e = Star;
        if (isStar(e) && !out.empty() && isStar(out.back()) && (e == Star || out.back() == Star)) {
            out.back() = Star;
            continue;
        }
        out.push_back(e);
    }
    m_elements.swap(out);
}

void Wildcard::split()
{
    Segment s;
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        const char32_t e = m_elements[i];
        m_wideLiteral |= isLiteral(e) && e >= 0x80;
        if (!isStar(e)) {
            if (i == s.begin && (isLiteral(e) || e == DosDot))
                s.first = e;
            s.minLength += isLiteral(e);
            m_minLength += isLiteral(e);
            if (isLiteral(e))
                m_needs.add(e);
            continue;
        }
        s.end = i;
        m_segments.push_back(s);
        m_stars.push_back(e);
        m_dosStar |= e == DosStar;
        s = Segment();
        s.begin = i + 1;
    }
    s.end = m_elements.size();
    m_segments.push_back(s);
}

void Wildcard::compileAutomaton()
{
    m_asciiBits.assign(128, 0);
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        const char32_t e = m_elements[i];
        if (e == Star)
            m_starBits |= bit;
        else if (e == DosStar)
            m_dosStarBits |= bit;
        else if (e == DosQm)
            m_qmBits |= bit;
        else if (e == DosDot)
            m_dotBits |= bit;
        else if (e < 0x80)
            m_asciiBits[e] |= bit;
    }
    for (std::size_t c = 0; c < 128; ++c)
        m_asciiBits[c] |= c == '.' ? m_dotBits : m_qmBits;
}

char32_t Wildcard::lastLiteral() const
{
    if (m_none || m_elements.empty() || !isLiteral(m_elements.back()))
        return 0;
    return m_elements.back();
}

// The end of segment `s` laid at `at`, or None where it does not fit.
template <class Text>
std::size_t Wildcard::segmentAt(const Segment &s, const Text &name, std::size_t at) const
{
    const std::size_t n = name.size();
    std::size_t p = at;
    for (std::size_t i = s.begin; i < s.end; ++i) {
        const char32_t e = m_elements[i];
        if (e == DosQm) {
            if (p < n && name[p] != '.')
                ++p;
        } else if (e == DosDot) {
            if (p < n) {
                if (name[p] != '.')
                    return None;
                ++p;
            }
        } else {
            if (p >= n || name[p] != e)
                return None;
            ++p;
        }
    }
    return p;
}

namespace {

// Whether segment `s` can start at `at` by its first element alone (the
// callers leave room for the characters it must take).
template <class Text>
inline bool mayStart(const Wildcard::Segment &s, const Text &name, std::size_t at)
{
    if (s.first == 0)
        return true;
    if (s.first == Wildcard::DosDot)
        return at == name.size() || name[at] == '.';
    return name[at] == s.first;
}

} // namespace

// Does the last segment, laid somewhere after `from`, end the name? After a
// DOS_STAR that starts at `from` it has to start within the star's reach.
template <class Text>
bool Wildcard::lastSegmentFrom(const Text &name, std::size_t from, bool dosStar) const
{
    const Segment &s = m_segments.back();
    const std::size_t n = name.size();
    if (s.minLength > n)
        return false;
    const std::size_t longest = s.end - s.begin;
    const std::size_t lo = std::max(from, n > longest ? n - longest : 0);
    const std::size_t hi = n - s.minLength;
    for (std::size_t t = lo; t <= hi; ++t)
        if (mayStart(s, name, t) && segmentAt(s, name, t) == n)
            return !dosStar || t <= dosStarLimit(name, from); // the first fit is the nearest
    return false;
}

// Plain stars only: each middle segment is laid at its first place. Its end
// never lies later than the end of any later place (a segment takes one
// character or none per element, so two layings never cross), and a star
// follows, so the earliest end never loses a match.
template <class Text> bool Wildcard::greedy(const Text &name, std::size_t from) const
{
    const std::size_t n = name.size();
    std::size_t p = from;
    for (std::size_t k = 1; k + 1 < m_segments.size(); ++k) {
        const Segment &s = m_segments[k];
        std::size_t end = None;
        for (std::size_t t = p; end == None && t + s.minLength <= n; ++t)
            if (mayStart(s, name, t))
                end = segmentAt(s, name, t);
        if (end == None)
            return false;
        p = end;
    }
    return lastSegmentFrom(name, p, false);
}

// A DOS_STAR with another star: the set of elements a match may be at, one
// bit each, moved along the name. Stepping over the last dot ends a DOS_STAR.
template <class Text> bool Wildcard::automaton(const Text &name) const
{
    const std::size_t n = name.size();
    const std::size_t dot = lastDot(name);
    const std::uint64_t always = m_starBits | m_dosStarBits;
    // Elements that may take nothing here let the match on to the next one.
    auto close = [&](std::uint64_t s, std::size_t p) {
        const std::uint64_t e =
            always | (p == n ? m_qmBits | m_dotBits : (name[p] == '.' ? m_qmBits : 0));
        for (;;) {
            const std::uint64_t more = s | ((s & e) << 1);
            if (more == s)
                return s;
            s = more;
        }
    };
    std::uint64_t s = close(1, 0);
    for (std::size_t p = 0; p < n; ++p) {
        const char32_t c = name[p];
        std::uint64_t takes = m_qmBits;
        if (c < 0x80) {
            takes = m_asciiBits[c];
        } else {
            for (std::size_t i = 0; i < m_elements.size(); ++i)
                if (m_elements[i] == c)
                    takes |= std::uint64_t(1) << i;
        }
        const std::uint64_t dosStars = s & m_dosStarBits;
        std::uint64_t next = ((s & takes) << 1) | (s & m_starBits);
        next |= p == dot ? dosStars << 1 : dosStars;
        s = close(next, p + 1);
        if (!s)
            return false;
    }
    return (s >> m_elements.size()) & 1;
}

// The same automaton for patterns too long for one word.
template <class Text> bool Wildcard::longAutomaton(const Text &name) const
{
    const std::size_t n = name.size();
    const std::size_t m = m_elements.size();
    const std::size_t dot = lastDot(name);
    std::vector<char> s(m + 1), next(m + 1);
    auto close = [&](std::vector<char> &v, std::size_t p) {
        for (std::size_t i = 0; i < m; ++i) {
            const char32_t e = m_elements[i];
            const bool empty =
                isStar(e) || (e == DosQm && (p == n || name[p] == '.')) || (e == DosDot && p == n);
            if (v[i] && empty)
                v[i + 1] = 1;
        }
    };
    s[0] = 1;
    close(s, 0);
    for (std::size_t p = 0; p < n; ++p) {
        const char32_t c = name[p];
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < m; ++i) {
            if (!s[i])
                continue;
            const char32_t e = m_elements[i];
            if (e == Star || (e == DosStar && p != dot))
                next[i] = 1;
            else if ((e == DosStar) || (e == DosQm && c != '.') || (e == DosDot && c == '.') ||
                     e == c)
                next[i + 1] = 1;
            else
                continue;
            any = true;
        }
        if (!any)
            return false;
        close(next, p + 1);
        s.swap(next);
    }
    return s[m];
}

template <class Text> bool Wildcard::run(const Text &name) const
{
    if (m_none)
        return false;
    if (m_all)
        return true;
    const std::size_t n = name.size();
    if (n < m_minLength)
        return false;
    if (m_affix) {
        // The literals before the star start the name, those after it end it.
        const std::size_t head = m_segments[0].end;
        for (std::size_t i = 0; i < head; ++i)
            if (name[i] != m_elements[i])
                return false;
        for (std::size_t i = head + 1, j = n - (m_minLength - head); i < m_elements.size();
             ++i, ++j)
            if (name[j] != m_elements[i])
                return false;
        return true;
    }
    const std::size_t at = segmentAt(m_segments.front(), name, 0);
    if (at == None)
        return false;
    if (m_stars.empty())
        return at == name.size();
    if (m_stars.size() == 1)
        return lastSegmentFrom(name, at, m_stars[0] == DosStar);
    if (!m_dosStar)
        return greedy(name, at);
    if (!lastSegmentFrom(name, at, false))
        return false; // the cheap test a match needs first
    return m_asciiBits.empty() ? longAutomaton(name) : automaton(name);
}

bool Wildcard::matches(const FoldedName &name) const
{
    return run(name);
}

bool Wildcard::matchesAscii(const char *name, std::size_t length) const
{
    if (m_wideLiteral)
        return false; // no ASCII character folds to one above U+007F
    return run(AsciiText{name, length});
}

bool Wildcard::matches(QStringView name) const
{
    if (m_none)
        return false;
    return run(FoldedName(name));
}

bool wildcardMatch(QStringView pattern, QStringView name)
{
    return Wildcard(pattern).matches(name);
}
