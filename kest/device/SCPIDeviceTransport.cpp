// The SCPI transport of CSCPIDevice: commands, replies, the set-and-read-back
// exchange, queries, the error queue, sweep control and block uploads.
#include "device/BackgroundOpen.h"
#include "device/DeviceHost.h"
#include "device/EndingDeadline.h"
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"
#include "core/Translate.h"
#include "text/FormatString.h"

#include <QDebug>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace {
constexpr ViUInt32 kReadPiece = 1024;
constexpr unsigned kReadTimeoutMs = 2000;
constexpr unsigned kIdleTimeoutMs = 500;
// One short read, or one look at an open under way, while the host waits
// with its windows alive: how long a click on "Отмена" may go unanswered.
constexpr unsigned kWaitSliceMs = 50;
constexpr int kReadTimeoutsMax = 3;
// The longest one reply may take from its first read to its line feed: as
// long as the reply of an instrument that says nothing may be waited for. A
// peer that keeps sending a little within each read's time-out would
// otherwise hold the program for as long as the byte cap takes to fill.
constexpr auto kReplyTimeMax = std::chrono::milliseconds(kReadTimeoutMs * kReadTimeoutsMax);
constexpr unsigned kUploadTimeoutMs = 1500;
constexpr size_t kChunkMax = 65536;
constexpr int kFirstChunkPauseMs = 500;
// Time-outs in a row without a single byte accepted that end a block upload.
constexpr int kUploadStallsMax = 3;
// The instrument's error queue holds at most this many entries: a larger
// count is garbage, and reading it out would freeze the window.
constexpr int kErrorQueueSize = 20;

// The most bytes one reply may hold. The longest the command layer asks for
// is the waveform memory's catalogue, one quoted "name,WFM,size" a stored
// waveform: 1 MiB lists more than 3,600 of them at the longest file name
// (255 characters). A peer that sends more, or announces a block longer than
// this, is not an instrument answering our command.
constexpr size_t kReplyMax = size_t(1) << 20;
// The most storage a refused reply leaves in the caller's string.
constexpr size_t kReplyStorageKept = 2 * (kReplyMax + kReadPiece);

// True when the reply opens a definite-length block ("#", a digit n, n
// digits of length) whose length already puts it over kReplyMax.
bool AnnouncesTooLongBlock(const std::string& reply) {
    if (reply.size() < 2 || reply[0] != '#' || reply[1] < '1' || reply[1] > '9')
        return false;
    const size_t digits = size_t(reply[1] - '0');
    if (reply.size() < 2 + digits)
        return false;
    size_t length = 0;
    for (size_t i = 2; i < 2 + digits; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return false;
        length = length * 10 + size_t(reply[i] - '0');
        if (length > kReplyMax)
            return true;
    }
    return 2 + digits + length > kReplyMax;
}

// The block message (command, blank, definite-length header, data, line
// feed) as one byte range, without a copy of the data: a chunk that lies in
// the data is written straight from the caller's buffer; only the chunks that
// touch the header or the closing line feed are put together in a small buffer.
class BlockMessage {
public:
    BlockMessage(const std::string& command, const char* data, size_t length)
        : m_head(command), m_data(data), m_length(length) {
        const std::string digits = std::to_string(length);
        m_head += " #";
        m_head += static_cast<char>('0' + digits.size());
        m_head += digits;
    }

    size_t Size() const { return m_head.size() + m_length + 1; }

    // size bytes of the message from offset on, in one piece.
    const char* Range(size_t offset, size_t size) {
        const size_t dataEnd = m_head.size() + m_length;
        if (offset >= m_head.size() && offset + size <= dataEnd)
            return m_data + (offset - m_head.size());
        m_scratch.resize(size);
        size_t done = 0;
        if (offset < m_head.size()) {
            done = std::min(size, m_head.size() - offset);
            std::memcpy(m_scratch.data(), m_head.data() + offset, done);
        }
        if (done < size && offset + done < dataEnd) {
            const size_t from = offset + done - m_head.size();
            const size_t n = std::min(size - done, m_length - from);
            std::memcpy(m_scratch.data() + done, m_data + from, n);
            done += n;
        }
        if (done < size)
            m_scratch[done] = '\n';
        return m_scratch.data();
    }

private:
    std::string m_head;
    const char* m_data;
    size_t m_length;
    std::vector<char> m_scratch;
};
} // namespace

std::string FormatSCPINumber(double value, unsigned decimals) {
    if (!std::isfinite(value))
        return QLocale::c().toString(value).toStdString();
    // to_chars ignores every locale (the C library's, Qt's and the user's
    // number format alike): the wire always wants a point and no grouping.
    char buffer[512];
    const unsigned prec = decimals > 60 ? 60 : decimals;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      static_cast<int>(prec));
    if (result.ec != std::errc())
        return "0";
    std::string text(buffer, result.ptr);
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        size_t end = text.size();
        while (end > point + 1 && text[end - 1] == '0')
            --end;
        if (end == point + 1)
            end = point;
        text.resize(end);
    }
    if (text == "-0")
        text = "0";
    return text;
}

int CSCPIDevice::SetTimeout(unsigned ms) {
    return FVisa.viSetAttribute(FSession, VI_ATTR_TMO_VALUE, ms);
}

void CSCPIDevice::SetTimeoutOrKeep(unsigned ms) {
    (void)SetTimeout(ms); // the status of the exchange that follows tells
}

void CSCPIDevice::TakeFailureEntry() {
    (void)HasPendingError(); // the failure is known already
}

bool CSCPIDevice::EndingTimeOver() {
    // A close already gave up a reply: the link is lost, nothing more is asked.
    if (FAbandoned && EndingDeadline::EndsOnFirstTimeout())
        return true;
    const std::optional<EndingDeadline::Clock::time_point> ending = EndingDeadline::Get();
    if (!ending || (EndingDeadline::Clock::now() < *ending && !FAbandoned))
        return false;
    // The program ends and its closing exchanges have had their time: the
    // link counts as lost, and nothing more is asked.
    if (FSession != 0)
        (void)AbandonExchange(); // -1: this is the failure being told
    FConnectionLost = true;
    FAbandoned = true;
    return true;
}

int CSCPIDevice::WriteCommand(const std::string& command) {
    FReplyMissed = false;
    if (EndingTimeOver())
        return -1;
    std::string line = command;
    line += '\n';
    ViUInt32 written = 0;
    const ViStatus status = FVisa.viWrite(FSession, reinterpret_cast<ViConstBuf>(line.data()),
                                          static_cast<ViUInt32>(line.size()), &written);
    if (status == VI_SUCCESS)
        return static_cast<int>(written);
    // A time-out counts as written only when the whole line went out; a cut
    // command would reach the instrument as a different one.
    if (status == VI_ERROR_TMO && written == line.size())
        return static_cast<int>(written);
    if (status == VI_ERROR_CONN_LOST)
        FConnectionLost = FPeerClosed = true;
    ++FLinkFailures;
    ++FTransportBreaks;
    return -1;
}

int CSCPIDevice::ReadResponse(std::string& reply, bool oneReadTime) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    reply.clear();
    FReplyMissed = false;
    if (EndingTimeOver())
        return -1;
    // Waited for in short slices while the host keeps its windows alive, or
    // while the program may start to end meanwhile (its deadline then holds
    // for the wait under way).
    const bool sliced = FOnWait || EndingDeadline::Watched();
    unsigned timeout = kReadTimeoutMs;
    SetTimeoutOrKeep(timeout);
    const Clock::time_point deadline =
        Clock::now() + (oneReadTime ? milliseconds(kReadTimeoutMs) : milliseconds(kReplyTimeMax));
    // Where the read time-out under way began; short reads add up to it.
    Clock::time_point readStart = Clock::now();
    int timeouts = 0;
    char piece[kReadPiece];
    for (;;) {
        const Clock::time_point now = Clock::now();
        const std::optional<Clock::time_point> ending = EndingDeadline::Get();
        const auto left =
            std::chrono::duration_cast<milliseconds>(std::min(deadline, ending.value_or(deadline)) - now);
        if (ending && (now >= *ending || left.count() <= 0)) {
            // The program ends: whatever is still coming is not waited for.
            reply.clear();
            return AbandonExchange();
        }
        if (left.count() <= 0) {
            // Still coming at the end of its time: no answer to our command,
            // and the bytes behind it would keep coming.
            if (!reply.empty())
                return EndReply(reply);
            SetTimeoutOrKeep(kIdleTimeoutMs);
            FReplyMissed = true;
            return UnansweredReply(reply);
        }
        unsigned wait = std::min<unsigned>(kReadTimeoutMs, static_cast<unsigned>(left.count()));
        if (sliced) {
            const auto inRead = std::chrono::duration_cast<milliseconds>(now - readStart).count();
            wait =
                std::clamp<unsigned>(static_cast<unsigned>(std::max<long long>(0, kReadTimeoutMs - inRead)),
                                     1, std::min(wait, kWaitSliceMs));
        }
        if (wait != timeout) {
            timeout = wait;
            SetTimeoutOrKeep(timeout);
        }
        ViUInt32 count = 0;
        const ViStatus status = FVisa.viRead(FSession, reinterpret_cast<ViBuf>(piece), kReadPiece, &count);
        if (count > kReadPiece)
            count = kReadPiece;
        if (status == VI_SUCCESS_TERM_CHAR || (status == VI_SUCCESS && count < kReadPiece)) {
            reply.append(piece, count);
            if (!reply.empty())
                reply.pop_back();
            SetTimeoutOrKeep(kIdleTimeoutMs);
            // The piece with the line feed may take the reply over the cap
            // too: up to a piece more than it would otherwise be let through.
            if (ReplyOverCap(reply))
                return -1;
            return static_cast<int>(count);
        }
        if (status == VI_SUCCESS || status == VI_SUCCESS_MAX_CNT) {
            reply.append(piece, count);
            timeouts = 0;
            readStart = Clock::now();
            if (ReplyOverCap(reply))
                return -1;
            continue;
        }
        if (status == VI_ERROR_TMO) {
            // Bytes that arrived before the time-out belong to the reply.
            reply.append(piece, count);
            if (ReplyOverCap(reply))
                return -1;
            if (sliced) {
                if (FOnWait && !FOnWait())
                    return AbandonExchange();
                if (Clock::now() - readStart < milliseconds(kReadTimeoutMs))
                    continue; // the read time-out under way is not over
                readStart = Clock::now();
            }
            // While the program ends, or the window closes or disconnects, the
            // first time-out means the link is lost.
            if (EndingDeadline::Get() || EndingDeadline::EndsOnFirstTimeout()) {
                reply.clear();
                return AbandonExchange();
            }
            if (++timeouts < kReadTimeoutsMax)
                continue;
            SetTimeoutOrKeep(kIdleTimeoutMs);
            FReplyMissed = true;
            return UnansweredReply(reply);
        }
        if (status == VI_ERROR_CONN_LOST)
            FConnectionLost = FPeerClosed = true;
        ++FTransportBreaks;
        SetTimeoutOrKeep(kIdleTimeoutMs);
        return UnansweredReply(reply);
    }
}

bool CSCPIDevice::ReplyOverCap(std::string& reply) {
    if (reply.size() <= kReplyMax && !AnnouncesTooLongBlock(reply))
        return false;
    EndReply(reply);
    FReplyTooLong = true;
    return true;
}

QString CSCPIDevice::ReplyTooLongText(const QString& peer) {
    // The peer answers: sending the operator to check the address and the
    // power would be wrong. The line says what was refused, as a file over
    // its cap is told.
    return _("Ошибка при подключении к прибору.") + QLatin1Char('\n') + ReplyTooLongReason(peer);
}

QString CSCPIDevice::ReplyTooLongReason(const QString& peer) {
    const QString cap = QString::number(kReplyMax);
    return peer.isEmpty()
               ? FormatString(_("Ответ прибора больше %0 байт и не будет прочитан."), cap)
               : FormatString(_("Ответ прибора \"%0\" больше %1 байт и не будет прочитан."), peer, cap);
}

QString CSCPIDevice::FailureText() const {
    // A peer that closed the connection is told so, not as a silent one.
    if (FReplyTooLong)
        return ReplyTooLongText();
    return FPeerClosed ? ClosedByPeerText(PeerName(FHost, FPort)) : NotAnsweringText();
}

int CSCPIDevice::UnansweredReply(std::string& reply) {
    // Before a first connect is through, an instrument answers every query
    // it is asked; one that does not has gone, and each query left would
    // wait its whole time for nothing.
    if (FFirstConnect)
        return EndReply(reply);
    ++FLinkFailures;
    return -1;
}

int CSCPIDevice::EndReply(std::string& reply) {
    // A protocol error: what the peer sends next is no answer to anything we
    // ask, so the session ends as a lost link does, and nothing of it is
    // kept. The caller's storage stays, as after a reply read whole: a reply
    // grows by doubling into fresh pages, and giving them back made every
    // refusal pay that growth again (some 600 page faults for the cap). What
    // this read grew is within twice the cap; more, which this read did not
    // make, is given back.
    reply.clear();
    if (reply.capacity() > kReplyStorageKept)
        reply.shrink_to_fit();
    FVisa.viClose(FSession);
    FSession = 0;
    FConnectionLost = true;
    FProtocolError = true;
    ++FLinkFailures;
    return -1;
}

ViStatus CSCPIDevice::OpenSession(const std::string& resource, ViUInt32 timeout) {
    FSession = 0;
    std::optional<CBackgroundOpen> open;
    if (FOnWait) {
        try {
            open.emplace(FVisa, FResourceManager, resource, VI_EXCLUSIVE_LOCK, timeout);
        } catch (const std::system_error&) {
            // No thread to spare: the open holds this one, as without a handler.
        }
    }
    if (!open)
        return FVisa.viOpen(FResourceManager, resource.c_str(), VI_EXCLUSIVE_LOCK, timeout, &FSession);
    while (!open->Wait(kWaitSliceMs)) {
        if (!FOnWait()) {
            // Whatever the open still brings is its thread's to close.
            FAbandoned = true;
            return VI_ERROR_ABORT;
        }
    }
    return open->Take(&FSession);
}

int CSCPIDevice::AbandonExchange() {
    FVisa.viClose(FSession);
    FSession = 0;
    FConnectionLost = true;
    FAbandoned = true;
    ++FLinkFailures;
    return -1;
}

int CSCPIDevice::SetAndVerify(const std::string& root, std::string& value) {
    if (WriteCommand(root + ' ' + value) == -1) {
        TakeFailureEntry();
        return -1;
    }
    if (WriteCommand(root + '?') == -1) {
        TakeFailureEntry();
        return -1;
    }
    const std::string sent = FFirstConnect ? value : std::string();
    const int count = ReadResponse(value);
    // Until a first connect is through, a read-back not of the form of the
    // value sent answers no setting: the peer is no instrument we can speak
    // to, and no further setting goes to it.
    if (count != -1 && FFirstConnect && !scpi::IsReadBackOf(sent, value))
        return EndReply(value);
    return count;
}

int CSCPIDevice::Query(const std::string& root, std::string& reply, bool oneReadTime) {
    if (WriteCommand(root + '?') == -1)
        return -1;
    return ReadResponse(reply, oneReadTime) == -1 ? -1 : 0;
}

int CSCPIDevice::QueryNumber(const std::string& root, double* number, const char* unit, int mode,
                             scpi::ENumberRange range, int decimals) {
    static const char* const suffixes[] = {"", "max", "min", "def"};
    const char* suffix = (mode >= 1 && mode <= 3) ? suffixes[mode] : "";
    if (WriteCommand(root + "? " + suffix) == -1)
        return -1;
    std::string reply;
    if (ReadResponse(reply) == -1)
        return -1;
    const double value = ReplyNumber(reply, unit, range, decimals);
    if (std::isnan(value))
        return -1;
    *number = value;
    return 0;
}

double CSCPIDevice::ReplyNumber(const std::string& reply, const char* unit, scpi::ENumberRange range,
                                int decimals) {
    // Until a first connect is through, only a number in full is one: a
    // reply that merely opens with a number (an error entry saying no error
    // reads as 0) would pass a peer's garbage off as a limit. A limit out of
    // its range (a negative greatest rate) is no instrument's either, and
    // taken it would go back to the instrument as a setting.
    const bool firstConnect = FHoldFirstConnect || FFirstConnect;
    double value = firstConnect && !scpi::IsNumberText(reply) ? NAN : scpi::ParseNumber(reply, unit);
    if (!scpi::IsInRange(value, range))
        value = NAN;
    // One above zero but too small for the decimals it goes back with
    // ("4.9e-324") would be sent as 0, which it may never be.
    if (range == scpi::ENumberRange::Positive && decimals >= 0 && !std::isnan(value) &&
        FormatSCPINumber(value, static_cast<unsigned>(decimals)) == "0")
        value = NAN;
    if (std::isnan(value))
        TakeRefusalOfNumber();
    return value;
}

void CSCPIDevice::TakeRefusalOfNumber() {
    // A number beyond the range of a double counts as none: no instrument
    // answers one, and "inf" is refused the same way.
    if (!FFirstConnect)
        return;
    std::string entry;
    if (Query("SYSTem:ERRor", entry) == -1)
        return;
    SSCPIError refused;
    if (!scpi::IsErrorQueueReply(entry) || !scpi::ParseErrorEntry(entry, &refused) || refused.Code == 0)
        EndReply(entry);
    else
        FSetAsideErrors.push_back(refused);
}

bool CSCPIDevice::HasPendingError() {
    if (WriteCommand("SYSTem:ERRor?") <= 0)
        return true;
    std::string reply;
    const int count = ReadResponse(reply);
    if (count == -1 || count >= static_cast<int>(kReadPiece))
        return true;
    // Anything but an entry is no instrument we can speak to while a first
    // connect is under way: each setting after it would fail too.
    if (FFirstConnect && !scpi::IsErrorQueueReply(reply)) {
        EndReply(reply);
        return true;
    }
    return !scpi::IsNoErrorReply(reply);
}

int CSCPIDevice::ReadErrorQueue() {
    std::vector<SSCPIError> entries;
    const int result = ReadErrorEntries(entries);
    // A queue that could not be read keeps the list of the last poll.
    if (result == -1 && entries.empty())
        return -1;
    FErrors = std::move(entries);
    return result;
}

int CSCPIDevice::ReadErrorEntries(std::vector<SSCPIError>& entries) {
    double count = 0;
    if (QueryNumber("SYSTem:ERRor:COUNt", &count, "", 0) == -1)
        return -1;
    for (int read = 0; read < count && read < kErrorQueueSize; ++read) {
        std::string reply;
        if (Query("SYSTem:ERRor", reply) == -1)
            return -1;
        if (scpi::IsNoErrorReply(reply))
            break;
        SSCPIError entry;
        if (scpi::ParseErrorEntry(reply, &entry))
            entries.push_back(entry);
    }
    return 0;
}

void CSCPIDevice::SetAsideQueuedErrors() {
    // A queue that cannot be read now is read again by the refusal check
    // after the command, which then says nothing of it.
    (void)ReadErrorEntries(FSetAsideErrors);
}

bool CSCPIDevice::InstrumentRefused(const std::string& command) {
    std::vector<SSCPIError> entries;
    // A queue that cannot be read says nothing about the command; the status
    // poll finds out what became of the link.
    if (ReadErrorEntries(entries) == -1 && entries.empty())
        return false;
    for (const SSCPIError& entry : entries)
        qWarning().noquote() << QStringLiteral("Kest: the instrument refused \"%1\": %2, \"%3\"")
                                    .arg(scpi::ToWide(command))
                                    .arg(entry.Code)
                                    .arg(entry.Text);
    FSetAsideErrors.insert(FSetAsideErrors.end(), entries.begin(), entries.end());
    return !entries.empty();
}

int CSCPIDevice::WriteBinaryBlock(const std::string& command, const char* data, int length, bool* cancel) {
    if (length < 1)
        return -1;
    BlockMessage message(command, data, static_cast<size_t>(length));

    SetTimeoutOrKeep(kUploadTimeoutMs);
    CDeviceHost& host = CDeviceHost::Current();
    size_t sent = 0;
    bool attempted = false;
    int stalls = 0;
    ViUInt32 lastCount = 0;
    while (sent < message.Size() && !*cancel) {
        if (EndingTimeOver())
            return -1;
        const size_t chunk = std::min(kChunkMax, message.Size() - sent);
        ViUInt32 written = 0;
        const ViStatus status =
            FVisa.viWrite(FSession, reinterpret_cast<ViConstBuf>(message.Range(sent, chunk)),
                          static_cast<ViUInt32>(chunk), &written);
        attempted = true;
        if (status != VI_SUCCESS && status != VI_ERROR_TMO) {
            if (status == VI_ERROR_CONN_LOST)
                FConnectionLost = FPeerClosed = true;
            SetTimeoutOrKeep(kIdleTimeoutMs);
            return -1;
        }
        if (written > chunk)
            written = static_cast<ViUInt32>(chunk);
        lastCount = written;
        if (status == VI_SUCCESS && sent == 0)
            host.Pause(kFirstChunkPauseMs);
        // What a timed-out write already delivered stays delivered: only the
        // rest goes again, so the block in the instrument keeps its length.
        sent += written;
        stalls = (status == VI_ERROR_TMO && written == 0) ? stalls + 1 : 0;
        host.PostUploadProgress(written);
        host.ProcessEvents();
        if (stalls >= kUploadStallsMax) {
            SetTimeoutOrKeep(kIdleTimeoutMs);
            return -1;
        }
    }
    SetTimeoutOrKeep(kIdleTimeoutMs);
    if (!attempted)
        return -1;
    return static_cast<int>(lastCount);
}

int CSCPIDevice::Abort() {
    const int result = WriteCommand("ABORt");
    FSweepRunning = false;
    return result;
}

int CSCPIDevice::StartContinuous() {
    const int result = WriteCommand("INITiate:CONTinuous:ALL ON");
    FSweepRunning = true;
    return result;
}

int CSCPIDevice::Initiate() {
    // The start that follows fails the same way when the link is gone.
    (void)StartContinuous();
    return WriteCommand("INITiate:IMMediate:ALL");
}

int CSCPIDevice::Trigger() {
    return WriteCommand("*TRG");
}

int CSCPIDevice::Reserved1() {
    FLastResult = -1;
    return -1;
}

// --- the setting sequence -------------------------------------------------

bool CSCPIDevice::PauseSweep(bool* paused) {
    *paused = false;
    if (!FSweepRunning)
        return true;
    if (Abort() == -1)
        return false;
    *paused = true;
    return true;
}

void CSCPIDevice::ResumeSweep(bool paused) {
    // A sweep that does not start again shows in the status poll; the
    // setting itself was taken.
    if (paused)
        (void)Initiate();
}

int CSCPIDevice::Report(const char* message) {
    ShowDeviceError(_(message));
    return -1;
}

int CSCPIDevice::RefuseLocally(const char* message, const QString& detail) {
    FLastResult = -1;
    CDeviceHost::Current().ShowError(detail.isEmpty() ? _(message) : _(message) + QLatin1Char('\n') + detail);
    return -1;
}

int CSCPIDevice::RefuseUnsafeName(const char* message, const QString& shown, const QString& name) {
    QString why;
    switch (scpi::MemoryNameFault(name)) {
    case scpi::EMemoryNameFault::Quote:
        why = _("Двойная кавычка в имени файла не может быть передана прибору: имя файла в памяти прибора "
                "передается в кавычках.");
        break;
    case scpi::EMemoryNameFault::Control:
        why = _("Управляющий символ в имени файла не может быть передан прибору.");
        break;
    case scpi::EMemoryNameFault::CodePage:
        why = _("Символ имени файла, которого нет в кодовой странице 1251, не может быть передан прибору.");
        break;
    case scpi::EMemoryNameFault::None:
        break;
    }
    return RefuseLocally(message, why.isEmpty() ? shown : shown + QLatin1Char('\n') + why);
}

double CSCPIDevice::ExchangeNumber(const std::string& root, double value, unsigned decimals,
                                   const char* unit) {
    std::string text = FormatSCPINumber(value, decimals);
    FLastResult = SetAndVerify(root, text);
    const double readBack = FLastResult == -1 ? NAN : scpi::ParseNumber(text, unit);
    // A read-back that is no number fails like a failed read: it must not
    // reach the editors and the saved profiles.
    if (std::isnan(readBack))
        FLastResult = -1;
    return readBack;
}

int CSCPIDevice::SetNumber(const char* root, double* value, unsigned decimals, const char* unit,
                           const char* message, bool pause) {
    FLastResult = -1;
    bool paused = false;
    if (pause && !PauseSweep(&paused))
        return -1;
    const double readBack = ExchangeNumber(root, *value, decimals, unit);
    if (std::isnan(readBack))
        return Report(message);
    *value = readBack;
    ResumeSweep(paused);
    return FLastResult;
}

int CSCPIDevice::SetKeyword(const std::string& root, const char* keyword, std::string& reply,
                            const char* message, bool pause) {
    FLastResult = -1;
    bool paused = false;
    if (pause && !PauseSweep(&paused))
        return -1;
    reply = keyword;
    FLastResult = SetAndVerify(root, reply);
    if (FLastResult == -1)
        return Report(message);
    ResumeSweep(paused);
    return FLastResult;
}

int CSCPIDevice::SetOnOff(const char* root, bool* on, const char* message) {
    std::string reply;
    if (SetKeyword(root, *on ? "ON" : "OFF", reply, message) == -1)
        return -1;
    *on = scpi::IsOnExact(reply);
    return FLastResult;
}

int CSCPIDevice::WriteOrReport(const std::string& command, const char* message) {
    FLastResult = WriteCommand(command);
    if (FLastResult == -1)
        return Report(message);
    return FLastResult;
}

int CSCPIDevice::WriteMemoryCommand(const std::string& command, const char* message, bool setAside) {
    if (setAside)
        SetAsideQueuedErrors();
    if (WriteOrReport(command, message) == -1)
        return -1;
    if (InstrumentRefused(command)) {
        FLastResult = -1;
        return Report(message);
    }
    return 0;
}

int CSCPIDevice::WriteRefusable(const std::string& command, const char* message, bool setAside) {
    if (setAside)
        SetAsideQueuedErrors();
    const int written = WriteOrReport(command, message);
    if (written == -1)
        return -1;
    // An error queue that stays silent after the write is a link gone
    // silent with the write's fate unknown: it has failed, and is told at
    // once rather than by the status poll's lost link long after.
    if (StoreRefusedOrUnanswered(command.substr(0, command.find(' ')))) {
        FLastResult = -1;
        return Report(message);
    }
    return FLastResult = written;
}

long long CSCPIDevice::RoundToInteger(double value) {
    return scpi::Integer64Part(value + 0.5);
}
