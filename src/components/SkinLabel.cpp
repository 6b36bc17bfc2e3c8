#include "components/SkinLabel.h"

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
    QLabel::setText(shownText(caption));
    fitToText();
}

void SkinLabel::setText(const QString &text)
{
    m_caption = text;
    m_caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QLabel::setText(text);
    fitToText();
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
    if (event->type() == QEvent::FontChange)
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
