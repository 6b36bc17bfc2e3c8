// TODO(gus): the command line and the start timer. Temporary bodies so the
// program links; the timer only disables itself, as its handler always does.
#include "app/MainForm.h"

#include <QTimer>

struct TfrmMain::CmdLineParts
{
};

void TfrmMain::CmdLinePartsDeleter::operator()(CmdLineParts *p) const
{
    delete p;
}

void TfrmMain::setupCmdLineParts() {}                              // TODO(gus)
void TfrmMain::ApplyCommandLine() {}                               // TODO(gus)
void TfrmMain::ExpandPatterns(FoundPathList &, const QString &) {} // TODO(gus)

void TfrmMain::Timer1Timer() // TODO(gus)
{
    Timer1->stop();
}
