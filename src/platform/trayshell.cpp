#include "platform/trayshell.h"

#include <QSystemTrayIcon>

QtTrayShell::QtTrayShell() : m_icon(std::make_unique<QSystemTrayIcon>())
{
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

void QtTrayShell::add(const TrayIconRecord &record)
{
    apply(record);
    m_icon->show();
}

void QtTrayShell::modify(const TrayIconRecord &record)
{
    apply(record);
}

void QtTrayShell::remove(const TrayIconRecord &)
{
    m_icon->hide();
}

bool QtTrayShell::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
