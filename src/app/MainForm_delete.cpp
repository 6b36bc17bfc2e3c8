// TODO(gus): selection and deletion of the result rows. Temporary empty
// bodies so the program links.
#include "app/MainForm.h"

struct TfrmMain::DeleteParts
{
};

void TfrmMain::DeletePartsDeleter::operator()(DeleteParts *p) const
{
    delete p;
}

void TfrmMain::setupDeleteParts() {}   // TODO(gus)
void TfrmMain::btnSelectAll2Click() {} // TODO(gus)
void TfrmMain::FileListView1Click() {} // TODO(gus)
void TfrmMain::btnDelete2Click() {}    // TODO(gus)
