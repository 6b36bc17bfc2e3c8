#pragma once

#include "components/skinlabel.h"

#include <functional>
#include <QPoint>

class QMenu;

// A label that names a popup menu, as the skinned window's menu bar is made
// of them. The menu never opens by itself (a right click shows nothing); the
// window's click handler opens it at a place of its choosing with popup().
class LabelMenu : public SkinLabel
{
    Q_OBJECT

public:
    explicit LabelMenu(QWidget *parent = nullptr);

    void setPopupMenu(QMenu *menu) { m_menu = menu; }
    QMenu *popupMenu() const { return m_menu; }

    // Opens the menu at a screen point and returns when it has closed (after
    // the chosen item's handler has run).
    void popup(const QPoint &screenPos);

    // Replaces how menus are opened (tests look at where a menu would open
    // instead of waiting for it). Returns the hook installed before.
    using PopupHook = std::function<void(QMenu *, const QPoint &)>;
    static PopupHook setPopupHook(PopupHook hook);

private:
    QMenu *m_menu = nullptr;
};
