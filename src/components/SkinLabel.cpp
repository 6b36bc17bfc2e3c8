/*
 * Keeps the text as set, accelerator marks included, and derives from it what the label shows.
 * Both text setters and the fit width go through showFitted(), which settles font and text before
 * fitToText() sizes an auto-sized label. A press flag pairs a left press with its release for
 * clicked().
 */
#include "components/SkinLabel.h"

#include "components/WinFont.h"

#include <QEvent>
#include <QMouseEvent>

SkinLabel::SkinLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
    // A right click on the label shows nothing, not even the window's menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

QString SkinLabel::shownText(const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            // A doubled mark yields one "&" and skips its partner; a single or trailing one is
            // dropped. "&File" shows "File", and "A && B" shows "A & B".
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
    m_caption = caption;
    showFitted(shownText(caption));
}

void SkinLabel::setText(const QString &text)
{
    m_caption = text;
    // Doubling the marks lets fullText(), which strips them, return exactly this text.
    m_caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    showFitted(text);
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
    // setFont() can deliver a FontChange at once; the flag keeps changeEvent() from sizing the
    // label to the old text in the new font.
    m_fitting = true;
    const int margins = 2 * margin() + contentsMargins().left() + contentsMargins().right();
    // Margins come off the limit first: a fit width of 100 with a margin of 2 leaves 96 for the
    // text.
    const winfont::FittedText fitted = winfont::fitText(font(), shown, m_fitWidth - margins, true);
    setFont(fitted.font);
    QLabel::setText(fitted.text);
    m_fitting = false;
    fitToText();
    if (width() > m_fitWidth)
        resize(m_fitWidth, height());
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
