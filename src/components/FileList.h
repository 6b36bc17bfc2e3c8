#pragma once

#include "core/foundentry.h"

#include <QList>
#include <QString>
#include <QTreeView>

class FileListModel;
class QMenu;

// The result list: one row per found file, columns Name, Size, Type,
// Modified and Attr (sub-items 5 and 6, "File Ver" and "Prod Ver", exist on
// every row without a column). Adding rows never sorts; a sort pass sorts
// once by the current sort column and direction, and a header click picks
// the column (a second click on it turns the direction).
class TFileListView : public QTreeView
{
    Q_OBJECT

public:
    explicit TFileListView(QWidget *parent = nullptr);
    ~TFileListView() override;

    // Lists a file the walk (or a directory search) has already looked at:
    // false (and no row) for a folder or an entry without a host path. size
    // gets its length in bytes.
    bool AddFile(const FoundEntry &entry, qint64 &size);

    int count() const;
    QString caption(int row) const;
    // Sub-items 1..6 (1 size, 2 type, 3 modified, 4 attributes, 5/6 versions).
    QString subItem(int row, int index) const;
    // The path, host path and identity of a row, for deletion.
    FoundEntry rowEntry(int row) const;

    // Selection (rows in list order).
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    int selectedCount() const;
    int firstSelected() const; // -1 when none
    QList<int> selectedRows() const;

    void deleteRows(const QList<int> &rows);
    void clear();

    // Group many changes; the list repaints once at the end.
    void beginUpdate();
    void endUpdate();

    // Sorts all rows once by FSortColumn / FSortAscending.
    void sortPass();
    // The header click: the same column turns the direction, another column
    // sorts ascending; then one sort pass.
    void SortByColumn(int column);
    // <0 puts row1 first, >0 row2, 0 equal, under the current sort settings.
    int CompareRows(int row1, int row2) const;
    QString GetVersionString(const QString &key) const;

    int sortColumn() const { return FSortColumn; }
    bool sortAscending() const { return FSortAscending; }

    // The context menu shown on a right click (not owned).
    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    QMenu *popupMenu() const { return m_popupMenu; }

    // The seven columns a bare list makes (every width fitted to its header);
    // a new list has the main window's five (Name 300, Size 60, Type 60,
    // Modified 60, Attr 35).
    void useDefaultColumns();

    // The Size column keeps its width while every size fits in it and widens
    // to the widest when one would be cut; clearing the list gives it its
    // width back. A width the user gives it by hand is never changed.
    void fitSizeColumn();

    FileListModel *fileModel() const { return m_model; }

signals:
    // A mouse click anywhere in the list, on a row or on empty space.
    // Keyboard selection raises none.
    void listClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateHot(const QPoint &viewportPos);
    int figureWidth(int digits) const;
    void setWidthFromCode(int column, int width);
    void noteSectionResized(int column);

    FileListModel *m_model = nullptr;
    QMenu *m_popupMenu = nullptr;
    int FSortColumn = 1;
    bool FSortAscending = true;
    int m_updateDepth = 0;
    // The Size column's fit: the digits it was last checked for, its width
    // before it was widened (-1 when it was not), and whether the user has
    // sized it (then it is left alone).
    int m_sizeFitDigits = 0;
    int m_sizeWidthBeforeFit = -1;
    bool m_sizeSetByUser = false;
    bool m_settingWidth = false;
};
