#pragma once

#include "core/foundentry.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QString>
#include <QTimer>

#include <string>
#include <vector>

// The rows of the result list: a compact vector, appended in batches and
// sorted by precomputed keys. Each row keeps the file's exact host path
// (its folder shared with the other rows of that folder, plus the name bytes),
// identity, size, last-write time, attributes and type-name index; every text
// the list shows is derived from these.
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int FlushIntervalMs = 100;

    enum Column
    {
        NameColumn,
        SizeColumn,
        TypeColumn,
        ModifiedColumn,
        AttrColumn,
        FileVerColumn,
        ProdVerColumn,
        ColumnCount
    };

    explicit FileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends a row; it reaches the views with the next batch (flush()).
    void append(const FoundEntry &entry);
    // Hands the pending rows to the views in one insertion.
    void flush();
    // How long appended rows wait for their batch (FlushIntervalMs unless
    // set); a wait under way starts again with the new time.
    void setFlushInterval(int ms) { m_flushTimer.setInterval(ms); }
    qsizetype pendingCount() const { return m_pending.size(); }

    // Row access counts pending rows too (they follow the shown ones).
    qsizetype count() const { return m_rows.size() + m_pending.size(); }
    // Column 0 is the caption, 1..6 the sub-items.
    QString text(qsizetype row, int column) const;
    FoundEntry entry(qsizetype row) const;

    // Any order, duplicates and rows out of range ignored. Neighbouring rows
    // leave in one removal each; rows spread in many runs leave in one pass
    // and a model reset, which is reported by the result (the views then
    // lose their selection and current index, see TFileListView::deleteRows).
    enum class Removal
    {
        None,
        ByRuns,
        Reset
    };
    static constexpr int MaxRemovalRuns = 64;
    Removal removeRowsAt(QList<int> rows);
    void clearRows();

    // The program's row comparison for a column (sign only matters).
    int compareRows(qsizetype row1, qsizetype row2, int column) const;
    // Sorts every row once by a column (stable; equal rows keep their order).
    void sortBy(int column, bool ascending);

    // The largest size of any row appended since the list was last cleared
    // (rows removed meanwhile still count): what the Size column must fit.
    qint64 largestSize() const { return m_largestSize; }

    // Bytes held per row, strings included (for the benchmarks).
    qsizetype bytesUsed() const;

    void setHotRow(int row);
    int hotRow() const { return m_hotRow; }
    // The view's font; the hot row shows it underlined.
    void setViewFont(const QFont &font);

private:
    void reorderRows(const std::vector<int> &perm);

    struct Folder
    {
        QString windowsPrefix; // up to and including the last '\' (or ':')
        QByteArray hostPrefix; // up to and including the last '/'
    };
    // 64 bytes and the name's bytes in m_names: a million rows take about
    // 100 MB, not a string (or two) apiece.
    struct Row
    {
        quint64 dev = 0;
        quint64 ino = 0;
        qint64 size = 0;
        qint64 mtimeSec = 0;
        quint64 nameOffset = 0; // the exact bytes of the last host component in m_names
        qint32 mtimeNsec = 0;   // with dev/ino, what deletion checks the entry by
        quint32 folder = 0;
        quint32 nameLength = 0;
        quint32 windowsName = NoWindowsName; // index in m_windowsNames
        quint32 lifeTag = 0;                 // with dev/ino and the time, what deletion checks
        quint16 typeIndex = 0;
        quint8 attributes = 0;
    };
    static constexpr quint32 NoWindowsName = UINT32_MAX;
    static_assert(sizeof(Row) <= 64, "a row of a million-file list stays at 64 bytes");

    const Row &rowAt(qsizetype row) const;
    QByteArrayView hostNameOf(const Row &row) const;
    QString windowsPathOf(const Row &row) const;
    std::string foldedNameKey(const Row &row, const std::vector<std::string> &folderKeys) const;
    quint32 folderFor(QStringView windowsPrefix, QByteArrayView hostPrefix);
    void scheduleFlush();

    std::vector<Folder> m_folders;
    QHash<QByteArray, quint32> m_folderIndex; // windows prefix + '\0' + host prefix
    std::vector<Row> m_rows;
    std::vector<Row> m_pending;
    std::string m_names; // every row's host name bytes, one after the other
    // The Windows-style names that differ from their host name read as UTF-8
    // (names that are no valid UTF-8): few, so kept apart.
    std::vector<QString> m_windowsNames;
    quint32 m_lastFolder = UINT32_MAX;
    qint64 m_largestSize = 0;
    QTimer m_flushTimer;
    int m_hotRow = -1;
    QFont m_hotFont;
};
