#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

// File-name wildcards as the platform's directory search reads them on long
// names. The pattern is first rewritten:
//   "*.*" and "*.*." become "*";
//   a "*" followed by "." becomes DOS_STAR;
//   every "?" becomes DOS_QM;
//   a "." followed by "*" or "?" becomes DOS_DOT;
//   a final "." is dropped (so "*." is a lone DOS_STAR).
// The rewritten pattern then matches the whole name, letter case ignored:
//   "*"       any run of characters, the empty run included;
//   DOS_STAR  any run of characters up to and including the last "." of what
//             is left of the name, or to its end when what is left has none;
//   DOS_QM    any one character, but at a "." or at the end of the name it
//             matches nothing (and so does every DOS_QM right after it);
//   DOS_DOT   a ".", or nothing at the end of the name;
//   anything else itself.
// So "*.bk?" finds "old.bk", "a?" finds "a", "*.???" finds names without an
// extension, "~*.*" finds "~x" and "*." names without a dot. An empty pattern
// matches nothing. There are no 8.3 short names: "*.bak" never finds
// "x.bakup".
//
// Characters are Unicode code points compared by simple case folding, so one
// character never matches two ("ß" is not "ss") and a character outside the
// BMP is one character for DOS_QM. Only U+002E is a dot. Host names are bytes
// and are read as QString::fromUtf8 reads them, which is how the window and
// purlox98-cli show them and what the first-match labels are worked out on:
// every byte that is not part of a well-formed sequence (an overlong form, an
// encoded surrogate, a sequence cut short, a stray continuation byte) is one
// character, U+FFFD, which DOS_QM takes like any character that is not a dot,
// and a leading U+FEFF is dropped. A lone surrogate in a UTF-16 name is one
// character too.

// A name as the matcher reads it: one case-folded code point per character.
// Names up to 256 characters live on the stack.
class FoldedName
{
public:
    explicit FoldedName(QStringView name);
    // Host name bytes, not necessarily valid UTF-8: the same characters as
    // FoldedName(QString::fromUtf8(utf8, length)).
    FoldedName(const char *utf8, std::size_t length);
    FoldedName(const FoldedName &) = delete;
    FoldedName &operator=(const FoldedName &) = delete;

    std::size_t size() const { return m_size; }
    char32_t operator[](std::size_t i) const { return m_data[i]; }

private:
    void fold(QStringView name);
    char32_t *reserve(std::size_t characters);

    std::vector<char32_t> m_heap;
    char32_t *m_data = m_local;
    std::size_t m_size = 0;
    char32_t m_local[256];
};

// One pattern, rewritten and compiled once. Asking it allocates nothing for
// names of up to 256 characters (host names never hold more), except with a
// pattern of more than 63 elements that has a DOS_STAR and another star. The
// cost is linear in the name's length for a pattern with one star or a
// DOS_STAR, and at most name by pattern length otherwise.
class Wildcard
{
public:
    Wildcard() = default; // matches nothing
    explicit Wildcard(QStringView pattern);

    bool matches(QStringView name) const;
    bool matches(const FoldedName &name) const;
    // A name whose bytes are all below 0x80.
    bool matchesAscii(const char *name, std::size_t length) const;

    bool matchesEverything() const { return m_all; }
    // The ASCII characters a name holds (folded), one bit each: a cheap
    // first test of many patterns at once.
    struct Characters
    {
        std::uint64_t bits[2] = {0, 0};
        void add(char32_t c)
        {
            if (c < 0x80)
                bits[c >> 6] |= std::uint64_t(1) << (c & 63);
        }
    };
    // False when the name lacks a literal character of the pattern.
    bool mayMatch(const Characters &name) const
    {
        return !((m_needs.bits[0] & ~name.bits[0]) | (m_needs.bits[1] & ~name.bits[1]));
    }
    // The folded character every matching name ends with, or 0 when the
    // pattern does not end in a literal character.
    char32_t lastLiteral() const;

    // Elements of the rewritten pattern; literal characters are stored case
    // folded and the others take values above the code point range.
    enum Element : char32_t
    {
        Star = 0x110000,
        DosStar,
        DosQm,
        DosDot
    };

    // Where the stars split the pattern: segments hold no star, so each
    // matches at a given place in at most one way.
    struct Segment
    {
        std::size_t begin = 0, end = 0; // element indices
        std::size_t minLength = 0;      // characters it must take
        char32_t first = 0;             // its first element if a literal or DOS_DOT
    };

private:
    void rewrite(QStringView pattern);
    void simplify();
    void split();
    void compileAutomaton();
    template <class Text> bool run(const Text &name) const;
    template <class Text>
    std::size_t segmentAt(const Segment &s, const Text &name, std::size_t at) const;
    template <class Text>
    bool lastSegmentFrom(const Text &name, std::size_t from, bool dosStar) const;
    template <class Text> bool greedy(const Text &name, std::size_t from) const;
    template <class Text> bool automaton(const Text &name) const;
    template <class Text> bool longAutomaton(const Text &name) const;

    std::vector<char32_t> m_elements;
    std::vector<Segment> m_segments; // one more than there are stars
    std::vector<char32_t> m_stars;   // Star or DosStar, between the segments
    std::size_t m_minLength = 0;     // characters every match takes
    Characters m_needs;              // the pattern's ASCII literals
    bool m_none = true;              // the empty pattern
    bool m_all = false;              // "*": every name
    bool m_affix = false;            // literals, one plain star, literals (most patterns)
    bool m_dosStar = false;          // a DOS_STAR among the stars
    bool m_wideLiteral = false;      // a literal character above U+007F
    // The automaton of a pattern with a DOS_STAR and another star: one bit
    // per element, bit m_elements.size() the accepting state.
    std::uint64_t m_starBits = 0, m_dosStarBits = 0, m_qmBits = 0, m_dotBits = 0;
    std::vector<std::uint64_t> m_asciiBits; // 128 entries: elements taking this character
};

bool wildcardMatch(QStringView pattern, QStringView name);
