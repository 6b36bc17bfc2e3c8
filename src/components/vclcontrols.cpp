/*
 * Carries a handler's exception or a window's question to a message box. runHandler turns the
 * exception into showErrorBox, which fills a request for showMessageBox; that passes it to the
 * installed hook or, without one, to execBox, which builds a real box. The hook is one slot shared
 * by the whole program, so whoever replaces it for a while has to put the returned one back.
 */
#include "components/vclcontrols.h"

#include "components/modaldialog.h"

#include "core/errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <exception>
#include <memory>

namespace vcl {

namespace {

MessageBoxHook &installedHook()
{
    static MessageBoxHook hook;
    return hook;
}

bool anyTopmostWindowShown()
{
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint))
            return true;
    }
    return false;
}

int execBox(const MessageBoxRequest &request)
{
    auto *box = new QMessageBox(request.icon, request.title, displayText(request.text),
                                QMessageBox::NoButton, request.parent);
    // This replaces the whole set of flags, so the stay-on-top hint has to be added after it.
    box->setWindowFlags(modal::dialogFlags());
    if (anyTopmostWindowShown())
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Modal to the window that asks, so the tray menu still answers; a box
    // that no window asks for (start-up) holds the whole program.
    if (request.parent && request.waits)
        modal::makeModalTo(box, request.parent);
    const QStringList captions =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    QList<QAbstractButton *> buttons;
    for (const QString &caption : captions)
        buttons << box->addButton(caption, QMessageBox::AcceptRole);
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    // The first button also answers Escape, which therefore returns index 0.
    box->setEscapeButton(buttons.first());
    if (!request.waits) {
        // Nobody waits to delete this box, so it deletes itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return -1;
    }
    const std::unique_ptr<QMessageBox> owned(box);
    box->exec();
    // The index is worked out before owned deletes the box and its buttons; a clicked button that
    // is not in the list gives -1.
    return int(buttons.indexOf(box->clickedButton()));
}

} // namespace

bool runHandler(QWidget *context, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const PurloxError &e) {
        showErrorBox(context, e.message());
    } catch (const std::exception &e) {
        showErrorBox(context, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

int showMessageBox(const MessageBoxRequest &request)
{
    // The hook sees the request untouched: displayText and the default "OK" are applied in
    // execBox.
    if (installedHook())
        return installedHook()(request);
    return execBox(request);
}

void showErrorBox(QWidget *parent, const QString &message)
{
    MessageBoxRequest request;
    request.icon = QMessageBox::Critical;
    request.title = QString::fromLatin1(kAppTitle);
    request.text = message;
    request.parent = parent;
    showMessageBox(request);
}

MessageBoxHook setMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = std::move(installedHook());
    installedHook() = std::move(hook);
    return previous;
}

QString displayText(const QString &text)
{
    QString shown = text;
    // The pair goes first: "a\r\nb" would otherwise end up with two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace vcl
