// Waveform and sequence upload into the instrument's memory.
#include "SCPIDevice.h"
#include "SCPIReply.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

namespace {
const char* const kPlayerOffMessage = "Ошибка выключения генератора сигналов";
const char* const kFileMessage = "Ошибка загрузки файла";
const char* const kSequenceMessage = "Ошибка загрузки последовательности файлов";
constexpr int kCompletionPolls = 10;
} // namespace

QString BuildSequenceDefinition(const SWaveFormFile& sequence) {
    QString text = QStringLiteral("\"SEQ:") + sequence.Name + QLatin1Char('"');
    for (const SFileInSeq& entry : sequence.Files) {
        if (!entry.Enabled)
            continue;
        text += QStringLiteral(",\"WFM1:") + QFileInfo(entry.FileName).fileName() + QStringLiteral("\",") +
                QString::number(entry.Count);
    }
    return text;
}

int CSCPIDevice::CompletionPoll() {
    std::string last;
    for (int poll = 0; poll < kCompletionPolls && last != "+1"; ++poll) {
        FLastResult = Query("*OPC", last);
        if (FLastResult == -1)
            return -1;
    }
    return last == "+1" ? 0 : -1;
}

int CSCPIDevice::UploadWaveform(SWaveFormFile file, bool* cancel) {
    FLastResult = -1;
    // The name goes inside a quoted memory name: a quote or a control
    // character in it would let a file name inject commands.
    if (!scpi::IsSafeMemoryName(file.Name))
        return Report(kFileMessage);
    QFile input(file.Path);
    if (!input.open(QIODevice::ReadOnly))
        return Report(kFileMessage);
    if (input.size() == 0)
        return -1;
    QByteArray contents = input.readAll();
    input.close();
    if (contents.size() != input.size())
        return Report(kFileMessage);
    qsizetype begin = file.Type == SWaveFormFile::TypeRaw ? 0 : file.HeaderSize;
    qsizetype end = contents.size();
    if (file.Type == SWaveFormFile::TypeTaggedA || file.Type == SWaveFormFile::TypeTaggedB)
        --end;
    // No sample bytes, or more than one block can say.
    if (begin < 0 || begin >= end || end - begin > std::numeric_limits<int>::max() - 64)
        return Report(kFileMessage);

    std::string reply;
    if (Query("RADio:ARB:STATe", reply) == -1)
        return -1;
    if (WriteOrReport("RADio:ARB:STATe OFF", kPlayerOffMessage) == -1)
        return -1;
    const std::string name = "\"WFM1:" + scpi::ToAnsi(file.Name) + "\"";
    FLastResult = WriteBinaryBlock("MEMory:DATA " + name + ",", contents.constData() + begin,
                                   static_cast<int>(end - begin), cancel);
    contents = QByteArray();
    if (FLastResult == -1)
        return Report(kFileMessage);
    if (*cancel)
        return FLastResult;
    if (CompletionPoll() == -1) {
        FLastResult = -1;
        return Report(kFileMessage);
    }
    if (file.Type == SWaveFormFile::TypeRaw)
        return 0;
    if (WriteOrReport("SOURce:RADio:ARB:HEADer:SCLock:RATE " + name + ", " + FormatSCPINumber(file.Clock, 2),
                      "Ошибка установки частоты дискретизации файла") == -1)
        return -1;
    for (const SMarker& marker : file.Markers) {
        if (marker.Number >= 3)
            continue;
        bool open = false;
        int start = 0;
        for (const SMarkerPoint& point : marker.Points) {
            if (point.State == 1) {
                open = true;
                start = point.Position;
            } else if (point.State == 0 && open) {
                const std::string command = "SOURce:RADio:ARB:MARKer:SET " + name + "," +
                                            std::to_string(marker.Number) + "," + std::to_string(start) +
                                            "," + std::to_string(static_cast<long long>(point.Position) - 1) +
                                            ",0";
                if (WriteOrReport(command, "Ошибка установки маркеров файла") == -1)
                    return -1;
                open = false;
            }
        }
    }
    if (file.Rms != 0 &&
        WriteOrReport("SOURce:RADio:ARB:HEADer:RMS " + name + "," + FormatSCPINumber(file.Rms, 3),
                      "Ошибка установки уровня мощности сигнала") == -1)
        return -1;
    if (file.Scaling != 0 &&
        WriteOrReport("SOURce:RADio:ARB:HEADer:SCALing " + name + "," + FormatSCPINumber(file.Scaling, 3),
                      "Ошибка установки масштаба сигнала") == -1)
        return -1;
    return 0;
}

int CSCPIDevice::UploadSequence(QString definition) {
    FLastResult = -1;
    if (!scpi::IsSafeSequenceDefinition(definition))
        return Report(kSequenceMessage);
    if (WriteOrReport("RADio:ARB:STATe OFF", kPlayerOffMessage) == -1)
        return -1;
    if (WriteOrReport("SOURce:RADio:ARB:SEQuence:MWAVeform " + scpi::ToAnsi(definition), kSequenceMessage) ==
        -1)
        return -1;
    if (CompletionPoll() == -1) {
        FLastResult = -1;
        return Report(kSequenceMessage);
    }
    return 0;
}
