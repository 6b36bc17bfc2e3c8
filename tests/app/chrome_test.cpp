// The main window's own chrome: layout and look of its controls, the label
// menus, the hover pictures, the options panel and its option boxes.
#include "mainform_helper.h"

#include "components/labelmenu.h"
#include "components/winfont.h"
#include "core/tally.h"

#include <QAction>
#include <QMenu>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

class ChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = makeForm(std::make_shared<RecordingRegistry>());
        ASSERT_TRUE(form->startupComplete());
    }

    // Declared before the window, so it is constructed first and destroyed last and outlives the
    // form.
    MessageBoxRecorder recorder;
    std::unique_ptr<TfrmMain> form;
};

TEST_F(ChromeTest, WindowIsFramelessWithTheDesignSize)
{
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->windowType(), Qt::Window); // keeps its taskbar entry
    EXPECT_EQ(form->size(), QSize(732, 594));
    EXPECT_EQ(form->windowTitle(), "Purlox 98");
}

TEST_F(ChromeTest, ControlsSitAtTheirPlacesWithTheirTextsAndHints)
{
    struct Case
    {
        QWidget *w;
        QRect place;
        QString hint;
    };
    // Each rectangle is x, y, width, height in the coordinates of the widget's own parent, as
    // geometry() reports them. Controls inside a panel therefore have small values that are not
    // window positions.
    const Case cases[] = {
        {form->Image1, {0, 0, 732, 595}, ""},
        {form->Label11, {184, 16, 16, 13}, "Filemenu"},
        {form->Label12, {216, 16, 26, 13}, "Tools menu"},
        {form->sys_minimize, {671, 0, 29, 31}, "Minimize"},
        {form->sys_close, {700, 0, 31, 31}, "Close"},
        {form->btnFind, {16, 43, 47, 47}, " Click here to search the disk "},
        {form->btnSelectAll,
         {64, 43, 47, 47},
         " Selects all the files listed, ready for deletion "},
        {form->btnDelete, {112, 43, 47, 47}, " Deletes the selected files "},
        {form->btn_About, {326, 43, 47, 47}, " About Purlox 98 "},
        {form->btnExit, {376, 43, 47, 47}, " Exit Purlox 98 "},
        {form->scan_anim, {668, 44, 46, 45}, ""},
        {form->FileListView1, {8, 96, 513, 474}, ""},
        {form->DiskListView1, {528, 104, 193, 137}, ""},
        {form->edtDirectory,
         {530, 272, 169, 21},
         "Enter a folder spec - e.g. \\Windows - to restrict search to a limited tree"},
        {form->Label2, {540, 304, 151, 57}, ""},
        {form->Label10, {539, 360, 36, 13}, "Show Options-panel"},
        {form->lbl_active_filter, {604, 384, 70, 13}, ""},
        {form->Image2, {528, 448, 195, 99}, ""},
        {form->status_label, {16, 574, 505, 13}, ""},
        {form->del_panel, {80, 480, 353, 89}, ""},
        {form->options_panel, {528, 104, 193, 425}, ""},
        {form->grpSeverity, {8, 8, 177, 201}, ""},
        {form->RadioGroup1, {16, 72, 161, 129}, " Click rightmousebutton for settings! "},
        {form->btnMostFiles, {30, 32, 105, 17}, NormalDefault},
        {form->chk_user3, {30, 136, 130, 17}, ""},
        {form->Panel1, {144, 16, 33, 17}, "Close Options-panel"},
        {form->grpIgnore, {8, 216, 177, 129}, ""},
        {form->chkZeroLength, {24, 96, 129, 17}, ""},
        {form->GroupBox1, {8, 352, 177, 65}, ""},
        {form->btnTraditionalDelete, {22, 40, 121, 17}, ""},
    };
    // A box too narrow for its text in this font may have grown a few pixels.
    for (const Case &c : cases) {
        // The designed rectangle must lie inside the real one, at most 4 pixels may be added to
        // the width, and the height is fixed. For example, chkZeroLength is designed 129 wide and
        // may be up to 133.
        const QRect g = c.w->geometry();
        EXPECT_TRUE(g.contains(c.place) && g.width() <= c.place.width() + 4 &&
                    g.height() == c.place.height())
            << c.w->objectName().toStdString();
        // Growth is allowed on one side only, so the left or the right edge stays put.
        // btnMostFiles, designed at x 30 with width 105, may be 109 wide from x 30 or from x 26,
        // where its right edge is still 134.
        EXPECT_TRUE(g.topLeft() == c.place.topLeft() || g.topRight() == c.place.topRight())
            << c.w->objectName().toStdString();
        EXPECT_EQ(c.w->toolTip(), c.hint) << c.w->objectName().toStdString();
    }
    EXPECT_EQ(form->main_caption->pos(), QPoint(16, 10));
    EXPECT_EQ(form->Label3->pos(), QPoint(531, 256));
    EXPECT_EQ(form->s_lbl_found->pos(), QPoint(599, 43));
    // caption() keeps the ampersand that marks the mnemonic, while text() gives what is drawn,
    // without it.
    EXPECT_EQ(form->Label11->caption(), "&File");
    EXPECT_EQ(form->Label11->text(), "File");
    EXPECT_EQ(form->Label13->caption(), "&About..");
    EXPECT_EQ(form->edtDirectory->text(), "\\");
    EXPECT_EQ(form->grpSeverity->title(), " Files to find ");
    EXPECT_EQ(form->RadioGroup1->title(), " Userdefined filters ");
    EXPECT_EQ(form->grpIgnore->title(), " Files to ignore ");
    EXPECT_EQ(form->GroupBox1->title(), " Delete using ");
    EXPECT_EQ(form->Panel2->caption(), "Settings");
    EXPECT_EQ(form->Panel2->toolTip(), "Filter Settings");
    EXPECT_EQ(form->s_lbl_found->text(), "0");
    EXPECT_EQ(form->status_label->text(), "");
}

// Every control sits inside the window (or its panel) and no text is cut off.
TEST_F(ChromeTest, NoTextIsClipped)
{
    // The search is recursive and includes hidden widgets, so the texts of the closed options
    // panel are measured too.
    const auto widgets = form->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const auto *label = qobject_cast<QLabel *>(w);
        // Labels count only when they hold text on one line. A word-wrapped label can trade width
        // for height, so its width alone proves nothing, and the notice is checked by height at
        // the end.
        const bool text = (label && !label->text().isEmpty() && !label->wordWrap()) ||
                          qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w) ||
                          qobject_cast<LinkPanel *>(w);
        if (!text)
            continue;
        if (qobject_cast<LinkPanel *>(w)) {
            // The panel's caption is measured directly with its own font and compared with the
            // full width, instead of relying on the panel's size hint.
            const LinkPanel *p = static_cast<LinkPanel *>(w);
            EXPECT_LE(p->fontMetrics().horizontalAdvance(p->caption()), p->width())
                << w->objectName().toStdString();
            continue;
        }
        // For check boxes and radio buttons the size hint also covers the indicator and its
        // spacing, which the bare text width would miss.
        EXPECT_LE(w->sizeHint().width(), w->width()) << w->objectName().toStdString();
    }
    // the word-wrapped notice fits its box too
    EXPECT_LE(form->Label2->heightForWidth(form->Label2->width()), form->Label2->height());
}

// The one test of a text shown in a box it must not leave: whole (in the
// narrower cut if need be) or, when even that is too wide, ending in an
// ellipsis, and in either case drawn within the box.
void expectFitted(const QWidget *w, const QString &shown, const QString &text, bool whole,
                  int rightLimit)
{
    const std::string name = w->objectName().toStdString() + ": " + text.toStdString();
    const QFontMetrics fm(w->font());
    if (whole) {
        EXPECT_EQ(shown, text) << name;
    } else {
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << name << " shows " << shown.toStdString();
        // Dropping the last character removes the ellipsis. What remains must be an unchanged
        // beginning of the full text, so a cut in the middle or at the front fails.
        EXPECT_TRUE(text.startsWith(shown.chopped(1))) << name;
    }
    // right() is the last pixel column inside the widget, so rightLimit is the last column
    // allowed, not the first one forbidden. Both are parent coordinates, so the limit must come
    // from a widget with the same parent.
    EXPECT_LE(w->geometry().right(), rightLimit) << name;
    if (qobject_cast<const QLabel *>(w))
        EXPECT_LE(fm.horizontalAdvance(shown), w->width()) << name;
    else
        EXPECT_LE(w->sizeHint().width(), w->width()) << name;
}

// Drives are lettered upwards from C, each followed by a colon and a space: 2 gives "Purlox 98 -
// C: D: " and 20 runs up to V. More than 24 would run past Z.
QString driveCaption(int drives)
{
    QString caption = QStringLiteral("Purlox 98 - ");
    for (int i = 0; i < drives; ++i)
        caption += QChar(u'C' + i) + QStringLiteral(": ");
    return caption;
}

const QString SixtyCharacterName =
    QStringLiteral("Logs, dumps and caches of all the programs I ever installed!");

// The figures, the drive caption and the filter's name change while the
// program runs: each keeps to its own room, up to the next control, however
// long it is; the label keeps the whole text.
TEST_F(ChromeTest, RunningTextsFitTheirBoxesWhateverTheValues)
{
    ASSERT_EQ(SixtyCharacterName.size(), 60);
    const int anim = form->scan_anim->x() - 1;
    const int fileMenu = form->Label11->x() - 1;
    const int filterBox = form->lbl_active_filter->geometry().right();
    struct Case
    {
        SkinLabel *label;
        QString text;
        int rightLimit;
        bool whole;
    };
    const Case cases[] = {
        {form->s_lbl_found, "0", anim, true},
        {form->s_lbl_found, "123456 files", anim, true},
        {form->s_lbl_size, "1234567 KB", anim, true},
        {form->s_lbl_scdirs, "1234567", anim, true},
        {form->main_caption, driveCaption(2), fileMenu, true},
        {form->main_caption, driveCaption(4), fileMenu, true},
        {form->main_caption, driveCaption(20), fileMenu, false},
        {form->lbl_active_filter, "Normal Search", filterBox, true},
        {form->lbl_active_filter, SixtyCharacterName, filterBox, false},
        {form->main_caption, driveCaption(1), fileMenu, true}, // short again
    };
    for (const Case &c : cases) {
        c.label->setText(c.text);
        EXPECT_EQ(c.label->fullText(), c.text);
        expectFitted(c.label, c.label->text(), c.text, c.whole, c.rightLimit);
    }
    // a path with an ampersand is shown as it is
    form->status_label->setText("Scanning C:\\R&D...");
    EXPECT_EQ(form->status_label->text(), "Scanning C:\\R&D...");
    EXPECT_EQ(SkinLabel::shownText(form->status_label->caption()), "Scanning C:\\R&D...");
}

// The dark plate under the figures ends at its bevel; measured here in the
// skin picture itself: the first column right of the figures that is light.
int plateInnerEdge(const TfrmMain &form, const QWidget *figure)
{
    const QImage skin = form.Image1->pixmap().toImage();
    const int y = figure->y() + figure->height() / 2;
    int x = figure->x();
    while (x + 1 < skin.width() && qGray(skin.pixel(x + 1, y)) < 128)
        ++x;
    return x;
}

// A figure is never cut, neither through its digits nor through its unit,
// and never drawn over the plate's bevel: a size too long for the plate in
// the narrower cut is written in the next unit (rounded up as the kilobytes
// are, the whole figure in the tooltip), a count shrinks and stays whole.
TEST_F(ChromeTest, FiguresAreNeverCutAndKeepToTheirPlate)
{
    const int plate = plateInnerEdge(*form, form->s_lbl_size);
    EXPECT_EQ(plate, 661);
    constexpr qint64 KiB = 1024;
    constexpr qint64 TiB = KiB * KiB * KiB * KiB;
    struct Case
    {
        const char *what;
        SkinLabel *label;
        QStringList spellings;
        QString shown;
    };
    const auto sizeOf = [](qint64 bytes, int files) {
        ResultTally tally;
        for (int i = 0; i < files; ++i)
            tally.add(bytes / files);
        return tally.sizeSpellings();
    };
    const Case cases[] = {
        {"a small total", form->s_lbl_size, sizeOf(1234567 * KiB, 1), "1234567 KB"},
        {"8 digits, wider than the plate", form->s_lbl_size, sizeOf(97547034 * KiB, 1), "95261 MB"},
        {"about 219 GiB", form->s_lbl_size, sizeOf(229802496 * KiB, 3), "224417 MB"},
        {"9 TiB of sparse files", form->s_lbl_size, sizeOf(9 * TiB, 9), "9437184 MB"},
        {"beyond every MB figure", form->s_lbl_size, sizeOf(2000 * TiB, 2000), "2048000 GB"},
        {"a million files", form->s_lbl_found, {"1010000 files"}, "1010000 files"},
        {"ten million files", form->s_lbl_found, {"10100000 files"}, "10100000 files"},
        {"ten million folders", form->s_lbl_scdirs, {"10100000"}, "10100000"},
        {"small again", form->s_lbl_found, {"12 files"}, "12 files"},
    };
    const int ownPixels = form->s_lbl_found->font().pixelSize();
    for (const Case &c : cases) {
        c.label->setFigure(c.spellings);
        const QString shown = c.label->text();
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(c.label->fullText(), c.spellings.first()) << c.what;
        EXPECT_LE(c.label->geometry().right(), plate) << c.what;
        EXPECT_LE(QFontMetrics(c.label->font()).horizontalAdvance(shown), c.label->width())
            << c.what;
        EXPECT_EQ(c.label->toolTip(),
                  shown == c.spellings.first() ? QString() : c.spellings.first())
            << c.what;
    }
    // a count shrunk for ten million files has its own size back for twelve
    EXPECT_EQ(form->s_lbl_found->font().pixelSize(), ownPixels);
}

// A long filter name is cut in its radio, and the active-filter label still
// names the filter in full when it is chosen.
TEST_F(ChromeTest, LongFilterNamesFitTheirRadios)
{
    // The filter names and masks are stored before the window is built, because the radios get
    // their names while it is created. The new window replaces the one from SetUp.
    auto registry = std::make_shared<RecordingRegistry>();
    storeString(*registry, "Filter1", SixtyCharacterName);
    storeString(*registry, "UserFilesToFind1", "*.log");
    storeString(*registry, "Filter2", "Pictures");
    storeString(*registry, "UserFilesToFind2", "*.jpg");
    form = makeForm(registry);
    QRadioButton *radio = form->chk_user1;
    // The limit is the right edge of the group's frame, not of the radio, so a radio that widens
    // with its text is still held inside the frame.
    const int frame = form->RadioGroup1->geometry().right();
    expectFitted(radio, radio->text(), SixtyCharacterName, false, frame);
    expectFitted(form->chk_user2, form->chk_user2->text(), "Pictures", true, frame);
    // setChecked() emits toggled() but not clicked(), so the active-filter label has to follow the
    // toggled state to pass.
    radio->setChecked(true);
    EXPECT_EQ(form->lbl_active_filter->fullText(), SixtyCharacterName);
    expectFitted(form->lbl_active_filter, form->lbl_active_filter->text(), SixtyCharacterName,
                 false, form->lbl_active_filter->geometry().right());
}

// The menus and the tooltips are drawn in the window's own font; the list
// menu names its Properties key as the keyboard does.
TEST_F(ChromeTest, MenusAndTipsUseTheDesignFont)
{
    // Only the family is compared with this font; the size is checked separately as 11 pixels.
    const QFont design = winfont::designFont(8);
    for (const QMenu *menu : {form->file_popup, form->tools_popup, form->PopupMenu1,
                              form->PopupMenu2, form->tray_pop}) {
        EXPECT_EQ(menu->font().family(), design.family()) << menu->title().toStdString();
        EXPECT_EQ(menu->font().pixelSize(), 11);
    }
    EXPECT_EQ(QToolTip::font().family(), design.family());
    EXPECT_EQ(QToolTip::font().pixelSize(), 11);
    // Qt calls the keypad key "Enter" and the main key "Return". To show "Alt+Enter" the first
    // shortcut must use Key_Enter, and the Key_Return form must be in the list as well or the main
    // key would do nothing.
    EXPECT_EQ(form->mnu_Prop->shortcut().toString(QKeySequence::NativeText), "Alt+Enter");
    EXPECT_TRUE(form->mnu_Prop->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_Return)));
}

TEST_F(ChromeTest, FontsAndColoursFollowTheDesign)
{
    struct Case
    {
        QWidget *w;
        int pixels;
        bool bold, underline;
        QColor color;
    };
    const QColor yellow(255, 255, 0), white(255, 255, 255), gray(128, 128, 128), black(0, 0, 0);
    const Case cases[] = {
        {form->main_caption, 13, true, false, gray},
        {form->Label11, 11, false, true, black},
        {form->Label6, 8, false, false, yellow},
        {form->Label8, 8, false, false, yellow},
        {form->s_lbl_size, 11, false, false, white},
        {form->lbl_active_filter, 8, false, false, yellow},
        {form->Label10, 11, false, true, white},
        {form->status_label, 11, false, false, white},
        {form->Label2, 11, false, false, black},
        {form->Panel1, 11, false, true, white},
    };
    for (const Case &c : cases) {
        const std::string name = c.w->objectName().toStdString();
        // family() returns the name that was requested, not the font the system picked for
        // drawing, so this holds even where the font is not installed.
        EXPECT_EQ(c.w->font().family(), "DejaVu Sans") << name;
        // pixelSize() is -1 for a font sized in points, so these rows also require that the fonts
        // are set in pixels.
        EXPECT_EQ(c.w->font().pixelSize(), c.pixels) << name;
        EXPECT_EQ(c.w->font().bold(), c.bold) << name;
        EXPECT_EQ(c.w->font().underline(), c.underline) << name;
        EXPECT_EQ(c.w->palette().color(QPalette::WindowText), c.color) << name;
    }
    EXPECT_EQ(form->font().pixelSize(), 11);
}

TEST_F(ChromeTest, ClickableControlsShowTheHand)
{
    // Qt sets WA_SetCursor on a widget that was given a cursor of its own, not on one that merely
    // inherits its parent's. The list type is spelt out because the elements are pointers to
    // different classes.
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->Label11, form->Label12, form->Label13, form->sys_minimize, form->sys_close,
             form->btnFind, form->btnSelectAll, form->btnDelete, form->btn_About, form->btnExit,
             form->DiskListView1, form->Label10, form->btnMostFiles, form->chk_user5, form->Panel1,
             form->Panel2, form->chkHidden, form->btnUseRecycleBin, form->chk_sound})
        EXPECT_TRUE(w->testAttribute(Qt::WA_SetCursor)) << w->objectName().toStdString();
    EXPECT_FALSE(form->Image1->testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(form->Label3->testAttribute(Qt::WA_SetCursor));
}

TEST_F(ChromeTest, LabelMenusOpenBelowTheirLabels)
{
    std::vector<std::pair<QMenu *, QPoint>> opened;
    // The hook records the menu and position it is handed. It captures a local vector by
    // reference, so the previous hook is put back before the first ASSERT, which could leave the
    // function early.
    auto previous = LabelMenu::setPopupHook(
        [&](QMenu *menu, const QPoint &at) { opened.emplace_back(menu, at); });
    // The expected points are screen coordinates. Label11 at x 184 in a window at x 100 gives 284,
    // and Label12 gives 216 + 100 = 316. Vertically, 50 + 16 + 13 is the label's lower edge at 79,
    // and the menu opens 4 pixels below it at 83.
    form->move(100, 50);
    form->Label11Click();
    form->Label12Click();
    LabelMenu::setPopupHook(previous);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, form->file_popup);
    EXPECT_EQ(opened[0].second, QPoint(284, 83));
    EXPECT_EQ(opened[1].first, form->tools_popup);
    EXPECT_EQ(opened[1].second, QPoint(316, 83));

    const auto items = form->file_popup->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "&Scan");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "E&xit");
    EXPECT_EQ(form->Options1->text(), "&Options");
    // a right click on a menu label shows nothing
    EXPECT_EQ(form->Label11->contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST_F(ChromeTest, HoverPicturesFollowTheMouse)
{
    using H = TfrmMain::HoverState;
    struct Step
    {
        // Null stands for the mouse leaving the window: no handler is called, and the state must
        // stay as it was.
        void (TfrmMain::*move)();
        H after;
    };
    // From the close picture straight out of the window: nothing resets it
    // until the mouse is over the skin again.
    const std::vector<Step> steps{
        {&TfrmMain::sys_closeMouseMove, H::CloseHot},
        {nullptr, H::CloseHot}, // left the window
        {&TfrmMain::sys_minimizeMouseMove, H::MinimizeHot},
        {&TfrmMain::sys_closeMouseMove, H::CloseHot},
        {&TfrmMain::Image1MouseMove, H::Normal},
        {&TfrmMain::sys_minimizeMouseMove, H::MinimizeHot},
        {&TfrmMain::Image1MouseMove, H::Normal},
    };
    EXPECT_EQ(form->hoverState(), H::Normal);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].move)
            (form.get()->*steps[i].move)();
        EXPECT_EQ(form->hoverState(), steps[i].after) << "step " << i;
    }
    // the pictures are the holders' own
    form->sys_closeMouseMove();
    // Equal cache keys mean that both labels share one picture, not just similar ones. With the
    // close button hot, the minimize button must show its normal picture.
    EXPECT_EQ(form->sys_close->pixmap().cacheKey(), form->sys_close2->pixmap().cacheKey());
    EXPECT_EQ(form->sys_minimize->pixmap().cacheKey(), form->sys_minimize1->pixmap().cacheKey());
    // Null pixmaps all have the cache key 0, so the equality above would also hold if no picture
    // had been loaded.
    EXPECT_FALSE(form->sys_close2->pixmap().isNull());
    EXPECT_NE(form->sys_close1->pixmap().cacheKey(), form->sys_close2->pixmap().cacheKey());
}

TEST_F(ChromeTest, OptionsPanelShowsAndHides)
{
    form->show();
    EXPECT_FALSE(form->options_panel->isVisible());
    form->Options1->trigger();
    EXPECT_TRUE(form->options_panel->isVisible());
    form->Options1->trigger(); // again: no change
    EXPECT_TRUE(form->options_panel->isVisible());
    form->Panel1Click();
    EXPECT_FALSE(form->options_panel->isVisible());
    duringScan(*form, [&] { // works during a scan too
        form->Label10Click();
        EXPECT_TRUE(form->options_panel->isVisible());
    });
    form->close();
}

TEST_F(ChromeTest, IgnoreBoxesKeepTheSettingsOfARunningScan)
{
    struct Box
    {
        QCheckBox *box;
        bool (TfrmMain::*setting)() const;
    };
    const Box boxes[] = {
        {form->chkHidden, &TfrmMain::ignoreHiddenFiles},
        {form->chkReadOnly, &TfrmMain::ignoreReadOnlyFiles},
        {form->chkSystem, &TfrmMain::ignoreSystemFiles},
        {form->chkZeroLength, &TfrmMain::ignoreZeroLengthFiles},
    };
    for (const Box &b : boxes) {
        const std::string name = b.box->objectName().toStdString();
        duringScan(*form, [&] {
            b.box->click(); // the box moves, the setting stays
            EXPECT_FALSE(b.box->isChecked()) << name;
            EXPECT_TRUE((form.get()->*b.setting)()) << name;
        });
        b.box->click();
        b.box->click(); // outside a scan the box is copied again
        EXPECT_FALSE(b.box->isChecked()) << name;
        EXPECT_FALSE((form.get()->*b.setting)()) << name;
        b.box->setChecked(true); // a change made by the program runs the handler
        EXPECT_TRUE((form.get()->*b.setting)()) << name;
    }
}

TEST_F(ChromeTest, DeleteMethodTakesEffectAtOnceAlsoDuringAScan)
{
    const auto switchBothWays = [&](bool scanning) {
        form->btnTraditionalDelete->click();
        EXPECT_FALSE(form->btnUseRecycleBin->isChecked());
        EXPECT_FALSE(form->useRecycleBin()) << scanning;
        form->btnUseRecycleBin->click();
        EXPECT_TRUE(form->useRecycleBin()) << scanning;
    };
    switchBothWays(false);
    duringScan(*form, [&] { switchBothWays(true); });
}

TEST_F(ChromeTest, TheSoundBoxIsNeverVisible)
{
    form->show();
    form->Label10Click();
    EXPECT_FALSE(form->chk_sound->isVisible());
    EXPECT_FALSE(form->GroupBox2->isVisible());
    form->chk_sound->setChecked(false);
    EXPECT_FALSE(form->playSounds());
    form->close();
}

TEST_F(ChromeTest, FileMenuScanAndExitReachTheirHandlers)
{
    form->show();
    form->Exit2->trigger();
    EXPECT_TRUE(form->scanState().stopRequested());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->closeSequenceDone());
}

} // namespace
