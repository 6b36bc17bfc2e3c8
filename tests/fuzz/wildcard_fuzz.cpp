// The wildcard matcher against a regular expression built from the same
// rules, on ASCII input; on any input it must only not crash. The input is
// "pattern\nname".
#include "core/wildcard.h"
#include "fuzz_check.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>

namespace {

bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString regexOf(QStringView pattern)
{
    QString re;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*' && i > 0 && pattern[i - 1] == u'*')
            continue; // a run of stars is one star
        if (c == u'*')
            re += QStringLiteral(".*");
        else if (c == u'?')
            re += u'.';
        else // every other character literally, by its code
            re += QStringLiteral("\\x{%1}").arg(c.unicode(), 0, 16);
    }
    return re;
}

bool oracle(const QString &pattern, const QString &name)
{
    if (pattern.isEmpty())
        return false;
    const auto opts = QRegularExpression::CaseInsensitiveOption |
                      QRegularExpression::DotMatchesEverythingOption;
    auto whole = [&](QStringView p) {
        return QRegularExpression(QRegularExpression::anchoredPattern(regexOf(p)), opts)
            .match(name)
            .hasMatch();
    };
    if (whole(pattern))
        return true;
    const bool noDot = !name.contains(u'.');
    if (pattern.endsWith(u".*"))
        return noDot && whole(QStringView(pattern).chopped(2));
    if (pattern.endsWith(u'.'))
        return noDot && whole(QStringView(pattern).chopped(1));
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(u'\n');
    const QString pattern = cut < 0 ? input : input.left(cut);
    const QString name = cut < 0 ? QString() : input.mid(cut + 1);
    const bool match = wildcardMatch(pattern, name);
    // Many stars make the regular expression give up (its back-tracking
    // limit), so the cross-check takes short inputs with few stars only.
    if (isAscii(pattern) && isAscii(name) && pattern.size() <= 64 && name.size() <= 256 &&
        pattern.count(u'*') <= 6)
        FUZZ_CHECK(match == oracle(pattern, name));
    return 0;
}
