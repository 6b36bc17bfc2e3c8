// TODO(gus): the scan run, the directory walk's sink, the tally and the drive
// list's change handler. Temporary empty bodies so the program links.
#include "app/MainForm.h"

struct TfrmMain::ScanParts
{
};

void TfrmMain::ScanPartsDeleter::operator()(ScanParts *p) const
{
    delete p;
}

void TfrmMain::setupScanParts() {}                                 // TODO(gus)
void TfrmMain::btnFind2Click() {}                                  // TODO(gus)
void TfrmMain::ScanFolder(const QString &, const PatternList &) {} // TODO(gus)
void TfrmMain::AddFoundFile(const QString &) {}                    // TODO(gus)
void TfrmMain::AddFoundFile(const FoundEntry &) {}                 // TODO(gus)
void TfrmMain::ResetTally() {}                                     // TODO(gus)
void TfrmMain::DiskListView1Change() {}                            // TODO(gus)
