#pragma once

#include <QString>

// "Purlox 98 - " followed by "X: " for every letter: "CD" gives
// "Purlox 98 - C: D: " (note the trailing blank).
QString driveCaptionText(const QString &driveLetters);

// The drive letter of a display name such as "Local Disk (C:)", upper-cased,
// or an empty string. The letter is taken from the last " (X:)" of the
// caption, so a volume label that holds parentheses itself does not confuse it.
QString DriveLetterOf(const QString &caption);
