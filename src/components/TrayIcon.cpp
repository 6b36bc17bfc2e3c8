/*
 * Mirrors an icon and its tip into a TrayShell and routes the shell's mouse events to the
 * callbacks. Each call to the shell carries a fresh record() of the current state, and
 * ModifyIcon() drops changes while the icon is inactive. The shell holds a handler that captures
 * this object, so the destructor detaches it.
 */
#include "components/TrayIcon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>

namespace {

TTrayIcon::ShellFactory &shellFactory()
{
    static TTrayIcon::ShellFactory factory;
    return factory;
}

std::unique_ptr<TrayShell> makeShell()
{
    // Asked once per icon, so a new factory affects only icons created later.
    if (const TTrayIcon::ShellFactory &f = shellFactory())
        return f();
    return std::make_unique<QtTrayShell>();
}

} // namespace

TTrayIcon::TTrayIcon(QObject *owner) : TTrayIcon(makeShell(), owner) {}

TTrayIcon::TTrayIcon(std::unique_ptr<TrayShell> shell, QObject *owner)
    : QObject(owner), cursorPosition([] { return QCursor::pos(); }), m_shell(std::move(shell))
{
    m_shell->setEventHandler([this](TrayMouseEvent e) { handleEvent(e); });
}

TTrayIcon::~TTrayIcon()
{
    if (m_active)
        DeleteIcon();
    // Detached before the members go, so the shell cannot call back into a partly destroyed icon.
    m_shell->setEventHandler({});
}

TTrayIcon::ShellFactory TTrayIcon::setShellFactory(ShellFactory factory)
{
    return std::exchange(shellFactory(), std::move(factory));
}

bool TTrayIcon::isAvailable() const
{
    return m_shell->isAvailable();
}

TrayIconRecord TTrayIcon::record() const
{
    TrayIconRecord r;
    r.icon = m_icon;
    r.tip = m_tip;
    return r;
}

void TTrayIcon::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        AddIcon();
    else
        DeleteIcon();
}

void TTrayIcon::setIcon(const QIcon &icon)
{
    // Copies of one icon share a cache key and are not sent again; an icon built anew has its own
    // key and is.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    ModifyIcon();
}

void TTrayIcon::setToolTip(const QString &tip)
{
    // Length counts UTF-16 units. If a pair occupies positions 61 and 62, the cut at 62 keeps only
    // its first half, which is then dropped, leaving 61.
    QString cut = tip.left(kMaxTipLength);
    // never leave half of a surrogate pair at the end
    if (!cut.isEmpty() && cut.back().isHighSurrogate() && cut.size() < tip.size())
        cut.chop(1);
    m_tip = cut;
    ModifyIcon();
}

void TTrayIcon::AddIcon()
{
    m_shell->add(record());
    // Queued, so it runs after the current code returns and sends whatever icon and tip are set by
    // then; if the icon was deactivated meanwhile, ModifyIcon() sends nothing.
    if (m_tip.isEmpty())
        QMetaObject::invokeMethod(this, &TTrayIcon::refresh, Qt::QueuedConnection);
}

void TTrayIcon::ModifyIcon()
{
    if (!m_active)
        return;
    m_shell->modify(record());
}

void TTrayIcon::DeleteIcon()
{
    m_shell->remove(record());
}

void TTrayIcon::refresh()
{
    setToolTip(m_tip);
}

void TTrayIcon::handleEvent(TrayMouseEvent event)
{
    switch (event) {
    case TrayMouseEvent::LeftButtonUp:
        if (OnClick)
            OnClick(this);
        break;
    case TrayMouseEvent::LeftButtonDoubleClick:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case TrayMouseEvent::RightButtonUp:
        DoRightClick();
        break;
    case TrayMouseEvent::LeftButtonDown:
    case TrayMouseEvent::RightButtonDown:
    case TrayMouseEvent::Other:
        break;
    }
}

void TTrayIcon::DoRightClick()
{
    const QPoint p = cursorPosition();
    if (m_menu) {
        // Let queued work (a pending refresh among it) run before the menu
        // takes over the event loop; exec() returns once the menu closed and
        // the chosen item's handler has run.
        const QPointer<TTrayIcon> self(this);
        // Both the queued work and the menu's handlers may delete the menu or this icon, so each
        // is checked again before it is used.
        const QPointer<QMenu> menu(m_menu);
        QCoreApplication::processEvents();
        if (menu)
            menu->exec(p);
        if (!self)
            return;
    }
    if (OnRightClick)
        OnRightClick(this, Qt::RightButton, Qt::NoModifier, p.x(), p.y());
}
