#include "components/modaldialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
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

namespace {

// Some window managers give every dialog a minimise button whatever it asks
// for (openbox keeps it against the hints, and minimises the owner with the
// dialog). A modal dialog minimised leaves its owner blocked, and nothing on
// screen to click: both come straight back, as a dialog without a minimise
// box would never have gone.
class StayUp : public QObject
{
public:
    StayUp(QWidget *dialog, QWidget *owner) : QObject(dialog), m_owner(owner) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::WindowStateChange && dialog->isMinimized() &&
            dialog->windowModality() != Qt::NonModal) {
            QTimer::singleShot(0, dialog, [dialog, owner = m_owner] {
                if (owner && owner->isMinimized())
                    owner->showNormal();
                dialog->showNormal();
                dialog->raise();
                dialog->activateWindow();
            });
        }
        return false;
    }

    QPointer<QWidget> m_owner;
};

void keepUp(QWidget *dialog, QWidget *owner)
{
    // Found by its name: without a meta-object of its own, a cast would
    // take any child for it.
    const QString name = QStringLiteral("modal-stay-up");
    auto *guard =
        static_cast<StayUp *>(dialog->findChild<QObject *>(name, Qt::FindDirectChildrenOnly));
    if (!guard) {
        guard = new StayUp(dialog, owner);
        guard->setObjectName(name);
        dialog->installEventFilter(guard);
    }
    guard->m_owner = owner;
}

} // namespace

void makeModalTo(QWidget *dialog, QWidget *owner)
{
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    if (!owner)
        return;
    keepUp(dialog, owner->window());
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

namespace {

void raiseNow(QWidget *owner)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w == owner || !w->isVisible() || w->windowModality() == Qt::NonModal)
            continue;
        if (!belongsTo(w, owner))
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

// A window manager puts a window it maps again on top when it gets round to
// it, which may be after the dialog's raise was done: the dialog is raised
// once more when the owner's window is on screen (or after two seconds at
// the latest, for a desktop that never says so).
class RaiseWhenExposed : public QObject
{
public:
    explicit RaiseWhenExposed(QWidget *owner) : QObject(owner), m_owner(owner)
    {
        owner->windowHandle()->installEventFilter(this);
        QTimer::singleShot(2000, this, [this] { finish(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { finish(); });
        return false;
    }

private:
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        raiseNow(m_owner);
        deleteLater();
    }

    QWidget *m_owner;
    bool m_done = false;
};

} // namespace

void raiseModalChildren(QWidget *owner)
{
    raiseNow(owner);
    const QWindow *window = owner->windowHandle();
    if (window && !window->isExposed())
        new RaiseWhenExposed(owner);
}

} // namespace modal
