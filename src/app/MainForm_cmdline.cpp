// The command line (read in the creation step) and the one-shot start timer
// that fills the drive list and performs the automatic and unattended runs.
#include "app/MainForm.h"

#include "components/DiskList.h"
#include "core/cmdline.h"
#include "core/commatext.h"
#include "core/drivecaption.h"
#include "platform/paths/drivemap.h"
#include "platform/paths/protectionlist.h"

#include <QTimer>

#include <cstdio>

void TfrmMain::ApplyCommandLine()
{
    const CommandLine line = CommandLine::parse(Arguments);
    if (line.folderMask)
        edtDirectory->setText(*line.folderMask);
    if (line.autoDelete)
        AutoDelete = true;
    for (const CommandLine::PatternSwitch &s : line.switches) {
        ExpandPatterns(s.target == CommandLine::PathList::Ignore ? IgnoreList : ForcedDeleteList,
                       s.patterns);
    }
}

Protections TfrmMain::protectionsNow() const
{
    return protectionsOf(IgnoreItems, DriveMap::current());
}

// An empty item ("-ignore=", "-delete=a.tmp,,b.tmp") names nothing: it is
// dropped with a line on stderr, so a switch built from an unset variable is
// seen instead of silently protecting or deleting nothing the user meant.
QString TfrmMain::withoutEmptyItems(bool deleting, const QString &text)
{
    const QStringList items = splitCommaText(text);
    QStringList kept;
    for (const QString &item : items)
        if (!item.isEmpty())
            kept << item;
    if (items.isEmpty() || kept.size() < items.size()) {
        const QByteArray line = QByteArray("purlox98: ") + (deleting ? "-delete=" : "-ignore=") +
                                text.toLocal8Bit() + " holds an empty item, which names nothing\n";
        std::fputs(line.constData(), stderr);
    }
    return joinCommaText(kept);
}

// A pattern whose spelling fits several files that differ only in letter
// case, none exactly, leaves the choice to nobody: "-delete=" then names none
// of them and says so, "-ignore=" protects them all.
void TfrmMain::ExpandPatterns(FoundPathList &target, const QString &text)
{
    const bool deleting = &target == &ForcedDeleteList;
    ExpandRules rules;
    rules.twins = deleting ? CaseTwins::None : CaseTwins::All;
    // Relative and linked spellings name what the walk meets, as they do
    // for purlox98-cli: each folder at its real path (a -delete= file named
    // through a linked folder is then no "changed since the scan").
    rules.realFolders = true;
    const QString items = withoutEmptyItems(deleting, text);
    if (items.isEmpty())
        return;
    QStringList unclear;
    const PatternList patterns(items);
    for (int i = 0; i < patterns.count(); ++i) {
        const QString item = withoutTrailingSeparators(patterns.at(i));
        if (!deleting)
            IgnoreItems << item;
        if (expandPattern(target, item, DriveMap::current(), rules, &unclear).isEmpty() &&
            !deleting)
            std::fputs(
                ("purlox98: -ignore=" + item.toLocal8Bit() + " names nothing here\n").constData(),
                stderr);
    }
    for (const QString &pattern : std::as_const(unclear)) {
        const QByteArray line = "purlox98: -delete=" + pattern.toLocal8Bit() +
                                " names nothing: its spelling fits several entries that differ "
                                "only in letter case, none exactly\n";
        std::fputs(line.constData(), stderr);
    }
}

void TfrmMain::Timer1Timer()
{
    Timer1->stop();
    DiskListView1->FillDrives();
    main_caption->setText(driveCaptionText(DiskListView1->GetSelectedDrives()));
    if (Arguments.size() < 2)
        return;
    btnFind2Click();
    if (!AutoDelete)
        return;
    // A scan that was stopped (a close, SIGTERM, the Stop button) did not
    // search everything the run was asked to clean.
    const bool scanStopped = closeSequenceDone() || m_run.stopRequested();
    const qint64 found = qint64(Tally.foundCount());
    // Leaving through an exit control during the scan has closed the window
    // already: nothing is selected, deleted or closed a second time.
    if (closeSequenceDone()) {
        reportUnfinishedRun(0, 0, found, QStringLiteral("the scan was stopped"));
        return;
    }
    btnSelectAll2Click();
    btnDelete2Click();
    if (scanStopped) {
        const qint64 left = FileListView1->count();
        reportUnfinishedRun(found - left, left, 0, QStringLiteral("the scan was stopped"));
    }
    close();
}

// A close (SIGTERM, the window manager) that comes while the start timer is
// still pending ends the program before the command-line run began: the
// timer must not start it on the way out, and an unattended run asked to
// delete says that it did nothing instead of ending as if all was done.
void TfrmMain::endRunNotBegun()
{
    if (!Timer1->isActive())
        return;
    Timer1->stop();
    if (AutoDelete && Arguments.size() >= 2)
        reportUnfinishedRun(0, 0, 0, QStringLiteral("stopped before the scan began"));
}

void TfrmMain::reportUnfinishedRun(qint64 deleted, qint64 left, qint64 notTried, const QString &why)
{
    QString line = QStringLiteral("purlox98: the run ended before all was done");
    if (!why.isEmpty())
        line += QStringLiteral(" (%1)").arg(why);
    line += QStringLiteral(": %1 deleted, %2 left, %3 not tried\n")
                .arg(deleted)
                .arg(left)
                .arg(notTried);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    raiseExitStatus(1);
}
