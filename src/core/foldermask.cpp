#include "core/foldermask.h"

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

} // namespace

QString normaliseFolderMask(const QString &typed)
{
    QString mask = typed;
    if (mask.isEmpty())
        mask = QStringLiteral("\\");
    if (!isSeparator(mask.back()))
        mask += u'\\';
    // A drive typed into the mask is dropped: every selected drive gets the
    // same folder.
    if (mask.size() >= 2 && mask.at(1) == u':')
        mask.remove(0, 2);
    // The separator stays only where it carries meaning: the root itself
    // ("\"), a doubled separator, or right after a drive colon.
    if (mask.size() > 1) {
        const QChar before = mask.at(mask.size() - 2);
        if (!isSeparator(before) && before != u':')
            mask.chop(1);
    }
    return mask;
}

QString driveRoot(QChar letter, const QString &normalisedMask)
{
    return QString(letter) + u':' + normalisedMask;
}
