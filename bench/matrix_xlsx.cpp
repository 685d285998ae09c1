// A new workbook of 1,000 rows x 100 columns of doubles written by the Excel
// export, against the peer: libxlsxwriter writing the same cells into a file
// directly, row by row (BM_PeerXlsxWriterDirect), measured in the same run.
// Goal: ours / peer <= 1 (the export writes its workbook in memory and puts
// it in place by the atomic write; the peer writes the file only).
// Medians of nine, taskset on two cores, load 33 on eight. Before, cell by
// cell column by column: 220 ms against the peer's 177 (1.24; CPU 195
// against 166). Row by row, as the library keeps its rows: 187-221 ms
// against 175-191 (1.04-1.16; CPU 164-187 against 167-176, 0.98-1.06).
// The safe save was not the cost (fsync and the read back out of the memory
// file under 0.5 % of the samples): libxlsxwriter itself was, its deflate at
// the default level 45 % and printf's "%.16G" 25 %. The export now writes the
// workbook itself: the sheet's text made with the shortest exact number
// texts (std::to_chars) and deflated at the fastest level as it is made.
// Medians of nine interleaved, taskset on one core, load 24 on eight: 63.0
// ms against the peer's 203 (0.31; CPU 43.9 against 185); the default level
// would take 178 ms for a file of 1.01 MB instead of 1.21 MB (the peer's
// 1.00 MB).
// Again 2026-12-18 on two cores at a load of 7: 60.9 ms against the peer's
// 206 ms (0.30).
#include "matrix/ExcelHelpers.h"
#include "matrix/SimpleMatrix.h"

#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <xlsxwriter.h>

namespace {

constexpr unsigned kXlsxRows = 1000, kXlsxCols = 100;

const CSimpleMatrix& XlsxSource() {
    static const CSimpleMatrix m = [] {
        CSimpleMatrix t;
        t.SetSize(kXlsxCols, kXlsxRows);
        for (unsigned c = 0; c < kXlsxCols; ++c)
            for (unsigned r = 0; r < kXlsxRows; ++r)
                t.SetValue(c, r, std::sin(r * 0.001 + c) * 12.345678901234 + c * 1e6);
        return t;
    }();
    return m;
}

void BM_XlsxExport(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.xlsx"));
    for (auto _ : state)
        if (SaveCustomMatrixToXLSX(&XlsxSource(), path, true, 0, 0, nullptr) != 0)
            state.SkipWithError("not written");
}
BENCHMARK(BM_XlsxExport)->Unit(benchmark::kMillisecond);

void BM_PeerXlsxWriterDirect(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("peer.xlsx")).toStdString();
    const CSimpleMatrix& m = XlsxSource();
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (unsigned r = 0; r < kXlsxRows; ++r)
            for (unsigned c = 0; c < kXlsxCols; ++c)
                worksheet_write_number(sheet, r, c, m.GetValue(c, r), nullptr);
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("not written");
    }
}
BENCHMARK(BM_PeerXlsxWriterDirect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
