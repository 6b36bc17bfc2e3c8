#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

// The record a notification-area icon is added and changed with.
struct TrayIconRecord
{
    quint32 id = 0;
    quint32 flags = 7;               // message + icon + tip
    quint32 callbackMessage = 0x401; // the owner's first private message
    QIcon icon;                      // null while the owner has no image
    QString tip;
};

// Mouse activity over the icon, as the owner is told of it: each press, the
// second press of a double click, and each release.
enum class TrayMouseEvent
{
    LeftButtonDown,
    LeftButtonUp,
    LeftButtonDoubleClick,
    RightButtonDown,
    RightButtonUp,
    Other,
};

// The desktop's notification area: one icon per shell object.
//
// Qt reports activity over the icon by its activation reasons, each raised by
// a press (Trigger for the left button, Context for the right, DoubleClick
// for the second left press, MiddleClick), and no release at all. The shell
// turns them into the owner's events: the reason as a press, then the
// release when that button goes up. A desktop that reports a whole click at
// once (no button is held when the reason arrives) gets its release at once.
class TrayShell
{
public:
    using EventHandler = std::function<void(TrayMouseEvent)>;

    virtual ~TrayShell() = default;
    virtual void add(const TrayIconRecord &record) = 0;
    virtual void modify(const TrayIconRecord &record) = 0;
    virtual void remove(const TrayIconRecord &record) = 0;
    // Whether the desktop has a notification area at all.
    virtual bool isAvailable() const = 0;

    void setEventHandler(EventHandler handler) { m_handler = std::move(handler); }

protected:
    // Qt's report of a press over the icon; held: the buttons down as it
    // arrives.
    void activated(QSystemTrayIcon::ActivationReason reason, Qt::MouseButtons held);
    // A mouse button went up; only the release of the press reported last
    // counts.
    void released(Qt::MouseButton button);
    // The button whose press waits for its release; NoButton when none.
    Qt::MouseButton pressedButton() const { return m_pressed; }

private:
    void deliver(TrayMouseEvent event)
    {
        if (m_handler)
            m_handler(event);
    }

    EventHandler m_handler;
    Qt::MouseButton m_pressed = Qt::NoButton;
};

// The real notification area through QSystemTrayIcon. The icon's menu is
// left to the owner, which opens it on the right button's release.
class QtTrayShell : public TrayShell
{
public:
    QtTrayShell();
    ~QtTrayShell() override;

    void add(const TrayIconRecord &record) override;
    void modify(const TrayIconRecord &record) override;
    void remove(const TrayIconRecord &record) override;
    bool isAvailable() const override;
    // Whether the icon is up in the notification area.
    bool isShown() const;

private:
    class ReleaseWatch;
    void apply(const TrayIconRecord &record);
    void showIfWanted();
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<ReleaseWatch> m_watch;
    bool m_wanted = false;
};
