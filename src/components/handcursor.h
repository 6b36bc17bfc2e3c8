#pragma once

class QCursor;

// The program's hand pointer, shown over links and the main window's
// clickable controls. One cursor object is built on first use from the
// hand picture; while that picture is missing, the platform's pointing hand
// stands in. Needs a running QGuiApplication.
const QCursor &handCursor();
