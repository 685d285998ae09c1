// Waveform and sequence upload into the instrument's memory.
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"
#include "device/WaveFormFile.h"
#include "core/AtomicFile.h"
#include "core/Translate.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace {
const char* const kPlayerOffMessage = "Ошибка выключения генератора сигналов";
const char* const kFileMessage = "Ошибка загрузки файла";
const char* const kSequenceMessage = "Ошибка загрузки последовательности файлов";
constexpr int kCompletionPolls = 10;

QString NotAnsweringReason() {
    return _("Прибор не отвечает.");
}

// Why the data sent did not end up stored: the completion query went
// unanswered (answered false), or never said done (confirmed false), or the
// instrument queued the refusals given; the link is lost when nothing else
// is known.
QString CompletionFailure(bool answered, bool confirmed, const std::vector<SSCPIError>& refusals) {
    if (!answered)
        return NotAnsweringReason();
    if (!confirmed)
        return _("Прибор не подтвердил запись в память.");
    if (refusals.empty())
        return NotAnsweringReason();
    QStringList named;
    for (const SSCPIError& entry : refusals)
        named.push_back(QStringLiteral("%1, \"%2\"").arg(entry.Code).arg(entry.Text));
    return _("Прибор сообщил об ошибке: ") + named.join(QStringLiteral("; "));
}

// The whole open file in one buffer; empty when it cannot be read whole or
// changed its size meanwhile. A waveform may be hundreds of megabytes: the
// buffer asks for huge pages before it is filled, since faulting it in 4 KiB
// at a time can cost more than reading the file.
QByteArray ReadWholeFile(QFile& input) {
    const qint64 size = input.size();
    // A block cannot carry more than an int counts; no need to read it first.
    if (size <= 0 || size > std::numeric_limits<int>::max())
        return {};
    QByteArray contents(static_cast<qsizetype>(size), Qt::Uninitialized);
    constexpr qint64 kLarge = 4 << 20;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (size >= kLarge && page > 0) {
        const uintptr_t mask = static_cast<uintptr_t>(page) - 1;
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(contents.data()) + mask) & ~mask;
        const uintptr_t end =
            (reinterpret_cast<uintptr_t>(contents.data()) + static_cast<uintptr_t>(size)) & ~mask;
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 n = input.read(contents.data() + done, size - done);
        if (n <= 0)
            return {};
        done += n;
    }
    char more = 0;
    if (input.read(&more, 1) != 0)
        return {};
    return contents;
}
} // namespace

QString BuildSequenceDefinition(const SWaveFormFile& sequence) {
    QString text = QStringLiteral("\"SEQ:") + sequence.Name + QLatin1Char('"');
    for (const SFileInSeq& entry : sequence.Files) {
        if (!entry.Use)
            continue;
        text += QStringLiteral(",\"WFM1:") + QFileInfo(entry.FileName).fileName() + QStringLiteral("\",") +
                QString::number(entry.Replays);
    }
    return text;
}

std::vector<SMarkerInterval> MarkerIntervals(const SMarker& marker, int* reversedAt) {
    std::vector<SMarkerInterval> intervals;
    if (reversedAt)
        *reversedAt = -1;
    bool open = false;
    int start = 0;
    for (std::size_t i = 0; i < marker.Points.size(); ++i) {
        const SMarkerPoint& point = marker.Points[i];
        if (point.State == 1) {
            open = true;
            start = point.Position;
        } else if (point.State == 0 && open) {
            open = false;
            // Sent as it stands, a switch-off at or before its switch-on
            // would be a range ending before its start, which the
            // instrument refuses; at its switch-on it marks no sample.
            if (point.Position > start)
                intervals.push_back({start, point.Position - 1});
            else if (point.Position < start && reversedAt && *reversedAt < 0)
                *reversedAt = int(i);
        }
    }
    return intervals;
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

bool CSCPIDevice::StoreRefusedOrUnanswered(const std::string& command) {
    // A connection that closed under the question leaves it as unanswered
    // as a silent one does: either fails the link. A reply that is no
    // entry is not the link's failure.
    const unsigned failures = FLinkFailures;
    return InstrumentRefused(command) || FLinkFailures != failures;
}

QString CSCPIDevice::CompletionCheck(const std::string& command) {
    const size_t known = FSetAsideErrors.size();
    const int polled = CompletionPoll();
    if (polled != -1 && !StoreRefusedOrUnanswered(command))
        return QString();
    std::vector<SSCPIError> refusals;
    if (polled != -1 && !FReplyMissed && FSetAsideErrors.size() > known)
        refusals.assign(FSetAsideErrors.begin() + static_cast<std::ptrdiff_t>(known), FSetAsideErrors.end());
    return CompletionFailure(polled != -1 || FLastResult != -1, polled != -1, refusals);
}

int CSCPIDevice::UploadWaveform(SWaveFormFile file, bool* cancel) {
    FLastResult = -1;
    // The name goes inside a quoted memory name: a quote or a control
    // character in it would let a file name inject commands.
    if (!scpi::IsSafeMemoryName(file.Name))
        return RefuseUnsafeName(kFileMessage, file.Path, file.Name);
    QFile input(file.Path);
    errno = 0;
    if (!Torvel::OpenRegularFile(input))
        return RefuseLocally(kFileMessage, Torvel::FileFailureText(errno, file.Path));
    if (input.size() == 0)
        return -1;
    QByteArray contents = ReadWholeFile(input);
    input.close();
    if (contents.isEmpty())
        return RefuseLocally(kFileMessage, file.Path);
    qsizetype begin = file.Type == wftBin ? 0 : file.DataOffset;
    qsizetype end = contents.size();
    // A tagged file's block counts its samples; the closing '}' and any line
    // end after it stay behind. Without a block the file ends in the '}'.
    if (file.Type == wftWv || file.Type == wftTwv)
        end = file.Size > 0 && begin + file.Size <= end ? begin + qsizetype(file.Size) : end - 1;
    // No sample bytes, or more than one block can say.
    if (begin < 0 || begin >= end || end - begin > std::numeric_limits<int>::max() - 64)
        return RefuseLocally(kFileMessage, file.Path);

    // The question names the file and why it was not stored.
    const auto failed = [&](const QString& why) {
        FLastResult = -1;
        ShowDeviceError(_(kFileMessage), file.Path + QLatin1Char('\n') + why);
        return -1;
    };
    std::string reply;
    // An unanswered query is a failed upload, told as a failed transfer is:
    // the waveform is not stored.
    if (Query("RADio:ARB:STATe", reply) == -1)
        return failed(NotAnsweringReason());
    // The player switch, the block (a name the instrument does not take, no
    // room for it) and the header values are refused through the error queue
    // alone: the completion query still answers. What the queue held before
    // is set aside once; each step's check leaves it empty for the next.
    if (WriteMemoryCommand("RADio:ARB:STATe OFF", kPlayerOffMessage) == -1)
        return -1;
    const auto writeChecked = [this](const std::string& command, const char* message) {
        return WriteMemoryCommand(command, message, false);
    };
    const std::string name = "\"WFM1:" + scpi::ToAnsi(file.Name) + "\"";
    const std::string block = "MEMory:DATA " + name + ",";
    FLastResult =
        WriteBinaryBlock(block, contents.constData() + begin, static_cast<int>(end - begin), cancel);
    contents = QByteArray();
    if (FLastResult == -1)
        return failed(FConnectionLost ? NotAnsweringReason() : _("Прибор не принимает данные файла."));
    if (*cancel)
        return FLastResult;
    if (const QString why = CompletionCheck(block + " <block>"); !why.isEmpty())
        return failed(why);
    if (file.Type == wftBin)
        return 0;
    if (writeChecked("SOURce:RADio:ARB:HEADer:SCLock:RATE " + name + ", " + FormatSCPINumber(file.Clock, 2),
                     "Ошибка установки частоты дискретизации файла") == -1)
        return -1;
    for (const SMarker& marker : file.Markers) {
        if (marker.Number >= 3)
            continue;
        for (const SMarkerInterval& interval : MarkerIntervals(marker)) {
            const std::string command = "SOURce:RADio:ARB:MARKer:SET " + name + "," +
                                        std::to_string(marker.Number) + "," + std::to_string(interval.First) +
                                        "," + std::to_string(interval.Last) + ",0";
            if (writeChecked(command, "Ошибка установки маркеров файла") == -1)
                return -1;
        }
    }
    if (file.Rms != 0 &&
        writeChecked("SOURce:RADio:ARB:HEADer:RMS " + name + "," + FormatSCPINumber(file.Rms, 3),
                     "Ошибка установки уровня мощности сигнала") == -1)
        return -1;
    if (file.Scaling != 0 &&
        writeChecked("SOURce:RADio:ARB:HEADer:SCALing " + name + "," + FormatSCPINumber(file.Scaling, 3),
                     "Ошибка установки масштаба сигнала") == -1)
        return -1;
    return 0;
}

int CSCPIDevice::UploadSequence(QString definition) {
    FLastResult = -1;
    if (!scpi::IsSafeSequenceDefinition(definition)) {
        // The box names the sequence and, when it is one of them, the member
        // whose name cannot be sent.
        const QStringList names = scpi::SequenceDefinitionNames(definition);
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!scpi::IsSafeMemoryName(names[i]))
                return RefuseUnsafeName(
                    kSequenceMessage, i == 0 ? names[0] : names[0] + QLatin1Char('\n') + names[i], names[i]);
        return RefuseLocally(kSequenceMessage);
    }
    if (WriteMemoryCommand("RADio:ARB:STATe OFF", kPlayerOffMessage) == -1)
        return -1;
    // A sequence naming a waveform the memory lacks is refused through the
    // error queue alone; the completion query still answers. The check of
    // the player switch left the queue empty.
    const std::string command = "SOURce:RADio:ARB:SEQuence:MWAVeform " + scpi::ToAnsi(definition);
    if (WriteOrReport(command, kSequenceMessage) == -1)
        return -1;
    if (const QString why = CompletionCheck(command); !why.isEmpty()) {
        FLastResult = -1;
        // The question names the sequence and why it was not stored.
        const QStringList names = scpi::SequenceDefinitionNames(definition);
        ShowDeviceError(_(kSequenceMessage), names.isEmpty() ? why : names[0] + QLatin1Char('\n') + why);
        return -1;
    }
    return 0;
}
