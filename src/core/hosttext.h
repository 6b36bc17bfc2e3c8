#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A host name is bytes, the program's text is UTF-16. Decoding a name that is
// not UTF-8 as usual turns every stray byte into U+FFFD, so "dir\xff" and
// "dir\xfe" would read the same and the text would turn back into a third
// name. Here each byte of an invalid sequence becomes one lone surrogate
// U+DC80..U+DCFF instead, which no valid UTF-8 can give, so the text turns
// back into the very same bytes.
QString hostText(QByteArrayView bytes);
QByteArray hostBytes(QStringView text);

// The same text for a reader (a JSON document, a message): each stray byte
// kept by hostText shown as U+FFFD, so no lone surrogate leaves the program.
QString readableText(QStringView text);
