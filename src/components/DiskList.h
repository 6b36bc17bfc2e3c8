#pragma once

#include "core/drivecaption.h"
#include "platform/paths/drivemap.h"

#include <QString>
#include <QTreeWidget>

// The drive list: one row per drive with its small icon and display name,
// any number selectable. The drive letter is kept with each row.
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

    // The icon list the rows' pictures come from (16x16 each).
    int imageCount() const { return m_imageCount; }

signals:
    // A row was added, or the selection changed.
    void changed();

protected:
    // Hot tracking: a hand over rows, the row under the pointer underlined.
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHotItem(QTreeWidgetItem *item);

    QTreeWidgetItem *m_hot = nullptr;
    bool m_selectLocalDrives = true;
    int m_imageCount = 0;
};
