#pragma once

#include "components/trayshell.h"

#include <QEvent>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

// A notification area that records what it is told, for tests. Each call is
// kept as "add", "modify" or "remove" with the record it came with.
//
// Mouse activity is played back as Qt reports it from a real icon: press()
// raises the activation reason of that button's press with the button held,
// release() lets it go, and the shell turns both into the owner's events.
// Like Qt's icon, which is a window of its own, the fake has a window that a
// modal window can block: while it is blocked, presses and releases reach
// nobody.
class FakeTrayShell : public TrayShell
{
public:
    struct Call
    {
        QString op;
        TrayIconRecord record;
    };

    FakeTrayShell() : m_window(std::make_unique<IconWindow>()) {}

    void add(const TrayIconRecord &r) override { calls.push_back({QStringLiteral("add"), r}); }
    void modify(const TrayIconRecord &r) override
    {
        calls.push_back({QStringLiteral("modify"), r});
    }
    void remove(const TrayIconRecord &r) override
    {
        calls.push_back({QStringLiteral("remove"), r});
    }
    bool isAvailable() const override { return available; }

    void press(Qt::MouseButton button)
    {
        if (blocked())
            return;
        switch (button) {
        case Qt::LeftButton:
            activated(QSystemTrayIcon::Trigger, button);
            break;
        case Qt::RightButton:
            activated(QSystemTrayIcon::Context, button);
            break;
        default:
            activated(QSystemTrayIcon::MiddleClick, button);
            break;
        }
    }
    // The second press of a double click: Qt reports it alone.
    void pressAgain()
    {
        if (!blocked())
            activated(QSystemTrayIcon::DoubleClick, Qt::LeftButton);
    }
    void release(Qt::MouseButton button)
    {
        if (!blocked())
            released(button);
    }
    void click(Qt::MouseButton button)
    {
        press(button);
        release(button);
    }
    void doubleClick()
    {
        click(Qt::LeftButton);
        pressAgain();
        release(Qt::LeftButton);
    }
    // A desktop that reports a whole click at once, no button held.
    void activate(QSystemTrayIcon::ActivationReason reason) { activated(reason, Qt::NoButton); }

    // Whether a modal window keeps input from the icon's window.
    bool blocked() const { return m_window->blocked; }

    QStringList ops() const
    {
        QStringList list;
        for (const Call &c : calls)
            list << c.op;
        return list;
    }

    std::vector<Call> calls;
    bool available = true;

private:
    // The icon's window: a small top-level window of its own, shown (as the
    // icon is) but out of the way.
    struct IconWindow : QWidget
    {
        IconWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
        {
            setAttribute(Qt::WA_ShowWithoutActivating);
            setAttribute(Qt::WA_QuitOnClose, false);
            setGeometry(-100, -100, 16, 16);
            show();
        }
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::WindowBlocked)
                blocked = true;
            else if (e->type() == QEvent::WindowUnblocked)
                blocked = false;
            return QWidget::event(e);
        }
        bool blocked = false;
    };
    std::unique_ptr<IconWindow> m_window;
};
