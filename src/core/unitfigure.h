#pragma once

#include <QStringList>
#include <QtGlobal>

// A figure in kilobytes, as a label can show it: "N KB" first, then the same
// figure in each larger unit (MB, GB, TB, PB, EB; 1024 of one make the next)
// up to the first in which it has at most four digits. A label too narrow
// for one spelling takes the next, so a figure is never cut.
//
// Each larger unit is rounded the way the kilobytes were: up where a file's
// kilobytes are rounded up (the tally: 1025 KB are 2 MB), down where they
// are truncated (memory figures: 1025 KB are 1 MB).
enum class FigureRounding
{
    Up,
    Down,
};

QStringList kilobyteSpellings(quint64 kilobytes, FigureRounding rounding);
