#include "components/UrlLabel.h"

#include "components/handcursor.h"
#include "components/winfont.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>

namespace {

const QColor kPurple(0x80, 0x00, 0x80);
const QColor kBlue(0x00, 0x00, 0xFF);

TUrlLabel::Opener &opener()
{
    static TUrlLabel::Opener current;
    return current;
}

bool openLink(const QUrl &url)
{
    if (const TUrlLabel::Opener &custom = opener())
        return custom(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

TUrlLabel::TUrlLabel(QWidget *parent) : QLabel(parent), m_activeColor(kPurple)
{
    setCursor(handCursor());
    // the pointer's shape follows it over the text and off it
    setMouseTracking(true);
    setFontColor(kBlue);
    // Only the underline is set, so family and size still follow the window.
    QFont f;
    f.setUnderline(true);
    setFont(f);
    m_menu = new QMenu(this);
    m_menu->setFont(winfont::designFont(8));
    m_menu->addAction(tr("Copy"), this, &TUrlLabel::CopyCaption);
}

TUrlLabel::~TUrlLabel() = default;

TUrlLabel::Opener TUrlLabel::setOpener(Opener replacement)
{
    return std::exchange(opener(), std::move(replacement));
}

QString TUrlLabel::target() const
{
    // A blank address, spaces included, falls back to the caption, so a label that shows its own
    // address needs no other.
    return m_url.trimmed().isEmpty() ? text() : m_url;
}

// Lets through http and https with a host, and mailto with a path; the rest gives an empty QUrl,
// which Click() does not open. "readme.txt" is refused for having no scheme, and a "file:" address
// for having another one.
QUrl TUrlLabel::openableUrl(const QString &target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Strict mode rejects malformed input instead of repairing it, so a mistyped address is not
    // opened as something else.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return {};
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? QUrl() : url;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty())
        return url;
    return {};
}

void TUrlLabel::Click()
{
    emit clicked();
    const QUrl url = openableUrl(target());
    if (url.isValid())
        openLink(url);
}

void TUrlLabel::CopyCaption()
{
    QGuiApplication::clipboard()->setText(text());
}

void TUrlLabel::setFontColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QColor TUrlLabel::fontColor() const
{
    return palette().color(QPalette::WindowText);
}

QRect TUrlLabel::textRect() const
{
    if (text().isEmpty())
        return {};
    // Places the text as the alignment does, with left and right swapped in right-to-left layouts.
    // Centred text 80 wide in a room of 200 starts 60 in; text larger than the room is cut to it.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QSize size = fontMetrics().size(Qt::TextSingleLine, text()).boundedTo(room.size());
    return QStyle::alignedRect(layoutDirection(),
                               QStyle::visualAlignment(layoutDirection(), alignment()), size, room);
}

void TUrlLabel::mousePressEvent(QMouseEvent *event)
{
    // Off the text, the press is left to the parent and m_pressed stays unset, so the matching
    // release opens nothing.
    if (!textRect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Saved at each press, so the release restores whatever colour the link had just then.
        m_savedColor = fontColor();
        setFontColor(m_activeColor);
        m_pressed = true;
    }
    QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // The target opens while the link still shows its pressed colour.
        if (textRect().contains(event->position().toPoint()))
            Click();
        setFontColor(m_savedColor);
    }
    QLabel::mouseReleaseEvent(event);
}

void TUrlLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (textRect().contains(event->position().toPoint()))
        setCursor(handCursor());
    else
        setCursor(Qt::ArrowCursor);
    QLabel::mouseMoveEvent(event);
}

void TUrlLabel::leaveEvent(QEvent *event)
{
    // Puts the hand back, as a move off the text may have left the arrow set.
    setCursor(handCursor());
    QLabel::leaveEvent(event);
}

void TUrlLabel::contextMenuEvent(QContextMenuEvent *event)
{
    // Beside the text the event is ignored, so the parent may show a menu of its own.
    if (!textRect().contains(event->pos())) {
        event->ignore();
        return;
    }
    m_menu->exec(event->globalPos());
}
