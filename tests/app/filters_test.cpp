// The filter sets: the seven radios, the active-filter label, and the
// exchange with the filter settings dialog.
#include "mainform_helper.h"

#include "components/speedbutton.h"
#include "dialogs/filtersettings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Builds a real main window over an in-memory registry and checks which pattern list is in force,
// what the radios and the label show, and what reaches the registry when the window closes. SetUp
// stores the settings first, because the window loads them at start-up. The dialog and the popup
// menu block in event loops of their own, so a test queues a zero timer before opening them and
// does its work from inside that loop. Tests that look at stored values close the window first.
class FiltersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Filters 2 and 4 get a name and patterns while 1, 3 and 5 stay unset, so the tests have
        // both enabled and disabled radios to work with.
        storeString(*registry, "Filter2", "Pictures");
        // Stored out of order on purpose of the later checks: the window gives this list back
        // sorted, as "*.gif,*.jpg".
        storeString(*registry, "UserFilesToFind2", "*.jpg,*.gif");
        storeString(*registry, "Filter4", "Backups");
        storeString(*registry, "UserFilesToFind4", "*.old");
        storeString(*registry, "ExtraFilesToFind", "*.xyz");
        form = makeForm(registry);
        ASSERT_TRUE(form->startupComplete());
    }

    // Shows the dialog through the window's handler; while it is up, edit
    // changes the dialog and close ends it (OK, Cancel or the close box).
    void exchange(const std::function<void(Tfilter_settings &)> &edit,
                  const std::function<void(Tfilter_settings &)> &close)
    {
        // A second exchange in the same test finds the pointer set and uses the same dialog again.
        if (!form->filter_settings)
            form->filter_settings = new Tfilter_settings(form.get());
        Tfilter_settings *dialog = form->filter_settings;
        bool ran = false;
        // Must be queued before the handler is called: the handler returns only once the dialog
        // has ended, so the timer fires while the dialog is up. The captured references stay valid
        // because the call below outlasts the timer.
        QTimer::singleShot(0, dialog, [&] {
            ran = true;
            edit(*dialog);
            close(*dialog);
        });
        form->Filtersettings1Click();
        // Without this check a dialog that never came up would skip the expectations inside edit
        // unnoticed. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(ran);
        ASSERT_FALSE(dialog->isVisible());
    }

    // Shared with the window, so a test can still read the stored values after closing it. The
    // window is declared last and so destroyed first, while the registry and the message box hook
    // are still in place.
    std::shared_ptr<RecordingRegistry> registry = std::make_shared<RecordingRegistry>();
    MessageBoxRecorder recorder;
    std::unique_ptr<TfrmMain> form;
};

// These three end the dialog in the ways exchange() expects; only the first one takes the edits
// over.
const auto ok = [](Tfilter_settings &d) { d.SpeedButton1Click(); };
const auto cancel = [](Tfilter_settings &d) { d.SpeedButton2Click(); };
const auto closeBox = [](Tfilter_settings &d) { d.close(); };

TEST_F(FiltersTest, StartUpIsAlwaysNormalSearch)
{
    EXPECT_TRUE(form->btnMostFiles->isChecked());
    EXPECT_FALSE(form->altFilterActive());
    // Compares addresses, here and in the tests below: the question is which list object is
    // selected, not whether two lists have equal contents.
    EXPECT_EQ(&form->altList(), &form->extraList());
    // the label keeps its design text until a radio is clicked
    EXPECT_EQ(form->lbl_active_filter->caption(), "Normal Search");
    EXPECT_EQ(form->extraList().commaText(), "*.xyz");
    EXPECT_EQ(form->chk_user2->text(), "Pictures");
    EXPECT_EQ(form->chk_user2->toolTip(), "*.gif,*.jpg");
    EXPECT_TRUE(form->chk_user2->isEnabled());
    // Filter 1 has no stored patterns, so its radio is disabled and shows the placeholder name
    // with an empty hint.
    EXPECT_FALSE(form->chk_user1->isEnabled());
    EXPECT_EQ(form->chk_user1->text(), "<not set>");
    EXPECT_EQ(form->chk_user1->toolTip(), "");
}

TEST_F(FiltersTest, EachRadioSelectsItsSet)
{
    struct Case
    {
        QRadioButton *radio;
        bool alt;
        // Null for the normal search, where no alternative filter is active and altList() is not
        // checked.
        const PatternList *list;
        QString label;
    };
    // btnMostFiles comes last because it is already checked at start-up; here its click has to
    // switch an active alternative filter off again.
    const Case cases[] = {
        {form->chk_user2, true, &form->userList(2), "Pictures"},
        {form->btnExtraFiles, true, &form->extraList(), "Extra files"},
        {form->chk_user4, true, &form->userList(4), "Backups"},
        {form->btnMostFiles, false, nullptr, "Normal search"},
    };
    for (const Case &c : cases) {
        const std::string name = c.radio->objectName().toStdString();
        c.radio->click();
        EXPECT_TRUE(c.radio->isChecked()) << name;
        EXPECT_EQ(form->altFilterActive(), c.alt) << name;
        if (c.list) {
            EXPECT_EQ(&form->altList(), c.list) << name;
        }
        EXPECT_EQ(form->lbl_active_filter->caption(), c.label) << name;
        // one group: every other filter radio is clear
        int checked = 0;
        // Each checked radio adds 1, so a sum of 1 together with the check on c.radio means that
        // no other radio is on.
        for (QRadioButton *r : {form->btnMostFiles, form->btnExtraFiles, form->chk_user1,
                                form->chk_user2, form->chk_user3, form->chk_user4, form->chk_user5})
            checked += r->isChecked();
        EXPECT_EQ(checked, 1) << name;
    }
    // the delete method is a group of its own
    EXPECT_TRUE(form->btnUseRecycleBin->isChecked());
}

TEST_F(FiltersTest, ExtraFilesResetsItsListAndLeavesUserListsAlone)
{
    // Makes a user list the active one first, so that the reset by the next click would show if it
    // hit the active list instead of the extra one.
    form->chk_user2->click();
    form->btnExtraFiles->click();
    // The click replaces the stored "*.xyz" with the built-in pair.
    EXPECT_EQ(form->extraList().commaText(), "*.fts,*.gid");
    EXPECT_EQ(form->userList(2).commaText(), "*.gif,*.jpg");
    // Closing writes the lists to the registry, so the stored texts are compared only after it.
    form->close();
    EXPECT_EQ(storedText(*registry, "ExtraFilesToFind"), "*.fts,*.gid");
    EXPECT_EQ(storedText(*registry, "UserFilesToFind2"), "*.gif,*.jpg");
}

TEST_F(FiltersTest, RadiosChangeNothingDuringAScan)
{
    duringScan(*form, [&] {
        for (QRadioButton *r : {form->btnExtraFiles, form->chk_user2, form->chk_user4}) {
            r->click();
            EXPECT_TRUE(r->isChecked()); // the mark moves
            EXPECT_FALSE(form->altFilterActive());
            EXPECT_EQ(form->lbl_active_filter->caption(), "Normal Search");
            // Outside a scan the click on btnExtraFiles would have reset this list to
            // "*.fts,*.gid".
            EXPECT_EQ(form->extraList().commaText(), "*.xyz");
        }
    });
}

TEST_F(FiltersTest, OkTakesNamesAndNormalisedPatterns)
{
    exchange(
        [](Tfilter_settings &d) {
            EXPECT_EQ(d.nameEdit(2)->text(), "Pictures");
            EXPECT_EQ(d.patternEdit(2)->text(), "*.gif,*.jpg");
            EXPECT_EQ(d.nameEdit(1)->text(), "<not set>");
            d.nameEdit(1)->setText("Temp stuff");
            // Blanks and commas both separate patterns, and duplicates are found without regard to
            // case. The three entries *.TMP, *.tmp and *.bak become "*.bak,*.TMP": the first
            // spelling is kept and the sorting ignores case too.
            d.patternEdit(1)->setText("*.TMP *.tmp, *.bak");
            // The quotes keep a name with a blank in it together as one pattern, and they come
            // back in the hint.
            d.patternEdit(3)->setText("\"my file.txt\"");
            d.nameEdit(5)->setText("");
        },
        ok);
    EXPECT_EQ(form->filterName(1), "Temp stuff");
    EXPECT_EQ(form->userList(1).commaText(), "*.bak,*.TMP");
    EXPECT_EQ(form->chk_user1->text(), "Temp stuff");
    EXPECT_EQ(form->chk_user1->toolTip(), "*.bak,*.TMP");
    EXPECT_TRUE(form->chk_user1->isEnabled());
    EXPECT_EQ(form->chk_user3->toolTip(), "\"my file.txt\"");
    EXPECT_EQ(form->chk_user5->text(), "");
    // Filter 5 still has no patterns. Its empty name is taken as it is and not turned back into
    // "<not set>".
    EXPECT_FALSE(form->chk_user5->isEnabled());
    // renaming does not touch the active-filter label
    EXPECT_EQ(form->lbl_active_filter->caption(), "Normal Search");
    form->close();
    EXPECT_EQ(storedText(*registry, "Filter1"), "Temp stuff");
    EXPECT_EQ(storedText(*registry, "UserFilesToFind1"), "*.bak,*.TMP");
    EXPECT_EQ(storedText(*registry, "Filter5"), "");
}

TEST_F(FiltersTest, CancelAndTheCloseBoxChangeNothing)
{
    // An accepted change comes first, so the checks below show a return to the last accepted name
    // and not to the stored "Pictures".
    exchange([](Tfilter_settings &d) { d.nameEdit(2)->setText("First"); }, ok);
    // Each lambda has a type of its own; wrapping both in std::function gives the list one element
    // type.
    for (const auto &end : {std::function<void(Tfilter_settings &)>(cancel),
                            std::function<void(Tfilter_settings &)>(closeBox)}) {
        exchange(
            [](Tfilter_settings &d) {
                d.nameEdit(2)->setText("Changed");
                d.patternEdit(2)->setText("*.zzz");
            },
            end);
        EXPECT_EQ(form->filterName(2), "First");
        EXPECT_EQ(form->userList(2).commaText(), "*.gif,*.jpg");
        EXPECT_EQ(form->chk_user2->text(), "First");
    }
}

// Emptying the active user filter leaves it active: its radio is cleared and
// disabled without running its handler, and the label keeps its name.
TEST_F(FiltersTest, EmptyingTheActiveUserFilterKeepsItActive)
{
    form->chk_user4->click();
    // Fatal, because the rest of the test means nothing unless filter 4 is the active one.
    ASSERT_EQ(&form->altList(), &form->userList(4));
    exchange([](Tfilter_settings &d) { d.patternEdit(4)->setText(""); }, ok);
    EXPECT_FALSE(form->chk_user4->isChecked());
    EXPECT_FALSE(form->chk_user4->isEnabled());
    EXPECT_EQ(form->chk_user4->toolTip(), "");
    EXPECT_TRUE(form->altFilterActive());
    EXPECT_EQ(&form->altList(), &form->userList(4));
    EXPECT_EQ(form->altList().count(), 0);
    EXPECT_EQ(form->lbl_active_filter->caption(), "Backups");
    for (QRadioButton *r : {form->btnMostFiles, form->btnExtraFiles, form->chk_user2})
        EXPECT_FALSE(r->isChecked());
    // the group still works afterwards
    form->chk_user2->click();
    EXPECT_TRUE(form->chk_user2->isChecked());
    EXPECT_EQ(&form->altList(), &form->userList(2));
    // A disabled button ignores click(), so the radio is enabled by hand to show that the group is
    // exclusive again.
    form->chk_user4->setEnabled(true);
    form->chk_user4->click();
    EXPECT_FALSE(form->chk_user2->isChecked());
}

TEST_F(FiltersTest, SettingsLinkAndMenuOpenTheDialog)
{
    form->filter_settings = new Tfilter_settings(form.get());
    int shown = 0;
    for (auto open : {std::function<void()>([&] { form->Filtersettings1->trigger(); }),
                      std::function<void()>([&] { emit form->Panel2->clicked(); })}) {
        // Queued before open(), which blocks until the dialog ends. Cancelling from the timer is
        // what lets open() return.
        QTimer::singleShot(0, form->filter_settings, [&] {
            shown += form->filter_settings->isVisible();
            form->filter_settings->SpeedButton2Click();
        });
        open();
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(form->Filtersettings1->text(), "&Filter settings..");
}

// A right click on the severity frame opens the filter menu; one on the
// other filter controls opens nothing.
TEST_F(FiltersTest, RightClickOnTheSeverityFrameOpensTheFilterMenu)
{
    form->show();
    form->Label10Click();
    struct Case
    {
        QWidget *widget;
        QMenu *menu;
    };
    const Case cases[] = {
        {form->grpSeverity, form->PopupMenu2},
        {form->RadioGroup1, nullptr},
        {form->chk_user1, nullptr},
        {form->chk_user3, nullptr},
        {form->chk_user5, nullptr},
        {form->btnMostFiles, nullptr},
    };
    for (const Case &c : cases) {
        QWidget *opened = nullptr;
        // Closes whatever popup is up, so that a menu cannot hold up the test, and notes which one
        // it was.
        QTimer::singleShot(0, form.get(), [&] {
            opened = QApplication::activePopupWidget();
            if (opened)
                opened->close();
        });
        const QPoint pos(4, 4);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, c.widget->mapToGlobal(pos));
        QApplication::sendEvent(c.widget, &event);
        // Where no menu opens, no inner loop has run the timer; this gives it its turn while the
        // captured variable is still in scope.
        QApplication::processEvents();
        EXPECT_EQ(opened, c.menu) << c.widget->objectName().toStdString();
    }
    EXPECT_EQ(form->btnMostFiles->contextMenuPolicy(), Qt::DefaultContextMenu);
    form->close();
}

} // namespace
