#pragma once

// The wildcard rules written down as plainly as they read, for tests to hold
// the matcher against: the pattern rewritten element by element, then a
// table of "elements from i on match characters from j on", filled from the
// ends backwards. Slow (pattern length times name length, DOS_STAR times the
// name again), and meant to be.

#include <QChar>
#include <QList>
#include <QString>

#include <vector>

namespace reference {

enum : char32_t
{
    Star = 0x200000,
    DosStar,
    DosQm,
    DosDot
};

inline QList<char32_t> rewrite(const QString &p)
{
    if (p == QStringLiteral("*.*") || p == QStringLiteral("*.*."))
        return {Star};
    const QList<uint> cps = p.toUcs4();
    QList<char32_t> out;
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        const bool last = i + 1 == cps.size();
        const char32_t next = last ? 0 : cps[i + 1];
        if (c == U'*')
            out.append(next == U'.' ? DosStar : Star);
        else if (c == U'?')
            out.append(DosQm);
        else if (c == U'.' && last)
            ; // a final dot is dropped
        else if (c == U'.' && (next == U'*' || next == U'?'))
            out.append(DosDot);
        else
            out.append(c);
    }
    return out;
}

inline bool match(const QString &pattern, const QString &name)
{
    if (pattern.isEmpty())
        return false;
    const QList<char32_t> p = rewrite(pattern);
    const QList<uint> n = name.toUcs4();
    const qsizetype pm = p.size(), nm = n.size();
    // at[i][j]: elements i.. match characters j..
    std::vector<std::vector<char>> at(size_t(pm + 1), std::vector<char>(size_t(nm + 1), 0));
    at[size_t(pm)][size_t(nm)] = 1;
    for (qsizetype i = pm - 1; i >= 0; --i) {
        auto &row = at[size_t(i)];
        const auto &after = at[size_t(i + 1)];
        for (qsizetype j = nm; j >= 0; --j) {
            const bool end = j == nm;
            const char32_t c = end ? 0 : n[j];
            bool ok = false;
            switch (p[i]) {
            case Star: // any run
                for (qsizetype k = j; k <= nm && !ok; ++k)
                    ok = after[size_t(k)];
                break;
            case DosStar: { // any run up to and including the last dot left
                qsizetype limit = nm;
                for (qsizetype k = nm - 1; k >= j; --k)
                    if (n[k] == U'.') {
                        limit = k + 1;
                        break;
                    }
                for (qsizetype k = j; k <= limit && !ok; ++k)
                    ok = after[size_t(k)];
                break;
            }
            case DosQm:
                if (!end && c != U'.') {
                    ok = after[size_t(j + 1)];
                } else { // nothing, and so for the run of DOS_QMs it starts
                    qsizetype k = i;
                    while (k < pm && p[k] == DosQm)
                        ++k;
                    ok = at[size_t(k)][size_t(j)];
                }
                break;
            case DosDot:
                ok = end ? after[size_t(j)] : (c == U'.' && after[size_t(j + 1)]);
                break;
            default:
                ok = !end && QChar::toCaseFolded(c) == QChar::toCaseFolded(p[i]) &&
                     after[size_t(j + 1)];
            }
            row[size_t(j)] = ok;
        }
    }
    return at[0][0];
}

} // namespace reference
