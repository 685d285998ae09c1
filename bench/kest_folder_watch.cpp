// The watched data folder under a stream of writes: 1000 writes of 64 KiB
// to one waveform file while the main window applies the folder's changes.
// Measured: the longest stall of the window's event loop (a 1 ms timer's
// largest gap) and the window's processor time. Goal: stalls under 200 ms.
// Besides, how long ending a watch takes while the worker waits for changes
// (a disconnect ends the watch this way), and while it waits after a failed
// read before reading again. Goal: under 100 ms.
#include "WidgetBenchMain.h"
#include "main/Main.h"
#include "waveforms/FileMonitor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

double FolderWatchCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_WatchedFileWrites(benchmark::State& state) {
    QTemporaryDir home, data;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    TMain main({QStringLiteral("Kest.dat")});
    main.show();
    const QString path = data.filePath("w.wv");
    const QByteArray piece(64 * 1024, 's');
    const int pieces = 1000;
    double longestMs = 0, cpu = 0;
    for (auto _ : state) {
        main.ClearCatalogue();
        QFile::remove(path);
        main.StartFolderWatch(data.path());
        std::atomic<bool> written{false};
        // The file appears, grows piece by piece and is complete with its last byte.
        std::thread writer([&] {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("{TYPE: SMU-WV}{WAVEFORM-" + QByteArray::number(qint64(pieces) * piece.size() + 1) +
                    ":#");
            for (int i = 0; i < pieces; ++i) {
                f.write(piece);
                f.flush();
            }
            f.write("}");
            f.close();
            written = true;
        });
        QElapsedTimer gap;
        gap.start();
        double longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, double(gap.nsecsElapsed()) * 1e-6);
            gap.restart();
        });
        tick.start();
        const double cpu0 = FolderWatchCpuSeconds();
        // Until the file is whole and its last change has been applied.
        const auto complete = [&] {
            const int i = main.FCatalogue.IndexOfPath(path);
            return written && i >= 0 && main.FCatalogue[size_t(i)].Samples == pieces * piece.size() / 4;
        };
        while (!complete())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        cpu += FolderWatchCpuSeconds() - cpu0;
        writer.join();
        main.EndSignalAppWatch();
        longestMs = std::max(longestMs, longest);
    }
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["cpu_ms"] = cpu * 1000.0 / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_WatchedFileWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StopAnOutstandingWatch(benchmark::State& state) {
    QTemporaryDir data;
    CWaveFormFileMonitor monitor;
    for (auto _ : state) {
        state.PauseTiming();
        if (monitor.Start(data.path(), fnFileName | fnSize, false) != 0) {
            state.SkipWithError("the folder could not be watched");
            break;
        }
        state.ResumeTiming();
        monitor.Stop();
    }
}
BENCHMARK(BM_StopAnOutstandingWatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_StopAfterAFailedRead(benchmark::State& state) {
    QTemporaryDir data;
    CWaveFormFileMonitor monitor;
    std::mutex lock;
    std::condition_variable told;
    int errors = 0;
    monitor.SetOnError([&](int, unsigned) {
        std::lock_guard<std::mutex> g(lock);
        ++errors;
        told.notify_all();
    });
    monitor.SetReadFunction([](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    });
    int files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (monitor.Start(data.path(), fnFileName, false) != 0) {
            state.SkipWithError("the folder could not be watched");
            break;
        }
        std::unique_lock<std::mutex> g(lock);
        const int before = errors;
        QFile(data.filePath(QString::number(files++))).open(QIODevice::WriteOnly);
        told.wait(g, [&] { return errors > before; });
        g.unlock();
        state.ResumeTiming();
        monitor.Stop();
    }
}
BENCHMARK(BM_StopAfterAFailedRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

P9K_WIDGET_BENCHMARK_MAIN()
