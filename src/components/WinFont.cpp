#include "components/WinFont.h"

#include "components/LinkPanel.h"
#include "components/SpeedButton.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace winfont {

int pixelSizeOf(int points)
{
    // 8 pt gives 10.67, which rounds to 11; plain truncation would give 10.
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
    // A missing name yields a default QColor, which is invalid. applyTo relies on this to skip
    // widgets without a colour property, whose name reads as an empty string.
    return colors.value(name);
}

QPalette classicPalette()
{
    const QColor face(192, 192, 192), shadow(128, 128, 128), white(255, 255, 255);
    const QColor black(0, 0, 0), navy(0, 0, 128), light(223, 223, 223);
    // The arguments are, in order: window text, button, light, dark, mid, text, bright text, base
    // and window. They apply to all colour groups, so the Disabled colours have to be set
    // afterwards.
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
    // One mark is enough to replace the whole font; the marks left out fall back to 8 pt, not bold
    // and not underlined.
    if (size.isValid() || bold.isValid() || underline.isValid())
        w->setFont(
            designFont(size.isValid() ? size.toInt() : 8, bold.toBool(), underline.toBool()));

    QPalette palette = w->palette();
    bool changed = false;
    const QColor text = namedColor(w->property("winColor").toString());
    if (text.isValid()) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, text);
        changed = true;
    }
    const QColor back = namedColor(w->property("winBackColor").toString());
    if (back.isValid()) {
        palette.setColor(QPalette::Window, back);
        palette.setColor(QPalette::Button, back);
        // Without this a plain child widget would let its parent's background show through instead
        // of the new Window colour.
        w->setAutoFillBackground(true);
        changed = true;
    }
    if (changed)
        w->setPalette(palette);
}

} // namespace

void applyDesignLook(QWidget *root)
{
    // The root comes first because child widgets without a font of their own inherit from it,
    // including any font its own marks give it in the next call.
    root->setFont(designFont(8));
    applyTo(root);
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *w : children)
        applyTo(w);
}

void fitTextToBox(QWidget *w)
{
    auto *label = qobject_cast<QLabel *>(w);
    if (label && (label->wordWrap() || !label->pixmap().isNull() || label->text().isEmpty()))
        return;
    auto *link = qobject_cast<LinkPanel *>(w);
    if (!label && !link && !qobject_cast<QAbstractButton *>(w))
        return;
    if (qobject_cast<SpeedButton *>(w))
        return;
    QSize hint = w->sizeHint();
    QRect g = w->geometry();
    if (hint.width() > g.width()) {
        // DejaVu is wider than the font the window was laid out in; a
        // narrower cut of it keeps the text in its place when that suffices.
        QFont narrow = w->font();
        narrow.setStretch(QFont::SemiCondensed);
        w->setFont(narrow);
        if (w->sizeHint().width() <= g.width())
            return;
        hint = w->sizeHint();
    }
    if (hint.width() > g.width()) {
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

} // namespace winfont
