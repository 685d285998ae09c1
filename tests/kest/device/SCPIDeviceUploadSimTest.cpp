// Block uploads against the simulated generator through the real VISA
// library when the generator stops reading in the middle of a block.
#include "RecordingHost.h"
#include "device/SCPIDevice.h"
#include "SimFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>

namespace {

class UploadDevice : public CSCPIDevice {
public:
    using CSCPIDevice::Query;
    using CSCPIDevice::WriteBinaryBlock;
};

class UploadSimTest : public p9ksim::SimTest {
protected:
    void SetUp() override {
        ASSERT_GT(sim.Port(), 0);
        ASSERT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), false), QString());
        ASSERT_TRUE(dir.isValid());
        host.Progress.clear();
    }
    RecordingHost host;
    UploadDevice device;
    QTemporaryDir dir;
};

QByteArray UploadPattern(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    char* bytes = data.data();
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return data;
}

// 200000 bytes after a 26-byte command: a 200036-byte message in chunks of
// 65536, 65536, 65536 and 3428 bytes, stored exactly in the generator.
TEST_F(UploadSimTest, BlockGoesInChunksAndIsStoredExactly) {
    const std::string command = "MEMory:DATA \"WFM1:abc.wv\",";
    ASSERT_EQ(command.size(), 26u);
    const QByteArray data = UploadPattern(200000);
    sim->ClearLog();
    bool cancel = false;
    EXPECT_EQ(device.WriteBinaryBlock(command, data.constData(), 200000, &cancel), 3428);
    EXPECT_EQ(host.Progress, (std::vector<long long>{65536, 65536, 65536, 3428}));
    std::string reply;
    ASSERT_EQ(device.Query("*OPC", reply), 0);
    EXPECT_EQ(sim->CommandLog(), (std::vector<std::string>{command + " <block 200000>", "*OPC?"}));
    const auto stored = sim->FindWaveform("abc.wv");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->data == std::string(data.constData(), 200000));
}

// The generator stops reading 1 MiB into a 16 MiB block for longer than the
// upload's write time-out (1500 ms). Its receive buffer is small and the
// sender's kernel buffers a few MiB at most, so a write of the block times
// out (in practice part-way through a chunk); only the rest goes again and
// the generator stores exactly the file's bytes.
TEST_F(UploadSimTest, ATimeOutInTheMiddleOfAChunkStillStoresExactlyTheData) {
    const QByteArray data = UploadPattern(qsizetype(16) << 20);
    SWaveFormFile file;
    file.Name = QStringLiteral("stall.bin");
    file.Path = dir.filePath(file.Name);
    file.Type = wftBin;
    {
        QFile out(file.Path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(data), data.size());
    }
    sim->StallInBlock(1 << 20, 2500);
    bool cancel = false;
    ASSERT_EQ(device.UploadWaveform(file, &cancel), 0);

    const auto stored = sim->FindWaveform("stall.bin");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->data.size(), static_cast<size_t>(data.size()));
    EXPECT_TRUE(stored->data == std::string(data.constData(), static_cast<size_t>(data.size())));
    const long long message =
        static_cast<long long>(std::string("MEMory:DATA \"WFM1:stall.bin\", #816777216").size()) +
        data.size() + 1;
    EXPECT_EQ(std::accumulate(host.Progress.begin(), host.Progress.end(), 0LL), message);
    // One progress event per attempt: a write that succeeds takes a whole
    // chunk, so a shorter one before the last is a write that timed out.
    ASSERT_FALSE(host.Progress.empty());
    EXPECT_TRUE(
        std::any_of(host.Progress.begin(), host.Progress.end() - 1, [](long long p) { return p != 65536; }));
    std::string reply;
    ASSERT_EQ(device.Query("SYSTem:ERRor", reply), 0);
    EXPECT_EQ(reply, "+0,\"No error\"");
}

} // namespace
