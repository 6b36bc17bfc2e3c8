/*
 * Sends made-up mouse events and direct clicks to a TUrlLabel and checks its colours, its pointer,
 * its Copy menu and which addresses it opens. The fixture swaps the label class's opener for one
 * that only records, so a test reads the result from the opened list and no address goes to the
 * real opener. The application object must exist before the fixture's label is built, which the
 * order of the fixture's base classes and members ensures.
 */
#include "components/handcursor.h"
#include "components/UrlLabel.h"
#include "components/winfont.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

QApplication &app()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "urllabel_test";
    static char *argv[] = {name, nullptr};
    // left alive to the end of the process, as the program's own is: Qt's
    // exit-time clean-up must not run after other statics are gone
    static QApplication &a = *new QApplication(argc, argv);
    return a;
}

// Reads the palette, not painted pixels, so a colour change shows here without a repaint.
QColor textColor(const QLabel &l)
{
    return l.palette().color(QPalette::WindowText);
}

// A base class is constructed before the members of the derived class, so app() has run by the
// time the fixture's label, a widget, is created.
struct WithApp
{
    WithApp() { app(); }
};

// Records what the labels would open, and the label's colour at that moment.
class UrlLabelTest : public testing::Test, private WithApp
{
protected:
    void SetUp() override
    {
        // The opener belongs to the class, not to one label, and this one captures the fixture.
        // TearDown therefore puts the earlier one back before the fixture is destroyed.
        m_previous = TUrlLabel::setOpener([this](const QUrl &url) {
            opened.append(url);
            // Has to be read during the call: once the release has been handled the label is blue
            // again.
            colourAtOpen = textColor(label);
            return true;
        });
        label.resize(120, 16);
    }
    void TearDown() override { TUrlLabel::setOpener(m_previous); }

    void mouse(QEvent::Type type, QPoint at)
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), label.mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                      Qt::NoModifier);
        // Delivered at once and straight to the label, so a position outside its box still reaches
        // it and the effects can be checked on the next line.
        QApplication::sendEvent(&label, &e);
    }

    TUrlLabel label;
    QList<QUrl> opened;
    QColor colourAtOpen;
    TUrlLabel::Opener m_previous;
};

// Looks at a label that has been given neither text nor URL, so these are the values it starts
// with.
TEST_F(UrlLabelTest, LooksLikeALink)
{
    EXPECT_EQ(textColor(label), QColor(0, 0, 255));
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.ActiveColor(), QColor(0x80, 0x00, 0x80));
    EXPECT_EQ(label.cursor().shape(), handCursor().shape());
    ASSERT_EQ(label.popupMenu()->actions().size(), 1);
    EXPECT_EQ(label.popupMenu()->actions().front()->text(), QStringLiteral("Copy"));
    // the menu in the windows' own font, not the desktop's
    EXPECT_EQ(label.popupMenu()->font().family(), winfont::designFont(8).family());
    EXPECT_EQ(label.popupMenu()->font().pixelSize(), winfont::designFont(8).pixelSize());
}

TEST_F(UrlLabelTest, ClickOpensInThePressedColour)
{
    label.setText(QStringLiteral("www"));
    label.setURL(QStringLiteral("http://www.norvale.example/"));
    int clicks = 0;
    QObject::connect(&label, &TUrlLabel::clicked, [&] { ++clicks; });
    mouse(QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(textColor(label), label.ActiveColor());
    // One pixel away from the press but still on the text: a click need not end exactly where it
    // began.
    mouse(QEvent::MouseButtonRelease, {6, 6});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://www.norvale.example/")));
    // With the next check this fixes the order: the address is opened first, and the blue comes
    // back afterwards.
    EXPECT_EQ(colourAtOpen, label.ActiveColor());
    EXPECT_EQ(textColor(label), QColor(0, 0, 255));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UrlLabelTest, DraggingOffBeforeReleaseOpensNothing)
{
    label.setText(QStringLiteral("www"));
    label.setURL(QStringLiteral("http://www.norvale.example/"));
    mouse(QEvent::MouseButtonPress, {5, 5});
    // The label is 120 wide, so x = 500 is well outside. The URL is one that a click would open,
    // which leaves the drag as the reason nothing is opened.
    mouse(QEvent::MouseMove, {500, 5});
    mouse(QEvent::MouseButtonRelease, {500, 5});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(textColor(label), QColor(0, 0, 255));
}

// The link is its text: beside it, in the rest of the label's box, the
// pointer is no hand, a click opens nothing and the colour stays.
TEST_F(UrlLabelTest, ReactsOverItsTextOnly)
{
    label.setText(QStringLiteral("www"));
    label.setURL(QStringLiteral("http://www.norvale.example/"));
    const QRect text = label.textRect();
    // The text's width depends on the font. With a width of 120 this holds the text's right edge
    // to 109 at most, so the point at 120 - 3 = 117 is surely beside it.
    ASSERT_LT(text.right() + 10, label.width());
    struct Case
    {
        const char *where;
        QPoint at;
        bool reacts;
    };
    const Case cases[] = {
        {"on the text", text.center(), true},
        {"beside the text", QPoint(label.width() - 3, text.center().y()), false},
        {"on the text again", QPoint(text.left() + 1, text.center().y()), true},
    };
    // The same label goes through the rows in order, so the last row also shows that it reacts
    // again after a click beside the text.
    for (const Case &c : cases) {
        opened.clear();
        mouse(QEvent::MouseMove, c.at);
        EXPECT_EQ(label.cursor().shape() == handCursor().shape(), c.reacts) << c.where;
        mouse(QEvent::MouseButtonPress, c.at);
        EXPECT_EQ(textColor(label) == label.ActiveColor(), c.reacts) << c.where;
        mouse(QEvent::MouseButtonRelease, c.at);
        EXPECT_EQ(opened.size(), c.reacts ? 1 : 0) << c.where;
        EXPECT_EQ(textColor(label), QColor(0, 0, 255)) << c.where;
    }
}

TEST_F(UrlLabelTest, WhatAClickOpens)
{
    struct Case
    {
        const char *caption, *url, *opened; // nullptr: nothing opened
    } cases[] = {
        {"http://caption.example/", "", "http://caption.example/"},
        {"http://caption.example/", "   ", "http://caption.example/"},
        {"caption", "https://url.example/x", "https://url.example/x"},
        {"caption", "  http://padded.example/  ", "http://padded.example/"},
        {"a@b.example", "mailto:bugs@norvale.example", "mailto:bugs@norvale.example"},
        {"", "", nullptr},
        {"  ", "  ", nullptr},
        // never handed to the desktop: programs, local files, other schemes
        {"/bin/sh", "", nullptr},
        {"C:\\Windows\\calc.exe", "", nullptr},
        {"caption", "file:///etc/passwd", nullptr},
        {"caption", "javascript:alert(1)", nullptr},
        {"caption", "ftp://files.example/", nullptr},
        {"caption", "http://", nullptr},
        {"caption", "mailto:", nullptr},
        {"caption", "../../etc", nullptr},
    };
    for (const Case &c : cases) {
        opened.clear();
        label.setText(QString::fromUtf8(c.caption));
        label.setURL(QString::fromUtf8(c.url));
        // Called directly, so the rows with an empty caption, which offer no text to hit with the
        // mouse, can be tested as well.
        label.Click();
        if (c.opened) {
            // Must be an ASSERT, because the next line reads the first element.
            ASSERT_EQ(opened.size(), 1) << c.caption << " | " << c.url;
            EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.opened)));
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.caption << " | " << c.url;
        }
    }
}

TEST_F(UrlLabelTest, CopyPutsTheCaptionOnTheClipboard)
{
    label.setText(QStringLiteral("bugs@norvale.example"));
    label.setURL(QStringLiteral("mailto:bugs@norvale.example"));
    // Known text put there first, so the check below can't pass on something left on the
    // clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    label.popupMenu()->actions().front()->trigger();
    // The "mailto:" is absent, which tells the caption from the URL.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bugs@norvale.example"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UrlLabelTest, OtherButtonsLeaveTheColour)
{
    label.setURL(QStringLiteral("http://www.norvale.example/"));
    // Built by hand because mouse() sends the left button only.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    EXPECT_EQ(textColor(label), QColor(0, 0, 255));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &release);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
