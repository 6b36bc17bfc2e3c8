// Renders the main window (plain and with its options panel) and the filter
// settings dialog offscreen into PNGs in the build folder, for checking by eye,
// and checks that the rendering is the window's own.
#include "mainform_helper.h"

#include "dialogs/filtersettings.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QString outputPath(const QString &name)
{
    const QString dir = QStringLiteral(PURLOX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

TEST(RenderTest, MainWindowAndOptionsPanel)
{
    MessageBoxRecorder recorder;
    auto registry = std::make_shared<RecordingRegistry>();
    storeString(*registry, "Filter1", "Pictures");
    storeString(*registry, "UserFilesToFind1", "*.gif,*.jpg");
    auto form = makeForm(registry);
    // the start timer would fill the drive list and retitle the window
    // between the two pictures
    form->Timer1->stop();
    form->show();
    pumpEvents();

    const QImage plain = form->grab().toImage();
    ASSERT_EQ(plain.size(), QSize(732, 594));
    EXPECT_TRUE(plain.save(outputPath("main-offscreen.png")));

    form->Label10Click();
    pumpEvents();
    const QImage options = form->grab().toImage();
    EXPECT_TRUE(options.save(outputPath("options-offscreen.png")));
    // the panel covers the right-hand column: the picture changes there only
    const QRect column(528, 104, 193, 425);
    EXPECT_NE(plain.copy(column), options.copy(column));
    EXPECT_EQ(plain.copy(0, 0, 520, 594), options.copy(0, 0, 520, 594));
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST(RenderTest, FilterSettingsDialog)
{
    testApp();
    Tfilter_settings dialog;
    dialog.nameEdit(1)->setText("Pictures");
    dialog.patternEdit(1)->setText("*.gif,*.jpg");
    dialog.show();
    pumpEvents();
    const QImage image = dialog.grab().toImage();
    ASSERT_EQ(image.size(), QSize(381, 252));
    EXPECT_TRUE(image.save(outputPath("filter-settings-offscreen.png")));
}

} // namespace
