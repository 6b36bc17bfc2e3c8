/*
 * Builds completion scripts for bash, zsh and fish by joining strings around the rows of
 * cliOptionTable(). An option's value kind decides what is suggested after it, so a new row of an
 * existing kind is picked up with no change here. bash() groups the names by kind into case
 * branches, while zsh() and fish() write one entry per option, with the first line of its help.
 * The functions hold no state and return the whole script.
 */
#include "cli/clicompletion.h"

#include "cli/clioptions.h"

#include <QString>

namespace clicompletion {

namespace {

using Value = CliOptionInfo::Value;

// bash word lists, zsh parentheses and fish -a all split at spaces, so one string serves the three
// shells. It has to match what Parser::filter() accepts.
const char *const kFilterSets = "normal extra 1 2 3 4 5";

// The first line of an option's help, which is what the shells show.
QString summary(const CliOptionInfo &o)
{
    return QString::fromUtf8(o.help).section(u'\n', 0, 0);
}

bool repeatable(const CliOptionInfo &o)
{
    return o.value == Value::Folder || o.value == Value::Path;
}

QByteArray wordsOf(bool withValue)
{
    QByteArray words;
    for (const CliOptionInfo &o : cliOptionTable()) {
        if ((o.value != Value::None) != withValue)
            continue;
        words += QByteArray(" --") + o.longName;
        if (o.shortName)
            words += QByteArray(" -") + o.shortName;
    }
    return words.mid(1);
}

// Joins names into a bash case pattern: Value::Age gives "--older-than|--newer-than". bash() needs
// at least one option of each kind it asks for, because an empty pattern is a syntax error there.
QByteArray namesOf(Value value)
{
    QByteArray names;
    for (const CliOptionInfo &o : cliOptionTable()) {
        if (o.value != value)
            continue;
        names += QByteArray("|--") + o.longName;
        if (o.shortName)
            names += QByteArray("|-") + o.shortName;
    }
    return names.mid(1);
}

// Inside a zsh _arguments item in single quotes.
QByteArray zshText(const QString &text)
{
    QString t = text;
    // A single-quoted shell string has no way to escape a quote, so quotes are dropped.
    t.remove(u'\'');
    // Backslashes are doubled first; done later, this would also double the ones added before
    // brackets and colons.
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'[', QStringLiteral("\\["));
    t.replace(u']', QStringLiteral("\\]"));
    t.replace(u':', QStringLiteral("\\:"));
    return t.toUtf8();
}

// Inside a fish single-quoted string.
QByteArray fishText(const QString &text)
{
    QString t = text;
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'\'', QStringLiteral("\\'"));
    return t.toUtf8();
}

// Gives the message and action that follow the description in an _arguments item. The default case
// ends in a blank action, e.g. ":age: ", which shows the hint but suggests nothing.
QByteArray zshAction(const CliOptionInfo &o)
{
    switch (o.value) {
    case Value::Folder:
        return ":folder:_files -/";
    case Value::Path:
        return ":path pattern:_files";
    case Value::FilterSet:
        return QByteArray(":filter set:(") + kFilterSets + ")";
    case Value::None:
        return {};
    default:
        return QByteArray(":") + QByteArray(o.valueName).toLower() + ": ";
    }
}

} // namespace

QByteArray bash()
{
    QByteArray s = "# bash completion for purlox98-cli (made from its option table)\n"
                   "_purlox98_cli()\n"
                   "{\n"
                   "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
                   "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                   "    COMPREPLY=()\n"
                   "    case $prev in\n";
    s += "    " + namesOf(Value::Folder) +
         ")\n"
         "        compopt -o filenames 2>/dev/null\n"
         "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
         "        return ;;\n";
    s += "    " + namesOf(Value::Path) +
         ")\n"
         "        compopt -o filenames 2>/dev/null\n"
         "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "        return ;;\n";
    s += "    " + namesOf(Value::FilterSet) + ")\n        COMPREPLY=($(compgen -W \"" +
         kFilterSets + "\" -- \"$cur\"))\n        return ;;\n";
    QByteArray free;
    // These values cannot be guessed, so their shared branch returns with COMPREPLY empty instead
    // of falling through to the folder suggestions below.
    for (Value v : {Value::Text, Value::Age, Value::Size, Value::Number})
        free += '|' + namesOf(v);
    s += "    " + free.mid(1) + ")\n        return ;;\n";
    s += "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"" +
         wordsOf(false) + " " + wordsOf(true) +
         "\" -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
         "}\n"
         "complete -F _purlox98_cli purlox98-cli\n";
    return s;
}

QByteArray zsh()
{
    QByteArray s = "#compdef purlox98-cli\n"
                   "# zsh completion for purlox98-cli (made from its option table)\n"
                   "_arguments -s -S \\\n";
    for (const CliOptionInfo &o : cliOptionTable()) {
        const QByteArray text = '[' + zshText(summary(o)) + ']';
        const QByteArray longName = QByteArray("--") + o.longName;
        const QByteArray takes = o.value == Value::None ? "" : "=";
        const QByteArray action = zshAction(o);
        const QByteArray many = repeatable(o) ? "*" : "";
        if (o.shortName) {
            const QByteArray shortName = QByteArray("-") + o.shortName;
            // The braces stay outside the quotes so that zsh expands them into two items, and the
            // parenthesised list stops one spelling being offered after the other: '(-j
            // --jobs)'{-j+,--jobs=}'[...]:n: '.
            s += "  '(" + shortName + ' ' + longName + ")'{" + shortName +
                 (o.value == Value::None ? "" : "+") + ',' + longName + takes + "}'" + text +
                 action + "' \\\n";
        } else {
            s += "  '" + many + longName + takes + text + action + "' \\\n";
        }
    }
    s += "  '*:folder:_files -/'\n";
    return s;
}

QByteArray fish()
{
    // -f turns file names off for operands, which are folders; the Path case below turns them on
    // again with -F.
    QByteArray s = "# fish completion for purlox98-cli (made from its option table)\n"
                   "complete -c purlox98-cli -f -a '(__fish_complete_directories)'\n";
    for (const CliOptionInfo &o : cliOptionTable()) {
        s += "complete -c purlox98-cli";
        if (o.shortName)
            s += QByteArray(" -s ") + o.shortName;
        s += QByteArray(" -l ") + o.longName;
        switch (o.value) {
        case Value::None:
            break;
        case Value::Folder:
            s += " -x -a '(__fish_complete_directories)'";
            break;
        case Value::Path:
            s += " -r -F";
            break;
        case Value::FilterSet:
            s += QByteArray(" -x -a '") + kFilterSets + "'";
            break;
        default:
            s += " -x";
            break;
        }
        s += " -d '" + fishText(summary(o)) + "'\n";
    }
    return s;
}

} // namespace clicompletion
