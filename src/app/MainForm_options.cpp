// The window's own chrome: pictures, fonts and cursors, the label menus,
// the minimise / close pictures with their hover pictures, the options panel
// and its option boxes.
#include "app/MainForm.h"

#include "art/art.h"
#include "components/handcursor.h"
#include "components/skinedge.h"
#include "components/vclcontrols.h"
#include "components/winfont.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

namespace {

void setPicture(QLabel *label, const char *resource)
{
    label->setPixmap(QPixmap(QString::fromLatin1(resource)));
}

} // namespace

namespace {

// The room each label that shows a value set at run time has, up to the
// next control: the drive caption ends before the File menu's label, the
// tallies at the inner edge of the dark plate they stand on (measured in the
// skin: its bevel ends before the animation box does), the active filter's
// name in its box.
void fitRunTimeTexts(TfrmMain &form)
{
    constexpr int gap = 4;
    form.main_caption->setFitWidth(form.Label11->x() - form.main_caption->x() - gap);
    const QImage skin = form.Image1->pixmap().toImage();
    for (SkinLabel *tally : {form.s_lbl_found, form.s_lbl_size, form.s_lbl_scdirs}) {
        const QRect box(form.Image1->mapFrom(&form, tally->pos()), tally->size());
        const int right = plainRunRight(skin, box, form.scan_anim->x() - 2);
        tally->setFitWidth(right - tally->x() + 1);
    }
    form.lbl_active_filter->setFitWidth(form.lbl_active_filter->width());
}

// The label menus (File, Tools), the result list's menu with its shortcuts
// and the filter frame's menu.
void makeMenus(TfrmMain &form)
{
    form.file_popup = new QMenu(&form);
    form.Find1 = form.file_popup->addAction(QStringLiteral("&Scan"));
    form.file_popup->addSeparator();
    form.Exit2 = form.file_popup->addAction(QStringLiteral("E&xit"));
    form.Label11->setPopupMenu(form.file_popup);

    form.tools_popup = new QMenu(&form);
    form.Options1 = form.tools_popup->addAction(QStringLiteral("&Options"));
    form.Label12->setPopupMenu(form.tools_popup);

    form.PopupMenu1 = new QMenu(&form);
    form.mnu_SelectAll = form.PopupMenu1->addAction(QStringLiteral("&Select All"));
    form.mnu_SelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    form.mnu_Delete = form.PopupMenu1->addAction(QStringLiteral("&Delete"));
    form.mnu_Delete->setShortcut(QKeySequence(Qt::Key_Delete));
    form.PopupMenu1->addSeparator();
    form.mnu_Prop = form.PopupMenu1->addAction(QStringLiteral("&Properties"));
    // Shown as "Alt+Enter", as the key is named on the keyboard; the main
    // Enter key and the keypad's both take it.
    form.mnu_Prop->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Enter), QKeySequence(Qt::ALT | Qt::Key_Return)});
    // The shortcuts act while the result list has the focus, as the list's
    // own menu's do; a disabled item ignores its shortcut.
    for (QAction *a : {form.mnu_SelectAll, form.mnu_Delete, form.mnu_Prop}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        form.FileListView1->addAction(a);
    }
    form.FileListView1->setPopupMenu(form.PopupMenu1);

    form.PopupMenu2 = new QMenu(&form);
    form.Filtersettings1 = form.PopupMenu2->addAction(QStringLiteral("&Filter settings.."));
    // A menu is a window of its own and takes no font from this one.
    for (QMenu *menu : {form.file_popup, form.tools_popup, form.PopupMenu1, form.PopupMenu2})
        menu->setFont(winfont::designFont(8));
    // The filter menu belongs to the severity frame alone; the filter
    // radios drawn over it keep no menu of their own.
    form.grpSeverity->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        form.grpSeverity, &QWidget::customContextMenuRequested, &form,
        [&form](const QPoint &pos) { form.PopupMenu2->exec(form.grpSeverity->mapToGlobal(pos)); });
}

} // namespace

void TfrmMain::setupChrome()
{
    setWindowTitle(QString::fromLatin1(vcl::kAppTitle));
    setWindowIcon(QIcon(QString::fromLatin1(art::kIcon)));
    winfont::applyDesignLook(this);
    // Tooltips are the program's too: the same font as the window.
    QToolTip::setFont(winfont::designFont(8));

    // Without the skin picture the window shows its plain face colour.
    setPicture(Image1, art::kSkin);
    setPicture(sys_minimize1, art::kMinimize);
    setPicture(sys_minimize2, art::kMinimizeHot);
    setPicture(sys_close1, art::kClose);
    setPicture(sys_close2, art::kCloseHot);
    sys_minimize->setPixmap(sys_minimize1->pixmap());
    sys_close->setPixmap(sys_close1->pixmap());
    setPicture(Image2, art::kDecoration);

    const auto widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (w->property("winHandCursor").toBool())
            w->setCursor(handCursor());
        winfont::fitTextToBox(w);
    }

    fitRunTimeTexts(*this);

    makeMenus(*this);
}

void TfrmMain::connectChromeHandlers()
{
    using vcl::connectHandler;
    connectHandler(Label11, &SkinLabel::clicked, this, [this] { Label11Click(); });
    connectHandler(Label12, &SkinLabel::clicked, this, [this] { Label12Click(); });
    connectHandler(Label13, &SkinLabel::clicked, this, [this] { About1Click(); });
    connectHandler(Label10, &SkinLabel::clicked, this, [this] { Label10Click(); });
    connectHandler(Panel1, &LinkPanel::clicked, this, [this] { Panel1Click(); });
    connectHandler(Panel2, &LinkPanel::clicked, this, [this] { Filtersettings1Click(); });

    connectHandler(sys_minimize, &SkinLabel::clicked, this, [this] { sys_minimizeClick(); });
    connectHandler(sys_minimize, &SkinLabel::mouseMoved, this, [this] { sys_minimizeMouseMove(); });
    connectHandler(sys_close, &SkinLabel::clicked, this, [this] { sys_closeClick(); });
    connectHandler(sys_close, &SkinLabel::mouseMoved, this, [this] { sys_closeMouseMove(); });
    connectHandler(Image1, &SkinLabel::mouseMoved, this, [this] { Image1MouseMove(); });

    connectHandler(btnFind, &SpeedButton::clicked, this, [this] { btnFind2Click(); });
    connectHandler(btnSelectAll, &SpeedButton::clicked, this, [this] { btnSelectAll2Click(); });
    connectHandler(btnDelete, &SpeedButton::clicked, this, [this] { btnDelete2Click(); });
    connectHandler(btn_About, &SpeedButton::clicked, this, [this] { About1Click(); });
    connectHandler(btnExit, &SpeedButton::clicked, this, [this] { btnExit2Click(); });

    connectHandler(FileListView1, &TFileListView::listClicked, this,
                   [this] { FileListView1Click(); });
    connectHandler(DiskListView1, &TDiskListView::changed, this, [this] { DiskListView1Change(); });

    connectHandler(Find1, &QAction::triggered, this, [this] { Find1Click(); });
    connectHandler(Exit2, &QAction::triggered, this, [this] { Exit1Click(); });
    connectHandler(Options1, &QAction::triggered, this, [this] { Label10Click(); });
    connectHandler(mnu_SelectAll, &QAction::triggered, this, [this] { btnSelectAll2Click(); });
    connectHandler(mnu_Delete, &QAction::triggered, this, [this] { btnDelete2Click(); });
    connectHandler(Filtersettings1, &QAction::triggered, this, [this] { Filtersettings1Click(); });

    // A check box's handler runs on every change of its state, by the user or
    // by the program; setting the state it already has runs nothing.
    connectHandler(chkHidden, &QCheckBox::toggled, this, [this] { chkHiddenClick(); });
    connectHandler(chkReadOnly, &QCheckBox::toggled, this, [this] { chkReadOnlyClick(); });
    connectHandler(chkSystem, &QCheckBox::toggled, this, [this] { chkSystemClick(); });
    connectHandler(chkZeroLength, &QCheckBox::toggled, this, [this] { chkZeroLengthClick(); });
    connectHandler(chk_sound, &QCheckBox::toggled, this, [this] { chk_soundClick(); });
    connectWhenChecked(btnUseRecycleBin, [this] { btnUseRecycleBinClick(); });
    connectWhenChecked(btnTraditionalDelete, [this] { btnTraditionalDeleteClick(); });
}

void TfrmMain::connectWhenChecked(QAbstractButton *radio, const std::function<void()> &handler)
{
    // A radio's handler runs when it becomes the checked one of its group.
    connect(radio, &QAbstractButton::toggled, this, [this, handler](bool checked) {
        if (checked)
            vcl::runHandler(this, handler);
    });
}

void TfrmMain::Label11Click()
{
    Label11->popup(fileMenuPosition());
}

void TfrmMain::Label12Click()
{
    Label12->popup(toolsMenuPosition());
}

QPoint TfrmMain::fileMenuPosition() const
{
    return pos() + QPoint(184, 33);
}

QPoint TfrmMain::toolsMenuPosition() const
{
    return pos() + QPoint(216, 33);
}

void TfrmMain::Find1Click()
{
    btnFind2Click();
}

void TfrmMain::Label10Click()
{
    options_panel->show();
    options_panel->raise();
}

void TfrmMain::Panel1Click()
{
    options_panel->hide();
}

// While a scan runs the boxes still move, but the scan keeps the options it
// started with; the next click outside a scan copies the box again.
void TfrmMain::chkHiddenClick()
{
    if (!m_run.scanOptionsLocked())
        IgnoreHiddenFiles = chkHidden->isChecked();
}

void TfrmMain::chkReadOnlyClick()
{
    if (!m_run.scanOptionsLocked())
        IgnoreReadOnlyFiles = chkReadOnly->isChecked();
}

void TfrmMain::chkSystemClick()
{
    if (!m_run.scanOptionsLocked())
        IgnoreSystemFiles = chkSystem->isChecked();
}

void TfrmMain::chkZeroLengthClick()
{
    if (!m_run.scanOptionsLocked())
        IgnoreZeroLengthFiles = chkZeroLength->isChecked();
}

// The delete method and the (never played) sound option take effect at once,
// also during a scan.
void TfrmMain::btnUseRecycleBinClick()
{
    UseRecycleBin = btnUseRecycleBin->isChecked();
}

void TfrmMain::btnTraditionalDeleteClick()
{
    UseRecycleBin = btnUseRecycleBin->isChecked();
}

void TfrmMain::chk_soundClick()
{
    PlaySounds = chk_sound->isChecked();
}

// The hover pictures: a move over one of the two pictures makes it hot and
// the other normal; only a move over the skin makes both normal again, so a
// hot picture stays when the mouse leaves the window or moves onto a label.
void TfrmMain::sys_minimizeMouseMove()
{
    sys_minimize->setPixmap(sys_minimize2->pixmap());
    sys_close->setPixmap(sys_close1->pixmap());
}

void TfrmMain::sys_closeMouseMove()
{
    sys_minimize->setPixmap(sys_minimize1->pixmap());
    sys_close->setPixmap(sys_close2->pixmap());
}

void TfrmMain::Image1MouseMove()
{
    sys_minimize->setPixmap(sys_minimize1->pixmap());
    sys_close->setPixmap(sys_close1->pixmap());
}

TfrmMain::HoverState TfrmMain::hoverState() const
{
    if (sys_minimize->pixmap().cacheKey() == sys_minimize2->pixmap().cacheKey())
        return HoverState::MinimizeHot;
    if (sys_close->pixmap().cacheKey() == sys_close2->pixmap().cacheKey())
        return HoverState::CloseHot;
    return HoverState::Normal;
}

QSize TfrmMain::WMGetMinMaxInfo() const
{
    return QSize(MinTrackWidth, MinTrackHeight);
}
