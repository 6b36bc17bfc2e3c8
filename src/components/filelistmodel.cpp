/*
 * Keeps the found files as compact rows and serves them to Qt views as a table. An appended entry
 * is split into a shared folder record, name bytes in one common buffer and fixed-size fields; it
 * waits in m_pending until the timer or a direct flush() moves the batch into m_rows. Views know
 * only the rows in m_rows, while text(), entry() and compareRows() also reach the pending ones
 * behind them. Sorting and removal flush first, so they work on a single vector. They move or drop
 * Row records only: name bytes and folder records stay until clearRows().
 */
#include "components/filelistmodel.h"

#include "core/rowtext.h"
#include "platform/filetypes/filetypes.h"

#include <QFont>

#include <algorithm>
#include <numeric>

namespace {

// Indexed by FileListModel::Column, so the order and the number of captions must follow that enum.
const char *const ColumnCaptions[] = {"Name", "Size",     "Type",    "Modified",
                                      "Attr", "File Ver", "Prod Ver"};

// A colon counts as a separator too, so "C:a.txt" splits into "C:" and "a.txt".
qsizetype lastWindowsSeparator(QStringView path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == u'\\' || path[i] == u'/' || path[i] == u':')
            return i;
    // With -1 the caller's ws + 1 becomes 0: an empty prefix, and the whole path is the name.
    return -1;
}

template <typename T> int sign(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Relies on the enum's order: a column added after AttrColumn is right-aligned as well.
bool rightAligned(int column)
{
    return column == FileListModel::SizeColumn || column >= FileListModel::AttrColumn;
}

// Heap bytes of an implicitly shared string's own buffer (0 when shared-null).
template <typename S> qsizetype heapOf(const S &s)
{
    if (s.isNull() || s.capacity() == 0)
        return 0;
    // Array header, reserved characters and one terminator: a QString with capacity 10 counts the
    // header plus 20 plus 2 bytes.
    return qsizetype(sizeof(QArrayData)) +
           s.capacity() * qsizetype(sizeof(typename S::value_type)) +
           qsizetype(sizeof(typename S::value_type));
}

} // namespace

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Every insertion makes the view lay out all its rows again, so rows that
    // come in quickly are handed over a few times a second, not per event turn.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &FileListModel::flush);
}

// Pending rows are left out, because the views have not been told of them yet. A valid parent
// gives 0, as table cells have no children.
int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (rightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::FontRole:
        // Other rows return an invalid variant, which leaves the view's own font in use.
        return index.row() == m_hotRow ? QVariant(m_hotFont) : QVariant();
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ColumnCaptions[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (rightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

// Returns the index of the record for this pair of prefixes and adds one if the pair is new. The
// index may be kept in rows, since records are only added at the end until clearRows() drops them
// together with the rows. After a clear, m_lastFolder is UINT32_MAX and fails the size test, so
// the empty vector is not read.
quint32 FileListModel::folderFor(QStringView windowsPrefix, QByteArrayView hostPrefix)
{
    // Rows of one folder come in a run: the last folder is the usual answer.
    if (m_lastFolder < m_folders.size()) {
        const Folder &f = m_folders[m_lastFolder];
        if (f.windowsPrefix == windowsPrefix && QByteArrayView(f.hostPrefix) == hostPrefix)
            return m_lastFolder;
    }
    // Exact bytes on both sides: two host folders never share a record.
    QByteArray key = windowsPrefix.toUtf8();
    // The zero byte keeps pairs apart that would join to the same bytes, such as "ab" with "c" and
    // "a" with "bc".
    key += '\0';
    key += hostPrefix;
    auto it = m_folderIndex.constFind(key);
    if (it == m_folderIndex.constEnd()) {
        m_folders.push_back({windowsPrefix.toString(), hostPrefix.toByteArray()});
        it = m_folderIndex.insert(key, quint32(m_folders.size() - 1));
    }
    m_lastFolder = it.value();
    return m_lastFolder;
}

void FileListModel::append(const FoundEntry &entry)
{
    // Either search may give -1; the prefix is then empty and the name starts at 0.
    const qsizetype ws = lastWindowsSeparator(entry.path);
    const qsizetype hs = entry.hostPath.lastIndexOf('/');
    Row r;
    r.folder = folderFor(QStringView(entry.path).left(ws + 1),
                         QByteArrayView(entry.hostPath).first(hs + 1));
    const QByteArrayView hostName = QByteArrayView(entry.hostPath).sliced(hs + 1);
    // Taken before the bytes are added, so it points at the name's first byte. An offset stays
    // right when m_names grows and moves its buffer; a pointer would not.
    r.nameOffset = m_names.size();
    r.nameLength = quint32(hostName.size());
    m_names.append(hostName.data(), std::size_t(hostName.size()));
    const QStringView windowsName = QStringView(entry.path).mid(ws + 1);
    // The text is stored only when decoding the host bytes does not give it back. Otherwise
    // r.windowsName stays NoWindowsName and windowsPathOf() decodes the bytes on demand.
    if (windowsName != QString::fromUtf8(hostName)) {
        r.windowsName = quint32(m_windowsNames.size());
        m_windowsNames.push_back(windowsName.toString());
    }
    r.dev = entry.dev;
    r.ino = entry.ino;
    r.size = entry.size;
    m_largestSize = std::max(m_largestSize, entry.size);
    r.mtimeSec = entry.mtimeSec;
    r.mtimeNsec = entry.mtimeNsec;
    r.lifeTag = entry.lifeTag;
    r.attributes = quint8(entry.attributes);
    // Held at 65535 to fit the 16-bit field; a plain cast would wrap 65536 round to 0.
    r.typeIndex = quint16(qMin(FileTypes::typeIndex(windowsName), 0xffff));
    m_pending.push_back(std::move(r));
    scheduleFlush();
}

void FileListModel::scheduleFlush()
{
    // A running timer is not started again: a steady stream of rows would otherwise keep pushing
    // the timeout back, and nothing would be shown until it paused.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void FileListModel::flush()
{
    m_flushTimer.stop();
    if (m_pending.empty())
        return;
    const int first = int(m_rows.size());
    // The last row is inclusive: with 10 rows shown and 3 pending, rows 10 to 12 are announced.
    beginInsertRows({}, first, first + int(m_pending.size()) - 1);
    const std::size_t needed = m_rows.size() + m_pending.size();
    // When 1000 rows are needed, room is made for 1250.
    if (needed > m_rows.capacity())
        m_rows.reserve(needed + needed / 4); // a quarter spare, not the usual double
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_pending.begin()),
                  std::make_move_iterator(m_pending.end()));
    // A large batch gives its buffer back, a small one keeps it for the next batch.
    if (m_pending.capacity() > 4096)
        std::vector<Row>().swap(m_pending);
    else
        m_pending.clear();
    endInsertRows();
}

// Does no range check, so callers must pass 0 to count() - 1. The reference is good only until
// either vector changes: with 10 rows shown, row 12 is m_pending[2] now and m_rows[12] after a
// flush.
const FileListModel::Row &FileListModel::rowAt(qsizetype row) const
{
    const qsizetype shown = qsizetype(m_rows.size());
    return row < shown ? m_rows[std::size_t(row)] : m_pending[std::size_t(row - shown)];
}

// The view points into m_names and must not be kept across append() or clearRows().
QByteArrayView FileListModel::hostNameOf(const Row &row) const
{
    return QByteArrayView(m_names.data() + row.nameOffset, qsizetype(row.nameLength));
}

QString FileListModel::windowsPathOf(const Row &row) const
{
    const Folder &f = m_folders[row.folder];
    return f.windowsPrefix + (row.windowsName == NoWindowsName ? QString::fromUtf8(hostNameOf(row))
                                                               : m_windowsNames[row.windowsName]);
}

QString FileListModel::text(qsizetype row, int column) const
{
    if (row < 0 || row >= count())
        return {};
    const Row &r = rowAt(row);
    switch (column) {
    case NameColumn:
        return RowText::captionOf(windowsPathOf(r));
    case SizeColumn:
        return QString::number(r.size);
    case TypeColumn:
        return FileTypes::typeNameAt(r.typeIndex);
    case ModifiedColumn:
        return RowText::modifiedText(r.mtimeSec);
    case AttrColumn:
        return RowText::attributeText(r.attributes);
    case FileVerColumn:
    case ProdVerColumn:
        return QString(""); // version texts of plain files are empty
    default:
        return {};
    }
}

FoundEntry FileListModel::entry(qsizetype row) const
{
    // A row out of range gives this default entry back, so callers get no other sign of the
    // failure.
    FoundEntry e;
    if (row < 0 || row >= count())
        return e;
    const Row &r = rowAt(row);
    e.path = windowsPathOf(r);
    const QByteArray &prefix = m_folders[r.folder].hostPrefix;
    const QByteArrayView name = hostNameOf(r);
    e.hostPath.reserve(prefix.size() + name.size());
    e.hostPath.append(prefix).append(name);
    e.dev = r.dev;
    e.ino = r.ino;
    e.size = r.size;
    e.mtimeSec = r.mtimeSec;
    e.mtimeNsec = r.mtimeNsec;
    e.lifeTag = r.lifeTag;
    e.attributes = r.attributes;
    return e;
}

FileListModel::Removal FileListModel::removeRowsAt(QList<int> rows)
{
    flush();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // After the descending sort, numbers past the end stand in front and negative ones at the
    // back, so trimming both ends is enough.
    while (!rows.isEmpty() && rows.front() >= int(m_rows.size()))
        rows.removeFirst();
    while (!rows.isEmpty() && rows.back() < 0)
        rows.removeLast();
    if (rows.isEmpty())
        return Removal::None;
    // Row numbers are about to shift, so the hot row is dropped, not carried along.
    m_hotRow = -1;
    // Runs of neighbouring rows go in one removal each, last run first.
    std::vector<std::pair<int, int>> runs; // first, last
    for (int r : rows) {
        // The numbers fall, so a run grows at its first row: 9, 8, 5, 4, 3 become the runs 8-9 and
        // 3-5.
        if (!runs.empty() && runs.back().first == r + 1)
            runs.back().first = r;
        else
            runs.emplace_back(r, r);
    }
    if (runs.size() <= MaxRemovalRuns) {
        // Going from the last run up keeps the remaining numbers valid: erasing 8-9 does not move
        // 3-5.
        for (const auto &[first, last] : runs) {
            beginRemoveRows({}, first, last);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
        }
        return Removal::ByRuns;
    }
    // Scattered rows: one pass over the vector instead of one erase per run.
    beginResetModel();
    std::vector<bool> gone(m_rows.size());
    for (int r : rows)
        gone[std::size_t(r)] = true;
    std::size_t out = 0;
    // Kept rows slide down in their order. The write position never passes the read position, so
    // no row is overwritten before it has been read.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!gone[i])
            m_rows[out++] = std::move(m_rows[i]);
    m_rows.resize(out);
    endResetModel();
    return Removal::Reset;
}

void FileListModel::clearRows()
{
    beginResetModel();
    m_flushTimer.stop();
    // Swapping with an empty temporary frees the memory, where clear() would keep the capacity.
    std::vector<Row>().swap(m_rows);
    std::vector<Row>().swap(m_pending);
    std::string().swap(m_names);
    std::vector<QString>().swap(m_windowsNames);
    std::vector<Folder>().swap(m_folders);
    m_folderIndex.clear();
    m_lastFolder = UINT32_MAX;
    m_largestSize = 0;
    m_hotRow = -1;
    endResetModel();
}

// Both rows must exist, as rowAt() does not check them. Pending rows can be compared too.
int FileListModel::compareRows(qsizetype row1, qsizetype row2, int column) const
{
    const Row &a = rowAt(row1);
    const Row &b = rowAt(row2);
    switch (column) {
    case NameColumn:
        return RowText::compareListText(windowsPathOf(a), windowsPathOf(b));
    case SizeColumn:
        return sign(a.size, b.size); // by sign: a difference of 64-bit sizes can overflow
    case ModifiedColumn:
        // Times that fall to the same modifiedMinute() value are equal, whatever their seconds.
        return sign(RowText::modifiedMinute(a.mtimeSec), RowText::modifiedMinute(b.mtimeSec));
    case TypeColumn:
    case AttrColumn:
    case FileVerColumn:
    case ProdVerColumn:
        return RowText::compareListText(text(row1, column), text(row2, column));
    default:
        return 0; // no such sub-item: equal
    }
}

namespace {

// Only ASCII letters change, 32 being the distance from 'a' to 'A'. The bytes of longer UTF-8
// sequences lie outside a-z and pass through untouched.
void appendFolded(std::string &key, QByteArrayView bytes)
{
    for (char c : bytes)
        key += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// The list order of a few texts as ranks: equal texts share one. The Type
// and Attr columns show few distinct texts, so they are ranked once and the
// rows sorted by rank.
std::vector<qint64> ranksOf(const std::vector<QString> &texts)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return RowText::compareListText(texts[std::size_t(x)], texts[std::size_t(y)]) < 0;
    });
    std::vector<qint64> rank(texts.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
        // An equal text takes its neighbour's rank, and the next different one takes its position:
        // the texts B, C, B get the ranks 0, 2, 0. The gap does no harm, as ranks are only
        // compared.
        const bool same = r > 0 && RowText::compareListText(texts[std::size_t(order[r])],
                                                            texts[std::size_t(order[r - 1])]) == 0;
        rank[std::size_t(order[r])] = same ? rank[std::size_t(order[r - 1])] : qint64(r);
    }
    return rank;
}

} // namespace

// Joins the row's folder key, folded beforehand by sortBy() and looked up by Row::folder, with the
// folded name. A folder shared by many rows is thus folded only once.
std::string FileListModel::foldedNameKey(const Row &row,
                                         const std::vector<std::string> &folderKeys) const
{
    const std::string &folder = folderKeys[row.folder];
    std::string key;
    const QByteArrayView hostName = hostNameOf(row);
    key.reserve(folder.size() + std::size_t(hostName.size()) + 4);
    key = folder;
    if (row.windowsName != NoWindowsName)
        appendFolded(key, m_windowsNames[row.windowsName].toUtf8());
    else if (QUtf8StringView(hostName).isValidUtf8())
        appendFolded(key, hostName);
    else // the caption shows replacement characters for bytes that are no UTF-8
        appendFolded(key, QString::fromUtf8(hostName).toUtf8());
    return key;
}

// Works out one key per row, sorts row numbers by those keys and lets reorderRows() move the rows
// in one go. No text is built or decoded while comparing.
void FileListModel::sortBy(int column, bool ascending)
{
    flush();
    const std::size_t n = m_rows.size();
    if (n < 2 || column < 0 || column > AttrColumn)
        return; // the version columns are empty everywhere: nothing moves
    std::vector<qint64> key(n);
    std::vector<std::string> names;
    if (column == NameColumn) {
        // The caption comparison on UTF-8 bytes with a-z folded, made once per row.
        std::vector<std::string> folderKeys(m_folders.size());
        for (std::size_t f = 0; f < m_folders.size(); ++f)
            appendFolded(folderKeys[f], m_folders[f].windowsPrefix.toUtf8());
        names.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            names[i] = foldedNameKey(m_rows[i], folderKeys);
    } else if (column == SizeColumn) {
        for (std::size_t i = 0; i < n; ++i)
            key[i] = m_rows[i].size;
    } else if (column == ModifiedColumn) {
        for (std::size_t i = 0; i < n; ++i)
            key[i] = RowText::modifiedMinute(m_rows[i].mtimeSec);
    } else {
        // Few distinct texts: rank them once, then sort by rank.
        const int types = FileTypes::typeCount();
        // For Attr, one text for each value 0 to 63, which matches the mask used for the lookup
        // below.
        const int distinct = column == TypeColumn ? types : 64;
        std::vector<QString> texts(std::size_t(qMax(distinct, 1)));
        for (int t = 0; t < distinct; ++t)
            texts[std::size_t(t)] = column == TypeColumn ? FileTypes::typeNameAt(t)
                                                         : RowText::attributeText(quint32(t));
        const std::vector<qint64> rank = ranksOf(texts);
        for (std::size_t i = 0; i < n; ++i)
            key[i] = rank[column == TypeColumn ? m_rows[i].typeIndex : (m_rows[i].attributes & 63)];
    }
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    auto cmp = [&](int x, int y) {
        // std::string compares bytes as unsigned, which puts UTF-8 text in code point order.
        const int c = column == NameColumn ? names[std::size_t(x)].compare(names[std::size_t(y)])
                                           : sign(key[std::size_t(x)], key[std::size_t(y)]);
        // Descending turns the test round instead of reversing the result, so equal rows keep
        // their order both ways.
        return ascending ? c < 0 : c > 0;
    };
    std::stable_sort(perm.begin(), perm.end(), cmp);
    reorderRows(perm);
}

// Puts row perm[i] at i, and the views' persistent indexes and the hot row
// with their rows.
void FileListModel::reorderRows(const std::vector<int> &perm)
{
    const std::size_t n = m_rows.size();
    // Must come before any row moves, since views save their state by the old row numbers here.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(n);
    std::vector<Row> sorted;
    sorted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // newRowOf is perm the other way round: perm {2, 0, 1} puts old row 2 first and gives
        // newRowOf {1, 2, 0}. perm must name each row exactly once, because rows are moved out of
        // m_rows.
        newRowOf[std::size_t(perm[i])] = int(i);
        sorted.push_back(std::move(m_rows[std::size_t(perm[i])]));
    }
    m_rows.swap(sorted);
    // These indexes still carry the old row numbers. Both lists must match position by position,
    // as changePersistentIndexList() pairs them that way.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from)
        to.append(index(newRowOf[std::size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    if (m_hotRow >= 0 && m_hotRow < int(n))
        m_hotRow = newRowOf[std::size_t(m_hotRow)];
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// An estimate: vectors of rows and the name buffer count by capacity, and the folder hash by a
// flat amount per entry.
qsizetype FileListModel::bytesUsed() const
{
    qsizetype bytes = qsizetype(sizeof(Row)) * qsizetype(m_rows.capacity() + m_pending.capacity());
    bytes += qsizetype(m_names.capacity());
    for (const QString &name : m_windowsNames)
        bytes += qsizetype(sizeof(QString)) + heapOf(name);
    for (const Folder &f : m_folders)
        bytes += qsizetype(sizeof(Folder)) + heapOf(f.windowsPrefix) + heapOf(f.hostPrefix);
    bytes += m_folderIndex.size() * qsizetype(sizeof(QByteArray) + 32);
    return bytes;
}

void FileListModel::setViewFont(const QFont &font)
{
    m_hotFont = font;
    m_hotFont.setUnderline(true);
}

void FileListModel::setHotRow(int row)
{
    if (row == m_hotRow)
        return;
    const int old = m_hotRow;
    // Set before the signals, because a view may ask data() for the font at once. The old row then
    // loses its underline and the new one gains it; -1 stands for no hot row and signals nothing.
    m_hotRow = row;
    const QList<int> roles{Qt::FontRole};
    if (old >= 0 && old < int(m_rows.size()))
        emit dataChanged(index(old, 0), index(old, ColumnCount - 1), roles);
    if (row >= 0 && row < int(m_rows.size()))
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1), roles);
}
