#pragma once

#include "components/trayshell.h"

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

// The program's icon in the notification area. It adds, changes and removes
// the icon through a TrayShell and turns the shell's mouse reports into
// events: a left release fires OnClick, a double click OnDblClick, a right
// release shows PopupMenu at the pointer and then fires OnRightClick.
//
// Nothing reaches the shell before Active is set. Icon and ToolTip changes
// are sent only while the icon is active; the tip keeps at most 62
// characters. An icon added with an empty tip sends itself one refresh once
// the event loop runs, so an image and tip set just after activation still
// arrive.
class TTrayIcon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(QIcon Icon READ Icon WRITE setIcon)
    Q_PROPERTY(QString ToolTip READ ToolTip WRITE setToolTip)

public:
    static constexpr int kMaxTipLength = 62;

    using NotifyEvent = std::function<void(TTrayIcon *sender)>;
    using MouseEvent = std::function<void(TTrayIcon *sender, Qt::MouseButton button,
                                          Qt::KeyboardModifiers shift, int x, int y)>;
    using ShellFactory = std::function<std::unique_ptr<TrayShell>()>;

    // Uses the shell the factory makes (the desktop's by default).
    explicit TTrayIcon(QObject *owner = nullptr);
    TTrayIcon(std::unique_ptr<TrayShell> shell, QObject *owner = nullptr);
    ~TTrayIcon() override;

    bool Active() const { return m_active; }
    void setActive(bool active);
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon &icon);
    QString ToolTip() const { return m_tip; }
    void setToolTip(const QString &tip);
    // Not owned: its owner keeps it alive as long as this icon.
    QMenu *PopupMenu() const { return m_menu; }
    void setPopupMenu(QMenu *menu) { m_menu = menu; }

    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    MouseEvent OnRightClick;

    // Whether the desktop has a notification area to show the icon in.
    bool isAvailable() const;
    TrayShell *shell() const { return m_shell.get(); }

    // Replaces the shell that new icons get (tests hand in fakes); returns
    // the factory installed before. An empty factory restores the desktop's.
    static ShellFactory setShellFactory(ShellFactory factory);

    // Where the pointer is when a right release is handled; tests replace it.
    std::function<QPoint()> cursorPosition;

private:
    TrayIconRecord record() const;
    void AddIcon();
    void ModifyIcon();
    void DeleteIcon();
    void refresh();
    void DoRightClick();
    void handleEvent(TrayMouseEvent event);

    std::unique_ptr<TrayShell> m_shell;
    bool m_active = false;
    QIcon m_icon;
    QString m_tip;
    QMenu *m_menu = nullptr;
};
