// The filter settings dialog on its own: its look and how it is closed.
#include "components/speedbutton.h"
#include "dialogs/filtersettings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test gets a fixture object of its own, and with it a fresh dialog, so text typed or a
// result left in one test does not reach the next.
class FilterSettingsTest : public ::testing::Test
{
protected:
    // The application object has to exist before the dialog member is constructed. SetUp would be
    // too late, as it runs after the fixture's constructor.
    static void SetUpTestSuite()
    {
        if (!qApp) {
            // QApplication keeps references to argc and argv, so both are static and outlive this
            // call.
            static int argc = 1;
            static char name[] = "filtersettings-test";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    // Shows the dialog modally and runs close on it once it is up.
    bool showAndEnd(const std::function<void()> &end)
    {
        bool wasShown = false;
        // Queued before ShowModal, which holds this function until the dialog ends; the event loop
        // then runs the lambda. So end must close the dialog, or the test hangs.
        QTimer::singleShot(0, &dialog, [&] {
            wasShown = dialog.isVisible();
            end();
        });
        dialog.ShowModal(nullptr);
        EXPECT_TRUE(wasShown);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.accepted();
    }

    Tfilter_settings dialog;
};

TEST_F(FilterSettingsTest, LooksAsDesigned)
{
    EXPECT_EQ(dialog.windowTitle(), "Filter Settings..");
    EXPECT_EQ(dialog.size(), QSize(381, 252));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()); // fixed border
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(dialog.nameEdit(n)->width(), 113) << n;
        EXPECT_EQ(dialog.patternEdit(n)->width(), 217) << n;
        // each row's edits line up, the name left of the patterns
        EXPECT_EQ(dialog.nameEdit(n)->y(), dialog.patternEdit(n)->y()) << n;
        // right() is x + width - 1, so edits may touch but not overlap: a name at x 10, 113 wide,
        // has its right at 122, and patterns from 123 on pass.
        EXPECT_LT(dialog.nameEdit(n)->geometry().right(), dialog.patternEdit(n)->x()) << n;
        // Label1 and Label2 are the column headings, so row 1 is Label3 and row 5 is Label7.
        const auto *row = dialog.findChild<QLabel *>(QStringLiteral("Label%1").arg(n + 2));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(), QStringLiteral("#%1").arg(n));
    }
    const auto text = [&](const char *name) { return dialog.findChild<QLabel *>(name)->text(); };
    EXPECT_EQ(text("Label8"), "The extensions got to have a special format:");
    EXPECT_EQ(text("Label9"), "ex: *.jpg, *.gif");
    EXPECT_EQ(text("Label1"), "Name:");
    EXPECT_EQ(text("Label2"), "Extensions:");
    EXPECT_EQ(dialog.okButton()->text(), "OK");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
    EXPECT_TRUE(dialog.okButton()->isFlat());
    EXPECT_TRUE(dialog.cancelButton()->isFlat());
    EXPECT_FALSE(dialog.accepted());
    // everything lies inside the client area
    for (const QWidget *w : dialog.findChildren<QWidget *>())
        EXPECT_TRUE(dialog.rect().contains(w->geometry())) << w->objectName().toStdString();
}

TEST_F(FilterSettingsTest, OnlyOkAccepts)
{
    struct Case
    {
        const char *how;
        std::function<void(Tfilter_settings &)> end;
        bool accepted;
    };
    // The cases run in this order on one dialog. Cancel and the close box each follow an accepted
    // run, so they also show that an earlier OK does not linger in accepted().
    const Case cases[] = {
        {"OK", [](Tfilter_settings &d) { d.SpeedButton1Click(); }, true},
        {"Cancel", [](Tfilter_settings &d) { d.SpeedButton2Click(); }, false},
        {"OK again", [](Tfilter_settings &d) { d.okButton()->click(); }, true},
        {"close box", [](Tfilter_settings &d) { d.close(); }, false},
        {"Escape", [](Tfilter_settings &d) { d.reject(); }, false},
        {"Cancel button", [](Tfilter_settings &d) { d.cancelButton()->click(); }, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(showAndEnd([&] { c.end(dialog); }), c.accepted) << c.how;
}

TEST_F(FilterSettingsTest, TakesAnyTextAsTyped)
{
    // Leading blanks, commas and quotes must come back unchanged, and OK must accept them even
    // where the patterns hold no usable extension.
    dialog.nameEdit(3)->setText("  odd, name \"x\"");
    dialog.patternEdit(3)->setText(",,, \"");
    EXPECT_TRUE(showAndEnd([&] { dialog.SpeedButton1Click(); }));
    EXPECT_EQ(dialog.nameEdit(3)->text(), "  odd, name \"x\"");
    EXPECT_EQ(dialog.patternEdit(3)->text(), ",,, \"");
}

} // namespace
