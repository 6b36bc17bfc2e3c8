#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A compiled set of wildcard patterns, asked once per directory entry
// whether any of them matches. Gives exactly the answers of wildcardMatch()
// for every pattern and name; names are matched on their UTF-8 bytes without
// building a QString (ASCII patterns; others go through wildcardMatch), and
// patterns are bucketed by their last literal character so most names are
// rejected after one lookup.
class PatternSet
{
public:
    PatternSet() = default;
    explicit PatternSet(const QStringList &patterns);

    bool isEmpty() const { return m_patterns.isEmpty(); }
    qsizetype count() const { return m_patterns.size(); }
    const QStringList &patterns() const { return m_patterns; }

    // Does any pattern match this name?
    bool matches(QStringView name) const;
    // The same for a host name in UTF-8 (not necessarily valid).
    bool matchesUtf8(const char *name, std::size_t length) const;
    // Index of the first pattern (in the given order) that matches, or -1.
    int firstMatch(QStringView name) const;

private:
    struct Ascii
    {
        std::string pattern; // lower-cased ASCII
        int index = 0;       // position in m_patterns
        // Every match of an ASCII name starts with the first `head` pattern
        // characters and ends with the last `tail` ones ('?' any character).
        std::size_t head = 0;
        std::size_t tail = 0;
    };
    bool matchesBytes(const char *name, std::size_t length, bool ascii) const;
    static void setBounds(Ascii &a);
    static bool withinBounds(const Ascii &a, const char *name, std::size_t length);
    bool matchesQString(QStringView name) const;

    QStringList m_patterns;
    std::vector<Ascii> m_any;                 // ASCII patterns without a literal last char
    std::vector<std::vector<Ascii>> m_byLast; // 128 buckets by lower-cased last char
    std::vector<int> m_nonAscii;              // patterns holding non-ASCII characters
    bool m_matchAll = false;                  // a pattern that matches every name
};
