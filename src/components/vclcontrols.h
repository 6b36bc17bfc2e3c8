#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The few rules of the old class library that the windows keep: how a
// handler's error is reported, and how message boxes are shown.
namespace vcl {

// The application title: the caption of plain message boxes and error boxes.
inline constexpr char kAppTitle[] = "Purlox 98";

// Runs one event handler. An error it raises (PurloxError, or any other
// std::exception) is shown in one error box titled "Purlox 98", the rest of
// the handler is skipped and the caller carries on. False when it raised.
bool runHandler(QWidget *context, const std::function<void()> &handler);

// Connects a signal to a handler through runHandler, so every handler of a
// window reports its errors the same way. The handler takes no arguments;
// the signal's arguments are dropped.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, QWidget *form,
                                       Handler handler)
{
    return QObject::connect(sender, signal, form, [form, handler]() { runHandler(form, handler); });
}

// One message box as a window asks for it.
struct MessageBoxRequest
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    // The text as the program words it; a lone "\r" breaks the line.
    QString text;
    // Button captions, left to right; "OK" when empty.
    QStringList buttons;
    QWidget *parent = nullptr;
    // False in an unattended run, where no one would click the box away:
    // it is shown and left up, and the call returns -1 at once.
    bool waits = true;
};

// Shows a modal message box and returns the index of the button that closed
// it (-1 when it was closed otherwise). The box stays above any window that
// is kept on top (the splash), so it is never hidden behind one.
int showMessageBox(const MessageBoxRequest &request);

// The error box of runHandler: critical icon, "Purlox 98", one OK button.
void showErrorBox(QWidget *parent, const QString &message);

// Replaces how message boxes are shown (tests record them instead of
// waiting for a click). Returns the hook that was installed before; an empty
// hook restores the real boxes.
using MessageBoxHook = std::function<int(const MessageBoxRequest &)>;
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

// The text as a box displays it: "\r\n" and lone "\r" become "\n".
QString displayText(const QString &text);

} // namespace vcl
