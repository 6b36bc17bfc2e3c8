/*
 * Turns the argument list into a CommandLine in one pass: argument 1 becomes the folder mask, and
 * later ones are recognised through a lower-cased copy while their patterns are cut from the typed
 * text.
 */
#include "core/cmdline.h"

namespace {

const QString AutoDeleteSwitch = QStringLiteral("-autodel");
const QString IgnorePrefix = QStringLiteral("-ignore=");
const QString DeletePrefix = QStringLiteral("-delete=");

} // namespace

QString lowerAsciiLetters(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lowered;
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    if (arguments.size() < 2)
        return line;
    line.hasArguments = true;
    line.folderMask = arguments.at(1);
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &typed = arguments.at(i);
        // Lowering replaces single code units and keeps the length, so a prefix's size cuts typed
        // at the right place.
        const QString arg = lowerAsciiLetters(typed);
        if (arg == AutoDeleteSwitch)
            line.autoDelete = true;
        else if (arg.startsWith(IgnorePrefix))
            line.switches.append({PathList::Ignore, typed.mid(IgnorePrefix.size())});
        else if (arg.startsWith(DeletePrefix))
            line.switches.append({PathList::ForcedDelete, typed.mid(DeletePrefix.size())});
    }
    return line;
}
