#include "components/FileList.h"

#include "components/FileListModel.h"
#include "core/rowtext.h"
#include "platform/hostpath.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

TFileListView::TFileListView(QWidget *parent) : QTreeView(parent), m_model(new FileListModel(this))
{
    // The date and time separators follow the user's locale, taken once.
    RowText::useLocaleSeparators(QLocale::system());
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // lets the view lay out 100k rows without asking each
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // sorting is ours: one pass on request
    setMouseTracking(true);
    m_model->setViewFont(font());
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &TFileListView::SortByColumn);

    // The main window's columns; sub-items 5 and 6 exist without a column.
    const int widths[] = {300, 60, 60, 60, 35};
    for (int c = 0; c < 5; ++c)
        header()->resizeSection(c, widths[c]);
    header()->hideSection(FileListModel::FileVerColumn);
    header()->hideSection(FileListModel::ProdVerColumn);
}

TFileListView::~TFileListView() = default;

void TFileListView::useDefaultColumns()
{
    for (int c = 0; c < FileListModel::ColumnCount; ++c) {
        header()->showSection(c);
        // Each column as wide as its header text.
        const QString text = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        header()->resizeSection(c, header()->fontMetrics().horizontalAdvance(text) + 16);
    }
}

bool TFileListView::AddFile(const QString &path, qint64 &size)
{
    const std::optional<HostPath> host = resolveWindowsPath(path);
    if (!host)
        return false;
    FoundEntry entry;
    // The exact host path is tested, never a search by the caption's spelling.
    if (!statHostPath(host->path, entry))
        return false;
    entry.path = path;
    return AddFile(entry, size);
}

bool TFileListView::AddFile(const FoundEntry &entry, qint64 &size)
{
    if (entry.isDirectory() || entry.hostPath.isEmpty())
        return false;
    m_model->append(entry);
    size = entry.size;
    return true;
}

int TFileListView::count() const
{
    return int(m_model->count());
}

QString TFileListView::caption(int row) const
{
    return m_model->text(row, FileListModel::NameColumn);
}

QString TFileListView::subItem(int row, int index) const
{
    if (index < 1 || index >= FileListModel::ColumnCount)
        return {};
    return m_model->text(row, index);
}

FoundEntry TFileListView::rowEntry(int row) const
{
    return m_model->entry(row);
}

bool TFileListView::isRowSelected(int row) const
{
    m_model->flush();
    return row >= 0 && row < m_model->rowCount() && selectionModel()->isRowSelected(row, {});
}

void TFileListView::setRowSelected(int row, bool selected)
{
    m_model->flush();
    if (row < 0 || row >= m_model->rowCount())
        return;
    selectionModel()->select(m_model->index(row, 0), (selected ? QItemSelectionModel::Select
                                                               : QItemSelectionModel::Deselect) |
                                                         QItemSelectionModel::Rows);
}

QList<int> TFileListView::selectedRows() const
{
    m_model->flush();
    QList<int> rows;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        for (int i = r.top(); i <= r.bottom(); ++i)
            rows.append(i);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TFileListView::selectedCount() const
{
    return int(selectedRows().size());
}

int TFileListView::firstSelected() const
{
    m_model->flush();
    int first = -1;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        if (first < 0 || r.top() < first)
            first = r.top();
    return first;
}

void TFileListView::deleteRow(int row)
{
    m_model->removeRowAt(row);
}

void TFileListView::deleteRows(const QList<int> &rows)
{
    m_model->removeRowsAt(rows);
}

void TFileListView::clear()
{
    m_model->clearRows();
}

void TFileListView::beginUpdate()
{
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TFileListView::endUpdate()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0) {
        m_model->flush();
        setUpdatesEnabled(true);
    }
}

void TFileListView::sortPass()
{
    m_model->sortBy(FSortColumn, FSortAscending);
}

void TFileListView::SortByColumn(int column)
{
    if (column == FSortColumn) {
        FSortAscending = !FSortAscending;
    } else {
        FSortColumn = column;
        FSortAscending = true;
    }
    sortPass();
}

int TFileListView::CompareRows(int row1, int row2) const
{
    if (row1 < 0 || row2 < 0 || row1 >= count() || row2 >= count())
        return 0;
    const int v = m_model->compareRows(row1, row2, FSortColumn);
    return FSortAscending ? v : -v;
}

QString TFileListView::GetVersionString(const QString &key) const
{
    Q_UNUSED(key);
    return QString("");
}

// Select-all belongs to the window's menu item and its shortcut; the view's
// own Ctrl+A would select every row even while that item is disabled.
void TFileListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        event->ignore();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TFileListView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listClicked();
}

void TFileListView::mouseMoveEvent(QMouseEvent *event)
{
    updateHot(event->position().toPoint());
    QTreeView::mouseMoveEvent(event);
}

void TFileListView::leaveEvent(QEvent *event)
{
    m_model->setHotRow(-1);
    viewport()->unsetCursor();
    QTreeView::leaveEvent(event);
}

void TFileListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_popupMenu) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    m_popupMenu->popup(event->globalPos());
    event->accept();
}

void TFileListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_model->setViewFont(font());
    QTreeView::changeEvent(event);
}

void TFileListView::updateHot(const QPoint &viewportPos)
{
    const QModelIndex at = indexAt(viewportPos);
    m_model->setHotRow(at.isValid() ? at.row() : -1);
    if (at.isValid())
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}
