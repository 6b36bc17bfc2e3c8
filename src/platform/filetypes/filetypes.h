#pragma once

#include <QString>
#include <QStringView>

// File type names by file name only (the content is never read, so a FIFO or
// a slow device never blocks): the comment of the MIME type matched by the
// extension, cached per extension; "<EXT> File" for an unknown extension and
// "File" for a name without one. GUI thread only.
class FileTypes
{
public:
    // The type name of a file name (or a path: only its last component counts).
    static QString typeName(QStringView fileName);
    // Interned type names, so a result row keeps a small index.
    static int typeIndex(QStringView fileName);
    static QString typeNameAt(int index);
    static int typeCount();
};
