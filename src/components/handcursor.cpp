/*
 * Builds the pointer from the picture once, on the first call, and hands out that same object
 * afterwards.
 */
#include "components/handcursor.h"

#include "art/art.h"

#include <QCursor>
#include <QPixmap>

const QCursor &handCursor()
{
    static const QCursor cursor = [] {
        const QPixmap hand(QString::fromLatin1(art::kHand));
        if (hand.isNull())
            return QCursor(Qt::PointingHandCursor);
        return QCursor(hand, art::kHandHotSpot.x(), art::kHandHotSpot.y());
    }();
    return cursor;
}
