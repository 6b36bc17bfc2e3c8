/*
 * Gives widgets their designed fonts and colours and makes texts fit the room they have.
 * applyDesignLook reads dynamic properties off a widget tree and turns them into fonts and
 * palettes. The fitting functions rest on fitText, which tries the font at full width, then
 * condensed, then perhaps an ellipsis; fitFigure tries other spellings and smaller sizes instead
 * of cutting. fitTextToBox and keepBlankBetween may move or grow widgets, while setFittedText and
 * setFittedFigure keep the geometry. The look has to be applied before fitting, since it sets the
 * fonts that are measured.
 */
#include "components/winfont.h"

#include "components/linkpanel.h"
#include "components/speedbutton.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace winfont {

// Taken at a fixed 96 pixels to the inch, so the result does not follow the screen: 8 points give
// 10.67, rounded to 11 pixels.
int pixelSizeOf(int points)
{
    return int(std::lround(points * 96.0 / 72.0));
}

QFont designFont(int points, bool bold, bool underline)
{
    QFont font(QString::fromLatin1(kFamily));
    font.setPixelSize(pixelSizeOf(points));
    font.setBold(bold);
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// An unknown or empty name gives an invalid QColor, which applyTo takes as no colour asked for.
QColor namedColor(const QString &name)
{
    // The colours the windows use, as a 96-era display showed them.
    static const QHash<QString, QColor> colors{
        {QStringLiteral("clBlack"), QColor(0, 0, 0)},
        {QStringLiteral("clWhite"), QColor(255, 255, 255)},
        {QStringLiteral("clYellow"), QColor(255, 255, 0)},
        {QStringLiteral("clGray"), QColor(128, 128, 128)},
        {QStringLiteral("clSilver"), QColor(192, 192, 192)},
        {QStringLiteral("clBtnFace"), QColor(192, 192, 192)},
        {QStringLiteral("clWindowText"), QColor(0, 0, 0)},
        {QStringLiteral("clMaroon"), QColor(128, 0, 0)},
        {QStringLiteral("clBlue"), QColor(0, 0, 255)},
        {QStringLiteral("clNavy"), QColor(0, 0, 128)},
        {QStringLiteral("clPurple"), QColor(128, 0, 128)},
    };
    return colors.value(name);
}

QPalette classicPalette()
{
    const QColor face(192, 192, 192), shadow(128, 128, 128), white(255, 255, 255);
    const QColor black(0, 0, 0), navy(0, 0, 128), light(223, 223, 223);
    QPalette p(black, face, white, shadow, QColor(160, 160, 160), black, white, white, face);
    p.setColor(QPalette::Midlight, light);
    p.setColor(QPalette::Shadow, black);
    p.setColor(QPalette::Highlight, navy);
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, black);
    p.setColor(QPalette::Link, QColor(0, 0, 255));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, shadow);
    p.setColor(QPalette::Disabled, QPalette::Base, face);
    return p;
}

namespace {

void applyTo(QWidget *w)
{
    const QVariant size = w->property("winFontSize");
    const QVariant bold = w->property("winBold");
    const QVariant underline = w->property("winUnderline");
    // One property is enough to replace the whole font; the others fall back to 8 points, not
    // bold, not underlined.
    if (size.isValid() || bold.isValid() || underline.isValid())
        w->setFont(
            designFont(size.isValid() ? size.toInt() : 8, bold.toBool(), underline.toBool()));

    QPalette palette = w->palette();
    bool changed = false;
    const QColor text = namedColor(w->property("winColor").toString());
    // Setting a role without naming a group covers the disabled state too, so a coloured text is
    // not greyed.
    if (text.isValid()) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, text);
        changed = true;
    }
    const QColor back = namedColor(w->property("winBackColor").toString());
    if (back.isValid()) {
        palette.setColor(QPalette::Window, back);
        palette.setColor(QPalette::Button, back);
        w->setAutoFillBackground(true);
        changed = true;
    }
    if (changed)
        w->setPalette(palette);
}

} // namespace

void applyDesignLook(QWidget *root)
{
    // The root's font comes first: children without font properties inherit it.
    root->setFont(designFont(8));
    applyTo(root);
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *w : children)
        applyTo(w);
}

namespace {

QFont narrowerCut(QFont font)
{
    font.setStretch(QFont::SemiCondensed);
    return font;
}

// Lifts an earlier narrowing, so a widget that was condensed for a long text gets its normal width
// back for a short one.
QFont fullCut(QFont font)
{
    font.setStretch(QFont::AnyStretch);
    return font;
}

int textWidth(const QFont &font, const QString &text, bool mnemonic)
{
    return QFontMetrics(font).size(mnemonic ? Qt::TextShowMnemonic : 0, text).width();
}

// The room a widget's frame, indicator and margins take beside its text.
int chromeWidth(QWidget *w, const QString &text, bool mnemonic)
{
    if (qobject_cast<QLabel *>(w))
        return w->sizeHint().width() - textWidth(w->font(), text, mnemonic);
    return std::max(0, w->sizeHint().width() - textWidth(w->font(), text, mnemonic));
}

QString textOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *link = qobject_cast<LinkPanel *>(w))
        return link->caption();
    return {};
}

void setTextOf(QWidget *w, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(text);
}

bool takesText(QWidget *w)
{
    auto *label = qobject_cast<QLabel *>(w);
    if (label && (label->wordWrap() || !label->pixmap().isNull()))
        return false;
    // Has to come before the QAbstractButton test below, which a SpeedButton would pass.
    if (qobject_cast<SpeedButton *>(w))
        return false;
    return label || qobject_cast<LinkPanel *>(w) || qobject_cast<QAbstractButton *>(w);
}

} // namespace

// A text cut with an ellipsis is reported as fitting too; fits is false just when elide is off and
// the condensed font is still too wide. With 100 pixels of room, a text 120 wide in full and 95
// condensed comes back whole and condensed; at 105 condensed it is elided or reported as not
// fitting.
FittedText fitText(const QFont &font, const QString &text, int width, bool elide, bool mnemonic)
{
    const QFont full = fullCut(font);
    if (textWidth(full, text, mnemonic) <= width)
        return {full, text, true};
    const QFont narrow = narrowerCut(font);
    if (textWidth(narrow, text, mnemonic) <= width)
        return {narrow, text, true};
    if (!elide)
        return {narrow, text, false};
    const QString cut = QFontMetrics(narrow).elidedText(text, Qt::ElideRight, std::max(0, width),
                                                        mnemonic ? Qt::TextShowMnemonic : 0);
    return {narrow, cut, true};
}

// Each spelling is tried in full and then condensed before the next gets its turn, so the list
// runs in order of preference. If none fits, the last is shrunk pixel by pixel: from 11 with a
// smallestPixelSize of 9 it tries 10 and 9, then comes back whole with fits false. The font needs
// its size set in pixels; pixelSize() is -1 otherwise and the loop does not start.
FittedText fitFigure(const QFont &font, const QStringList &spellings, int width,
                     int smallestPixelSize)
{
    if (spellings.isEmpty())
        return {fullCut(font), QString(), true};
    for (const QString &spelling : spellings) {
        FittedText fitted = fitText(font, spelling, width, false);
        if (fitted.fits)
            return fitted;
    }
    // A count has no larger unit: it shrinks instead, and stays whole.
    QFont smaller = narrowerCut(font);
    const QString &last = spellings.last();
    while (smaller.pixelSize() > smallestPixelSize) {
        smaller.setPixelSize(smaller.pixelSize() - 1);
        if (textWidth(smaller, last, false) <= width)
            return {smaller, last, true};
    }
    return {smaller, last, false};
}

void fitTextToBox(QWidget *w)
{
    if (!takesText(w))
        return;
    const QString text = textOf(w);
    if (text.isEmpty())
        return;
    auto *label = qobject_cast<QLabel *>(w);
    auto *link = qobject_cast<LinkPanel *>(w);
    const bool mnemonic = !label && !link;
    QRect g = w->geometry();
    const int chrome = chromeWidth(w, text, mnemonic);
    const FittedText fitted = fitText(w->font(), text, g.width() - chrome, false, mnemonic);
    const bool narrowed = fitted.font.stretch() == QFont::SemiCondensed;
    w->setFont(fitted.font);
    if (narrowed && fitted.fits)
        return; // in its place as designed
    const QSize hint = w->sizeHint();
    if (!fitted.fits) {
        // Right-aligned labels and links keep their right edge and grow to the left.
        // QRect::right() is left + width - 1, hence the + 1: with right at 99 and a hint of 40,
        // left becomes 60.
        if (link || (label && (label->alignment() & Qt::AlignRight)))
            g.setLeft(g.right() - hint.width() + 1);
        else
            g.setWidth(hint.width());
    }
    // Boxes and radios ask for a few spare pixels of height that their text
    // does not need; only labels grow downwards.
    if (label && hint.height() > g.height())
        g.setHeight(hint.height());
    w->setGeometry(g);
}

void setFittedText(QWidget *w, const QString &text)
{
    const bool mnemonic = qobject_cast<QAbstractButton *>(w) != nullptr;
    w->setFont(fullCut(w->font()));
    // The whole text goes in first, at full width, because chromeWidth compares the size hint with
    // the text the widget holds.
    setTextOf(w, text);
    const int room = w->width() - chromeWidth(w, text, mnemonic);
    const FittedText fitted = fitText(w->font(), text, room, true, mnemonic);
    w->setFont(fitted.font);
    if (fitted.text != text)
        setTextOf(w, fitted.text);
}

void setFittedFigure(QWidget *w, const QStringList &spellings)
{
    const QString whole = spellings.value(0);
    // A figure shrunk before starts again from the box's own size.
    QFont font = fullCut(w->font());
    // The first call stores the size in this property before fitFigure can shrink the font; later
    // calls read it back.
    const QVariant ownPixels = w->property("winFigurePixels");
    if (ownPixels.isValid())
        font.setPixelSize(ownPixels.toInt());
    else
        w->setProperty("winFigurePixels", font.pixelSize());
    w->setFont(font);
    setTextOf(w, whole);
    const int room = w->width() - chromeWidth(w, whole, false);
    const FittedText fitted = fitFigure(w->font(), spellings, room, kSmallestFigurePixels);
    w->setFont(fitted.font);
    if (fitted.text != whole)
        setTextOf(w, fitted.text);
    w->setToolTip(fitted.text != whole ? whole : QString());
}

void keepBlankBetween(QLabel *title, QWidget *value)
{
    const int blank = QFontMetrics(fullCut(title->font())).horizontalAdvance(QLatin1Char(' '));
    const int room = value->x() - title->x() - blank;
    const FittedText fitted = fitText(title->font(), title->text(), room, false);
    title->setFont(fitted.font);
    const int needed = textWidth(fitted.font, title->text(), false);
    // The title shrinks to the room before the value but not below its own text, and it never gets
    // wider than it was.
    title->resize(std::min(title->width(), std::max(room, needed)), title->height());
    if (fitted.fits)
        return;
    QRect g = value->geometry();
    // Moves the left edge alone, so the value gives up width: with the title at 10, 95 pixels
    // needed and a blank of 4, it starts at 109.
    g.setLeft(title->x() + needed + blank);
    value->setGeometry(g);
}

} // namespace winfont
