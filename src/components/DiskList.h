#pragma once

#include "core/drivecaption.h"
#include "platform/paths/drivemap.h"

#include <QString>
#include <QTreeWidget>

class QFontMetrics;

// A drive's display name fitted to width: whole when it fits, else its name
// part cut with an ellipsis before the " (X:)" it ends with, which always
// stays. A caption without a letter is cut at its end.
QString fitDriveCaption(const QFontMetrics &metrics, const QString &caption, int width);

// The drive list: one row per drive with its small icon and display name,
// any number selectable. The drive letter is kept with each row. A name too
// long for the row is shortened before its letter (fitDriveCaption), and the
// row's tooltip gives it whole.
class TDiskListView : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(bool SelectLocalDrives READ SelectLocalDrives WRITE setSelectLocalDrives)

public:
    explicit TDiskListView(QWidget *parent = nullptr);

    // Rebuilds every row from the drive map, A to Z; fixed drives are
    // selected while SelectLocalDrives is set.
    void FillDrives();
    void FillDrives(const DriveMap &map);
    // The upper-case letters of the selected rows, in row order ("CD").
    QString GetSelectedDrives() const;

    bool SelectLocalDrives() const { return m_selectLocalDrives; }
    void setSelectLocalDrives(bool on) { m_selectLocalDrives = on; }

    // The caption as the row draws it, and whether it is the whole name.
    QString shownCaption(int row) const;

    // The icon list the rows' pictures come from (16x16 each).
    int imageCount() const { return m_imageCount; }

signals:
    // A row was added, or the selection changed.
    void changed();

protected:
    // Hot tracking: a hand over rows, the row under the pointer underlined.
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    class CaptionDelegate;
    void setHotItem(QTreeWidgetItem *item);

    QTreeWidgetItem *m_hot = nullptr;
    bool m_selectLocalDrives = true;
    int m_imageCount = 0;
};
