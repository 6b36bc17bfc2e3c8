#pragma once

#include "platform/settings/hivetree.h"

#include <QByteArray>
#include <QString>

// The text form of a hive file: REGEDIT4.
//
//   REGEDIT4
//   ; comment
//   [HKEY_CURRENT_USER\Software\Norvale\Purlox 98]
//   "Name"="text with \\ and \" escaped"
//   "Other"=dword:00000001
//   "Path"=hex(2):25,00,54,00,00,00          (REG_EXPAND_SZ, UTF-16LE)
//   "Blob"=hex:01,02,\     (a final backslash continues the line)
//     03
//   @="default value"
//
// UTF-8 (an optional BOM), CRLF or LF. "Name"=- and [-KEY] delete, as in an
// import file. Writing uses "..." for REG_SZ text of printable characters and
// hex(1): (UTF-16LE bytes) for any REG_SZ that holds a control character or
// is not plain NUL-terminated text, so every value reads back byte for byte.

struct HiveParseError
{
    int line = 0; // 1-based
    QString reason;
};

// Parses a hive file's bytes; returns false and fills *error on the first
// line it cannot read. An empty file is an empty hive.
bool parseHiveText(const QByteArray &bytes, HiveTree *tree, HiveParseError *error);

// The file's bytes for a tree (LF line ends).
QByteArray hiveText(const HiveTree &tree);
