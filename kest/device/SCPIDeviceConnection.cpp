// The life of CSCPIDevice: binding, connection with the session signature,
// reconnection, the failure box and the status poll.
#include "device/DeviceHost.h"
#include "core/EAbort.h"
#include "device/EndingDeadline.h"
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"
#include "core/Translate.h"
#include "text/FormatString.h"

#include <QDateTime>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace {
constexpr ViUInt32 kOpenTimeoutMs = 15000;
constexpr ViUInt32 kReopenTimeoutMs = 5000;
constexpr ViUInt32 kSessionTimeoutMs = 1000;
constexpr int kReopenPauseMs = 300;

// An IPv4 address in numbers, the only kind the raw socket session reaches.
bool IsNumericAddress(const QString& host) {
    in_addr parsed{};
    return ::inet_pton(AF_INET, host.toLatin1().constData(), &parsed) == 1;
}

struct SLimitQuery {
    double CSCPIDevice::*Member;
    double Default;
    const char* Root;
    int Mode;
    const char* Unit;
    scpi::ENumberRange Range;
    // The decimals the limit goes back to the instrument with, -1 for none.
    int Decimals = -1;
};
} // namespace

CSCPIDevice::CSCPIDevice() : CSCPIDevice(L"QeVisa32.dll") {}

// Names the file this system loads (libqevisa32.so), not the Windows one.
QString CSCPIDevice::MissingLibraryText() {
    return _("Невозможно загрузить библиотеку libqevisa32.so");
}

CSCPIDevice::CSCPIDevice(const wchar_t* library) {
    if (FVisa.Initialize(library) != 0) {
        CDeviceHost::Current().ShowError(MissingLibraryText());
        FResourceManager = 0;
    } else {
        FVisa.viOpenDefaultRM(&FResourceManager);
    }
}

// The resource manager opened by the constructor is closed with the object
// (our library keeps one shared manager and only counts this open off;
// another VISA frees it).
CSCPIDevice::~CSCPIDevice() {
    if (FResourceManager != 0)
        FVisa.viClose(FResourceManager);
}

QString CSCPIDevice::Connect(QString host, int port, bool reconnect) {
    if (FConnected && !FConnectionLost && !reconnect)
        return _("Подключение уже осуществлено.").trimmed();
    // A port opens the raw socket; without one the host is "host:device" of
    // a VXI-11 instrument, spoken to through the same messages.
    const qsizetype device = host.lastIndexOf(QLatin1Char(':'));
    const std::string resource =
        port > 0 || device < 0 ? "TCPIP::" + scpi::ToAnsi(host) + "::" + std::to_string(port) + "::SOCKET"
                               : "TCPIP::" + scpi::ToAnsi(host.left(device)) +
                                     "::" + scpi::ToAnsi(host.mid(device + 1)) + "::INSTR";
    // Without the library nothing was tried: the instrument is not to blame.
    if (!FVisa.Initialized())
        return MissingLibraryText();
    // The program ends: no link is begun or restored any more.
    if (EndingDeadline::Get())
        return NotAnsweringText();
    const ViUInt32 openTimeout = reconnect ? kReopenTimeoutMs : kOpenTimeoutMs;
    if (reconnect) {
        if (FSession != 0) {
            FVisa.viClose(FSession);
            FSession = 0;
            CDeviceHost::Current().Pause(kReopenPauseMs);
        }
    } else {
        FSession = 0;
    }
    FAbandoned = false;
    // A session that does not open has sent no reply at all.
    FReplyTooLong = false;
    FPeerClosed = false;
    if (!reconnect)
        FFirstConnect = false;
    const ViStatus status = OpenSession(resource, openTimeout);
    if (FSession == 0 || status < VI_SUCCESS || status == VI_ERROR_TMO || status == VI_ERROR_CONN_LOST) {
        // The library tells a refused connection as a resource not found,
        // and a host name that names no machine the same way. An address
        // reached before, or one written in numbers, is no such name: the
        // generator is not there to take the connection (its program has
        // ended, or another port was given), and it is not merely silent.
        const QString address = port > 0 || device < 0 ? host : host.left(device);
        if (status == VI_ERROR_RSRC_NFOUND && (reconnect || IsNumericAddress(address)))
            return RefusedText(PeerName(host, port));
        return NotAnsweringText();
    }
    FVisa.viSetAttribute(FSession, VI_ATTR_TMO_VALUE, kSessionTimeoutMs);
    FVisa.viSetAttribute(FSession, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    FConnectionLost = false;
    FProtocolError = false;
    FReplyTooLong = false;
    FAbandoned = false;
    FPeerClosed = false;
    FSignatureFailed = false;
    if (!reconnect) {
        // A failure box during the steps below reconnects to this address,
        // not to the one of an earlier object state.
        FHost = host;
        FPort = port;
        // A peer that does not say what it is gets no reset and no settings:
        // it may be anything listening on the port, and each step below
        // would wait its whole time-out for it again.
        const auto endSession = [this] {
            if (FSession != 0)
                FVisa.viClose(FSession);
            FSession = 0;
            return FailureText();
        };
        if (const int identity = ReadIdentity(); identity != 0) {
            const QString failure = endSession();
            if (identity != kIdentityRefused)
                return failure;
            return IdentityRefusedText(PeerName(host, port));
        }
        std::string signature;
        MakeSignature(signature, scpi::ToAnsi(FSerialNumber));
        // A first connection goes on past a step that fails: a link that is
        // gone shows in the error query below, which ends the session.
        (void)WriteSignature(signature);
        FSignature = signature;
        (void)WriteCommand("*CLS");
        (void)WriteCommand("*RST");
        // One entry comes off the queue; what it says is not used. Every
        // instrument answers this query, and with an entry (a code, a comma
        // and a quoted message). A peer that does not has gone silent after
        // its identity, and each setting and query after it would wait its
        // whole time-out for nothing; one that answers anything else is no
        // instrument we can speak to, and each setting after it would fail.
        std::string entry;
        const auto takeEntry = [&] {
            if (Query("SYSTem:ERRor", entry) == -1)
                return false;
            if (scpi::IsErrorQueueReply(entry))
                return true;
            EndReply(entry);
            return false;
        };
        if (!takeEntry())
            return endSession();
        // A refused RF off has asked the operator already, who chose to go on.
        (void)WriteOutputState(false);
        // A limit out of its range is taken as no number: a frequency is
        // never negative, the greatest frequency never zero, a count of
        // points a whole number, the sweep's above zero (an instrument may
        // take no list at all).
        using scpi::ENumberRange;
        static const SLimitQuery limits[] = {
            {&CSCPIDevice::FFreqMax, 6e9, "SOURce:FREQuency", 1, "HZ", ENumberRange::Positive,
             kFrequencyDecimals},
            {&CSCPIDevice::FFreqMin, 25e6, "SOURce:FREQuency", 2, "HZ", ENumberRange::NotNegative},
            {&CSCPIDevice::FPowerMax, 13, "SOURce:POWer:LEVel", 1, "dBm", ENumberRange::Any},
            {&CSCPIDevice::FPowerMin, -40, "SOURce:POWer:LEVel", 2, "dBm", ENumberRange::Any},
            {&CSCPIDevice::FSweepPointsMax, 5001, "SOURce:SWEep:POINts", 1, "", ENumberRange::PositiveCount},
            {&CSCPIDevice::FListPointsMax, kDefaultMaxListPoints, "SOURce:LIST:FREQuency:POINts", 1, "",
             ENumberRange::Count},
            {&CSCPIDevice::FAttenuationMax, 0, "SOURce:POWer:LEVel:ATTenuation", 1, "dB",
             ENumberRange::NotNegative},
        };
        for (const SLimitQuery& limit : limits) {
            this->*limit.Member = limit.Default;
            // A limit the instrument does not know keeps its default, but the
            // error query after it must be answered with an entry: one that
            // answers neither with what was asked is no instrument. An
            // instrument stays silent to a query it does not know and answers
            // the error query at once, so after a limit not answered at all
            // the error query gets one read time: a link gone silent is told
            // then, without each query left waiting its whole time too.
            if (QueryNumber(limit.Root, &(this->*limit.Member), limit.Unit, limit.Mode, limit.Range,
                            limit.Decimals) == -1) {
                if (FConnectionLost)
                    return endSession();
                const bool missed = FReplyMissed;
                std::optional<EndingDeadline::CFirstTimeoutEnds> firstTimeoutEnds;
                if (missed)
                    firstTimeoutEnds.emplace();
                if (!takeEntry() || FConnectionLost)
                    return endSession();
            }
        }
        // A least limit above the greatest is no instrument's either: both
        // keep their defaults.
        for (const auto& [max, min] :
             {std::pair{&limits[0], &limits[1]}, std::pair{&limits[2], &limits[3]}}) {
            if (this->*min->Member > this->*max->Member) {
                this->*max->Member = max->Default;
                this->*min->Member = min->Default;
            }
        }
        if (FSession == 0)
            return FailureText();
        FFirstConnect = FHoldFirstConnect;
    } else {
        std::string signature;
        if (ReadSignature(signature) == -1 || FConnectionLost) {
            // The link stays lost: the next tick tries the reconnect again
            // instead of first waiting out a status query on this session.
            // The session goes now: the tick's wait before the next attempt
            // gives the instrument the time the pause after a close would.
            FConnectionLost = true;
            if (FSession != 0)
                FVisa.viClose(FSession);
            FSession = 0;
            // A peer that took the connection and closed it did answer: it
            // is told as what it did, not as a generator that is silent.
            return FPeerClosed ? ClosedByPeerText(PeerName(host, port)) : NoResponseText();
        }
        if (signature != FSignature) {
            FSignatureFailed = true;
            return SignatureFailedText();
        }
    }
    FHost = host;
    FPort = port;
    FConnected = true;
    return QString();
}

int CSCPIDevice::Disconnect() {
    const int status = FVisa.viClose(FSession);
    FSession = 0;
    FConnected = false;
    FConnectionLost = false;
    return status;
}

void CSCPIDevice::SetDisconnectHandler(DisconnectHandler handler) {
    FOnDisconnect = std::move(handler);
}

int CSCPIDevice::ReadIdentity() {
    std::string reply;
    if (Query("*IDN", reply) == -1)
        return -1;
    std::string serial, model;
    scpi::SplitIdentity(reply, &serial, &model);
    // The serial goes into the signature command; one that would end or
    // change that command is refused.
    if (!scpi::IsPlainSerial(serial))
        return kIdentityRefused;
    FSerialNumber = scpi::ToWide(serial);
    FModel = scpi::ToWide(model);
    return 0;
}

void CSCPIDevice::MakeSignature(std::string& signature, const std::string& serialNumber) {
    signature = scpi::SessionSignature(QDateTime::currentDateTime(), serialNumber);
}

int CSCPIDevice::WriteSignature(const std::string& signature) {
    return WriteCommand("SYSTem:SIGNature " + signature);
}

int CSCPIDevice::ReadSignature(std::string& signature) {
    // A generator answers its signature at once: one that has not within
    // one read time is not there, and the reconnect fails then. The window
    // (or the operator's «Да» after a failed exchange) waits that long at
    // most, not the whole time of a reply.
    return Query("SYSTem:SIGNature", signature, true);
}

int CSCPIDevice::WriteOutputState(bool on) {
    if (WriteCommand(on ? "OUTPut:STATe ON" : "OUTPut:STATe OFF") != -1)
        return 0;
    TakeFailureEntry();
    return Report("Ошибка включения СВЧ выхода");
}

void CSCPIDevice::ShowDeviceError(const QString& message, const QString& detail) {
    // During a first connect an instrument that refused a setting has an
    // entry for it in its queue (kept for the status poll). A peer that
    // answers the error query with nothing, or with anything but an entry,
    // is no instrument we can speak to: each setting after it would fail
    // too, and the session ends as for a protocol fault.
    if (FFirstConnect && !FConnectionLost && FSession != 0) {
        std::string entry;
        if (Query("SYSTem:ERRor", entry) == 0) {
            SSCPIError refused;
            if (!scpi::IsErrorQueueReply(entry))
                EndReply(entry);
            else if (!scpi::IsNoErrorReply(entry) && scpi::ParseErrorEntry(entry, &refused))
                FSetAsideErrors.push_back(refused);
        }
    }
    // A reply that broke the protocol, or an exchange the operator gave up,
    // has ended the session: what fails after it fails for that alone, so
    // no question names it; during a first connect so has a lost link. The
    // action ends with the connection's own message, and the link is left
    // to the connect under way or to the watchdog, as a lost link is.
    if (FProtocolError || FAbandoned || (FFirstConnect && FConnectionLost)) {
        FConnectionLost = true;
        throw EAbort(FailureText().toStdString());
    }
    // The detail goes in as it stands: a file name may hold what the
    // message's placeholders look like.
    QString text = FormatNumbered(message);
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    text += QStringLiteral("\n\n") + _("Продолжить выполнение программы?");
    if (CDeviceHost::Current().AskYesNo(_("Внимание"), text)) {
        Reconnect();
        // A reconnect that did not get through ends the action: each setting
        // left would wait its whole reply time and ask again. The link is left
        // to the watchdog, which retries or gives up and tells the operator.
        if (FConnectionLost || FSignatureFailed)
            throw EAbort(FailureText().toStdString());
        return;
    }
    FConnectionLost = true;
    if (FOnDisconnect) {
        // The owner may delete this object inside the call: only locals from here on.
        DisconnectHandler handler = FOnDisconnect;
        handler(false);
    } else {
        // The operator has ended the connection: a failed close changes nothing.
        (void)Disconnect();
    }
    throw EAbort(DeclinedAfterErrorText().toStdString());
}

QString CSCPIDevice::NotAnsweringText() {
    return _("Ошибка при подключении к прибору.\nПрибор не отвечает. Необходимо проверить правильность "
             "заданного адреса и состояние прибора.");
}

// The two failures of a reconnect are codes, not the operator's texts: they
// go untranslated.
QString CSCPIDevice::NoResponseText() {
    return QStringLiteral("NO RESPONSE");
}

QString CSCPIDevice::SignatureFailedText() {
    return QStringLiteral("SIGNATURE FAILED");
}

QString CSCPIDevice::IdentityRefusedText(const QString& peer) {
    // The peer answered: sending the operator to check the address and the
    // power would be wrong. Said in the shape of a reply over its cap.
    return _("Ошибка при подключении к прибору.") + QLatin1Char('\n') +
           FormatString(_("Прибор \"%0\" прислал недопустимый ответ на *IDN?: в серийном номере есть "
                          "пробел, кавычка, точка с запятой или другой недопустимый знак."),
                        peer);
}

QString CSCPIDevice::PeerName(const QString& host, int port) {
    return port > 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}

namespace {
// The connection's lead, then the system's words for what the link met, in
// the program's language, and the address they concern.
QString LinkFailureText(int error, const QString& peer) {
    return _("Ошибка при подключении к прибору.") + QLatin1Char('\n') +
           QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + peer;
}
} // namespace

QString CSCPIDevice::RefusedText(const QString& peer) {
    return LinkFailureText(ECONNREFUSED, peer);
}

QString CSCPIDevice::ClosedByPeerText(const QString& peer) {
    return LinkFailureText(ECONNRESET, peer);
}

QString CSCPIDevice::DeclinedAfterErrorText() {
    return _("Соединение с прибором прервано после возникновения ошибки. \nПроверьте состояние прибора и "
             "повторите подключение.");
}

void CSCPIDevice::Reconnect() {
    // The session is opened anew below, whatever its close reported.
    (void)Disconnect();
    if (!Connect(FHost, FPort, true).isEmpty()) {
        // The owner still holds a connected object whose link is lost: its
        // watchdog retries or gives up, and its disconnect still reaches us.
        // Nothing more goes over a link known lost, the sweep's start neither.
        FConnected = true;
        FConnectionLost = true;
        return;
    }
    // A start that fails shows in the status poll, which retries or gives up.
    (void)Initiate();
    (void)Trigger();
}

int CSCPIDevice::PollStatus(std::vector<SSCPIError>* errors) {
    FLastResult = -1;
    FOutputActive = true;
    double esr = 0;
    if (QueryNumber("*ESR", &esr, "", 0) == -1) {
        FConnectionLost = true;
        return -1;
    }
    const long long bits = scpi::Integer64Part(esr);
    bool readQueue = true;
    bool levelled = false;
    if (bits & 128) {
        readQueue = (bits & (4 | 8 | 16 | 32)) != 0;
        levelled = true;
    } else {
        FOutputActive = false;
    }
    FFrequencyLocked = true;
    // Entries an exchange read out of the queue since the last poll come
    // first, in the order the instrument queued them.
    std::vector<SSCPIError> setAside = std::move(FSetAsideErrors);
    FSetAsideErrors.clear();
    if (!readQueue && setAside.empty()) {
        FPowerLevelled = true;
        FNoError328 = true;
        FDACNotOverloaded = true;
        return 0;
    }
    FPowerLevelled = readQueue ? levelled : true;
    FNoError328 = true;
    FDACNotOverloaded = true;
    // Entries of an earlier poll are never handed out again, also when the
    // count cannot be read.
    FErrors.clear();
    // A queue that cannot be read leaves the poll's list empty; the next poll
    // reads it again.
    if (readQueue)
        (void)ReadErrorQueue();
    FErrors.insert(FErrors.begin(), setAside.begin(), setAside.end());
    for (const SSCPIError& entry : FErrors) {
        switch (entry.Code) {
        case 106:
            FPowerLevelled = false;
            break;
        case 307:
        case 308:
        case 329:
            FFrequencyLocked = false;
            break;
        case 328:
            FFrequencyLocked = false;
            FNoError328 = false;
            break;
        case 628:
            FDACNotOverloaded = false;
            break;
        case -1073807194:
            FConnectionLost = true;
            break;
        default:
            break;
        }
        if (errors)
            errors->push_back(entry);
    }
    return 0;
}

void CSCPIDevice::GetFrequencyLimits(double* min, double* max, double* points) {
    *min = FFreqMin;
    *max = FFreqMax;
    *points = FSweepPointsMax;
}

void CSCPIDevice::GetPowerLimits(double* min, double* max, double* points) {
    *min = FPowerMin;
    *max = FPowerMax;
    *points = FSweepPointsMax;
}

void CSCPIDevice::GetMaxListPoints(double* points) {
    *points = FListPointsMax;
}

void CSCPIDevice::GetMaxAttenuation(int* attenuation) {
    *attenuation = scpi::IntegerPart(FAttenuationMax);
}

int CSCPIDevice::GetSerialNumber(QString* text) {
    *text = FSerialNumber;
    return 0;
}

int CSCPIDevice::GetModel(QString* text) {
    *text = FModel;
    return 0;
}
