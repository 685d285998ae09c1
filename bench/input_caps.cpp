// Outside input at its caps: the reply reader taking the longest reply it
// accepts (1 MiB in 1024-byte pieces) and refusing an endless one, and the
// whole-file reader taking a file at the XML document's 64 MiB cap and
// refusing a sparse terabyte by its size. The refusals should cost no more
// than the reads they stop.
// Measured 2026-12-18 on two cores (taskset -c 6,7, load 7-9): the reply at
// the cap 0.076-0.084 ms, the endless one refused in 0.080-0.087 ms; the
// sparse terabyte refused in 8.5 us against 206 ms (19-21 ms unloaded)
// for the file at the cap. The refusal used to give back the storage the
// reply grew (9.99 ms a refusal, some 800 page faults each by perf stat:
// 61,521 for the run) and the next grew it again into fresh memory; it now
// keeps it in the caller's string, within twice the cap, as a reply read
// whole does (4,889 faults for a run of 7,778 refusals, the start-up's).
#include <benchmark/benchmark.h>

#include "device/SCPIDevice.h"
#include "core/AtomicFile.h"
#include "xml/XMLDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Pieces of 1024 bytes; the last of `pieces` ends with a line feed (0: never).
long gPieces = 0;
long gServed = 0;

ViStatus CapRead(ViSession, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
    std::memset(buf, 'A', count);
    ++gServed;
    if (gPieces != 0 && gServed == gPieces) {
        buf[count - 1] = '\n';
        *read = count;
        return VI_SUCCESS_TERM_CHAR;
    }
    *read = count;
    return VI_SUCCESS_MAX_CNT;
}

ViStatus CapSetAttribute(ViObject, ViAttr, ViAttrState) {
    return VI_SUCCESS;
}

ViStatus CapClose(ViObject) {
    return VI_SUCCESS;
}

class CapDevice : public CSCPIDevice {
public:
    CapDevice() {
        FVisa.viRead = &CapRead;
        FVisa.viSetAttribute = &CapSetAttribute;
        FVisa.viClose = &CapClose;
    }
    int Read(std::string& reply) {
        FSession = 1;
        FConnectionLost = false;
        return ReadResponse(reply);
    }
};

void BM_ReplyAtTheCap(benchmark::State& state) {
    CapDevice device;
    std::string reply;
    for (auto _ : state) {
        gPieces = 1024;
        gServed = 0;
        if (device.Read(reply) == -1 || reply.size() != (size_t(1) << 20) - 1)
            state.SkipWithError("the reply at the cap was not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) << 20);
}
BENCHMARK(BM_ReplyAtTheCap)->Unit(benchmark::kMillisecond);

void BM_EndlessReplyRefused(benchmark::State& state) {
    CapDevice device;
    std::string reply;
    for (auto _ : state) {
        gPieces = 0;
        gServed = 0;
        if (device.Read(reply) != -1)
            state.SkipWithError("the endless reply was not refused");
    }
    state.counters["pieces_read"] = double(gServed);
}
BENCHMARK(BM_EndlessReplyRefused)->Unit(benchmark::kMillisecond);

// The file at the cap is written once; the page cache holds it while it is read.
void BM_WholeFileAtTheCap(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cap.xml"));
    const size_t cap = VQCore::CXMLDocument::kMaxFileSize;
    if (Torvel::WriteFileAtomic(path, std::string(cap, 'x')) != 0) {
        state.SkipWithError("the file could not be written");
        return;
    }
    std::string data;
    for (auto _ : state) {
        if (Torvel::ReadWholeFile(path, data, cap) != 0 || data.size() != cap)
            state.SkipWithError("the file at the cap was not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cap));
}
BENCHMARK(BM_WholeFileAtTheCap)->Unit(benchmark::kMillisecond);

void BM_SparseTerabyteRefused(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.xml"));
    if (Torvel::WriteFileAtomic(path, std::string()) != 0 ||
        ::truncate(QFile::encodeName(path).constData(), 1LL << 40) != 0) {
        state.SkipWithError("the sparse file could not be made");
        return;
    }
    std::string data;
    for (auto _ : state) {
        if (Torvel::ReadWholeFile(path, data, VQCore::CXMLDocument::kMaxFileSize) != Torvel::kFileTooLarge)
            state.SkipWithError("the terabyte was not refused");
    }
}
BENCHMARK(BM_SparseTerabyteRefused)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
