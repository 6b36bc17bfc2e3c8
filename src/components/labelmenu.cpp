/*
 * Opens a label's menu through a replaceable hook shared by all instances, or through
 * QMenu::exec() when none is set.
 */
#include "components/labelmenu.h"

#include <QMenu>

namespace {

LabelMenu::PopupHook &installedHook()
{
    // Built on first use, so static initialisation order does not matter.
    static LabelMenu::PopupHook hook;
    return hook;
}

} // namespace

LabelMenu::LabelMenu(QWidget *parent) : SkinLabel(parent) {}

void LabelMenu::popup(const QPoint &screenPos)
{
    if (!m_menu)
        return;
    if (installedHook()) {
        installedHook()(m_menu, screenPos);
        return;
    }
    m_menu->exec(screenPos);
}

LabelMenu::PopupHook LabelMenu::setPopupHook(PopupHook hook)
{
    PopupHook previous = std::move(installedHook());
    installedHook() = std::move(hook);
    return previous;
}
