// The shell completions are made from the option table; each shell must
// accept its script and offer every option.
#include "cli/clicompletion.h"
#include "cli/clioptions.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Checks the completion scripts for bash, zsh and fish, first as text and then by running them.
// Each script goes into a temporary file and is handed to the real shell through runShell, which
// returns the combined output and the exit code. One test compares the scripts with the option
// table and has the shells check their syntax; the other two source a script in bash or fish and
// ask what it offers for a half-typed command line.
struct Shell
{
    const char *name;
    QByteArray (*script)();
    QStringList checkArgs; // the shell's syntax check of a file
};

const Shell kShells[] = {
    {"bash", clicompletion::bash, {"-n"}},
    {"zsh", clicompletion::zsh, {"-n"}},
    {"fish", clicompletion::fish, {"--no-execute"}},
};

// Runs a shell on a script file; the output of the run.
QByteArray runShell(const QString &shell, const QStringList &args, int *code)
{
    QProcess p;
    p.start(shell, args);
    // Waits at most 30 seconds; the expectation records a failure but does not stop the function,
    // so the output gathered so far is still returned.
    EXPECT_TRUE(p.waitForFinished(30000));
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

} // namespace

TEST(CliCompletion, everyShellOffersEveryOption)
{
    for (const Shell &shell : kShells) {
        const QByteArray script = shell.script();
        // This text check comes before the shell is looked up, so a missing option is found even
        // where the shell is not installed.
        for (const CliOptionInfo &o : cliOptionTable()) {
            EXPECT_TRUE(script.contains(o.longName)) << shell.name << ": " << o.longName;
        }
        if (QStandardPaths::findExecutable(shell.name).isEmpty())
            continue; // the syntax check needs the shell
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(script);
        // The shell opens the file by name from another process, so the script must have left this
        // process's buffer first.
        file.flush();
        int code = -1;
        const QByteArray out =
            runShell(shell.name, shell.checkArgs + QStringList{file.fileName()}, &code);
        EXPECT_EQ(code, 0) << shell.name << ": " << out.constData();
    }
}

// What bash offers for a partly typed word, through the completion function.
TEST(CliCompletion, bashCompletesOptionsAndValues)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(clicompletion::bash());
    file.flush();
    const struct
    {
        QString line; // the words typed, the last one being completed
        QByteArray offered;
    } cases[] = {
        {"purlox98-cli --fil", "--filter"},
        {"purlox98-cli --filter e", "extra"},
        {"purlox98-cli --no-se", "--no-settings"},
        {"purlox98-cli --tr", "--trash"},
        {"purlox98-cli -j", "-j"},
        {"purlox98-cli --jobs ", ""}, // a number: nothing to offer
    };
    for (const auto &c : cases) {
        // The words stand unquoted in a bash array, which loses a trailing space. For "--jobs "
        // the array holds two words, so the third piece appends an empty one and moves COMP_CWORD
        // from 1 to 2; bash then completes the value, not the option.
        const QString script =
            QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ));"
                           "%3 _purlox98_cli; echo \"${COMPREPLY[*]}\"")
                .arg(file.fileName(), c.line,
                     c.line.endsWith(u' ') ? QStringLiteral("COMP_WORDS+=(''); COMP_CWORD=$(( "
                                                            "COMP_CWORD + 1 ));")
                                           : QString());
        int code = -1;
        const QByteArray out = runShell("bash", {"-c", script}, &code);
        EXPECT_EQ(code, 0) << out.constData();
        // COMPREPLY is joined with spaces and error output is mixed in, so equality means exactly
        // this one offer and no messages.
        EXPECT_EQ(out.trimmed(), c.offered) << c.line.toStdString();
    }
}

TEST(CliCompletion, fishCompletesOptionsAndValues)
{
    if (QStandardPaths::findExecutable("fish").isEmpty())
        FAIL() << "fish is not installed (scripts/install-deps.sh installs it)";
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(clicompletion::fish());
    file.flush();
    const struct
    {
        const char *line;
        // fish prints a candidate, a tab and its description; the tab makes sure the whole
        // candidate matched, not just the start of a longer one.
        const char *offered;
    } cases[] = {
        {"purlox98-cli --fil", "--filter\t"},
        {"purlox98-cli --filter ", "extra\t"},
        {"purlox98-cli -", "-j\t"},
        {"purlox98-cli --older", "--older-than\t"},
    };
    for (const auto &c : cases) {
        int code = -1;
        const QByteArray out = runShell(
            "fish",
            {"-c", QStringLiteral("source '%1'; complete -C '%2'").arg(file.fileName(), c.line)},
            &code);
        EXPECT_EQ(code, 0) << out.constData();
        EXPECT_TRUE(out.contains(c.offered)) << c.line << " -> " << out.constData();
    }
}
