// StringToValue reads every numeric reply of the instrument; the goal is well
// under 1 microsecond per call on typical replies.
#include "units/Units.h"

#include <QString>
#include <benchmark/benchmark.h>

namespace {

void BM_StringToValue(benchmark::State& state, const char* reply, const char* units) {
    const QString text = QString::fromUtf8(reply);
    const QString unit = QString::fromUtf8(units);
    for (auto _ : state)
        benchmark::DoNotOptimize(StringToValue(text, unit, 0));
}

BENCHMARK_CAPTURE(BM_StringToValue, scientific_reply, "+1.23450000E+09", "Hz");
BENCHMARK_CAPTURE(BM_StringToValue, plain_scientific, "1.2345e9", "");
BENCHMARK_CAPTURE(BM_StringToValue, level_dbm, "-10.25 dBm", "dBm");
BENCHMARK_CAPTURE(BM_StringToValue, prefixed_mhz, "100 MHz", "Hz");
BENCHMARK_CAPTURE(BM_StringToValue, cyrillic_prefix, "2,5 мкс", "с");

} // namespace

BENCHMARK_MAIN();
