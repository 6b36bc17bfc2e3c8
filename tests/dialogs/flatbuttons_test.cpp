// The dialogs' flat buttons: a frame while the pointer is over them, none
// when the dialog comes back after it was hidden with the pointer there.
#include "components/speedbutton.h"
#include "dialogs/about.h"
#include "dialogs/filtersettings.h"

#include "components/fixedsysinfo_helper.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <functional>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "flatbuttons_test";
    static char *argv[] = {name, nullptr};
    static QApplication &a = *new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    return a;
}

QImage look(QWidget *button)
{
    QApplication::processEvents();
    return button->grab().toImage();
}

// The pointer arrives over the button, as Qt tells a widget of it.
void pointerOver(QWidget *button)
{
    button->setAttribute(Qt::WA_UnderMouse, true);
    const QPointF centre = QRectF(button->rect()).center();
    QEnterEvent enter(centre, button->mapTo(button->window(), centre), button->mapToGlobal(centre));
    QCoreApplication::sendEvent(button, &enter);
}

TEST(FlatButtons, HidingTheDialogUnderThePointerLeavesNoHoverFrame)
{
    app();
    Tfilter_settings filters;
    TfrmAbout about{FixedSource(SystemFigures{})};
    struct Case
    {
        const char *name;
        QWidget *dialog;
        QWidget *button;
    };
    const Case cases[] = {
        {"filter settings OK", &filters, filters.okButton()},
        {"filter settings Cancel", &filters, filters.cancelButton()},
        {"About OK", &about, about.SpeedButton1},
    };
    for (const Case &c : cases) {
        c.dialog->show();
        const QImage normal = look(c.button);
        pointerOver(c.button);
        EXPECT_NE(look(c.button), normal) << c.name << ": no frame under the pointer";
        c.dialog->hide();
        c.dialog->show();
        EXPECT_EQ(look(c.button), normal) << c.name;
        c.dialog->hide();
    }
}

} // namespace
