#pragma once

#include <QByteArray>
#include <QStringView>

// The one case-insensitive comparison of the program: the collation of the
// user's locale (from LC_ALL / LC_COLLATE / LANG, as QLocale::system() reads
// it) with letter case ignored. Every sorted list orders, de-duplicates and
// looks up its entries with it.
//
// Two texts compare equal only when they differ in letter case alone: texts
// the collation calls equal but that hold different characters (ignorable
// control characters, other Unicode forms of one letter) are ordered by their
// case-folded code units, so two different file names never collapse into one
// list entry.
//
// Thread-safe: each thread keeps its own collator.
int compareText(QStringView a, QStringView b);

// A byte string whose memcmp order is the order of compareText, for sorting
// big lists once instead of collating at every comparison.
QByteArray sortKeyOf(QStringView s);

// Name of the locale whose collation the calling thread uses ("en_US", "root").
QByteArray collationLocale();
