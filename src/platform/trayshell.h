#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class QSystemTrayIcon;

// The record a notification-area icon is added and changed with.
struct TrayIconRecord
{
    quint32 id = 0;
    quint32 flags = 7;                // message + icon + tip
    quint32 callbackMessage = 0x401;  // the owner's first private message
    QIcon icon;                       // null while the owner has no image
    QString tip;
};

// Mouse activity over the icon, as the shell reports it to the owner.
enum class TrayMouseEvent
{
    LeftButtonUp,
    LeftButtonDoubleClick,
    RightButtonUp,
    Other,
};

// The desktop's notification area: one icon per shell object.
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
    void deliver(TrayMouseEvent event)
    {
        if (m_handler)
            m_handler(event);
    }

private:
    EventHandler m_handler;
};

// The real notification area through QSystemTrayIcon. Qt reports a press of
// the right button as a context request; the icon's menu is left to the
// owner, so that request is passed on as RightButtonUp.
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
    void apply(const TrayIconRecord &record);
    void showIfWanted();
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_wanted = false;
};
