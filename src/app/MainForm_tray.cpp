// The tray icon with its menu, hiding the window to it, and the About box.
#include "app/MainForm.h"

#include "art/art.h"
#include "components/modaldialog.h"
#include "components/TrayIcon.h"
#include "components/vclcontrols.h"
#include "components/VersInfo.h"
#include "components/winfont.h"
#include "dialogs/about.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

struct TfrmMain::TrayParts
{
    // The About box this window made itself when none was handed in.
    std::unique_ptr<TfrmAbout> ownAbout;
};

void TfrmMain::TrayPartsDeleter::operator()(TrayParts *p) const
{
    delete p;
}

void TfrmMain::setupTrayParts()
{
    m_tray.reset(new TrayParts);

    tray_pop = new QMenu(this);
    tray_pop->setFont(winfont::designFont(8));
    ShowPurlox1 = tray_pop->addAction(QStringLiteral("Show Purlox.."));
    ShowPurlox1->setEnabled(false);
    tray_pop->addSeparator();
    Scan1 = tray_pop->addAction(QStringLiteral("&Scan"));
    tray_pop->addSeparator();
    About1 = tray_pop->addAction(QStringLiteral("&About.."));
    Exit1 = tray_pop->addAction(QStringLiteral("E&xit"));
    vcl::connectHandler(ShowPurlox1, &QAction::triggered, this, [this] { ShowPurlox1Click(); });
    vcl::connectHandler(Scan1, &QAction::triggered, this, [this] { Scan1Click(); });
    vcl::connectHandler(About1, &QAction::triggered, this, [this] { About1Click(); });
    vcl::connectHandler(Exit1, &QAction::triggered, this, [this] { btnExit2Click(); });

    // The icon is added as soon as it is active, before its image is known;
    // the refresh it posts itself sends the image and the tip later.
    Main_Tray = new TTrayIcon(this);
    Main_Tray->setActive(true);
    Main_Tray->setIcon(QIcon(QPixmap(QString::fromLatin1(art::kIcon))));
    Main_Tray->setPopupMenu(tray_pop);

    // The box is modal to this window: it goes when the window's close
    // sequence has run, which ends its modal display.
    connect(this, &TfrmMain::closeSequenceFinished, this, [this] {
        if (frmAbout && frmAbout->isVisible())
            frmAbout->reject();
    });

    VersionInfoResource1 = new TVersionInfoResource(this);
    VersionInfoResource1->loaded();
}

namespace {

// Brings a hidden or minimised window back to the front, and its open
// dialog (About, Filter Settings, a message) back above it: the window
// alone on top would ignore every click.
void bringBack(QWidget *w)
{
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    w->activateWindow();
    modal::raiseModalChildren(w);
}

} // namespace

void TfrmMain::sys_minimizeClick()
{
    ShowPurlox1->setEnabled(true);
    // Hidden, the window is reachable only through the tray icon; a desktop
    // without a notification area gets an ordinary minimised window instead.
    if (Main_Tray->Active() && Main_Tray->isAvailable())
        hide();
    else
        showMinimized();
}

void TfrmMain::ShowPurlox1Click()
{
    bringBack(this);
    ShowPurlox1->setEnabled(false);
}

void TfrmMain::Scan1Click()
{
    bringBack(this);
    btnFind2Click();
}

void TfrmMain::About1Click()
{
    if (!frmAbout) {
        m_tray->ownAbout = std::make_unique<TfrmAbout>();
        frmAbout = m_tray->ownAbout.get();
    }
    // Already open (the tray menu works while the box is up): bring it to
    // the front rather than opening it a second time inside itself.
    if (frmAbout->isVisible()) {
        frmAbout->raise();
        frmAbout->activateWindow();
        return;
    }
    // Modal to this window alone: the tray icon and its menu stay live while
    // the box is up (Show and Exit work, About brings the box forward).
    modal::makeModalTo(frmAbout, this);
    frmAbout->setWindowTitle(QStringLiteral("About Purlox 98.."));
    winfont::setFittedText(frmAbout->Label2, VersionInfoResource1->StringAt(6));
    winfont::setFittedText(frmAbout->Label3, VersionInfoResource1->StringAt(7));
    frmAbout->Label4->setText(VersionInfoResource1->StringAt(3));
    frmAbout->Label6->setText(VersionInfoResource1->StringAt(8));
    frmAbout->exec();
}
