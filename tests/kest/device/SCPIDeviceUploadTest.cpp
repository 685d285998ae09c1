// Waveform upload limits against the scripted VISA transport.
#include "FakeVisa.h"
#include "PromptScript.h"
#include "RecordingHost.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A file larger than a block can count is refused before anything is sent,
// without reading gigabytes first (the file is sparse: it costs no disk).
TEST(UploadLimitTest, AFileLargerThanOneBlockFailsBeforeAnythingIsSent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SWaveFormFile file;
    file.Name = QStringLiteral("huge.bin");
    file.Path = dir.filePath(file.Name);
    file.Type = wftBin;
    {
        QFile out(file.Path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        if (!out.resize(qint64(std::numeric_limits<int>::max()) + 1))
            GTEST_SKIP() << "no room for a sparse file here";
    }
    FakeVisa visa;
    RecordingHost host;
    TestDevice device;
    visa.Answer("SYSTem:SIGNature?", {"0"});
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    bool cancel = false;
    EXPECT_EQ(device.UploadWaveform(file, &cancel), -1);
    EXPECT_EQ(prompts.Last().text.left(21), QStringLiteral("Ошибка загрузки файла"));
    for (const std::string& line : visa.Lines)
        EXPECT_TRUE(line.rfind("MEMory:DATA", 0) != 0 && line.rfind("RADio:ARB", 0) != 0) << line;
}

} // namespace
