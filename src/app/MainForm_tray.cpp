// TODO(dara): the tray icon with its menu, minimising to it, and the About
// box. Temporary bodies so the program links: the tray menu's items exist
// (other handlers relabel "&Scan"), nothing else is done yet.
#include "app/MainForm.h"

#include <QAction>
#include <QMenu>

struct TfrmMain::TrayParts
{
};

void TfrmMain::TrayPartsDeleter::operator()(TrayParts *p) const
{
    delete p;
}

void TfrmMain::setupTrayParts() // TODO(dara)
{
    tray_pop = new QMenu(this);
    ShowPurlox1 = tray_pop->addAction(QStringLiteral("Show Purlox.."));
    ShowPurlox1->setEnabled(false);
    tray_pop->addSeparator();
    Scan1 = tray_pop->addAction(QStringLiteral("&Scan"));
    tray_pop->addSeparator();
    About1 = tray_pop->addAction(QStringLiteral("&About.."));
    Exit1 = tray_pop->addAction(QStringLiteral("E&xit"));
}

void TfrmMain::sys_minimizeClick() {} // TODO(dara)
void TfrmMain::ShowPurlox1Click() {}  // TODO(dara)
void TfrmMain::Scan1Click() {}        // TODO(dara)
void TfrmMain::About1Click() {}       // TODO(dara)
