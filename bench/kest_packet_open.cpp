// Goal: opening a 2,000-line ".ppl" file into the packet editor (file read,
// list rows, total and period check) under 100 ms (median). The file is
// chosen through the prompt hook, as the open dialog would give it.
#include "WidgetBenchMain.h"
#include "core/PromptHook.h"
#include "packet/PacketFile.h"
#include "packet/Packetparams.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

static void BM_OpenPacketFileIntoEditor(benchmark::State& state) {
    std::vector<SPulse> pulses(2000);
    for (size_t i = 0; i < pulses.size(); ++i) {
        pulses[i].Tau = 1e-6 + double(i) * 1e-9;
        pulses[i].Period = 1e-5 + double(i) * 3e-9;
        pulses[i].Q = pulses[i].Period / pulses[i].Tau;
        pulses[i].Enabled = i % 3 != 0;
    }
    const QString path = QDir::tempPath() + QStringLiteral("/p9k_bench_packet.ppl");
    if (!KestPacket::WritePacketFile(path, pulses)) {
        state.SkipWithError("cannot write the packet file");
        return;
    }
    TPacketParamsForm form(nullptr);
    form.show();
    Torvel::SetPromptHandler([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        if (r.kind == Torvel::PromptKind::OpenFile) {
            reply.files << path;
            reply.result = 1;
        }
        return reply;
    });
    for (auto _ : state) {
        form.OpenAction->trigger();
        if (form.Pulses().size() != pulses.size()) {
            state.SkipWithError("the file did not load");
            break;
        }
    }
    Torvel::SetPromptHandler({});
    QFile::remove(path);
}
BENCHMARK(BM_OpenPacketFileIntoEditor)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

P9K_WIDGET_BENCHMARK_MAIN();
