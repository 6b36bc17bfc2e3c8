#pragma once

#include <QChar>
#include <QString>

// The folder mask is the folder tree searched on every selected drive. What the
// user typed is brought into one form before a scan: never empty, no drive
// letter (the drives come from the drive list), and no trailing separator
// except for a root ("\") or a drive-relative mask that ends in ":".
//
//   "\" -> "\"         ""  -> "\"          "\Windows\" -> "\Windows"
//   "D:\Windows\Temp" -> "\Windows\Temp"   "C:" -> "\"   "Temp" -> "Temp"
//
// "/" counts as a separator beside "\", so a POSIX-style mask such as
// "/home/user/" ends up as "/home/user" rather than keeping a stray "/".
QString normaliseFolderMask(const QString &typed);

// The folder a drive's walk starts from: the letter, ":" and the normalised
// mask ("C:\", "C:\Windows", or "C:Temp", relative to the drive's current
// folder).
QString driveRoot(QChar letter, const QString &normalisedMask);
