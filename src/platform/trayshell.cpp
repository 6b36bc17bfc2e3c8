/*
 * Shows one tray icon through QSystemTrayIcon and turns its activation signals into
 * TrayMouseEvents for the owner's handler. add and modify both copy the record's image and tip and
 * then try to show the icon. m_wanted, set by add and cleared by remove, keeps a modify outside
 * that span from bringing the icon up.
 */
#include "platform/trayshell.h"

#include <QSystemTrayIcon>

QtTrayShell::QtTrayShell() : m_icon(std::make_unique<QSystemTrayIcon>())
{
    // The icon is also the connection's context object, so the connection, and with it the
    // captured this, ends when the icon is destroyed.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         switch (reason) {
                         case QSystemTrayIcon::Trigger:
                             deliver(TrayMouseEvent::LeftButtonUp);
                             break;
                         case QSystemTrayIcon::DoubleClick:
                             deliver(TrayMouseEvent::LeftButtonDoubleClick);
                             break;
                         case QSystemTrayIcon::Context:
                             deliver(TrayMouseEvent::RightButtonUp);
                             break;
                         default:
                             deliver(TrayMouseEvent::Other);
                             break;
                         }
                     });
}

QtTrayShell::~QtTrayShell() = default;

void QtTrayShell::apply(const TrayIconRecord &record)
{
    m_icon->setIcon(record.icon);
    m_icon->setToolTip(record.tip);
}

// Qt refuses to show an icon without an image, so an icon added before its
// image is known appears with the first change that brings one.
void QtTrayShell::showIfWanted()
{
    if (m_wanted && !m_icon->icon().isNull() && !m_icon->isVisible())
        m_icon->show();
}

void QtTrayShell::add(const TrayIconRecord &record)
{
    m_wanted = true;
    apply(record);
    showIfWanted();
}

void QtTrayShell::modify(const TrayIconRecord &record)
{
    apply(record);
    showIfWanted();
}

void QtTrayShell::remove(const TrayIconRecord &)
{
    m_wanted = false;
    // The image and tip stay on the hidden icon until the next add or modify replaces them.
    m_icon->hide();
}

bool QtTrayShell::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayShell::isShown() const
{
    return m_icon->isVisible();
}
