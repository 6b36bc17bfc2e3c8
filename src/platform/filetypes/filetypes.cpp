/*
 * Maps file names to type names and to small indexes for them. typeIndex() cuts out the extension
 * and asks the MIME database only the first time it meets that extension; later calls are answered
 * from one table shared by the whole process. Names are only appended, so an index stays valid
 * once handed out. The table has no lock.
 */
#include "platform/filetypes/filetypes.h"

#include <QHash>
#include <QMimeDatabase>
#include <QStringList>

namespace {

// Two lookups lead into names because extensions can share a type: "jpg" and "jpeg" have the same
// MIME type and so get one index.
struct TypeTable
{
    QHash<QString, int> byExtension; // lower-case extension -> index
    QStringList names;
    QHash<QString, int> byName; // type name -> index
};

TypeTable &table()
{
    static TypeTable t;
    return t;
}

QStringView lastComponent(QStringView path)
{
    const qsizetype cut = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString lookUp(const QString &extension)
{
    if (extension.isEmpty())
        return QStringLiteral("File");
    static const QMimeDatabase db;
    // By name only: the content is never read.
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x.") + extension);
    for (const QMimeType &t : types) {
        const QString comment = t.comment().trimmed();
        if (t.isValid() && !t.isDefault() && !comment.isEmpty())
            return comment;
    }
    return extension.toUpper() + QStringLiteral(" File");
}

int intern(const QString &name)
{
    TypeTable &t = table();
    const auto it = t.byName.constFind(name);
    if (it != t.byName.constEnd())
        return it.value();
    const int index = int(t.names.size());
    t.names.append(name);
    t.byName.insert(name, index);
    return index;
}

} // namespace

int FileTypes::typeIndex(QStringView fileName)
{
    const QStringView name = lastComponent(fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.b\README" has no dot in its last component and yields an empty extension, as does
    // "notes."; "x.tar.GZ" yields "gz" and ".bashrc" yields "bashrc".
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toString().toLower();
    TypeTable &t = table();
    const auto it = t.byExtension.constFind(extension);
    if (it != t.byExtension.constEnd())
        return it.value();
    const int index = intern(lookUp(extension));
    t.byExtension.insert(extension, index);
    return index;
}

QString FileTypes::typeName(QStringView fileName)
{
    return typeNameAt(typeIndex(fileName));
}

QString FileTypes::typeNameAt(int index)
{
    // An index out of range gives an empty string.
    const QStringList &names = table().names;
    return index >= 0 && index < names.size() ? names[index] : QString();
}

int FileTypes::typeCount()
{
    return int(table().names.size());
}
