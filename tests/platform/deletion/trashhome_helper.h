#pragma once

#include <QByteArray>

// The home of a test program that uses the trash: a temporary folder that
// HOME and XDG_DATA_HOME point into from the first call on, so the test's
// files and the home trash share one file system. A trash looks for its home
// once, so call it before any trash exists (from a namespace-scope
// initialiser).
const QByteArray &trashTestHome();

// A new, empty folder under that home for one test ("<home>/<prefix><n>").
QByteArray newTrashTestFolder(const char *prefix);
