// Costs of the result list with 100,000 rows, the view shown (offscreen):
// appending, a sort pass by each column, clearing, removing scattered rows,
// and memory per row.
#include "components/FileList.h"
#include "components/filelistmodel.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <malloc.h>
#include <vector>

namespace {

constexpr int Rows = 100000;

// Rows as a scan of a user's projects would give them: 1000 folders of 100.
const std::vector<FoundEntry> &entries()
{
    static const std::vector<FoundEntry> list = [] {
        std::vector<FoundEntry> v;
        v.reserve(Rows);
        const char *exts[] = {"tmp", "bak", "TMP", "~db", "pch", "obj.bak", "dmp", "ncb"};
        for (int i = 0; i < Rows; ++i) {
            const int folder = i / 100;
            const QString dir =
                QStringLiteral("C:\\Users\\Ann\\Projects\\Project%1\\Build\\Module%2\\")
                    .arg(folder / 10)
                    .arg(folder % 10);
            const QString name =
                QStringLiteral("Source_%1.%2").arg(i).arg(QLatin1String(exts[i % 8]));
            FoundEntry e;
            e.path = dir + name;
            e.hostPath = QStringLiteral("/home/ann/Projects/Project%1/Build/Module%2/")
                             .arg(folder / 10)
                             .arg(folder % 10)
                             .toUtf8() +
                         name.toUtf8();
            e.dev = 2049;
            e.ino = quint64(1000000 + i);
            e.size = (i * 7919) % 1000003;
            e.mtimeSec = 900000000 + qint64(i) * 977 % 300000000;
            e.attributes = (i % 13 == 0) ? 33 : 32;
            v.push_back(std::move(e));
        }
        return v;
    }();
    return list;
}

TFileListView &shownList()
{
    static TFileListView *list = [] {
        auto *l = new TFileListView;
        l->resize(700, 400);
        l->show();
        QCoreApplication::processEvents();
        return l;
    }();
    return *list;
}

void fill(TFileListView &list)
{
    qint64 size = 0;
    for (const FoundEntry &e : entries())
        list.AddFile(e, size);
    list.beginUpdate();
    list.endUpdate();
    QCoreApplication::processEvents();
}

// Rows come in while the window processes its events now and then, as in a scan.
void BM_Append100k(benchmark::State &state)
{
    const int batch = int(state.range(0));
    TFileListView &list = shownList();
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        qint64 size = 0;
        int n = 0;
        for (const FoundEntry &e : entries()) {
            list.AddFile(e, size);
            if (++n % batch == 0)
                QCoreApplication::processEvents();
        }
        list.beginUpdate(); // hand over what is still pending, then lay out and paint
        list.endUpdate();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = list.count();
}
BENCHMARK(BM_Append100k)->Arg(1000)->Arg(Rows)->Unit(benchmark::kMillisecond);

void BM_SortPass(benchmark::State &state)
{
    const int column = int(state.range(0));
    TFileListView &list = shownList();
    list.clear();
    fill(list);
    for (auto _ : state) {
        list.SortByColumn(column); // each pass turns the direction, so rows move
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SortPass)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_Clear100k(benchmark::State &state)
{
    TFileListView &list = shownList();
    for (auto _ : state) {
        state.PauseTiming();
        fill(list);
        list.selectAll(); // a selected list is the hard case for a model reset
        list.SortByColumn(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        list.clear();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Clear100k)->Unit(benchmark::kMillisecond);

// A delete into the trash that leaves every other row of a full list: the
// 50,000 rows that go are spread over 50,000 runs; the rows that stay keep
// their selection, current row and place. Arg 0: every row was selected;
// arg 1: rows selected in pairs (25,000 ranges, each left with one row).
void BM_RemoveScattered50k(benchmark::State &state)
{
    const bool pairs = state.range(0) == 1;
    TFileListView &list = shownList();
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        fill(list);
        if (pairs) {
            QItemSelection selection;
            for (int r = 0; r + 1 < Rows; r += 4)
                selection.select(list.model()->index(r, 0),
                                 list.model()->index(r + 1, FileListModel::ColumnCount - 1));
            list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        } else {
            list.selectAll();
        }
        list.selectionModel()->setCurrentIndex(list.model()->index(Rows / 2, 0),
                                               QItemSelectionModel::NoUpdate);
        list.scrollTo(list.model()->index(Rows / 2, 0), QAbstractItemView::PositionAtTop);
        QList<int> leaving;
        for (int r = 1; r < Rows; r += 2)
            leaving << r;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        list.deleteRows(leaving);
        QCoreApplication::processEvents(); // lay out and paint
    }
    state.counters["rows_left"] = list.count();
    state.counters["selected_left"] = list.selectedCount();
}
BENCHMARK(BM_RemoveScattered50k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BytesPerRow(benchmark::State &state)
{
    TFileListView &list = shownList();
    for (auto _ : state) {
        list.clear();
        QCoreApplication::processEvents();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        fill(list);
        const size_t after = mallinfo2().uordblks;
        state.counters["model_bytes_per_row"] = double(list.fileModel()->bytesUsed()) / Rows;
        state.counters["heap_bytes_per_row"] = double(after - before) / Rows;
    }
}
BENCHMARK(BM_BytesPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    entries();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
