#pragma once

#include "core/wildcard.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <vector>

// A compiled set of wildcard patterns, asked once per directory entry
// whether any of them matches. Gives exactly the answers of wildcardMatch()
// for every pattern and name. Each pattern is rewritten and compiled once;
// ASCII host names are matched on their bytes in place, others are decoded
// and folded once per name on the stack, so asking allocates nothing.
// Patterns are bucketed by their last literal character, so most names are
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
    bool matchesFolded(const FoldedName &name) const;
    // Asks tries(i) for the patterns whose last literal is last (an ASCII
    // character, or -1 for a name that ends in no such character), then for
    // those without one; true at the first that matches.
    template <typename Tries> bool anyCandidate(int last, const Tries &tries) const;

    QStringList m_patterns;
    std::vector<Wildcard> m_wildcards;      // one per pattern, in order
    std::vector<std::vector<int>> m_byLast; // 128 buckets by folded last character
    std::vector<int> m_others;              // patterns without an ASCII last literal
    bool m_matchAll = false;                // a pattern that matches every name
};
