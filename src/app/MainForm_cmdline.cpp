// The command line (read in the creation step) and the one-shot start timer
// that fills the drive list and performs the automatic and unattended runs.
#include "app/MainForm.h"

#include "components/DiskList.h"
#include "core/cmdline.h"
#include "core/drivecaption.h"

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

// A pattern whose spelling fits several files that differ only in letter
// case, none exactly, leaves the choice to nobody: "-delete=" then names none
// of them and says so, "-ignore=" protects them all.
void TfrmMain::ExpandPatterns(FoundPathList &target, const QString &text)
{
    const bool deleting = &target == &ForcedDeleteList;
    ExpandRules rules;
    rules.twins = deleting ? CaseTwins::None : CaseTwins::All;
    QStringList unclear;
    ::ExpandPatterns(target, text, rules, &unclear);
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
    // Leaving through an exit control during the scan has closed the window
    // already: nothing is selected, deleted or closed a second time.
    if (!AutoDelete || closeSequenceDone())
        return;
    btnSelectAll2Click();
    btnDelete2Click();
    close();
}
