#include "components/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

namespace modal {

Qt::WindowFlags dialogFlags()
{
    // Without CustomizeWindowHint the window manager is left to pick the
    // buttons, and some give every window minimise and maximise.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

void makeModalTo(QWidget *dialog, QWidget *owner)
{
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    if (!owner)
        return;
    // A dialog made without a parent learns its owner here; window modality
    // blocks the transient parent and nothing else.
    dialog->winId();
    owner->window()->winId();
    if (QWindow *window = dialog->windowHandle())
        window->setTransientParent(owner->window()->windowHandle());
}

int execModalTo(QDialog *dialog, QWidget *owner)
{
    makeModalTo(dialog, owner);
    return dialog->exec();
}

namespace {

bool belongsTo(const QWidget *w, const QWidget *owner)
{
    if (w->parentWidget() && w->parentWidget()->window() == owner)
        return true;
    const QWindow *window = w->windowHandle();
    return window && owner->windowHandle() && window->transientParent() == owner->windowHandle();
}

} // namespace

void raiseModalChildren(QWidget *owner)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w == owner || !w->isVisible() || w->windowModality() == Qt::NonModal)
            continue;
        if (!belongsTo(w, owner))
            continue;
        w->raise();
        w->activateWindow();
    }
}

} // namespace modal
