// Every setting read back from arbitrary instrument replies: the input's
// lines answer the queries in order (a missing line is a time-out), the
// first byte answers the failure boxes and the third picks the operations.
// A read-back must never leave NaN or infinity in the caller's variable, a
// status poll reads at most the instrument's 20 queue entries, and nothing
// but the silent abort may escape.
#include "device/DeviceHost.h"
#include "core/EAbort.h"
#include "device/SCPIDevice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the device's setters, getters, status poll and uploads against a scripted instrument that
// lives in these globals. What the device writes collects in gPending up to its LF; a query then
// moves one answer from gReplies to gReading, where the reads find it. gLines and gErrorQueries
// record what was sent, for the checks made after a call. The globals and the device outlive one
// input, so the entry point refills the replies, installs the host and restarts the device before
// it runs an operation.
std::deque<std::string> gReplies;
std::string gPending;
std::string gReading;
bool gAnswer = true;
int gErrorQueries = 0;
std::vector<std::string> gLines;

ViStatus FuzzWrite(ViSession, ViConstBuf buf, ViUInt32 count, ViPUInt32 written) {
    *written = count;
    gPending.append(reinterpret_cast<const char*>(buf), count);
    size_t end;
    // One write may carry part of a command or several of them, so only text up to an LF is taken
    // as a command and the rest waits for the next write.
    while ((end = gPending.find('\n')) != std::string::npos) {
        gLines.push_back(gPending.substr(0, end));
        // A search without a hit gives npos, which is not below end, so a '?' counts only when it
        // stands inside this line.
        const bool query = gPending.find('?') < end;
        if (gPending.compare(0, end, "SYSTem:ERRor?") == 0)
            ++gErrorQueries;
        gPending.erase(0, end + 1);
        // A query line takes one reply, however many '?' it holds. With no replies left nothing is
        // added, and the read that follows times out.
        if (query && !gReplies.empty()) {
            gReading += gReplies.front() + '\n';
            gReplies.pop_front();
        }
    }
    return VI_SUCCESS;
}

ViStatus FuzzRead(ViSession, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
    *read = 0;
    if (gReading.empty())
        return VI_ERROR_TMO;
    // The LF is always found: every reply is stored with one at its end, and a partial read leaves
    // it in place. For "abc\n" line is 4.
    const size_t line = gReading.find('\n') + 1;
    const size_t n = std::min<size_t>(line, count);
    std::memcpy(buf, gReading.data(), n);
    gReading.erase(0, n);
    *read = static_cast<ViUInt32>(n);
    // With "abc\n" waiting, a count of 1024 gives 4 bytes and the end-of-line status; a count of 2
    // gives "ab" and the buffer-full status, and "c\n" stays for the next read.
    return n == line ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS_MAX_CNT;
}

ViStatus FuzzSetAttribute(ViObject, ViAttr, ViAttrState) {
    return VI_SUCCESS;
}

ViStatus FuzzClose(ViObject) {
    return VI_SUCCESS;
}

ViStatus FuzzOpen(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession session) {
    *session = 1;
    return VI_SUCCESS;
}

// Stands in for the user interface, so that no box waits for an operator and no pause costs time.
// Every yes/no question within one input gets the same answer.
class FuzzHost : public CDeviceHost {
public:
    void PostUploadProgress(long long) override {}
    void ProcessEvents() override {}
    void Pause(int) override {}
    bool AskYesNo(const QString&, const QString&) override { return gAnswer; }
    void ShowError(const QString&) override {}
};

// Derives from the real device to reach its table of VISA calls and its connection state. The
// fakes go in after the base constructor has run, so they replace whatever it put there.
class FuzzDevice : public CSCPIDevice {
public:
    FuzzDevice() {
        FVisa.viRead = &FuzzRead;
        FVisa.viWrite = &FuzzWrite;
        FVisa.viSetAttribute = &FuzzSetAttribute;
        FVisa.viClose = &FuzzClose;
        FVisa.viOpen = &FuzzOpen;
        FSession = 1;
    }
    // The state of a fresh connection, so every input runs alike.
    void Restart(int sweepMode, bool sweepRunning) {
        // Any nonzero handle will do, as the fakes ignore it. It is set again for each input
        // because an earlier one may have ended the session.
        FSession = 1;
        FConnected = true;
        FConnectionLost = false;
        FSignatureFailed = false;
        FModeChanged = true;
        FArbOn = false;
        FSweepMode = sweepMode;
        FSweepRunning = sweepRunning;
        FPulseMode = 0;
        FListPointsMax = 2501;
        FSignature.assign(1, '0'); // (= "0" trips a false -Wrestrict in GCC 12)
    }
    // The first connection, which reads the instrument's limits.
    void ConnectAfresh() {
        // Restart leaves the device marked as connected; this is undone so that Connect starts
        // from an unconnected device. FuzzOpen accepts any address.
        FConnected = false;
        (void)Connect(QStringLiteral("fuzz"), 5025, false);
    }
};

// A memory name from outside stays one quoted name inside one command: the
// line that carries it holds no more quotes than its own and nothing after them.
void NameStaysQuoted(const std::string& prefix, int quotes) {
    for (const std::string& line : gLines) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        // An LF in the name would have cut the line in FuzzWrite, leaving it without its closing
        // quote, and a quote in the name would raise the count from 2 to 3. No matching line at
        // all passes, since a name may be refused.
        if (std::count(line.begin(), line.end(), '"') != quotes || line.back() != '"')
            __builtin_trap();
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20)
                __builtin_trap();
    }
}

// NaN and both infinities fail here; the trap makes the fuzzer report the input.
void Finite(double value) {
    if (!std::isfinite(value))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzHost host;
    CDeviceHost::Install(&host);
    gReplies.clear();
    gPending.clear();
    gReading.clear();
    gAnswer = size > 0 && (data[0] & 1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte is skipped, but the second and third serve twice, as selectors and as reply
    // text. The "<=" keeps an empty last piece: "1A\nB" gives "A" and "B", "1A\n" gives "A" and
    // "", and an empty input gives one empty reply, so the queue never starts empty.
    for (size_t begin = size > 0 ? 1 : 0; begin <= text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        gReplies.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }

    // The first reply line also names the waveform of the memory operations.
    const QString name = QString::fromLatin1(gReplies.empty() ? std::string() : gReplies.front());
    // Never deleted, so no destructor runs at exit; Restart is what separates one input from the
    // next.
    static FuzzDevice& device = *new FuzzDevice; // binds the library once
    device.Restart(size > 1 ? data[1] % 5 : 0, size > 2 && (data[2] & 1));
    // Each call is driven for what hostile replies do to the device and its
    // values; whether the instrument took it is not asked here.
    const std::function<void()> operations[] = {
        [&] {
            // The variables go in finite and are checked whether or not the call succeeded. This
            // pattern repeats below; an EAbort skips the rest of its operation, checks included.
            double a = 1e9, b = 2e9, c = 11;
            (void)device.SetFrequency(&a, &b, &c);
            Finite(a), Finite(b), Finite(c);
        },
        [&] {
            double a = -10, b = 0, c = 11;
            (void)device.SetPower(&a, &b, &c);
            Finite(a), Finite(b), Finite(c);
        },
        [&] {
            double f = 1e9;
            (void)device.SetCWFrequencyAndPower(&f, -5);
            Finite(f);
        },
        [&] { (void)device.SetSweepMode(3); },
        [&] {
            double v = 0.01;
            (void)device.SetDwellTime(&v);
            Finite(v);
        },
        [&] {
            int m = 1;
            (void)device.SetListMode(&m);
        },
        [&] {
            bool b = true;
            (void)device.SetTriggerSlope(&b);
            (void)device.SetSyncOutPolarity(&b, 1);
            (void)device.SetSyncOutEnabled(&b, 0);
        },
        [&] {
            unsigned m = 2;
            (void)device.SetSyncOutMode(&m, 0);
            (void)device.SetSyncOutMode(&m, 1);
        },
        [&] {
            double v = 1e-6;
            (void)device.SetSyncOutDuration(&v);
            Finite(v);
        },
        [&] {
            int a = 20, s = 1, t = 5, p = 10;
            (void)device.SetAttenuator(&a);
            (void)device.SetAttenuatorStrategy(&s);
            (void)device.SetOvenTune(&t);
            (void)device.SetPhaseAdjust(&p);
        },
        [&] {
            bool b = true;
            (void)device.SetReferenceSource(&b);
            (void)device.SetPowerControl(&b);
            (void)device.SetRFOutput(&b);
            device.GetRFOutputState();
        },
        [&] {
            double v = 10e6;
            (void)device.SetExternalReferenceFrequency(&v);
            Finite(v);
        },
        [&] {
            bool b = true;
            (void)device.SetModulationEnabled(&b);
            (void)device.SetAnalogModulationEnabled(1, &b);
            unsigned shape = 1;
            (void)device.SetAnalogModulationShape(0, &shape);
            // One variable serves all three calls, so a value read back by one becomes the request
            // of the next. The check after each call shows which one spoiled it.
            double v = 30;
            (void)device.SetAnalogModulationDepth(0, &v);
            Finite(v);
            (void)device.SetAnalogModulationFrequency(1, &v);
            Finite(v);
            (void)device.SetAnalogModulationDutyCycle(2, &v);
            Finite(v);
        },
        [&] {
            double w = 1e-6, p = 1e-5, r = 0;
            (void)device.SetPeriodicPulse(&w, &p, &r);
            Finite(w), Finite(p), Finite(r);
            (void)device.SetPulseTrain({SPulse{1e-6, 5e-6, 0, 0}}, 1e-5);
            (void)device.SetExternalPulseModulation(1);
            (void)device.DisablePulseModulation();
        },
        [&] {
            bool b = true;
            (void)device.SetDigitalModulationEnabled(&b);
            (void)device.SetIQAdjustmentEnabled(&b);
            (void)device.SetIQPolarity(&b);
            (void)device.SetNoiseEnabled(&b);
            double v = 0.5;
            (void)device.SetIQGainBalance(&v);
            Finite(v);
            (void)device.SetIQSkew(&v);
            Finite(v);
            (void)device.SetBasebandFrequencyOffset(&v);
            Finite(v);
        },
        [&] {
            (void)device.SetALCMode(3);
            (void)device.SetALCOptimization(2);
            int b = 2;
            (void)device.SetALCBandwidth(&b);
        },
        [&] {
            bool b = true;
            (void)device.SetArbEnabled(&b);
            int s = 3, t = 0;
            (void)device.SetVectorModulationSource(&s);
            (void)device.SetArbTriggerSource(&t);
            (void)device.SetArbRunMode(2);
            (void)device.SetExtIQOutputEnabled(&b);
            double v = 1e8;
            (void)device.SetArbSampleRate(&v);
            Finite(v);
            (void)device.GetArbMaxSampleRate(&v);
            Finite(v);
            (void)device.SetExtIQCrestFactor(&v);
            Finite(v);
        },
        [&] {
            device.ConnectAfresh();
            // Zeros are finite, so a limit that is not filled in passes; only a bad value stored
            // by the connection or a getter fails.
            double a = 0, b = 0, c = 0;
            device.GetFrequencyLimits(&a, &b, &c);
            Finite(a), Finite(b), Finite(c);
            device.GetPowerLimits(&a, &b, &c);
            Finite(a), Finite(b), Finite(c);
            device.GetMaxListPoints(&a);
            Finite(a);
        },
        [&] {
            double v = 1e9;
            (void)device.GetCWFrequency(&v);
            Finite(v);
            (void)device.GetPowerLevel(&v);
            Finite(v);
        },
        [&] {
            // Emptied before each call that is checked, so that only the commands of that call are
            // looked at.
            gLines.clear();
            (void)device.SelectWaveform(name);
            NameStaysQuoted("SOURce:RADio:ARB:WAVeform ", 2);
            gLines.clear();
            (void)device.DeleteWaveform(name);
            NameStaysQuoted("MEMory:DELete:NAME ", 2);
        },
        [&] {
            // The definition as a whole: names in quotes, counts between them.
            gLines.clear();
            (void)device.UploadSequence(name);
            const std::string prefix = "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:";
            for (const std::string& line : gLines) {
                if (line.compare(0, prefix.size(), prefix) != 0)
                    continue;
                // Flips at each quote. A ';' is harmless within a name but outside quotes would
                // begin a second command; control characters are refused in both places. At the
                // end the state must be false again, or a name was left open.
                bool quoted = false;
                for (char c : line) {
                    if (c == '"')
                        quoted = !quoted;
                    else if (static_cast<unsigned char>(c) < 0x20 || (!quoted && c == ';'))
                        __builtin_trap();
                }
                if (quoted || line.back() == ',')
                    __builtin_trap();
            }
        },
        [&] {
            // When all operations run in turn, earlier ones may have asked for errors too; only
            // the queries of this poll count towards the 20.
            gErrorQueries = 0;
            std::vector<SSCPIError> errors;
            (void)device.PollStatus(&errors);
            if (gErrorQueries > 20 || errors.size() > 20)
                __builtin_trap();
        },
    };
    // Bits 1 to 7 of the third byte pick one operation, so that each input
    // is a small piece of work; the value past the last runs them all.
    constexpr size_t count = std::size(operations);
    // There are 22 operations, so the remainder is taken by 23: a third byte of 10 gives 5, the
    // list mode operation, and 44 gives 22, which runs them all. The lowest bit is shifted out
    // because it already chose whether a sweep is running. Inputs under three bytes run
    // everything.
    const size_t pick = size > 2 ? (data[2] >> 1) % (count + 1) : count;
    for (size_t i = 0; i < count; ++i) {
        if (pick != count && pick != i)
            continue;
        // Caught per operation, so in a full run one abort does not stop the later ones. They go
        // on with the device state and the replies left by those before. Any other exception
        // leaves the entry point and counts as a crash.
        try {
            operations[i]();
        } catch (const EAbort&) {
            // the operator declined to go on
        }
    }
    CDeviceHost::Install(nullptr);
    return 0;
}
