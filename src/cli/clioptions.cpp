/*
 * Turns the tool's command line into a CliParse, and holds the option table that both the parser
 * and the help text are made from. parseCliArguments builds a Parser on the stored settings and
 * runs it: run sorts the arguments, longOption and shortOptions find the table entry and the
 * value, and option hands them along a chain of handlers that write the result. The first error
 * ends the loop. finish then checks what can only be judged once the whole line is read. Ages and
 * sizes end up as seconds and bytes, which withinLimits compares with a file.
 */
#include "cli/clioptions.h"

#include "core/commatext.h"
#include "core/foundentry.h"

#include <cstring>
#include <limits>
#include <QDateTime>
#include <QRegularExpression>

namespace {

using Value = CliOptionInfo::Value;
using Group = CliOptionInfo::Group;

// The help text shows the options in this order.
const CliOptionInfo kOptions[] = {
    {"path", 0, Value::Folder, "DIR", Group::Search,
     "search this folder tree (repeatable; operands too)"},
    {"all-drives", 0, Value::None, nullptr, Group::Search,
     "search the stored folder mask on every fixed drive\n"
     "(what listing does without --path)"},
    {"filter", 0, Value::FilterSet, "SET", Group::Search,
     "normal, extra or a user filter 1..5 (default: normal)"},
    {"patterns", 0, Value::Text, "TEXT", Group::Search,
     "file-name patterns as comma text, e.g. '*.tmp,~*.*'"},
    {"ignore", 0, Value::Path, "TEXT", Group::Search,
     "path patterns of files never to list (comma text;\n"
     "a wildcard only in the last component)"},
    {"delete", 0, Value::Path, "TEXT", Group::Search,
     "path patterns of files always to list, listed first"},
    {"hidden", 0, Value::None, nullptr, Group::Search, "list hidden files"},
    {"no-hidden", 0, Value::None, nullptr, Group::Search, "leave hidden files out"},
    {"read-only", 0, Value::None, nullptr, Group::Search, "list read-only files"},
    {"no-read-only", 0, Value::None, nullptr, Group::Search, "leave read-only files out"},
    {"system", 0, Value::None, nullptr, Group::Search, "list devices, FIFOs and sockets"},
    {"no-system", 0, Value::None, nullptr, Group::Search, "leave devices, FIFOs and sockets out"},
    {"empty", 0, Value::None, nullptr, Group::Search, "list empty files"},
    {"no-empty", 0, Value::None, nullptr, Group::Search, "leave empty files out"},
    {"older-than", 0, Value::Age, "AGE", Group::Search,
     "only files last written longer ago (90m, 12h, 1d12h, 2w)\n"
     "or before a date (2024-05-01, 2024-05-01T13:45)"},
    {"newer-than", 0, Value::Age, "AGE", Group::Search,
     "only files last written more recently, or after a date"},
    {"larger-than", 0, Value::Size, "SIZE", Group::Search,
     "only files larger than SIZE (k, M, G, T: powers of 1000;\n"
     "Ki, Mi, Gi, Ti: powers of 1024; 1.5M and 1MB allowed)"},
    {"smaller-than", 0, Value::Size, "SIZE", Group::Search, "only files smaller than SIZE"},
    {"jobs", 'j', Value::Number, "N", Group::Search,
     "folders read (and files purged, at most 8) on N threads\n"
     "(default: number of cores)"},
    {"no-settings", 0, Value::None, nullptr, Group::Search,
     "use the built-in defaults, not the window's stored settings"},
    {"list", 0, Value::None, nullptr, Group::Action, "only list the files (the default)"},
    {"trash", 0, Value::None, nullptr, Group::Action,
     "move the files to the trash (never deleted for good)"},
    {"purge", 0, Value::None, nullptr, Group::Action,
     "delete the files for good (cannot be undone)"},
    {"runs", 0, Value::None, nullptr, Group::Action,
     "list the recorded trash runs, newest first, with how\n"
     "many of their files are still in the trash"},
    {"undo", 0, Value::None, nullptr, Group::Action,
     "put the files of a trash run back where they came from\n"
     "(RUN, default: the newest run still in the trash)"},
    {"yes", 'y', Value::None, nullptr, Group::Action,
     "do not ask; required when stdin is not a terminal"},
    {"long", 'l', Value::None, nullptr, Group::Output,
     "columns: path, size, type, modified, attributes, drive-form\n"
     "path, then a summary line"},
    {"json", 0, Value::None, nullptr, Group::Output,
     "one JSON object per file, then a summary object"},
    {"null", '0', Value::None, nullptr, Group::Output,
     "paths separated by NUL characters (for xargs -0)"},
    {"quiet", 'q', Value::None, nullptr, Group::Output, "print nothing but errors"},
    {"help", 'h', Value::None, nullptr, Group::Output, "show this help"},
    {"version", 'V', Value::None, nullptr, Group::Output, "show the version"},
};

// Takes the name without its dashes and matches it whole: an abbreviation such as "--pat" finds
// nothing and is reported as unknown.
const CliOptionInfo *byLongName(QStringView name)
{
    for (const CliOptionInfo &o : kOptions) {
        if (name == QLatin1String(o.longName))
            return &o;
    }
    return nullptr;
}

const CliOptionInfo *byShortName(QChar c)
{
    for (const CliOptionInfo &o : kOptions) {
        // A shortName of 0 marks an option without a short form; testing it first keeps a NUL
        // character from matching such an entry.
        if (o.shortName && c == QLatin1Char(o.shortName))
            return &o;
    }
    return nullptr;
}

// Options are told apart by the text of their long name. A name tested here or listed in the
// tables below must be spelled as in kOptions; a misspelt one still compiles and just never
// matches.
bool is(const CliOptionInfo &o, const char *name)
{
    return std::strcmp(o.longName, name) == 0;
}

// Multiplies, or returns nothing when the number is negative or the product would not fit. The
// limit is divided instead of testing the product, because a signed overflow is already undefined.
// unit must be at least 1.
std::optional<qint64> scaled(qint64 number, qint64 unit)
{
    if (number < 0 || number > std::numeric_limits<qint64>::max() / unit)
        return std::nullopt;
    return number * unit;
}

// An empty operand gives an empty result, so one failed part carries through a whole sum. The
// subtraction in the test cannot overflow while a is not negative, which holds for everything
// scaled returns.
std::optional<qint64> added(std::optional<qint64> a, std::optional<qint64> b)
{
    if (!a || !b || *b > std::numeric_limits<qint64>::max() - *a)
        return std::nullopt;
    return *a + *b;
}

// A pair of opposite options and the member they set. The member says "ignore", so the sense is
// turned round: "hidden" stores false and "no-hidden" stores true.
struct Toggle
{
    const char *on;  // lists such files
    const char *off; // leaves them out
    bool CliOptions::*ignore;
};

struct ActionName
{
    const char *name;
    CliOptions::Action action;
};

const ActionName kActions[] = {
    {"list", CliOptions::Action::List},   {"trash", CliOptions::Action::Trash},
    {"purge", CliOptions::Action::Purge}, {"runs", CliOptions::Action::Runs},
    {"undo", CliOptions::Action::Undo},
};

const Toggle kToggles[] = {
    {"hidden", "no-hidden", &CliOptions::ignoreHidden},
    {"read-only", "no-read-only", &CliOptions::ignoreReadOnly},
    {"system", "no-system", &CliOptions::ignoreSystem},
    {"empty", "no-empty", &CliOptions::ignoreZeroLength},
};

// Made for a single run, since the result and the state stay in the members. m_actionName,
// m_formatName and m_filterName hold the option that claimed the action, the output form or the
// patterns, so that a conflict can name it; empty means not chosen yet. The settings are held by
// reference and must outlive the parser.
class Parser
{
public:
    Parser(const CliSettings &settings, int defaultJobs, qint64 nowSecs)
        : m_settings(settings), m_now(nowSecs)
    {
        CliOptions &o = m_result.options;
        // Starting values only: --hidden, --no-hidden and the other toggles overwrite them during
        // run.
        o.ignoreHidden = settings.ignoreHidden;
        o.ignoreReadOnly = settings.ignoreReadOnly;
        o.ignoreSystem = settings.ignoreSystem;
        o.ignoreZeroLength = settings.ignoreZeroLength;
        // A default below 1 is raised to 1, the lowest number --jobs itself accepts.
        o.jobs = qMax(1, defaultJobs);
    }

    CliParse run(const QStringList &args)
    {
        // The list must not start with the program's name, as index 0 is already read as an
        // argument. The option readers get i by reference and move it past a value they take from
        // the next argument.
        for (qsizetype i = 0; i < args.size() && m_result.ok(); ++i) {
            const QString &arg = args[i];
            // A lone "-" counts as a folder, and so does everything after "--": a folder called
            // "--old" can be given as "-- --old".
            if (m_onlyPaths || !arg.startsWith(u'-') || arg == u'-') {
                if (arg.isEmpty())
                    fail(QStringLiteral("an empty folder operand names nothing"));
                else
                    m_result.options.paths << arg;
            } else if (arg == QLatin1String("--"))
                m_onlyPaths = true;
            else if (arg.startsWith(QLatin1String("--")))
                longOption(args, i);
            else
                shortOptions(args, i);
        }
        if (m_result.ok())
            finish();
        return m_result;
    }

private:
    void fail(const QString &message)
    {
        // Some callers go on after a failure and may fail again. An empty --patterns after
        // --filter fails twice, and the message about the conflict is the one that stays.
        if (m_result.error.isEmpty())
            m_result.error = message;
    }

    // "--name", "--name=value" or "--name value".
    void longOption(const QStringList &args, qsizetype &i)
    {
        const QString &arg = args[i];
        // Only the first "=" separates, so "--patterns=a=b" has the value "a=b".
        const qsizetype eq = arg.indexOf(u'=');
        const QString name = eq > 0 ? arg.left(eq) : arg;
        const CliOptionInfo *info = byLongName(QStringView(name).mid(2));
        if (!info)
            return fail(QStringLiteral("unknown option %1 (see --help)").arg(name));
        if (info->value == Value::None) {
            if (eq > 0)
                return fail(QStringLiteral("%1 takes no value").arg(name));
            return option(*info, name, QString());
        }
        // With "--path=" the empty value is passed on for the handler to refuse; the next argument
        // is not taken in its place.
        if (eq > 0)
            return option(*info, name, arg.mid(eq + 1));
        if (i + 1 >= args.size())
            return fail(QStringLiteral("%1 needs a value").arg(name));
        // The next argument is taken whatever it looks like: "--path --json" names a folder
        // "--json".
        option(*info, name, args[++i]);
    }

    // "-qy", "-j4", "-j 4", "-qj4": flags bundle; an option that takes a value
    // takes the rest of the argument, or the next one.
    void shortOptions(const QStringList &args, qsizetype &i)
    {
        const QString &arg = args[i];
        // With "-qj4", j = 1 finds the flag q and the loop goes on; j = 2 finds an option with a
        // value, which takes the remaining "4" and ends the loop.
        for (qsizetype j = 1; j < arg.size() && m_result.ok(); ++j) {
            const QString name = QStringLiteral("-") + arg[j];
            const CliOptionInfo *info = byShortName(arg[j]);
            if (!info)
                return fail(QStringLiteral("unknown option %1 (see --help)").arg(name));
            if (info->value == Value::None) {
                option(*info, name, QString());
                continue;
            }
            // The rest is taken as it stands, "=" included: "-j=4" passes on "=4", which is then
            // refused as a number.
            if (j + 1 < arg.size())
                return option(*info, name, arg.mid(j + 1));
            if (i + 1 >= args.size())
                return fail(QStringLiteral("%1 needs a value").arg(name));
            return option(*info, name, args[++i]);
        }
    }

    void option(const CliOptionInfo &info, const QString &name, const QString &value);
    bool toggle(const CliOptionInfo &info);
    bool action(const CliOptionInfo &info);
    bool searchOption(const CliOptionInfo &info, const QString &name, const QString &value);
    bool limitOption(const CliOptionInfo &info, const QString &name, const QString &value);
    // What is left: the answer, the output form, help and version.
    void outputOption(const CliOptionInfo &info);
    bool refusedEmpty(const QString &name, const QString &value);
    bool refusedEmptyItem(const QString &name, const QString &value);
    void runOperand();
    void filter(const QString &value);
    void age(std::optional<qint64> &target, const QString &name, const QString &value);
    void size(std::optional<qint64> &target, const QString &name, const QString &value);
    void setAction(CliOptions::Action action, const QString &name);
    void setFormat(CliOptions::Format format, const QString &name);
    void finish();

    const CliSettings &m_settings;
    qint64 m_now;
    CliParse m_result;
    bool m_onlyPaths = false;
    QString m_actionName;
    QString m_formatName;
    QString m_filterName;
};

bool Parser::toggle(const CliOptionInfo &info)
{
    for (const Toggle &t : kToggles) {
        if (is(info, t.on) || is(info, t.off)) {
            // Written anew each time, so the last of --hidden and --no-hidden on the line wins.
            m_result.options.*t.ignore = is(info, t.off);
            return true;
        }
    }
    return false;
}

bool Parser::action(const CliOptionInfo &info)
{
    for (const ActionName &a : kActions) {
        if (is(info, a.name)) {
            setAction(a.action, QStringLiteral("--") + QLatin1String(a.name));
            return true;
        }
    }
    return false;
}

// A handler returns true when the option is its own, even if it refused the value, and that stops
// the chain. What none of them claims goes to outputOption, which does nothing for a name it has
// no branch for. A new entry in kOptions therefore needs a branch in one of the handlers, or it is
// accepted without effect.
void Parser::option(const CliOptionInfo &info, const QString &name, const QString &value)
{
    if (toggle(info) || action(info) || searchOption(info, name, value) ||
        limitOption(info, name, value))
        return;
    outputOption(info);
}

// An empty folder, pattern or path pattern is a mistake of the caller's (an
// unset variable, a bare ''), never "here" or "everything": find, fd and
// trash-put refuse it too.
bool Parser::refusedEmpty(const QString &name, const QString &value)
{
    if (!value.isEmpty())
        return false;
    fail(QStringLiteral("%1: an empty value names nothing").arg(name));
    return true;
}

// "a.tmp,,b.tmp" or "$KEEP,x": an item left empty is as much a mistake as an
// empty value.
bool Parser::refusedEmptyItem(const QString &name, const QString &value)
{
    const QStringList items = splitCommaText(value);
    // A value that splits into no items at all is refused as well.
    if (!items.isEmpty() && !items.contains(QString()))
        return false;
    fail(QStringLiteral("%1 \"%2\": an empty item names nothing").arg(name, value));
    return true;
}

bool Parser::searchOption(const CliOptionInfo &info, const QString &name, const QString &value)
{
    CliOptions &o = m_result.options;
    if (is(info, "path")) {
        if (!refusedEmpty(name, value))
            o.paths << value;
    } else if (is(info, "all-drives")) {
        o.allDrives = true;
    } else if (is(info, "no-settings")) {
        o.noSettings = true;
    } else if (is(info, "filter")) {
        filter(value);
    } else if (is(info, "patterns")) {
        // --patterns and --filter share m_filterName, so either one given after the other is
        // refused, and so is a second use of the same one. Actions and output forms differ in
        // this: they may be repeated.
        if (!m_filterName.isEmpty())
            fail(QStringLiteral("--patterns cannot be combined with %1").arg(m_filterName));
        m_filterName = QStringLiteral("--patterns");
        o.patterns = value;
        o.filterLabel = QStringLiteral("--patterns");
        refusedEmpty(name, value);
    } else if (is(info, "ignore") || is(info, "delete")) {
        // The split made by the check is thrown away: the value is stored as typed, one list entry
        // for each use of the option.
        if (!refusedEmpty(name, value) && !refusedEmptyItem(name, value))
            (is(info, "ignore") ? o.ignore : o.forced) << value;
    } else {
        return false;
    }
    return true;
}

bool Parser::limitOption(const CliOptionInfo &info, const QString &name, const QString &value)
{
    CliOptions &o = m_result.options;
    if (is(info, "older-than")) {
        age(o.olderThanSecs, name, value);
    } else if (is(info, "newer-than")) {
        age(o.newerThanSecs, name, value);
    } else if (is(info, "larger-than")) {
        size(o.largerThanBytes, name, value);
    } else if (is(info, "smaller-than")) {
        size(o.smallerThanBytes, name, value);
    } else if (is(info, "jobs")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > 1024)
            fail(QStringLiteral("%1: \"%2\" is not a number of threads from 1 to 1024")
                     .arg(name, value));
        else
            o.jobs = n;
    } else {
        return false;
    }
    return true;
}

// Help and version only set a flag here. The rest of the line is still parsed, and a mistake in it
// still makes the parse fail.
void Parser::outputOption(const CliOptionInfo &info)
{
    CliOptions &o = m_result.options;
    if (is(info, "yes"))
        o.yes = true;
    else if (is(info, "long"))
        setFormat(CliOptions::Format::Columns, QStringLiteral("--long"));
    else if (is(info, "json"))
        setFormat(CliOptions::Format::Json, QStringLiteral("--json"));
    else if (is(info, "null"))
        setFormat(CliOptions::Format::Null, QStringLiteral("--null"));
    else if (is(info, "quiet"))
        o.quiet = true;
    else if (is(info, "help"))
        o.help = true;
    else if (is(info, "version"))
        o.version = true;
}

// The limit is kept as seconds before m_now, for a date as well as for a duration. Using the
// option again replaces the earlier limit.
void Parser::age(std::optional<qint64> &target, const QString &name, const QString &value)
{
    target = parseAge(value, m_now);
    if (!target)
        fail(QStringLiteral("%1: \"%2\" is neither a duration (90m, 12h, 1d12h, 2w) nor an "
                            "ISO 8601 date (2024-05-01, 2024-05-01T13:45)")
                 .arg(name, value));
}

void Parser::size(std::optional<qint64> &target, const QString &name, const QString &value)
{
    target = parseSize(value);
    if (!target)
        fail(QStringLiteral("%1: \"%2\" is not a size (e.g. 500, 10k, 1.5M, 1MB, 4Ki, 2GiB)")
                 .arg(name, value));
}

void Parser::filter(const QString &value)
{
    CliOptions &o = m_result.options;
    if (!m_filterName.isEmpty()) {
        fail(QStringLiteral("--filter cannot be combined with %1").arg(m_filterName));
        return;
    }
    m_filterName = QStringLiteral("--filter");
    const QString v = value.toLower();
    if (v == QLatin1String("normal")) {
        o.patterns = m_settings.normalList;
        o.filterLabel = QStringLiteral("Normal search");
        return;
    }
    if (v == QLatin1String("extra")) {
        o.patterns = m_settings.extraList;
        o.filterLabel = QStringLiteral("Extra files");
        return;
    }
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok || n < 1 || n > 5) {
        fail(QStringLiteral("--filter: \"%1\" is not normal, extra or 1 to 5").arg(value));
        return;
    }
    // The range check above keeps the index within 0 to 4: "3" reads userLists[2] and
    // filterNames[2].
    o.patterns = m_settings.userLists[n - 1];
    o.filterLabel = m_settings.filterNames[n - 1];
}

// The same action may be repeated, a different one is refused. --list counts too, although it is
// the default: "--list --trash" fails.
void Parser::setAction(CliOptions::Action action, const QString &name)
{
    if (!m_actionName.isEmpty() && m_actionName != name) {
        fail(QStringLiteral("%1 cannot be combined with %2").arg(name, m_actionName));
        return;
    }
    m_actionName = name;
    m_result.options.action = action;
}

// Follows the rule of setAction for --long, --json and --null. --quiet is a flag of its own, so it
// goes together with any of them.
void Parser::setFormat(CliOptions::Format format, const QString &name)
{
    if (!m_formatName.isEmpty() && m_formatName != name) {
        fail(QStringLiteral("%1 cannot be combined with %2").arg(name, m_formatName));
        return;
    }
    m_formatName = name;
    m_result.options.format = format;
}

// --undo takes the run as its one operand; --runs takes none. Neither
// searches, so no folder may be given.
void Parser::runOperand()
{
    CliOptions &o = m_result.options;
    // The operand was collected among the folders, because --undo may come after it on the line.
    // It is moved out here, which leaves paths empty. Without an operand o.run stays empty.
    if (o.action == CliOptions::Action::Undo && o.paths.size() == 1 && !o.allDrives) {
        o.run = o.paths.takeFirst();
        bool ok = false;
        // The order matters: toLongLong sets ok before the right-hand side reads it. Zero and
        // negative numbers are refused along with text that is no number.
        if (o.run.toLongLong(&ok) <= 0 || !ok)
            fail(QStringLiteral("--undo: \"%1\" is not a run id (see --runs)").arg(o.run));
    } else if (!o.paths.isEmpty() || o.allDrives) {
        fail(QStringLiteral("%1 takes %2 and no folder")
                 .arg(m_actionName, o.action == CliOptions::Action::Undo
                                        ? QStringLiteral("at most one run id")
                                        : QStringLiteral("no operand")));
    }
}

void Parser::finish()
{
    CliOptions &o = m_result.options;
    if (o.action == CliOptions::Action::Runs || o.action == CliOptions::Action::Undo)
        return runOperand();
    // Settled only now, because --filter or --patterns may stand anywhere on the line.
    if (m_filterName.isEmpty()) {
        o.patterns = m_settings.normalList;
        o.filterLabel = QStringLiteral("Normal search");
    }
    if (o.allDrives && !o.paths.isEmpty()) {
        fail(QStringLiteral("--all-drives cannot be combined with --path %1").arg(o.paths.first()));
        return;
    }
    // A deletion acts only where it was told to: never on every drive by
    // default, and never on a folder mask the window stored for itself.
    if (o.action != CliOptions::Action::List && o.paths.isEmpty() && !o.allDrives)
        fail(QStringLiteral("%1 needs --path DIR, or --all-drives to act on the stored folder "
                            "mask of every fixed drive")
                 .arg(m_actionName));
}

} // namespace

// A limit that was not given lets every file through. The two age limits share one boundary
// without overlap or gap: with nowSecs 1000 and a limit of 100, a file written at 900 passes
// --older-than and fails --newer-than, and one written at 901 does the reverse.
bool CliOptions::withinLimits(const FoundEntry &entry, qint64 nowSecs) const
{
    if (olderThanSecs && entry.mtimeSec > nowSecs - *olderThanSecs)
        return false;
    if (newerThanSecs && entry.mtimeSec <= nowSecs - *newerThanSecs)
        return false;
    // Both size limits leave out the limit itself: with 500, a file of 500 bytes is neither larger
    // nor smaller.
    if (largerThanBytes && entry.size <= *largerThanBytes)
        return false;
    if (smallerThanBytes && entry.size >= *smallerThanBytes)
        return false;
    return true;
}

// nowSecs is the moment from which all ages and dates of the line are measured. withinLimits
// should be given the same value: a date is stored as a distance from it, so a later moment there
// would shift the date by the difference.
CliParse parseCliArguments(const QStringList &args, const CliSettings &settings, int defaultJobs,
                           qint64 nowSecs)
{
    return Parser(settings, defaultJobs, nowSecs).run(args);
}

// Adds up the parts, which may come in any order and repeat: "1d12h" is 86400 + 43200 = 129600
// seconds. A number without a unit, a capital unit letter and an empty text give no result.
std::optional<qint64> parseDuration(const QString &text)
{
    // Twelve digits always fit a qint64, so the conversion below needs no check of its own.
    static const QRegularExpression whole(QStringLiteral("^(?:\\d{1,12}[smhdw])+$"));
    static const QRegularExpression part(QStringLiteral("(\\d{1,12})([smhdw])"));
    const QString t = text.trimmed();
    // The whole text has to be tested first, because globalMatch passes over what it cannot match:
    // "1d x 2h" would otherwise count as 1d2h.
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    std::optional<qint64> total = 0;
    for (const QRegularExpressionMatch &m : part.globalMatch(t)) {
        const qint64 n = m.captured(1).toLongLong();
        // Weeks are the default case; the pattern lets no letter through but the five units.
        qint64 unit = 7 * 86400;
        switch (m.captured(2).at(0).unicode()) {
        case 's':
            unit = 1;
            break;
        case 'm':
            unit = 60;
            break;
        case 'h':
            unit = 3600;
            break;
        case 'd':
            unit = 86400;
            break;
        default:
            break;
        }
        // A single part cannot overflow, being at most about 6 * 10^17 seconds, but a long sum
        // can. The total then becomes empty and stays so to the end.
        total = added(total, scaled(n, unit));
    }
    return total;
}

// Returns how many seconds before nowSecs the text means. With nowSecs 1000000, a date at 900000
// gives 100000, and withinLimits gets 900000 back by subtracting that from the same moment. A date
// in the future gives a negative age.
std::optional<qint64> parseAge(const QString &text, qint64 nowSecs)
{
    if (const auto d = parseDuration(text))
        return d;
    // A date, then optionally a time of day, then optionally an offset.
    static const QRegularExpression isoDate(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"
                       "(?:[T ]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?"
                       "(?:Z|[+-]\\d{2}:?\\d{2})?)?$"));
    QString t = text.trimmed();
    if (!isoDate.match(t).hasMatch())
        return std::nullopt;
    // Index 10 is the character after "2024-05-01". A blank is accepted there as well, and is made
    // the "T" of the ISO form before parsing.
    if (t.size() > 10)
        t[10] = u'T';
    // A bare date means the start of that day in local time, and startOfDay also covers days whose
    // midnight a clock change skips. A time without an offset is local too.
    const QDateTime when = t.size() == 10 ? QDate::fromString(t, Qt::ISODate).startOfDay()
                                          : QDateTime::fromString(t, Qt::ISODate);
    // The pattern checks only the layout of the digits; a day such as 2024-02-30 gets this far and
    // is refused here.
    if (!when.isValid())
        return std::nullopt;
    return nowSecs - when.toSecsSinceEpoch();
}

// Returns the size in bytes, or nothing when the text is no size or the number does not fit. Case
// does not matter, so "10K" and "10k" are the same.
std::optional<qint64> parseSize(const QString &text)
{
    // The "i" is allowed only after a prefix, while the "b" may follow the bare number: "500",
    // "500b", "4Ki" and "2GiB" match, "5i" does not.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,19})(?:\\.(\\d{1,6}))?\\s*(?:([kmgt])(i)?)?(b)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    // Nineteen digits can exceed a qint64, as 9999999999999999999 does; ok reports that.
    const qint64 n = m.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString prefix = m.captured(3).toLower();
    const qint64 base = m.hasCaptured(4) ? 1024 : 1000;
    int power = 0;
    // The position in "kmgt" gives the power: k is at 0 and becomes 1, t is at 3 and becomes 4.
    // Without a prefix the power stays 0 and unit 1.
    if (!prefix.isEmpty())
        power = int(QStringLiteral("kmgt").indexOf(prefix)) + 1;
    qint64 unit = 1;
    for (int i = 0; i < power; ++i)
        unit *= base;
    const QString fraction = m.captured(2);
    if (!fraction.isEmpty() && unit == 1)
        return std::nullopt; // no fractions of a byte
    std::optional<qint64> bytes = scaled(n, unit);
    // The fraction is worked out in whole numbers. For "1.5M", n is 1, unit 1000000 and scale 10,
    // so 5 * 1000000 / 10 = 500000 is added to 1000000. A remainder is dropped: "0.3Ki" gives 3 *
    // 1024 / 10 = 307.
    if (!fraction.isEmpty()) {
        qint64 scale = 1;
        for (qsizetype i = 0; i < fraction.size(); ++i)
            scale *= 10;
        // At most six digits times at most 2^40: no overflow before the division.
        bytes = added(bytes, fraction.toLongLong() * unit / scale);
    }
    return bytes;
}

// The span points into the static table itself, so it stays valid as long as the program runs.
std::span<const CliOptionInfo> cliOptionTable()
{
    return kOptions;
}

// The option list is made from kOptions, section by section and in the table's order within each.
// The usage lines and the closing notes are written out by hand and have to be kept in step with
// the parser.
QString cliHelpText()
{
    constexpr int kColumn = 24;
    const QString indent(kColumn, u' ');
    QString text = QStringLiteral(
        "Usage: purlox98-cli [options] [--path DIR]... [DIR]...\n"
        "       purlox98-cli --runs [--json]\n"
        "       purlox98-cli --undo [-y] [-0 | --json] [RUN]\n"
        "\n"
        "Finds unwanted files (temporary and backup files by default) and lists them,\n"
        "one path a line, or moves them to the trash or deletes them. Without --path\n"
        "it lists the stored folder mask on every fixed drive, as the window does;\n"
        "--trash and --purge need --path or --all-drives. The window's stored\n"
        "settings give the defaults (--no-settings: the built-in ones); they are\n"
        "never changed.\n"
        "\n"
        "Every run that moves files to the trash (this tool's --trash and the\n"
        "window's Recycle bin method) is recorded under\n"
        "$XDG_STATE_HOME/purlox98/runs/ (default ~/.local/state/purlox98/runs/;\n"
        "the last 100 runs of the last 90 days): --runs lists them, --undo puts a\n"
        "run's files back. A plain delete (--purge, the window's Traditional delete)\n"
        "is not recorded and cannot be undone.\n");
    const struct
    {
        Group group;
        const char *title;
    } groups[] = {{Group::Search, "What to search"},
                  {Group::Action, "What to do (default: only list)"},
                  {Group::Output, "Output"}};
    for (const auto &g : groups) {
        text += QStringLiteral("\n%1:\n").arg(QLatin1String(g.title));
        for (const CliOptionInfo &o : kOptions) {
            if (o.group != g.group)
                continue;
            // Six blanks stand in for a missing "  -j, ", so that the long names line up.
            QString left = o.shortName ? QStringLiteral("  -%1, ").arg(QLatin1Char(o.shortName))
                                       : QStringLiteral("      ");
            left += QStringLiteral("--") + QLatin1String(o.longName);
            if (o.valueName)
                left += u' ' + QLatin1String(o.valueName);
            // A left part of up to 22 characters is padded to 24, which leaves at least two blanks
            // before the help. A longer one, such as "      --smaller-than SIZE" with 25, puts its
            // help on the next line at the same column.
            if (left.size() >= kColumn - 1)
                left += u'\n' + indent;
            else
                left = left.leftJustified(kColumn);
            text += left + QString::fromUtf8(o.help).replace(u'\n', QStringLiteral("\n") + indent) +
                    u'\n';
        }
    }
    text += QStringLiteral(
        "\n"
        "Options follow getopt: -j4 or -j 4, --jobs=4, bundled flags (-qy), and --\n"
        "ends the options. Names holding a newline are only safe with -0 or --json.\n"
        "\n"
        "Exit status: 0 done, 1 some files could not be deleted (or, with --undo,\n"
        "put back), a folder could not be read or the output could not be written,\n"
        "2 bad usage or settings, 130 interrupted (Ctrl+C, the confirmation prompt\n"
        "included).\n");
    return text;
}
