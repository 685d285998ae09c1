// Waveform files and the catalogue upload. Reading the record of a 256 MiB
// tagged file must not read its samples (goal: under 5 ms). Uploading a
// 64 MiB catalogue entry through the main window (progress window, events
// between chunks) into the simulated generator on loopback, in MB/s; the
// protocol's fixed pause after the first chunk is skipped.
#include "WidgetBenchMain.h"

#include "device/DeviceHost.h"
#include "device/SCPIDevice.h"
#include "main/Main.h"
#include "SimServer.h"
#include "waveforms/WaveFormReader.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

void BM_ReadHeaderOf256MiBWaveform(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.wv"));
    const qint64 samples = qint64(256) << 20;
    const QByteArray header =
        "{TYPE: SMU-WV}{CLOCK: 100 MHz}{WAVEFORM-" + QByteArray::number(samples + 1) + ":#";
    {
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(header) != header.size() ||
            !f.resize(header.size() + samples + 1) || !f.seek(header.size() + samples) || f.write("}") != 1) {
            state.SkipWithError("cannot write the waveform file");
            return;
        }
    }
    for (auto _ : state) {
        SWaveFormFile record;
        if (ReadWaveFormFileInto(path, record) != wfrRead || record.Size != samples) {
            state.SkipWithError("the file did not read");
            break;
        }
    }
}
BENCHMARK(BM_ReadHeaderOf256MiBWaveform)->Unit(benchmark::kMillisecond);

class NoFirstPauseHost : public CDeviceHost {
public:
    void Pause(int) override {}
};

void BM_UploadCatalogue64MiBThroughMainWindow(benchmark::State& state) {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const qsizetype size = qsizetype(64) << 20;
    const QString path = dir.filePath(QStringLiteral("bench.bin"));
    {
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, '\x5A')) != size) {
            state.SkipWithError("cannot write the waveform file");
            return;
        }
    }
    p9ksim::SimServer sim{p9ksim::SimOptions{128ull << 20, {}}};
    NoFirstPauseHost host;
    CDeviceHost::Install(&host);
    {
        TMain main({QStringLiteral("Kest.dat")});
        auto device = std::make_unique<CSCPIDevice>();
        if (!sim.Start(0) || !device->Connect(QStringLiteral("127.0.0.1"), sim.Port(), false).isEmpty() ||
            !main.AddFileToCatalogue(path, true)) {
            state.SkipWithError("simulator, VISA library or catalogue unavailable");
        } else {
            main.FDevice = std::move(device);
            main.FConnected = true;
            main.FHost = QStringLiteral("127.0.0.1");
            main.FPort = sim.Port();
            for (auto _ : state) {
                main.FCatalogue[0].Loaded = false;
                main.FClearDeviceMemory = true;
                if (!main.LoadCatalogueToDevice() || !main.FCatalogue[0].Loaded) {
                    state.SkipWithError("upload failed");
                    break;
                }
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * size);
        }
    }
    CDeviceHost::Install(nullptr);
}
BENCHMARK(BM_UploadCatalogue64MiBThroughMainWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

P9K_WIDGET_BENCHMARK_MAIN();
