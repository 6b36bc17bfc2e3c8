/*
 * Shows the drives of a drive map as selectable rows and reports the chosen ones as a string of
 * letters. FillDrives builds the rows and stores each drive's letter in item data, which
 * GetSelectedDrives reads back. Row text stays whole in the item; the delegate shortens it only
 * for display, through fitDriveCaption. shownCaption runs that same delegate step, so the tooltip
 * code can tell whether a row was cut. Mouse moves and leaving feed setHotItem, which keeps one
 * row underlined.
 */
#include "components/DiskList.h"

#include "components/driveicon.h"
#include "platform/paths/driveinfo.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int LetterRole = Qt::UserRole + 1;

} // namespace

// For "Data (D:)" the suffix is " (D:)", 5 characters, so only "Data" is elided. The suffix check
// ignores case, and the ending is copied from the caption itself, which keeps its original case.
QString fitDriveCaption(const QFontMetrics &metrics, const QString &caption, int width)
{
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    const QString letter = DriveLetterOf(caption);
    const QString suffix = QStringLiteral(" (%1:)").arg(letter);
    if (letter.isEmpty() || !caption.endsWith(suffix, Qt::CaseInsensitive))
        return metrics.elidedText(caption, Qt::ElideRight, width);
    const QString name = caption.chopped(suffix.size());
    // Clamped at zero for a column narrower than the suffix, which is still appended whole.
    const int room = std::max(0, width - metrics.horizontalAdvance(suffix));
    return metrics.elidedText(name, Qt::ElideRight, room) + caption.right(suffix.size());
}

// Draws each row's caption fitted to the room its text has in the row, so
// the shortening follows the column's width and the row's font.
class TDiskListView::CaptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call must come first: it fills in the text, font and icon that the text
        // rectangle and the fitting below depend on.
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget *view = option->widget;
        const QStyle *style = view ? view->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, view);
        // Item views inset text by this margin on both sides, hence twice below: a margin of 3
        // leaves 94 of 100 pixels.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        option->text =
            fitDriveCaption(option->fontMetrics, option->text, text.width() - 2 * margin);
    }
};

TDiskListView::TDiskListView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("Select drives")});
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setIconSize(QSize(16, 16));
    setMouseTracking(true);
    // shownCaption casts the view's delegate to this type, so replacing it with another kind would
    // break that cast.
    setItemDelegate(new CaptionDelegate(this));
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TDiskListView::changed);
}

void TDiskListView::FillDrives()
{
    FillDrives(DriveMap::current());
}

void TDiskListView::FillDrives(const DriveMap &map)
{
    setUpdatesEnabled(false);
    // clear() deletes the items, so the hot pointer is dropped first; otherwise the next
    // setHotItem would touch a deleted row.
    m_hot = nullptr;
    clear();
    m_imageCount = 0;
    const QColor background = palette().color(QPalette::Base);
    for (char16_t l = u'A'; l <= u'Z'; ++l) {
        const QChar letter(l);
        const DriveType type = driveTypeOf(letter, map);
        if (type == DriveType::Unknown || type == DriveType::NoRoot)
            continue;
        const Drive *drive = map.drive(letter);
        if (!drive)
            continue;
        // The icon drawn over the list's background, as one 16x16 picture.
        QPixmap surface(16, 16);
        // A new pixmap's content is undefined until it is filled.
        surface.fill(background);
        {
            // The inner scope ends painting before the pixmap is copied into the icon.
            QPainter p(&surface);
            p.drawPixmap(QRect(0, 0, 16, 16), driveSmallIcon(type));
        }
        auto *item = new QTreeWidgetItem(this, {driveDisplayName(*drive)});
        item->setIcon(0, QIcon(surface));
        item->setData(0, LetterRole, QString(letter));
        ++m_imageCount;
        // Sent while the fill is still running, so a listener sees only the rows added so far, and
        // this one not yet selected. Selecting it below raises the signal again.
        emit changed();
        if (type == DriveType::Fixed && m_selectLocalDrives)
            item->setSelected(true);
    }
    setUpdatesEnabled(true);
}

QString TDiskListView::GetSelectedDrives() const
{
    QString letters;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = topLevelItem(i);
        if (!item->isSelected())
            continue;
        // The letter kept with the row, not parsed back from the caption.
        QString letter = item->data(0, LetterRole).toString();
        if (letter.isEmpty())
            letter = DriveLetterOf(item->text(0));
        letters += letter;
    }
    return letters;
}

QString TDiskListView::shownCaption(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    if (!item)
        return {};
    const QModelIndex index = indexFromItem(item);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.widget = this;
    // Asks the delegate for the text it would draw, so the fitting rule is not repeated here.
    static_cast<const CaptionDelegate *>(itemDelegate())->initStyleOption(&option, index);
    return option.text;
}

bool TDiskListView::viewportEvent(QEvent *event)
{
    // The tooltip names the drive in full where its row had to shorten it.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QTreeWidgetItem *item = itemAt(help->pos());
        const QString shown = item ? shownCaption(indexOfTopLevelItem(item)) : QString();
        if (item && shown != item->text(0))
            QToolTip::showText(help->globalPos(), item->text(0), viewport(), visualItemRect(item));
        else
            QToolTip::hideText();
        // Handled even when no tip is shown, so the base class doesn't process the event too.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void TDiskListView::setHotItem(QTreeWidgetItem *item)
{
    // Mouse moves within one row end here, without resetting its font each time.
    if (item == m_hot)
        return;
    if (m_hot)
        m_hot->setData(0, Qt::FontRole, QVariant()); // back to the list's own font
    m_hot = item;
    if (m_hot) {
        // Starts from the list's current font, so only the underline differs.
        QFont f = font();
        f.setUnderline(true);
        m_hot->setFont(0, f);
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void TDiskListView::mouseMoveEvent(QMouseEvent *event)
{
    setHotItem(itemAt(event->position().toPoint()));
    QTreeWidget::mouseMoveEvent(event);
}

void TDiskListView::leaveEvent(QEvent *event)
{
    setHotItem(nullptr);
    QTreeWidget::leaveEvent(event);
}
