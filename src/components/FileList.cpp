#include "components/FileList.h"

#include "components/filelistmodel.h"
#include "core/rowtext.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>

namespace {

// The list's columns keep their designed widths, so a long path, a long
// type name or a date is often cut to "2027/0...". The pointer resting on
// such a cell shows its whole text as a tooltip; a cell shown whole gets
// none. Worked out only then, from the cell's text, font and width: the
// rows carry nothing for it.
class CutCellTipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && index.isValid() && isCut(option, index)) {
            QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(),
                               view->viewport(), option.rect);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // A cell is cut when the width the style lays its text out in (text and
    // margins, in the cell's own font) is more than the column gives it.
    bool isCut(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        return sizeHint(option, index).width() > option.rect.width();
    }
};

} // namespace

TFileListView::TFileListView(QWidget *parent) : QTreeView(parent), m_model(new FileListModel(this))
{
    // The date and time separators follow the user's locale, taken once.
    RowText::useLocaleSeparators(QLocale::system());
    setModel(m_model);
    setItemDelegate(new CutCellTipDelegate(this));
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
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int column) { noteSectionResized(column); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TFileListView::fitSizeColumn);

    // The main window's columns; sub-items 5 and 6 exist without a column.
    const int widths[] = {300, 60, 60, 60, 35};
    for (int c = 0; c < 5; ++c)
        setWidthFromCode(c, widths[c]);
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
        setWidthFromCode(c, header()->fontMetrics().horizontalAdvance(text) + 16);
    }
    m_sizeWidthBeforeFit = -1;
    m_sizeFitDigits = 0;
    fitSizeColumn();
}

void TFileListView::setWidthFromCode(int column, int width)
{
    m_settingWidth = true;
    header()->resizeSection(column, width);
    m_settingWidth = false;
}

void TFileListView::noteSectionResized(int column)
{
    if (!m_settingWidth && column == FileListModel::SizeColumn)
        m_sizeSetByUser = true;
}

namespace {

int digitCount(qint64 n)
{
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

} // namespace

// The width a cell needs to show a size of so many digits whole, as the
// style lays a cell out (text plus its margins); every digit counted as the
// font's widest, so any size of that length fits.
int TFileListView::figureWidth(int digits) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (option.fontMetrics.horizontalAdvance(QChar(d)) >
            option.fontMetrics.horizontalAdvance(widest))
            widest = QChar(d);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QString(digits, widest);
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

// A size is a figure: cut to "784392..." it tells the user nothing, so the
// column widens rather than cut one, as a report view's automatic width
// does, and only then, so the window looks as designed for every usual
// list. Other columns keep their widths (the list scrolls sideways). Run per
// batch of rows against the largest size alone: a row costs nothing more.
void TFileListView::fitSizeColumn()
{
    if (m_sizeSetByUser)
        return;
    const int digits = digitCount(m_model->largestSize());
    if (digits <= m_sizeFitDigits)
        return;
    m_sizeFitDigits = digits;
    const int now = header()->sectionSize(FileListModel::SizeColumn);
    const int needed = figureWidth(digits);
    if (needed <= now)
        return;
    if (m_sizeWidthBeforeFit < 0)
        m_sizeWidthBeforeFit = now;
    setWidthFromCode(FileListModel::SizeColumn, needed);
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

namespace {

// Where the rows that stay end up once the given rows (ascending, no
// duplicates) are gone: a row moves up by the number of gone rows above it.
class RowShift
{
public:
    explicit RowShift(QList<int> gone) : m_gone(std::move(gone)) {}

    // Gone rows above row.
    int goneAbove(int row) const
    {
        return int(std::lower_bound(m_gone.cbegin(), m_gone.cend(), row) - m_gone.cbegin());
    }
    // The new index of row, or of the first row after it that stays.
    int newIndex(int row) const { return row - goneAbove(row); }
    // Rows of [top, bottom] that stay.
    int staying(int top, int bottom) const
    {
        return (bottom - top + 1) - (goneAbove(bottom + 1) - goneAbove(top));
    }

private:
    QList<int> m_gone;
};

} // namespace

void TFileListView::deleteRows(const QList<int> &rows)
{
    m_model->flush();
    QList<int> gone = rows;
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    const int total = m_model->rowCount();
    gone.erase(
        std::remove_if(gone.begin(), gone.end(), [total](int r) { return r < 0 || r >= total; }),
        gone.end());
    if (gone.isEmpty())
        return;

    // What the user sees of the rows that stay, taken before they move: the
    // selection (as row ranges), the current row and the row at the top.
    // (Row numbers, not the selection's own ranges: those hold persistent
    // indexes, which a reset invalidates.)
    std::vector<std::pair<int, int>> selected;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        selected.emplace_back(r.top(), r.bottom());
    const QModelIndex current = currentIndex();
    const QModelIndex top = indexAt(QPoint(0, 0));
    const int across = horizontalScrollBar()->value();
    const RowShift shift(gone);

    const FileListModel::Removal removal = m_model->removeRowsAt(gone);
    const int left = m_model->rowCount();
    if (left == 0)
        return;
    // Rows that leave by runs take the selection and the current row along
    // with them; a reset (rows spread over many runs) drops both, so they are
    // put back here. A range of rows shrinks to the rows of it that stay,
    // which are neighbours again afterwards: one range in, one range out.
    if (removal == FileListModel::Removal::Reset) {
        QItemSelection kept;
        for (const auto &[first0, last0] : selected) {
            const int n = shift.staying(first0, last0);
            if (n <= 0)
                continue;
            const int first = shift.newIndex(first0);
            kept.append(
                QItemSelectionRange(m_model->index(first, 0),
                                    m_model->index(first + n - 1, FileListModel::ColumnCount - 1)));
        }
        if (current.isValid())
            selectionModel()->setCurrentIndex(
                m_model->index(std::min(shift.newIndex(current.row()), left - 1), current.column()),
                QItemSelectionModel::NoUpdate);
        if (!kept.isEmpty())
            selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
    }
    // The list stays where it was: the row that was at the top (or the
    // first one after it that stays) is at the top again.
    if (top.isValid())
        scrollTo(m_model->index(std::min(shift.newIndex(top.row()), left - 1), 0),
                 QAbstractItemView::PositionAtTop);
    horizontalScrollBar()->setValue(across);
}

void TFileListView::clear()
{
    m_model->clearRows();
    m_sizeFitDigits = 0;
    if (m_sizeWidthBeforeFit >= 0 && !m_sizeSetByUser)
        setWidthFromCode(FileListModel::SizeColumn, m_sizeWidthBeforeFit);
    m_sizeWidthBeforeFit = -1;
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
    // Another font or style may need a wider Size column for the same sizes.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_sizeFitDigits = 0;
        fitSizeColumn();
    }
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
