/*
 * Keeps a label's whole text apart from the wording that fits on it. The text setters store it in
 * caption form, plus the spellings when it is a figure, then go through showFitted, which picks
 * font and wording for the fit width and may resize the label. A later setFitWidth starts again
 * from the stored text, so a wider limit brings back what was cut. The mouse handlers turn a left
 * press and release into clicked().
 */
#include "components/skinlabel.h"

#include "components/winfont.h"

#include <QEvent>
#include <QMouseEvent>

SkinLabel::SkinLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
    // A right click on the label shows nothing, not even the window's menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// A doubled ampersand gives one and a single one is dropped, also at the very end: "&File && more"
// becomes "File & more".
QString SkinLabel::shownText(const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&')
                shown += u'&', ++i;
            continue;
        }
        shown += caption.at(i);
    }
    return shown;
}

void SkinLabel::setCaption(const QString &caption)
{
    m_spellings.clear();
    m_caption = caption;
    showFitted(shownText(caption));
}

void SkinLabel::setText(const QString &text)
{
    m_spellings.clear();
    m_caption = text;
    // Doubled so that shownText gives the text back unchanged: "A&B" is kept as "A&&B".
    m_caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    showFitted(text);
}

void SkinLabel::setFigure(const QStringList &spellings)
{
    const QString whole = spellings.value(0);
    m_caption = whole;
    m_caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_spellings = spellings;
    showFitted(whole);
}

void SkinLabel::setFitWidth(int width)
{
    m_fitWidth = width;
    showFitted(fullText());
}

void SkinLabel::showFitted(const QString &shown)
{
    if (m_fitWidth <= 0 || !pixmap().isNull()) {
        QLabel::setText(shown);
        fitToText();
        return;
    }
    // setFont below raises a FontChange while the old text is still in place; the flag keeps
    // changeEvent from sizing the label to it.
    m_fitting = true;
    const int margins = 2 * margin() + contentsMargins().left() + contentsMargins().right();
    const winfont::FittedText fitted = fitInto(shown, m_fitWidth - margins);
    setFont(fitted.font);
    QLabel::setText(fitted.text);
    m_fitting = false;
    fitToText();
    if (width() > m_fitWidth)
        resize(m_fitWidth, height());
}

winfont::FittedText SkinLabel::fitInto(const QString &shown, int room)
{
    // Every new text or figure starts from the label's own size.
    QFont own = font();
    // Once a figure has shrunk the font, font() holds the smaller size, so the remembered one is
    // put back before measuring.
    if (m_figurePixels > 0)
        own.setPixelSize(m_figurePixels);
    if (m_spellings.isEmpty()) {
        // Cleared just when a figure set it, so a plain text leaves the owner's tooltip alone.
        if (m_figureTip)
            setToolTip(QString());
        m_figureTip = false;
        return winfont::fitText(own, shown, room, true);
    }
    const winfont::FittedText fitted =
        winfont::fitFigure(own, m_spellings, room, winfont::kSmallestFigurePixels);
    if (fitted.font.pixelSize() != own.pixelSize())
        m_figurePixels = own.pixelSize();
    m_figureTip = fitted.text != m_spellings.first();
    setToolTip(m_figureTip ? m_spellings.first() : QString());
    return fitted;
}

void SkinLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    fitToText();
}

void SkinLabel::fitToText()
{
    if (m_autoSize && pixmap().isNull())
        resize(sizeHint());
}

void SkinLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fitting)
        fitToText();
}

void SkinLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void SkinLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = m_pressed;
    // Reset before clicked() goes out, so a slot that runs its own event loop finds no press
    // pending.
    m_pressed = false;
    event->accept();
    if (wasPressed && inside)
        emit clicked();
}

void SkinLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (hasMouseTracking())
        emit mouseMoved();
}
