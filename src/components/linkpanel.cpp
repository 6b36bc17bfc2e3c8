/*
 * Remembers a left press in m_pressed and lets the release decide, by its position, whether
 * clicked() is emitted.
 */
#include "components/linkpanel.h"

#include <QMouseEvent>
#include <QPainter>

LinkPanel::LinkPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Without this a child widget lets its parent's background show through.
    setAutoFillBackground(true);
}

void LinkPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

QSize LinkPanel::sizeHint() const
{
    // The extra 4 pixels leave 2 on each side of the centred caption.
    return fontMetrics().size(Qt::TextSingleLine, m_caption) + QSize(4, 4);
}

void LinkPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setFont(font());
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

void LinkPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void LinkPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed && event->button() == Qt::LeftButton;
    // Cleared before clicked() goes out, and after a release outside too, so one press gives one
    // click at most.
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->accept();
    if (wasPressed && rect().contains(event->position().toPoint()))
        emit clicked();
}
