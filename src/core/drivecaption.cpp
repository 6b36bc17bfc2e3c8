/*
 * Writes drive letters into a caption and reads the letter back out of a drive's display name.
 */
#include "core/drivecaption.h"

QString driveCaptionText(const QString &driveLetters)
{
    QString text = QStringLiteral("Purlox 98 - ");
    for (QChar letter : driveLetters) {
        text += letter;
        text += QStringLiteral(": ");
    }
    return text;
}

QString DriveLetterOf(const QString &caption)
{
    // Search from the end for " (X:)" so "My (old) disk (D:)" gives D.
    for (qsizetype i = caption.lastIndexOf(QStringLiteral(" (")); i >= 0;
         i = i > 0 ? caption.lastIndexOf(QStringLiteral(" ("), i - 1) : -1) {
        // Testing i + 4 covers the nearer positions too: in "Disk (C:)" i is 4 and the letter
        // stands at 6.
        if (i + 4 < caption.size() && caption[i + 3] == u':' && caption[i + 4] == u')') {
            const QChar letter = caption[i + 2];
            const char16_t u = letter.unicode();
            return QString(u >= 'a' && u <= 'z' ? QChar(u - 32) : letter);
        }
    }
    return {};
}
