#pragma once

#include <QString>
#include <QStringList>

// Comma text: a list of strings written as one line.
//
// Reading: leading characters with codes 1..32 are skipped; an item that
// begins with '"' runs to the matching closing quote ("" inside stands for
// one quote; a quote that is never closed runs to the end of the text); any
// other item runs to the next character with a code 1..32, the next comma or
// the end. After an item, blanks are skipped, and a comma with the blanks
// after it. An empty item yields an empty string.
QStringList splitCommaText(const QString &text);

// Writing: items joined by "," without blanks; an item holding a character
// with a code 1..32, a quote or a comma is quoted with its quotes doubled; a
// list whose only item is empty is written as "".
QString joinCommaText(const QStringList &items);
