#include "cli/clioptions.h"

#include <limits>
#include <QRegularExpression>

namespace {

std::optional<qint64> scaled(qint64 number, qint64 unit)
{
    if (number < 0 || number > std::numeric_limits<qint64>::max() / unit)
        return std::nullopt;
    return number * unit;
}

struct Toggle
{
    const char *on;  // lists such files
    const char *off; // leaves them out
    bool CliOptions::*ignore;
};

const Toggle kToggles[] = {
    {"--hidden", "--no-hidden", &CliOptions::ignoreHidden},
    {"--read-only", "--no-read-only", &CliOptions::ignoreReadOnly},
    {"--system", "--no-system", &CliOptions::ignoreSystem},
    {"--empty", "--no-empty", &CliOptions::ignoreZeroLength},
};

const char *const kValueOptions[] = {"--path",        "--filter", "--patterns",
                                     "--ignore",      "--delete", "--older-than",
                                     "--larger-than", "--jobs",   "-j"};

bool takesValue(const QString &name)
{
    for (const char *v : kValueOptions) {
        if (name == QLatin1String(v))
            return true;
    }
    return false;
}

class Parser
{
public:
    Parser(const CliSettings &settings, int defaultJobs) : m_settings(settings)
    {
        CliOptions &o = m_result.options;
        o.ignoreHidden = settings.ignoreHidden;
        o.ignoreReadOnly = settings.ignoreReadOnly;
        o.ignoreSystem = settings.ignoreSystem;
        o.ignoreZeroLength = settings.ignoreZeroLength;
        o.jobs = qMax(1, defaultJobs);
    }

    CliParse run(const QStringList &args)
    {
        for (qsizetype i = 0; i < args.size() && m_result.ok(); ++i) {
            QString arg = args[i];
            if (m_onlyPaths || !arg.startsWith(u'-') || arg == u'-') {
                m_result.options.paths << arg;
                continue;
            }
            if (arg == QLatin1String("--")) {
                m_onlyPaths = true;
                continue;
            }
            QString value;
            bool hasValue = false;
            const qsizetype eq = arg.indexOf(u'=');
            if (arg.startsWith(QLatin1String("--")) && eq > 0) {
                value = arg.mid(eq + 1);
                arg.truncate(eq);
                hasValue = true;
            }
            if (takesValue(arg) && !hasValue) {
                if (i + 1 >= args.size())
                    return fail(QStringLiteral("%1 needs a value").arg(arg));
                value = args[++i];
                hasValue = true;
            } else if (!takesValue(arg) && hasValue) {
                return fail(QStringLiteral("%1 takes no value").arg(arg));
            }
            option(arg, value);
        }
        if (m_result.ok())
            finish();
        return m_result;
    }

private:
    CliParse fail(const QString &message)
    {
        if (m_result.error.isEmpty())
            m_result.error = message;
        return m_result;
    }

    void option(const QString &name, const QString &value);
    void filter(const QString &value);
    void setAction(CliOptions::Action action, const QString &name);
    void setFormat(CliOptions::Format format, const QString &name);
    void finish();

    const CliSettings &m_settings;
    CliParse m_result;
    bool m_onlyPaths = false;
    QString m_actionName;
    QString m_formatName;
    QString m_filterName;
};

void Parser::option(const QString &name, const QString &value)
{
    CliOptions &o = m_result.options;
    for (const Toggle &t : kToggles) {
        if (name == QLatin1String(t.on)) {
            o.*t.ignore = false;
            return;
        }
        if (name == QLatin1String(t.off)) {
            o.*t.ignore = true;
            return;
        }
    }
    if (name == QLatin1String("--path")) {
        o.paths << value;
    } else if (name == QLatin1String("--filter")) {
        filter(value);
    } else if (name == QLatin1String("--patterns")) {
        if (!m_filterName.isEmpty())
            fail(QStringLiteral("--patterns cannot be combined with %1").arg(m_filterName));
        m_filterName = name;
        o.patterns = value;
        o.filterLabel = QStringLiteral("--patterns");
    } else if (name == QLatin1String("--ignore")) {
        o.ignore << value;
    } else if (name == QLatin1String("--delete")) {
        o.forced << value;
    } else if (name == QLatin1String("--older-than")) {
        o.olderThanSecs = parseDuration(value);
        if (!o.olderThanSecs)
            fail(QStringLiteral("--older-than: \"%1\" is not a duration (e.g. 90m, 12h, 30d, 2w)")
                     .arg(value));
    } else if (name == QLatin1String("--larger-than")) {
        o.largerThanBytes = parseSize(value);
        if (!o.largerThanBytes)
            fail(QStringLiteral("--larger-than: \"%1\" is not a size (e.g. 500, 10k, 5M, 1G)")
                     .arg(value));
    } else if (name == QLatin1String("--jobs") || name == QLatin1String("-j")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > 1024)
            fail(QStringLiteral("%1: \"%2\" is not a number of threads from 1 to 1024")
                     .arg(name, value));
        else
            o.jobs = n;
    } else if (name == QLatin1String("--list")) {
        setAction(CliOptions::Action::List, name);
    } else if (name == QLatin1String("--trash")) {
        setAction(CliOptions::Action::Trash, name);
    } else if (name == QLatin1String("--purge")) {
        setAction(CliOptions::Action::Purge, name);
    } else if (name == QLatin1String("--yes") || name == QLatin1String("-y")) {
        o.yes = true;
    } else if (name == QLatin1String("--json")) {
        setFormat(CliOptions::Format::Json, name);
    } else if (name == QLatin1String("--null") || name == QLatin1String("-0")) {
        setFormat(CliOptions::Format::Null, name);
    } else if (name == QLatin1String("--quiet") || name == QLatin1String("-q")) {
        o.quiet = true;
    } else if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        o.help = true;
    } else if (name == QLatin1String("--version") || name == QLatin1String("-V")) {
        o.version = true;
    } else {
        fail(QStringLiteral("unknown option %1 (see --help)").arg(name));
    }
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
    o.patterns = m_settings.userLists[n - 1];
    o.filterLabel = m_settings.filterNames[n - 1];
}

void Parser::setAction(CliOptions::Action action, const QString &name)
{
    if (!m_actionName.isEmpty() && m_actionName != name) {
        fail(QStringLiteral("%1 cannot be combined with %2").arg(name, m_actionName));
        return;
    }
    m_actionName = name;
    m_result.options.action = action;
}

void Parser::setFormat(CliOptions::Format format, const QString &name)
{
    if (!m_formatName.isEmpty() && m_formatName != name) {
        fail(QStringLiteral("%1 cannot be combined with %2").arg(name, m_formatName));
        return;
    }
    m_formatName = name;
    m_result.options.format = format;
}

void Parser::finish()
{
    CliOptions &o = m_result.options;
    if (m_filterName.isEmpty()) {
        o.patterns = m_settings.normalList;
        o.filterLabel = QStringLiteral("Normal search");
    }
}

} // namespace

CliParse parseCliArguments(const QStringList &args, const CliSettings &settings, int defaultJobs)
{
    return Parser(settings, defaultJobs).run(args);
}

std::optional<qint64> parseDuration(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,12})\\s*([smhdw])\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 n = m.captured(1).toLongLong();
    switch (m.captured(2).at(0).unicode()) {
    case 's':
        return n;
    case 'm':
        return scaled(n, 60);
    case 'h':
        return scaled(n, 3600);
    case 'd':
        return scaled(n, 86400);
    default:
        return scaled(n, 7 * 86400);
    }
}

std::optional<qint64> parseSize(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,19})\\s*(?:([kKmMgGtT])(?:i?B)?|B)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString unit = m.captured(2).toLower();
    int shift = 0;
    if (unit == u'k')
        shift = 10;
    else if (unit == u'm')
        shift = 20;
    else if (unit == u'g')
        shift = 30;
    else if (unit == u't')
        shift = 40;
    return scaled(n, qint64(1) << shift);
}

QString cliHelpText()
{
    return QStringLiteral(
        "Usage: purlox98-cli [options] [--path DIR]...\n"
        "\n"
        "Finds unwanted files (temporary and backup files by default) and lists them,\n"
        "or moves them to the trash or deletes them. Without --path it searches the\n"
        "stored folder mask on every fixed drive, as the window does. The window's\n"
        "stored settings give the defaults; they are never changed.\n"
        "\n"
        "What to search:\n"
        "  --path DIR            search this folder tree (repeatable; bare arguments too)\n"
        "  --filter SET          normal, extra or a user filter 1..5 (default: normal)\n"
        "  --patterns TEXT       file-name patterns as comma text, e.g. '*.tmp,~*.*'\n"
        "  --ignore TEXT         path patterns of files never to list (comma text;\n"
        "                        a wildcard only in the last component)\n"
        "  --delete TEXT         path patterns of files always to list, listed first\n"
        "  --hidden/--no-hidden  list / leave out hidden files\n"
        "  --read-only/--no-read-only, --system/--no-system, --empty/--no-empty\n"
        "                        the same for read-only, system and empty files\n"
        "  --older-than AGE      only files last written longer ago (90m, 12h, 30d, 2w)\n"
        "  --larger-than SIZE    only files larger than SIZE bytes (k, M, G: powers of 1024)\n"
        "  -j, --jobs N          folders read on N threads (default: number of cores)\n"
        "\n"
        "What to do (default: only list):\n"
        "  --trash               move the files to the trash (never deleted for good)\n"
        "  --purge               delete the files for good\n"
        "  -y, --yes             do not ask; required when stdin is not a terminal\n"
        "\n"
        "Output:\n"
        "  --json                one JSON object per file, then a summary object\n"
        "  -0, --null            host paths separated by NUL characters (for xargs -0)\n"
        "  -q, --quiet           print nothing but errors\n"
        "  -h, --help            show this help\n"
        "  -V, --version         show the version\n"
        "\n"
        "Exit status: 0 done, 1 some files could not be deleted, 2 bad usage or settings.\n");
}
