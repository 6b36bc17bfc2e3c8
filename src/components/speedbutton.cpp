/*
 * Draws a button by hand from a glyph, a caption and a one-pixel frame. The setters and the enter
 * and leave handlers store state and call update(); paintEvent then reads that state, together
 * with the base class's down, checked and enabled flags, and asks shownGlyph for the picture. A
 * disabled picture is optional: without one the style derives it from the normal glyph.
 */
#include "components/speedbutton.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

SpeedButton::SpeedButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void SpeedButton::setGlyphName(const QString &name)
{
    m_glyphName = name;
    m_glyph = name.isEmpty() ? QPixmap() : QPixmap(name);
    update();
}

void SpeedButton::setDisabledGlyphName(const QString &name)
{
    m_disabledName = name;
    m_disabled = name.isEmpty() ? QPixmap() : QPixmap(name);
    update();
}

// Takes names and loaded pictures together, so nothing is read again and the name getters stay in
// step with what is drawn. other must not be null.
void SpeedButton::assignGlyph(const SpeedButton *other)
{
    m_glyphName = other->m_glyphName;
    m_disabledName = other->m_disabledName;
    m_glyph = other->m_glyph;
    m_disabled = other->m_disabled;
    update();
}

QPixmap SpeedButton::shownGlyph() const
{
    if (isEnabled() || m_glyph.isNull())
        return m_glyph;
    if (!m_disabled.isNull())
        return m_disabled;
    // A one-image glyph is greyed the way the style greys disabled icons.
    QStyleOption option;
    option.initFrom(this);
    return style()->generatedIconPixmap(QIcon::Disabled, m_glyph, &option);
}

void SpeedButton::setFlat(bool flat)
{
    m_flat = flat;
    update();
}

// Glyph and caption are stacked, so the larger width counts and the heights add up: a 32x32 glyph
// over a 40x13 caption gives 40x45, and 46x51 with the spare pixels.
QSize SpeedButton::sizeHint() const
{
    QSize size = m_glyph.isNull() ? QSize(0, 0) : m_glyph.size();
    if (!text().isEmpty()) {
        const QSize t = fontMetrics().size(Qt::TextShowMnemonic, text());
        size = QSize(qMax(size.width(), t.width()), size.height() + t.height());
    }
    return size + QSize(6, 6);
}

void SpeedButton::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SpeedButton::leaveEvent(QEvent *event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// A window hidden with the pointer over the button sends it no leave; shown
// again, the button would wear the frame of a pointer that is long gone.
void SpeedButton::hideEvent(QHideEvent *event)
{
    m_hot = false;
    setAttribute(Qt::WA_UnderMouse, false);
    QAbstractButton::hideEvent(event);
}

void SpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    const bool down = isDown() || isChecked();
    // A flat button that is checked keeps its frame without the pointer; a disabled one gets none
    // from hovering.
    const bool framed = !m_flat || down || (m_hot && isEnabled());
    if (framed) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        // Light above and dark below look raised; swapping the pens when down makes the button
        // look sunken.
        p.setPen(down ? dark : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    const int shift = down ? 1 : 0;
    const QPixmap pm = shownGlyph();
    const QString caption = text();
    const int textHeight = caption.isEmpty() ? 0 : fontMetrics().height();
    const int contentHeight = (pm.isNull() ? 0 : pm.height()) + textHeight;
    // Centres the stack, one pixel lower when down: in a height of 60, a glyph of 32 and a text of
    // 14 start at 7, or at 8 when pressed.
    int y = (r.height() - contentHeight) / 2 + shift;
    if (!pm.isNull()) {
        p.drawPixmap((r.width() - pm.width()) / 2 + shift, y, pm);
        y += pm.height();
    }
    if (!caption.isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::ButtonText));
        p.drawText(QRect(shift, y, r.width(), textHeight),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
    }
}
