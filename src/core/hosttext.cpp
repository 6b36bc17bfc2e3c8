/*
 * Turns host file names into UTF-16 and back without losing a byte. hostText asks sequenceAt at
 * each position and keeps a byte it refuses as a lone surrogate; hostBytes reverses this through
 * appendUtf8. The round trip rests on sequenceAt refusing encoded surrogates: ED B2 80 read as
 * U+DC80 would come back as the single byte 80.
 */
#include "core/hosttext.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at s (up to end) and its code point;
// 0 when the bytes there are no valid sequence (overlong forms, surrogates
// and code points past U+10FFFF included).
int sequenceAt(const unsigned char *s, const unsigned char *end, char32_t *cp)
{
    const unsigned char b = s[0];
    int n = 0;
    char32_t min = 0;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, min = 0x80, *cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, min = 0x800, *cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, *cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is refused here, before the loop could read past
    // it.
    if (end - s < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        *cp = (*cp << 6) | (s[i] & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 gives 0, below 0x80, and would otherwise turn back
    // into one byte 00.
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF))
        return 0;
    return n;
}

void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

QString hostText(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = s + bytes.size();
    while (s < end) {
        char32_t cp = 0;
        const int n = sequenceAt(s, end, &cp);
        if (n == 0) {
            // Bytes below 0x80 always decode, so this gives U+DC80 to U+DCFF. Only one byte is
            // consumed, so the next can start a sequence of its own: E2 82 41 becomes U+DCE2,
            // U+DC82, "A".
            out += QChar(char16_t(EscapeBase + *s));
            ++s;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar::highSurrogate(cp);
            out += QChar::lowSurrogate(cp);
        } else {
            out += QChar(char16_t(cp));
        }
        s += n;
    }
    return out;
}

QByteArray hostBytes(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Pairs must be tested before kept bytes, as the low half of a real pair can lie in the
        // same range: U+10080 is D800 DC80.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            out += char(c - EscapeBase); // a stray byte kept by hostText
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

QString readableText(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        if (c.unicode() >= EscapeBase + 0x80 && c.unicode() <= EscapeBase + 0xFF)
            c = QChar::ReplacementCharacter;
    return out;
}
