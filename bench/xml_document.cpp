// Compressed profile-list save and open of a 4 MiB document.
#include "core/PromptHook.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNode.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

struct Counter : pugi::xml_writer {
    size_t size = 0;
    void write(const void*, size_t n) override { size += n; }
};

// A profile list of about 4 MiB of serialised XML.
void Build(VQCore::CXMLDocument& doc) {
    doc.SetCompression(true);
    (void)doc.Open(QString()); // an empty name makes a new document: nothing to fail
    pugi::xml_node root = AddElement(*doc.Doc(), "profilelist");
    size_t size = 0;
    for (int i = 0; size < (4u << 20); ++i) {
        pugi::xml_node p = AddElement(root, "profile");
        AddAttribute(p, "name", QStringLiteral("Профиль %1").arg(i));
        AddAttribute(p, "frequency", 1e9 + i * 12345.678);
        AddAttribute(p, "power", -10.5 + i % 40);
        AddAttribute(p, "rf", i % 2 == 0);
        for (int k = 0; k < 8; ++k)
            AddAttribute(AddElement(p, "segment"), "points", 100 + k);
        if (i % 500 == 0) {
            Counter c;
            doc.Doc()->save(c, "", pugi::format_raw);
            size = c.size;
        }
    }
}

std::string TempFile() {
    char name[] = "/tmp/p9k_xml_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

void BM_CompressedSave(benchmark::State& state) {
    VQCore::CXMLDocument doc(false);
    Build(doc);
    const std::string file = TempFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.Save(QString::fromStdString(file)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
    std::remove(file.c_str());
}
BENCHMARK(BM_CompressedSave)->Unit(benchmark::kMillisecond);

void BM_CompressedOpen(benchmark::State& state) {
    VQCore::CXMLDocument doc(false);
    Build(doc);
    const std::string file = TempFile();
    if (doc.Save(QString::fromStdString(file)) != 0) {
        state.SkipWithError("the list cannot be saved");
        return;
    }
    VQCore::CXMLDocument reader(false);
    reader.SetCompression(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.Open(QString::fromStdString(file)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
    std::remove(file.c_str());
}
BENCHMARK(BM_CompressedOpen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
