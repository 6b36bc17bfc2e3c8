#pragma once

#include <Qt>

class QDialog;
class QWidget;

// How the program's dialogs stand to the window they belong to.
//
// A dialog is modal to its owner window alone, never to the whole program:
// the tray icon and its menu keep answering while it is up (Show, Scan,
// About and Exit). And when the owner comes back to the front, its open
// dialog comes with it, above it, so that the owner is never the window on
// top that ignores every click.
namespace modal {

// What a dialog asks of the window manager: a title bar with a close box,
// no minimise, maximise or help button, a size the user cannot change.
Qt::WindowFlags dialogFlags();

// Makes the dialog modal to owner's window (its transient parent) and to
// nothing else. With no owner the dialog keeps to itself, blocking nothing.
// A dialog minimised on its own (by a window manager that offers that
// anyway) comes back at once while its owner is up.
void makeModalTo(QWidget *dialog, QWidget *owner);

// Shows the dialog modal to owner and returns when it has closed, with the
// dialog's result.
int execModalTo(QDialog *dialog, QWidget *owner);

// Raises every visible modal window that belongs to owner above it: called
// after owner itself was shown and raised.
void raiseModalChildren(QWidget *owner);

} // namespace modal
