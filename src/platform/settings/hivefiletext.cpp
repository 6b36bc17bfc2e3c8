/*
 * Turns registry export text into a tree of keys and values, and such a tree back into text. The
 * parser goes through the lines with one shared index: parseBody moves it on after each entry, and
 * joinContinued moves it further when a value spans several lines, so at a failure it gives the
 * line number to report. A key line sets m_key, and the value lines below it act on that key until
 * the next key line. The writer uses the quoted and dword forms only for data that fits them and
 * falls back to hex bytes, which can hold anything.
 */
#include "platform/settings/hivefiletext.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {

constexpr QStringView header4 = u"REGEDIT4";
constexpr QStringView header5 = u"Windows Registry Editor Version 5.00";
constexpr int hexLineWidth = 76;

struct Lines
{
    QList<QByteArray> raw;
    int index = 0; // 0-based index of the line being read

    bool atEnd() const { return index >= raw.size(); }
    int number() const { return index + 1; }
};

class Parser
{
public:
    Parser(const QByteArray &bytes, HiveTree *tree) : m_tree(tree)
    {
        QByteArray body = bytes;
        // A byte order mark left in place would keep the first line from matching either header.
        if (body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        // Splitting before decoding cuts no character in two, since the bytes of a multi-byte
        // UTF-8 character are all 0x80 or above.
        m_lines.raw = body.split('\n');
        // A final line feed leaves an empty piece that is not a line: "a\nb\n" splits into "a",
        // "b" and "". An empty file is left with no lines at all.
        if (!m_lines.raw.isEmpty() && m_lines.raw.last().isEmpty())
            m_lines.raw.removeLast();
    }

    bool run(HiveParseError *error)
    {
        // An empty file is valid and adds nothing to the tree; the header is required only once
        // there is a line.
        if (m_lines.raw.isEmpty())
            return true;
        if (!parseHeader() || !parseBody()) {
            *error = {m_lines.number(), m_reason};
            return false;
        }
        return true;
    }

private:
    bool fail(const QString &reason)
    {
        m_reason = reason;
        return false;
    }

    bool decodeLine(QString *out)
    {
        QByteArray raw = m_lines.raw.at(m_lines.index);
        // With CRLF line ends the split at the line feed leaves the carriage return behind.
        if (raw.endsWith('\r'))
            raw.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        *out = decoder(raw);
        if (decoder.hasError())
            return fail(QStringLiteral("the text is not UTF-8"));
        return true;
    }

    bool parseHeader()
    {
        QString line;
        if (!decodeLine(&line))
            return false;
        const QStringView h = QStringView(line).trimmed();
        // Both headers are accepted but change nothing in the parsing: the text must be UTF-8
        // under either. hiveText() writes the first.
        if (h != header4 && h != header5)
            return fail(QStringLiteral("the file does not begin with REGEDIT4"));
        ++m_lines.index;
        return true;
    }

    bool parseBody()
    {
        // After a continued value the index already stands on the last line that value used, so
        // one step forward reaches the next entry.
        for (; !m_lines.atEnd(); ++m_lines.index) {
            QString line;
            if (!decodeLine(&line))
                return false;
            const QString t = line.trimmed();
            if (t.isEmpty() || t.startsWith(u';'))
                continue;
            const bool ok = t.startsWith(u'[') ? parseKey(t)
                            : (t.startsWith(u'"') || t.startsWith(u'@'))
                                ? parseValue(t)
                                : fail(QStringLiteral("unexpected text"));
            if (!ok)
                return false;
        }
        return true;
    }

    bool parseKey(const QString &t)
    {
        // The last bracket closes the name, so a key name may itself hold a ']': "[a]b]" gives the
        // path "a]b".
        const qsizetype close = t.lastIndexOf(u']');
        if (close < 0)
            return fail(QStringLiteral("a key name lacks its closing ']'"));
        if (!isTrailer(QStringView(t).mid(close + 1)))
            return fail(QStringLiteral("unexpected text after a key name"));
        QString path = t.mid(1, close - 1);
        const bool remove = path.startsWith(u'-');
        if (remove)
            path.remove(0, 1);
        // Refuses "[]" and also "[-]", so a removal has to name a key.
        if (HiveTree::splitPath(path).isEmpty())
            return fail(QStringLiteral("empty key name"));
        if (remove) {
            // "[-path]" deletes the key. m_key is cleared because it may point into the part just
            // removed, and a value line directly below is then refused.
            m_tree->removeFull(path);
            m_key = nullptr;
        } else {
            m_key = m_tree->makeFull(path);
        }
        return true;
    }

    // Whitespace or a comment after the data.
    static bool isTrailer(QStringView rest)
    {
        rest = rest.trimmed();
        return rest.isEmpty() || rest.startsWith(u';');
    }

    // Reads a quoted text at t[*pos] == '"' with \\ and \" escapes.
    bool readQuoted(const QString &t, qsizetype *pos, QString *out)
    {
        // Moves *pos to just past the closing quote on success and leaves it alone on failure, so
        // the caller can go on with whatever follows the text.
        qsizetype i = *pos + 1;
        out->clear();
        while (i < t.size()) {
            const QChar c = t.at(i);
            if (c == u'"') {
                *pos = i + 1;
                return true;
            }
            if (c == u'\\') {
                // A backslash as the last character escapes nothing, so the text counts as
                // unclosed.
                if (i + 1 >= t.size())
                    break;
                const QChar e = t.at(i + 1);
                if (e != u'\\' && e != u'"')
                    return fail(QStringLiteral("unknown escape \\%1").arg(e));
                out->append(e);
                i += 2;
                continue;
            }
            out->append(c);
            ++i;
        }
        return fail(QStringLiteral("a text lacks its closing quote"));
    }

    bool parseValue(const QString &t)
    {
        if (!m_key)
            return fail(QStringLiteral("a value outside a key"));
        QString name;
        qsizetype pos = 0;
        // "@" stands for the default value, whose name stays empty.
        if (t.startsWith(u'@'))
            pos = 1;
        else if (!readQuoted(t, &pos, &name))
            return false;
        while (pos < t.size() && t.at(pos).isSpace())
            ++pos;
        if (pos >= t.size() || t.at(pos) != u'=')
            return fail(QStringLiteral("a value name is not followed by '='"));
        ++pos;
        while (pos < t.size() && t.at(pos).isSpace())
            ++pos;
        return parseData(name, t.mid(pos));
    }

    bool parseData(const QString &name, const QString &data)
    {
        // Quoted text is handled before comments are stripped and lines joined, so a ';' or a
        // backslash inside the quotes remains part of the text.
        if (data.startsWith(u'"')) {
            qsizetype pos = 0;
            QString text;
            if (!readQuoted(data, &pos, &text))
                return false;
            if (!isTrailer(QStringView(data).mid(pos)))
                return fail(QStringLiteral("unexpected text after a value"));
            m_key->setValue(RegValue::text(name, text));
            return true;
        }
        // A lone "-" as data, as in "name"=-, removes the value that the tree holds so far under
        // this key.
        if (isTrailerDash(data)) {
            m_key->removeValue(name);
            return true;
        }
        QString joined;
        if (!joinContinued(data, &joined))
            return false;
        if (joined.startsWith(u"dword:", Qt::CaseInsensitive))
            return parseDword(name, joined.mid(6));
        return parseHex(name, joined);
    }

    static bool isTrailerDash(const QString &data)
    {
        return data.startsWith(u'-') && isTrailer(QStringView(data).mid(1));
    }

    // Joins the lines of a value whose lines end with a backslash.
    bool joinContinued(const QString &first, QString *out)
    {
        // The comment goes first and the spaces are trimmed, so a backslash followed by a comment
        // still continues the value, while one inside a comment does not.
        QString text = stripComment(first);
        while (text.endsWith(u'\\')) {
            text.chop(1);
            ++m_lines.index;
            if (m_lines.atEnd()) {
                // Steps back onto the last real line, so that the error names a line the file has.
                --m_lines.index;
                return fail(QStringLiteral("a value continues past the end of the file"));
            }
            QString next;
            if (!decodeLine(&next))
                return false;
            text += stripComment(next.trimmed());
        }
        *out = text;
        return true;
    }

    static QString stripComment(const QString &s)
    {
        const qsizetype semi = s.indexOf(u';');
        return (semi < 0 ? s : s.left(semi)).trimmed();
    }

    bool parseDword(const QString &name, const QString &digits)
    {
        bool ok = false;
        const QString d = digits.trimmed();
        // More than 8 digits are refused by length, even with leading zeros; an empty text fails
        // in toUInt. "0000000a" gives 10.
        const uint v = d.size() <= 8 ? d.toUInt(&ok, 16) : 0;
        // toUInt accepts a leading sign, which this format does not have.
        if (!ok || d.startsWith(u'+') || d.startsWith(u'-'))
            return fail(QStringLiteral("a dword is not 1 to 8 hexadecimal digits"));
        m_key->setValue(RegValue::dword(name, v));
        return true;
    }

    bool parseHex(const QString &name, const QString &text)
    {
        quint32 type = RegType::Binary;
        QStringView rest;
        if (text.startsWith(u"hex:", Qt::CaseInsensitive)) {
            rest = QStringView(text).mid(4);
        } else if (text.startsWith(u"hex(", Qt::CaseInsensitive)) {
            // The type number is hexadecimal: in "hex(b):" the bracket closes at 5, so one
            // character is read and gives type 11. In "hex():" it closes at 4 and without "):" the
            // result is -1; both leave ok false.
            const qsizetype close = text.indexOf(u"):");
            bool ok = false;
            if (close > 4)
                type = QStringView(text).mid(4, close - 4).toUInt(&ok, 16);
            if (!ok)
                return fail(QStringLiteral("a value type hex(N) is not readable"));
            rest = QStringView(text).mid(close + 2);
        } else {
            return fail(QStringLiteral("a value's data is not readable"));
        }
        RegValue v;
        v.name = name;
        v.type = type;
        if (!parseBytes(rest.trimmed(), &v.data))
            return false;
        m_key->setValue(v);
        return true;
    }

    bool parseBytes(QStringView list, QByteArray *out)
    {
        // No bytes at all is valid and gives a value with empty data. Once there is a list, an
        // empty item is an error, so "01," is refused.
        if (list.isEmpty())
            return true;
        for (QStringView item : list.split(u',')) {
            bool ok = false;
            item = item.trimmed();
            const uint b = (item.size() >= 1 && item.size() <= 2) ? item.toUInt(&ok, 16) : 0;
            if (!ok || item.startsWith(u'+') || item.startsWith(u'-'))
                return fail(QStringLiteral("a byte is not 2 hexadecimal digits"));
            out->append(char(b));
        }
        return true;
    }

    HiveTree *m_tree;
    HiveTree::Key *m_key = nullptr;
    Lines m_lines;
    QString m_reason;
};

// --- writing ---

QString quoted(const QString &s)
{
    QString out = s;
    // Backslashes are doubled first; in the other order the ones added before quotes would be
    // doubled too and the text would not read back.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

// Text that can go between quotes and read back as the same bytes: UTF-16LE
// units of printable characters, well-formed surrogate pairs, one final NUL.
bool isPlainText(const QByteArray &data)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    const qsizetype units = data.size() / 2;
    auto unit = [&](qsizetype i) {
        return char16_t(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8));
    };
    // Data without a final NUL goes out as hex, because the quoted form has no way to show that
    // the NUL was absent.
    if (unit(units - 1) != 0)
        return false;
    for (qsizetype i = 0; i < units - 1; ++i) {
        const char16_t u = unit(i);
        if (u == 0 || isControl(u))
            return false;
        if (QChar::isHighSurrogate(u)) {
            // The partner must come before the final NUL. A lone surrogate has no UTF-8 form and
            // would be lost when the file is encoded, so such data is not plain.
            if (i + 1 >= units - 1 || !QChar::isLowSurrogate(unit(i + 1)))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}

void appendHex(QString *line, QString *out, const QByteArray &data)
{
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QString byte = QStringLiteral("%1").arg(quint8(data[i]), 2, 16, QLatin1Char('0'));
        const bool last = i + 1 == data.size();
        // Breaks before a byte that would pass the width, its comma included. A continuation line
        // holds 2 spaces and 24 bytes of 3 characters, 74 in all; 74 + 3 is 77, so a 25th byte
        // starts a new line. The last byte has no comma and never wraps, so here it would end at
        // 76.
        if (line->size() + 3 > hexLineWidth && !last) {
            *out += *line + QStringLiteral("\\\n");
            *line = QStringLiteral("  ");
        }
        *line += byte;
        if (!last)
            *line += u',';
    }
}

QString valueLine(const RegValue &v)
{
    QString line = v.name.isEmpty() ? QStringLiteral("@=") : quoted(v.name) + u'=';
    if (v.type == RegType::Sz && isPlainText(v.data))
        return line + quoted(v.textData()) + u'\n';
    // The number is stored low byte first but written high digit first: 0a 00 00 00 becomes
    // dword:0000000a. A dword of any other size keeps its exact bytes in the hex form.
    if (v.type == RegType::Dword && v.data.size() == 4)
        return line +
               QStringLiteral("dword:%1\n")
                   .arg(qFromLittleEndian<quint32>(v.data.constData()), 8, 16, QLatin1Char('0'));
    // Other types carry their number in hexadecimal, as parseHex reads it: type 16 is written
    // hex(10).
    line += v.type == RegType::Binary ? QStringLiteral("hex:")
                                      : QStringLiteral("hex(%1):").arg(v.type, 0, 16);
    QString out;
    appendHex(&line, &out, v.data);
    return out + line + u'\n';
}

void writeKey(const HiveTree::Key &key, const QString &path, int depth, QString *out)
{
    // A root without values gets no line of its own, as the paths of its children name it. Deeper
    // keys are written even when empty, or they would not exist after the next read.
    if (depth > 1 || !key.values.empty()) {
        *out += u'[' + path + QStringLiteral("]\n");
        for (const RegValue &v : key.values)
            *out += valueLine(v);
        *out += u'\n';
    }
    for (const auto &c : key.children)
        writeKey(*c, path + u'\\' + c->name, depth + 1, out);
}

} // namespace

bool parseHiveText(const QByteArray &bytes, HiveTree *tree, HiveParseError *error)
{
    // On failure the tree may already hold what the lines before the error added, so it is fit for
    // use only when this returns true; error is set only on false.
    Parser parser(bytes, tree);
    return parser.run(error);
}

QByteArray hiveText(const HiveTree &tree)
{
    // An empty tree gives just the header and a blank line, which parses back as an empty tree.
    QString out = header4.toString() + QStringLiteral("\n\n");
    for (const auto &root : tree.top().children)
        writeKey(*root, root->name, 1, &out);
    return out.toUtf8();
}
