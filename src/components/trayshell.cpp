/*
 * Translates the tray icon's activation reasons into press and release events for the owner.
 * QtTrayShell passes each reason with the buttons held to TrayShell::activated, which delivers the
 * press and either the release too or a note of the button still down. In the second case
 * ReleaseWatch filters the application's events until that button goes up, then calls released.
 */
#include "components/trayshell.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>

void TrayShell::activated(QSystemTrayIcon::ActivationReason reason, Qt::MouseButtons held)
{
    TrayMouseEvent press = TrayMouseEvent::Other;
    TrayMouseEvent release = TrayMouseEvent::Other;
    Qt::MouseButton button = Qt::NoButton;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        press = TrayMouseEvent::LeftButtonDown;
        release = TrayMouseEvent::LeftButtonUp;
        button = Qt::LeftButton;
        break;
    case QSystemTrayIcon::DoubleClick:
        press = TrayMouseEvent::LeftButtonDoubleClick;
        release = TrayMouseEvent::LeftButtonUp;
        button = Qt::LeftButton;
        break;
    case QSystemTrayIcon::Context:
        press = TrayMouseEvent::RightButtonDown;
        release = TrayMouseEvent::RightButtonUp;
        button = Qt::RightButton;
        break;
    default:
        // Other reasons, such as a middle click, give one event and leave a noted press as it is.
        deliver(TrayMouseEvent::Other);
        return;
    }
    // Trigger with the left button held delivers LeftButtonDown and leaves the release pending;
    // with no button held it delivers LeftButtonDown and LeftButtonUp in a row.
    const bool whole = !(held & button);
    // Set before the press is delivered, so the state is already right while the owner's handler
    // runs.
    m_pressed = whole ? Qt::NoButton : button;
    deliver(press);
    if (whole)
        deliver(release);
}

void TrayShell::released(Qt::MouseButton button)
{
    // NoButton needs its own test, as it would otherwise match m_pressed when no press is pending.
    if (button == Qt::NoButton || button != m_pressed)
        return;
    // Cleared before the handler runs, so a second report of the same release is ignored even if
    // the handler opens a menu with its own event loop.
    m_pressed = Qt::NoButton;
    deliver(button == Qt::LeftButton ? TrayMouseEvent::LeftButtonUp
                                     : TrayMouseEvent::RightButtonUp);
}

// The icon's own window takes the pointer with the press, so the release of
// that press comes to it too; it is seen here, as Qt passes it on to
// nobody. The owner hears of it once the icon has finished with the event.
class QtTrayShell::ReleaseWatch : public QObject
{
public:
    explicit ReleaseWatch(QtTrayShell &shell) : m_shell(shell) {}

    void arm()
    {
        if (!m_armed && QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
        m_armed = true;
    }
    void disarm()
    {
        if (m_armed && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        m_armed = false;
    }
    ~ReleaseWatch() override { disarm(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == m_shell.pressedButton()) {
            const Qt::MouseButton button = m_shell.pressedButton();
            disarm();
            // Runs from the event loop after this event is done. With the watch as context, the
            // call is dropped if the watch is destroyed first, and released checks the button
            // again in case the pending press has changed.
            QTimer::singleShot(0, this, [this, button] { m_shell.released(button); });
        }
        // The event is only observed: the base filter returns false, so it still reaches its
        // receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    QtTrayShell &m_shell;
    bool m_armed = false;
};

QtTrayShell::QtTrayShell()
    : m_icon(std::make_unique<QSystemTrayIcon>()), m_watch(std::make_unique<ReleaseWatch>(*this))
{
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         activated(reason, QGuiApplication::mouseButtons());
                         // Checked after activated, which leaves a button noted only when its
                         // release is still to come.
                         if (pressedButton() != Qt::NoButton)
                             m_watch->arm();
                     });
}

// Defined here because the unique_ptr needs the complete ReleaseWatch to delete it. The watch goes
// before the icon, in reverse order of declaration, and takes its event filter with it.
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
    // Before add or after remove this updates the image and tip but leaves the icon hidden.
    apply(record);
    showIfWanted();
}

void QtTrayShell::remove(const TrayIconRecord &)
{
    // Without this, a later modify would bring the icon back.
    m_wanted = false;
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
