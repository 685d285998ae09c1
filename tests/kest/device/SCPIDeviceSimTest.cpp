// Every operation against the simulated generator through the real VISA
// library: the exact lines the generator receives and the values written back.
#include "core/EAbort.h"
#include "PromptScript.h"
#include "RecordingHost.h"
#include "device/SCPIDevice.h"
#include "SimFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using Lines = std::vector<std::string>;

// The device with its state opened for the checks.
class SimDevice : public CSCPIDevice {
public:
    using CSCPIDevice::FSignature;
    using CSCPIDevice::FSweepRunning;
    using CSCPIDevice::Query;
};

// Each test gets a connected device and an empty command log, so it compares only the lines it
// caused itself. The connection is a plain first one (last argument false); tests that need a
// reconnection or a fresh device call Connect again themselves.
class DeviceSimTest : public p9ksim::SimTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // port of 0 or with a device that did not connect.
        ASSERT_GT(sim.Port(), 0);
        // Connect reports by text: an empty string is success, anything else is the message for
        // the operator. The last argument picks the kind of connection: false sends the
        // identification, the reset and the limit queries, true sends the signature query.
        ASSERT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), false), QString());
        // Drops the lines of the connection itself. Without this every expected list in the tests
        // below would have to begin with them.
        sim->ClearLog();
    }
    // The log after the generator has handled everything sent so far: a
    // command without a reply has no other point to wait for.
    Lines Log() {
        // Sync must come before the log is read. Its query is answered after the commands sent
        // earlier, so a last command that has no reply of its own is already in the log by then.
        Sync();
        Lines log = sim->CommandLog();
        // Takes off the one query Sync added, and only at the end of the log. An "*OPC?" that an
        // operation sends itself stays in place, as the waveform upload expects. The empty check
        // is needed because back() on an empty vector is undefined.
        if (!log.empty() && log.back() == "*OPC?")
            log.pop_back();
        // Each call returns the lines since the last clearing, which lets a loop over cases
        // compare one case at a time.
        sim->ClearLog();
        return log;
    }
    // Kept apart from Log because the ASSERT macros return without a value and so compile only in
    // a function returning void. A failure here leaves Sync alone; Log still goes on and returns
    // what it has.
    void Sync() {
        std::string reply;
        // Query takes the command without its question mark and the generator logs it as "*OPC?",
        // the text Log looks for. A result of 0 is success.
        ASSERT_EQ(device.Query("*OPC", reply), 0);
    }
    // Declared before the device, so it is constructed first and destroyed last: the device has
    // its host for its whole life. It also records the upload progress that the waveform test adds
    // up.
    RecordingHost host;
    SimDevice device;
};

// Uses a second device so that the whole first connection can be logged from its first line. The
// fixture's own device made its connection in SetUp, where the log was thrown away.
TEST_F(DeviceSimTest, FirstConnectionSignsResetsAndReadsTheLimits) {
    EXPECT_EQ(device.Disconnect(), VI_SUCCESS); // the session holds an exclusive lock
    SimDevice fresh;
    // Cleared after the fixture's device has gone and before the new one connects, so that index 0
    // is the first line of the new connection.
    sim->ClearLog();
    ASSERT_EQ(fresh.Connect(QStringLiteral("127.0.0.1"), sim.Port(), false), QString());
    const Lines log = sim->CommandLog(); // ends with a query: complete
    // Two lines checked singly and eleven in the list make 13. The fatal check protects the
    // indexing and the begin() + 2 below; the comparison of the tail then demands exactly 13.
    ASSERT_GE(log.size(), 13u);
    EXPECT_EQ(log[0], "*IDN?");
    // The signature written is the one the device keeps in FSignature. A later reconnection asks
    // for it again to tell whether the generator is still the one this device signed.
    EXPECT_EQ(log[1], "SYSTem:SIGNature " + fresh.FSignature);
    // The signature has 18 characters: 12 in front and then the six of the serial number, so
    // substr(12) must give "100234".
    EXPECT_EQ(fresh.FSignature.size(), 12u + 6u);
    EXPECT_EQ(fresh.FSignature.substr(12), "100234");
    EXPECT_EQ(sim->Signature(), fresh.FSignature);
    // The order counts as well as the texts: the queue is cleared and the generator reset before
    // the error query, and the output is switched off before the limits are asked, each maximum
    // ahead of its minimum.
    EXPECT_EQ(Lines(log.begin() + 2, log.end()),
              (Lines{"*CLS", "*RST", "SYSTem:ERRor?", "OUTPut:STATe OFF", "SOURce:FREQuency? max",
                     "SOURce:FREQuency? min", "SOURce:POWer:LEVel? max", "SOURce:POWer:LEVel? min",
                     "SOURce:SWEep:POINts? max", "SOURce:LIST:FREQuency:POINts? max",
                     "SOURce:POWer:LEVel:ATTenuation? max"}));
    QString serial, model;
    fresh.GetSerialNumber(&serial);
    fresh.GetModel(&model);
    EXPECT_EQ(serial, QStringLiteral("100234"));
    EXPECT_EQ(model, QStringLiteral("P9K"));
    // The three variables are used again by the calls that follow, so each check has to stand
    // directly after its own call: points is 100001 from the frequency limits and 2501 after
    // GetMaxListPoints.
    double min = 0, max = 0, points = 0;
    fresh.GetFrequencyLimits(&min, &max, &points);
    EXPECT_EQ(min, 100e3);
    EXPECT_EQ(max, 20e9);
    EXPECT_EQ(points, 100001);
    fresh.GetPowerLimits(&min, &max, &points);
    EXPECT_EQ(min, -130);
    EXPECT_EQ(max, 20);
    fresh.GetMaxListPoints(&points);
    EXPECT_EQ(points, 2501);
    int attenuation = 0;
    fresh.GetMaxAttenuation(&attenuation);
    EXPECT_EQ(attenuation, 70);
    EXPECT_EQ(fresh.Disconnect(), VI_SUCCESS);
}

// Walks one device through three reconnections without a Disconnect between them: the signature
// matches, it differs, and its reply does not come.
TEST_F(DeviceSimTest, ReconnectionChecksTheSignature) {
    EXPECT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), true), QString());
    // The signature query is the only line, so a reconnection to the same generator resets nothing
    // and reads no limits again.
    EXPECT_EQ(Log(), Lines{"SYSTem:SIGNature?"});
    sim->SetWrongSignature(true);
    EXPECT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), true),
              QStringLiteral("SIGNATURE FAILED"));
    // The flag tells a generator that answered with another signature from one that did not
    // answer. The text alone would leave callers comparing strings.
    EXPECT_TRUE(device.IsSignatureFailed());
    // Put right before the stall, so that the next attempt can fail for one reason only, the reply
    // held back.
    sim->SetWrongSignature(false);
    sim->StallNextReplies(1);
    EXPECT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), true), QStringLiteral("NO RESPONSE"));
    // The flag was true after the attempt before, so this also shows that a new attempt does not
    // carry the old verdict along.
    EXPECT_FALSE(device.IsSignatureFailed());
}

TEST(DeviceSimOpenTest, UnreachableInstrumentGivesTheOpenError) {
    p9ksim::SimFixture sim;
    // The port is taken while the simulator runs and used after Stop(), which gives an address
    // that was valid a moment ago and has nothing behind it now.
    const uint16_t port = sim.Port();
    sim->Stop();
    RecordingHost host;
    CSCPIDevice device;
    const QString text = device.Connect(QStringLiteral("127.0.0.1"), port, false);
    // Only the lead of the message is compared, because this test does not settle what follows it.
    // The text is streamed so that a failure shows the full message.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка при подключении к прибору."))) << text.toStdString();
    EXPECT_FALSE(device.IsConnected());
}

namespace {
// What a connection says when the link met the system error given: the
// connection's lead, the system's words, the address.
QString LinkFailure(int error, const QString& peer) {
    return QStringLiteral("Ошибка при подключении к прибору.\n") +
           QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + peer;
}
} // namespace

// A first connection to a port nothing listens on: an address in numbers is
// told as refused, with the address; a host name keeps the text that sends
// the operator to check the address (the library tells an unknown name the
// same way).
TEST(DeviceSimOpenTest, ARefusedConnectionIsToldAsRefusedWhereTheAddressIsInNumbers) {
    p9ksim::SimFixture sim;
    const uint16_t port = sim.Port();
    // The simulator stays alive and only its listening ends, so both cases meet the same port with
    // nothing accepting on it.
    sim->RefuseConnections(true);
    RecordingHost host;
    // Host and port lead to the same refusal in both cases; only the spelling of the host differs,
    // and that alone decides which text is expected.
    const struct {
        QString host;
        QString text;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), LinkFailure(ECONNREFUSED, QStringLiteral("127.0.0.1:%1").arg(port))},
        {QStringLiteral("localhost"), CSCPIDevice::NotAnsweringText()},
    };
    for (const auto& c : cases) {
        // A new device for each case keeps both attempts first connections, with no state left by
        // the one before.
        CSCPIDevice device;
        EXPECT_EQ(device.Connect(c.host, port, false), c.text) << c.host.toStdString();
        EXPECT_FALSE(device.IsConnected());
    }
}

// A reconnection says what the link met: nothing taking the connection, a
// peer that takes it and closes it, or a generator that does not answer its
// signature, whose wait ends after one read time (2 s), not a whole reply's.
TEST_F(DeviceSimTest, AReconnectionSaysWhatTheLinkMet) {
    // Built once for all cases, which holds because the simulator listens on the same port again
    // after a refusal has been lifted.
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
    const struct {
        const char* name;
        // Stored as a function because a fault has to be set between the healthy reconnection and
        // the dropped link, not when the table is built.
        std::function<void()> fault;
        QString text;
    } cases[] = {
        {"refused", [&] { sim->RefuseConnections(true); }, LinkFailure(ECONNREFUSED, peer)},
        {"closed", [&] { sim->FailThreadStarts(1, 1000); }, LinkFailure(ECONNRESET, peer)},
        {"silent", [&] { sim->SilentAfterReplies(0); }, QStringLiteral("NO RESPONSE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a working link and shows at the same time that the fault of the
        // case before is gone. A failure ends the test, since the later cases would prove nothing.
        ASSERT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), true), QString());
        c.fault();
        // The fault is set first and the link cut after it, so the next Connect has to open a new
        // link and meets the fault.
        sim->DropConnections();
        // A steady clock does not jump when the system time is set, which matters for a bound of a
        // few seconds.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), true), c.text);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The bound lies one second above the single read time of 2 s: enough for a slow machine,
        // while waiting through a second read time (4 s) would fail.
        EXPECT_LT(took.count(), 3000);
        EXPECT_FALSE(device.IsSignatureFailed());
        // The refusal has its own switch, so it is lifted separately on the next line.
        sim->ClearFaults();
        sim->RefuseConnections(false); // listening again before the next case
    }
}

// A generator whose program ends during a first connection, after it said
// what it is: the connection ends with the system's reason for a closed
// connection and the address, not with a generator that does not answer.
TEST(DeviceSimOpenTest, AFirstConnectionThePeerClosesIsToldSo) {
    p9ksim::SimFixture sim;
    RecordingHost host;
    // The callback arms the faults at the moment the identification query is logged. Setting them
    // before Connect would end the attempt too early, and setting them after it returns would be
    // too late.
    sim->SetLogCallback([&](const std::string& line) {
        if (line == "*IDN?") {
            sim->FailThreadStarts(1, 1000);
            // The identification is still answered; the command after it, which in a first
            // connection is the one writing the signature, meets the closed link. The failed
            // thread starts keep a further attempt from getting through.
            sim->DropOnNextCommand(1);
        }
    });
    CSCPIDevice device;
    EXPECT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), false),
              LinkFailure(ECONNRESET, QStringLiteral("127.0.0.1:%1").arg(sim.Port())));
    // The callback is taken off once the attempt is over, so no later line can arm the faults
    // again.
    sim->SetLogCallback(nullptr);
    EXPECT_FALSE(device.IsConnected());
}

TEST_F(DeviceSimTest, LostLinkAskedYesReconnects) {
    Torvel::PromptScript prompts;
    // The answer has to be queued before the action, because the question comes up inside
    // SetDwellTime when its command finds the link gone.
    prompts.Reply(Torvel::pbYes);
    sim->DropOnNextCommand(1);
    double dwell = 0.01;
    // The action reports failure although the link came back: the reconnection does not repeat the
    // setting, so the caller has to make it again, as the end of this test does.
    EXPECT_EQ(device.SetDwellTime(&dwell), -1);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_TRUE(device.IsConnected());
    EXPECT_FALSE(device.IsConnectionLost());
    // The reconnection checks the signature and starts the sweep again.
    const Lines log = Log();
    // Guards the end() - 4 below. Only the last four lines are compared; what the generator logged
    // of the command that lost the link is left open.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Lines(log.end() - 4, log.end()),
              (Lines{"SYSTem:SIGNature?", "INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL", "*TRG"}));
    // The flag agrees with the lines just checked: a reconnection starts the sweep, so later
    // settings have to treat it as running.
    EXPECT_TRUE(device.FSweepRunning);
    // Set again so that the value checked below comes from this second call and not from what the
    // failed one left behind.
    dwell = 0.01;
    EXPECT_GT(device.SetDwellTime(&dwell), 0);
    EXPECT_EQ(dwell, 0.01);
}

TEST_F(DeviceSimTest, LostLinkWhoseReconnectionFailsIsLeftToTheWatchdog) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    // Refusing new connections leaves the open one in place; that one ends with the next command.
    // In this order the reconnection after the answer Yes finds nobody listening.
    sim->RefuseConnections(true);
    sim->DropOnNextCommand(1);
    double dwell = 0.01;
    // The action ends with the connection's own message.
    try {
        (void)device.SetDwellTime(&dwell);
        ADD_FAILURE() << "the action went on";
    } catch (const EAbort& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), CSCPIDevice::NotAnsweringText());
    }
    // A single question was asked: a failed reconnection does not lead to a second one.
    EXPECT_EQ(prompts.Count(), 1);
    // The two states are separate. The device still counts as connected while its link is marked
    // lost, so code that needs a working link has to ask for both.
    EXPECT_TRUE(device.IsConnected());
    EXPECT_TRUE(device.IsConnectionLost());
    // The watchdog's reconnection once the generator answers again.
    sim->RefuseConnections(false);
    // The test plays the watchdog's part by calling Connect with true. Success clears the lost
    // mark, and the setting that failed before now goes through.
    EXPECT_EQ(device.Connect(QStringLiteral("127.0.0.1"), sim.Port(), true), QString());
    EXPECT_FALSE(device.IsConnectionLost());
    EXPECT_GT(device.SetDwellTime(&dwell), 0);
}

// A read-back that is no number never reaches the caller's variable: the
// setting fails (through the failure box, answered Yes here) and the value
// stays as it was passed in.
TEST_F(DeviceSimTest, GarbageReadBackKeepsTheCallersValue) {
    struct Case {
        const char* name;
        // One signature for setters that differ in their parameters. Each lambda adapts its
        // setter, so the loop can pass a double and look at the same double afterwards.
        std::function<int(SimDevice&, double*)> set;
        int boxes;    // the fixed frequency stays silent while the queue holds no error
        double value; // within the generator's range, so the queue stays empty
    };
    const Case cases[] = {
        {"dwell", [](SimDevice& d, double* v) { return d.SetDwellTime(v); }, 1, 0.5},
        {"sync duration", [](SimDevice& d, double* v) { return d.SetSyncOutDuration(v); }, 1, 0.5},
        {"reference frequency", [](SimDevice& d, double* v) { return d.SetExternalReferenceFrequency(v); }, 1,
         10e6},
        {"oven tune",
         [](SimDevice& d, double* v) {
             // This setter works on an int, so the value goes through one and back. 3 converts
             // without loss, and the comparison with the value passed in stays exact.
             int i = static_cast<int>(*v);
             const int r = d.SetOvenTune(&i);
             *v = i;
             return r;
         },
         1, 3},
        {"am depth", [](SimDevice& d, double* v) { return d.SetAnalogModulationDepth(0, v); }, 1, 0.5},
        {"gain balance", [](SimDevice& d, double* v) { return d.SetIQGainBalance(v); }, 1, 0.5},
        {"sample rate", [](SimDevice& d, double* v) { return d.SetArbSampleRate(v); }, 1, 1e6},
        {"cw frequency and power", [](SimDevice& d, double* v) { return d.SetCWFrequencyAndPower(v, -10); },
         1, 1e9},
        {"fixed frequency",
         [](SimDevice& d, double* v) {
             // With a fixed frequency only the first value is sent; the other two are there
             // because the signature asks for them.
             double b = 0, c = 0;
             return d.SetFrequency(v, &b, &c);
         },
         0, 1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script for each case starts its count at zero, so the number of boxes belongs to
        // that case alone.
        Torvel::PromptScript prompts;
        prompts.Reply(Torvel::pbYes);
        // Spoils a single reply, the next one, so the setting itself arrives and only its
        // read-back is unreadable.
        sim->GarbageReplies(1);
        double value = c.value;
        // Every case returns -1, also the fixed frequency, which shows no box. The return value is
        // therefore the sign of failure to rely on, not the question to the operator.
        EXPECT_EQ(c.set(device, &value), -1);
        // An exact comparison is right, as the variable must not have been written at all. A
        // rounded or converted value would already be a change.
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(prompts.Count(), c.boxes);
        EXPECT_TRUE(device.IsConnected());
    }
}

TEST_F(DeviceSimTest, PollStatusReadsTheQueue) {
    std::vector<SSCPIError> errors;
    ASSERT_EQ(device.PollStatus(&errors), 0);
    // Emptied so that the size of 2 checked below counts the second poll's entries only.
    errors.clear();
    sim->PushErrors({328, -222});
    ASSERT_EQ(device.PollStatus(&errors), 0);
    ASSERT_EQ(errors.size(), 2u);
    // The entries come out in the order they were queued, the oldest first.
    EXPECT_EQ(errors[0].Code, 328);
    EXPECT_EQ(errors[1].Code, -222);
    // Entry 328 acts on two states at once: the frequency counts as not locked and the flag for
    // 328 itself is no longer clear.
    EXPECT_FALSE(device.IsFrequencyLocked());
    EXPECT_FALSE(device.IsError328Clear());
}

// The event status decides whether the queue is read: bit 7 (the RF output
// is on) alone reads nothing; bit 7 clear always reads it; an error bit with
// bit 7 reads it and evaluates its entries.
TEST_F(DeviceSimTest, PollStatusReadsTheQueueAsTheEventStatusSays) {
    struct Case {
        // The number in each name is the event status: 128 is bit 7 alone, 136 is 128 + 8 (output
        // on and an error), 8 is an error with the output off, 0 is neither.
        const char* name;
        bool rfOn;
        std::vector<int> queued;
        Lines lines;
        // A state can change without any entry: with the output off the power counts as not
        // levelled even when the queue is empty, while the other three keep their good value.
        // Entry 628 turns the last one false, and 328 the two for lock and 328.
        bool active, locked, levelled, no328, dac;
    };
    const Case cases[] = {
        {"128: output on, no error", true, {}, {"*ESR? "}, true, true, true, true, true},
        {"0: output off, empty queue",
         false,
         {},
         {"*ESR? ", "SYSTem:ERRor:COUNt? "},
         false,
         true,
         false,
         true,
         true},
        {"136: output on, lock lost",
         true,
         {328},
         {"*ESR? ", "SYSTem:ERRor:COUNt? ", "SYSTem:ERRor?"},
         true,
         false,
         true,
         false,
         true},
        {"8: output off, unlevelled and DAC overload",
         false,
         {106, 628},
         {"*ESR? ", "SYSTem:ERRor:COUNt? ", "SYSTem:ERRor?", "SYSTem:ERRor?"},
         false,
         true,
         false,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Execute acts on the simulator directly and leaves no line in the command log, so the
        // expected lines hold only what PollStatus sends.
        sim->Execute(c.rfOn ? "OUTPut:STATe ON" : "OUTPut:STATe OFF");
        // Empties the queue after the output command and before the entries are pushed. The other
        // way round it would wipe out the entries of the case.
        sim->Execute("*CLS");
        sim->PushErrors(c.queued);
        std::vector<SSCPIError> errors;
        ASSERT_EQ(device.PollStatus(&errors), 0);
        // No Sync is needed, since each expected list ends with a query and PollStatus returns
        // after its reply. After the count comes one "SYSTem:ERRor?" per entry: none for an empty
        // queue, one for {328}, two for {106, 628}.
        EXPECT_EQ(sim->CommandLog(), c.lines);
        sim->ClearLog();
        std::vector<int> codes;
        for (const SSCPIError& e : errors)
            codes.push_back(e.Code);
        EXPECT_EQ(codes, c.queued);
        EXPECT_EQ(device.IsOutputActive(), c.active);
        EXPECT_EQ(device.IsFrequencyLocked(), c.locked);
        EXPECT_EQ(device.IsPowerLevelled(), c.levelled);
        EXPECT_EQ(device.IsError328Clear(), c.no328);
        EXPECT_EQ(device.IsDACNotOverloaded(), c.dac);
    }
}

// Filled by position, so the order of the members is part of the table's format. The last one has
// a default, which lets the cases whose lines are all accepted leave it out.
struct OpCase {
    const char* name;
    std::function<void(SimDevice&)> run; // performs the operation and checks its values
    Lines lines;
    std::vector<int> errors = {}; // what the generator queued for the lines; none by default
};

// Each setting written and queried back, in order.
Lines SetAndQuery(std::initializer_list<std::pair<const char*, const char*>> settings) {
    Lines lines;
    for (const auto& [root, value] : settings) {
        // The pair "SOURce:PHASe:ADJust" and "45" becomes "SOURce:PHASe:ADJust 45" and then
        // "SOURce:PHASe:ADJust?". Cases with other patterns, such as queries with a trailing space
        // or settings not asked back, write their lines out.
        lines.push_back(std::string(root) + ' ' + value);
        lines.push_back(std::string(root) + '?');
    }
    return lines;
}

void ExpectNear(double actual, double expected) {
    // The tolerance has a relative and an absolute part. For 5 it is about 5e-12; for 2.5e-6 the
    // absolute 1e-15 outweighs the relative 2.5e-18. For 2e-12 it is still narrow enough to tell
    // it from the unrounded 2.4e-12.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-12 + 1e-15);
}

// All cases run in order on one device and one generator, and many rest on what earlier ones left:
// the sweep mode decides which lines SetFrequency and SetPower send, and some expected values are
// those of the case before. A case moved, added or removed can change the lines of the ones after
// it.
TEST_F(DeviceSimTest, EveryOperationSendsItsLinesAndReadsBack) {
    const OpCase cases[] = {
        {"sweep mode 1",
         [](SimDevice& d) { EXPECT_GT(d.SetSweepMode(1), 0); },
         {"SOURce:FREQuency:MODE SWEep", "SOURce:FREQuency:MODE?", "SOURce:POWer:MODE FIXed",
          "SOURce:POWer:MODE?"}},
        {"frequency sweep",
         [](SimDevice& d) {
             // Sweep mode 1 is in force, so start, stop and points are sent. The frequencies are
             // rounded before sending (2000000.6 goes out as 2000001), and a point count of 0 is
             // raised to 1. The generator's answers are written back.
             double a = 1000000.4, b = 2000000.6, c = 0;
             EXPECT_GT(d.SetFrequency(&a, &b, &c), 0);
             EXPECT_EQ(a, 1000000);
             EXPECT_EQ(b, 2000001);
             EXPECT_EQ(c, 1);
         },
         {"SOURce:FREQuency:STARt 1000000", "SOURce:FREQuency:STARt?", "SOURce:FREQuency:STOP 2000001",
          "SOURce:FREQuency:STOP?", "SOURce:SWEep:POINts 1", "SOURce:SWEep:POINts?"}},
        {"frequency sweep rounds to whole hertz; the values come back as the generator kept them",
         [](SimDevice& d) {
             // Rounding gives 1000 and 2001, both under the lower limit of 100 kHz, hence two
             // entries of -222. The call still succeeds, so a caller learns of the refusal from
             // the values it gets back.
             double a = 1000.4, b = 2000.6, c = 0;
             EXPECT_GT(d.SetFrequency(&a, &b, &c), 0);
             // Both lie below the generator's range: it kept start and stop of the case above.
             EXPECT_EQ(a, 1000000);
             EXPECT_EQ(b, 2000001);
             EXPECT_EQ(c, 1);
         },
         SetAndQuery({{"SOURce:FREQuency:STARt", "1000"},
                      {"SOURce:FREQuency:STOP", "2001"},
                      {"SOURce:SWEep:POINts", "1"}}),
         {-222, -222}},
        {"sweep mode 3",
         [](SimDevice& d) { EXPECT_GT(d.SetSweepMode(3), 0); },
         {"SOURce:FREQuency:MODE SWEep", "SOURce:FREQuency:MODE?", "SOURce:POWer:MODE SWEep",
          "SOURce:POWer:MODE?"}},
        {"power sweep without points",
         [](SimDevice& d) {
             // In mode 3 frequency and power sweep together, and the power setting leaves the
             // points alone: none are sent and the 7 comes back untouched. Levels are rounded to
             // three decimals, so -20.1234 goes out as -20.123.
             double a = -20.1234, b = 5, c = 7;
             EXPECT_GT(d.SetPower(&a, &b, &c), 0);
             EXPECT_EQ(a, -20.123);
             EXPECT_EQ(c, 7);
         },
         {"SOURce:POWer:STARt -20.123", "SOURce:POWer:STARt?", "SOURce:POWer:STOP 5", "SOURce:POWer:STOP?"}},
        {"sweep mode 2",
         [](SimDevice& d) { EXPECT_GT(d.SetSweepMode(2), 0); },
         SetAndQuery({{"SOURce:FREQuency:MODE", "FIXed"}, {"SOURce:POWer:MODE", "SWEep"}})},
        {"power sweep with its points",
         [](SimDevice& d) {
             // In mode 2 only the power sweeps, so this call has to send the points itself and
             // raises 0 to 1. 10.0004 becomes 10 at three decimals and is written without trailing
             // zeros.
             double a = -30, b = 10.0004, c = 0;
             EXPECT_GT(d.SetPower(&a, &b, &c), 0);
             EXPECT_EQ(b, 10);
             EXPECT_EQ(c, 1);
         },
         SetAndQuery({{"SOURce:POWer:STARt", "-30"}, {"SOURce:POWer:STOP", "10"}, {"SOURce:SWEep:POINts", "1"}})},
        {"sweep mode 4 is the list",
         [](SimDevice& d) { EXPECT_GT(d.SetSweepMode(4), 0); },
         SetAndQuery({{"SOURce:FREQuency:MODE", "LIST"}, {"SOURce:POWer:MODE", "LIST"}})},
        {"sweep mode 0",
         [](SimDevice& d) { EXPECT_GT(d.SetSweepMode(0), 0); },
         {"SOURce:FREQuency:MODE FIXed", "SOURce:FREQuency:MODE?", "SOURce:POWer:MODE FIXed",
          "SOURce:POWer:MODE?"}},
        {"cw frequency",
         [](SimDevice& d) {
             // Mode 0 was set just before, which turns the same SetFrequency call into a single CW
             // setting; the second and third values are not sent.
             double f = 1e9, b = 0, c = 0;
             EXPECT_GT(d.SetFrequency(&f, &b, &c), 0);
             EXPECT_EQ(f, 1e9);
         },
         {"SOURce:FREQuency:CW 1000000000", "SOURce:FREQuency:CW?"}},
        // A level refused is not shown as set: the caller gets the one kept.
        {"fixed power answers the generator's level",
         [](SimDevice& d) {
             double p = 99, b = 0, c = 0;
             EXPECT_GE(d.SetPower(&p, &b, &c), 0);
             EXPECT_EQ(p, -10);
         },
         {"SOURce:POWer:LEVel 99", "SOURce:POWer:LEVel?"},
         {-222}}, // above the generator's range: it keeps its level
        {"cw frequency and power",
         [](SimDevice& d) {
             // The frequency is written back, while the level is passed by value. The level goes
             // out twice, the second time without a query. The two queries that follow this case
             // expect the 2.5 GHz and -7.5 it leaves.
             double f = 2.5e9;
             EXPECT_GT(d.SetCWFrequencyAndPower(&f, -7.5), 0);
             EXPECT_EQ(f, 2.5e9);
         },
         {"SOURce:FREQuency:CW 2500000000", "SOURce:FREQuency:CW?", "SOURce:POWer:LEVel -7.5",
          "SOURce:POWer:LEVel?", "SOURce:POWer:LEVel -7.5"}},
        {"get cw frequency",
         [](SimDevice& d) {
             // Nothing is set, so the value can only come from the generator. These plain queries
             // carry a space after the question mark, and the comparison includes it.
             double f = 0;
             EXPECT_EQ(d.GetCWFrequency(&f), 0);
             EXPECT_EQ(f, 2.5e9);
         },
         {"SOURce:FREQuency:CW? "}},
        {"get power level",
         [](SimDevice& d) {
             double p = 0;
             EXPECT_EQ(d.GetPowerLevel(&p), 0);
             EXPECT_EQ(p, -7.5);
         },
         {"SOURce:POWer:LEVel? "}},
        {"dwell",
         [](SimDevice& d) {
             // Six decimals are kept: 0.0123456789 is sent as 0.012346, and the caller's variable
             // then holds the rounded value.
             double v = 0.0123456789;
             EXPECT_GT(d.SetDwellTime(&v), 0);
             EXPECT_EQ(v, 0.012346);
         },
         {"SOURce:SWEep:DWELl 0.012346", "SOURce:SWEep:DWELl?"}},
        {"dwell with a running sweep",
         [](SimDevice& d) {
             // The flag is set by hand to reach the other path of the same setter: the sweep is
             // aborted before the dwell time changes and started again after it. Unlike a
             // reconnection, this restart sends no "*TRG".
             d.FSweepRunning = true;
             double v = 0.5;
             EXPECT_GT(d.SetDwellTime(&v), 0);
             EXPECT_TRUE(d.FSweepRunning);
         },
         {"ABORt", "SOURce:SWEep:DWELl 0.5", "SOURce:SWEep:DWELl?", "INITiate:CONTinuous:ALL ON",
          "INITiate:IMMediate:ALL"}},
        {"trigger source",
         [](SimDevice& d) {
             // Takes back the flag the case before left true, so that the trigger source is set
             // with no sweep marked as running.
             d.FSweepRunning = false;
             EXPECT_GT(d.SetTriggerSource(2), 0);
         },
         {"TRIGger:SEQuence:Source BUS", "TRIGger:SEQuence:Source?"}},
        {"trigger source immediate",
         [](SimDevice& d) { EXPECT_GT(d.SetTriggerSource(0), 0); },
         SetAndQuery({{"TRIGger:SEQuence:Source", "IMMediate"}})},
        {"trigger source out of range sends an empty keyword",
         [](SimDevice& d) { EXPECT_GT(d.SetTriggerSource(5), 0); },
         {"TRIGger:SEQuence:Source ", "TRIGger:SEQuence:Source?"},
         {-109}},
        {"list mode auto",
         [](SimDevice& d) {
             // 7 is no list mode and is treated as 0, automatic. The caller's variable shows the
             // mode in force, not the one asked for.
             int m = 7;
             EXPECT_GT(d.SetListMode(&m), 0);
             EXPECT_EQ(m, 0);
         },
         SetAndQuery({{"SOURce:LIST:MODE", "AUTO"}})},
        {"list mode",
         [](SimDevice& d) {
             int m = 1;
             EXPECT_GT(d.SetListMode(&m), 0);
             EXPECT_EQ(m, 1);
         },
         {"SOURce:LIST:MODE MANual", "SOURce:LIST:MODE?"}},
        {"spacing",
         [](SimDevice& d) { EXPECT_GT(d.SetSweepSpacing(1), 0); },
         {"SOURce:SWEep:SPACing LOGarithmic", "SOURce:SWEep:SPACing?"}},
        {"linear spacing",
         [](SimDevice& d) { EXPECT_GT(d.SetSweepSpacing(0), 0); },
         SetAndQuery({{"SOURce:SWEep:SPACing", "LINear"}})},
        {"positive trigger slope",
         [](SimDevice& d) {
             bool n = false;
             EXPECT_GT(d.SetTriggerSlope(&n), 0);
             EXPECT_FALSE(n);
         },
         SetAndQuery({{"TRIGger:SEQuence:SLOPe", "POSitive"}})},
        {"trigger slope",
         [](SimDevice& d) {
             bool n = true;
             EXPECT_GT(d.SetTriggerSlope(&n), 0);
             EXPECT_TRUE(n);
         },
         {"TRIGger:SEQuence:SLOPe NEGative", "TRIGger:SEQuence:SLOPe?"}},
        {"list",
         [](SimDevice& d) {
             // Frequencies and powers go out as two separate lists joined by a comma and a space.
             // The error count is asked before, between and after them, so a refusal can be pinned
             // to one list.
             EXPECT_GT(d.LoadList({1e9, 2.5e9}, {-10, -12.125}), 0);
         },
         // No list is asked back: the error queue is, around them.
         {"SYSTem:ERRor:COUNt? ", "SOURce:LIST:FREQuency 1000000000, 2500000000", "SYSTem:ERRor:COUNt? ",
          "SOURce:LIST:POWer -10, -12.125", "SYSTem:ERRor:COUNt? "}},
        {"sync polarity 1",
         [](SimDevice& d) {
             // The second argument selects the output: 1 gives the AUXiliary2 commands, 0 those of
             // AUXiliary without a number. The cases after this one use both, so a mix-up of the
             // two shows in the lines.
             bool n = true;
             EXPECT_GT(d.SetSyncOutPolarity(&n, 1), 0);
             EXPECT_TRUE(n);
         },
         {"TRIGger:AUXiliary2:OPOLarity NEGative", "TRIGger:AUXiliary2:OPOLarity?"}},
        {"sync enabled 0",
         [](SimDevice& d) {
             bool e = true;
             EXPECT_GT(d.SetSyncOutEnabled(&e, 0), 0);
             EXPECT_TRUE(e);
         },
         {"TRIGger:AUXiliary:OUTPut:ENABle ON", "TRIGger:AUXiliary:OUTPut:ENABle?"}},
        {"sync polarity 0",
         [](SimDevice& d) {
             bool n = false;
             EXPECT_GT(d.SetSyncOutPolarity(&n, 0), 0);
             EXPECT_FALSE(n);
         },
         SetAndQuery({{"TRIGger:AUXiliary:OPOLarity", "POSitive"}})},
        {"sync enabled 1 off",
         [](SimDevice& d) {
             bool e = false;
             EXPECT_GT(d.SetSyncOutEnabled(&e, 1), 0);
             EXPECT_FALSE(e);
         },
         SetAndQuery({{"TRIGger:AUXiliary2:OUTPut:ENABle", "OFF"}})},
        {"sync duration",
         [](SimDevice& d) {
             // Small times are written as plain decimals, 0.0000025 and not 2.5e-06. The way
             // through text may change the last bits, hence the tolerant comparison.
             double v = 2.5e-6;
             EXPECT_GT(d.SetSyncOutDuration(&v), 0);
             ExpectNear(v, 2.5e-6);
         },
         {"TRIGger:AUXiliary:DURation 0.0000025", "TRIGger:AUXiliary:DURation?"}},
        {"sync mode marker2",
         [](SimDevice& d) {
             // The mode is an index into keywords: 1 is PULSe, 2 is POINt, 5 is MARKer2. An index
             // outside the table is sent as ON, and the caller keeps its number, as the case with
             // 9 shows.
             unsigned m = 5;
             EXPECT_GT(d.SetSyncOutMode(&m, 1), 0);
             EXPECT_EQ(m, 5u);
         },
         {"TRIGger:AUXiliary2:INTerval MARKer2", "TRIGger:AUXiliary2:INTerval?"}},
        {"sync mode point",
         [](SimDevice& d) {
             unsigned m = 2;
             EXPECT_GT(d.SetSyncOutMode(&m, 0), 0);
             EXPECT_EQ(m, 2u);
         },
         SetAndQuery({{"TRIGger:AUXiliary:INTerval", "POINt"}})},
        {"sync mode out of range sends ON and keeps the value",
         [](SimDevice& d) {
             unsigned m = 9;
             EXPECT_GT(d.SetSyncOutMode(&m, 0), 0);
             EXPECT_EQ(m, 9u);
         },
         SetAndQuery({{"TRIGger:AUXiliary:INTerval", "ON"}})},
        {"sync mode pulse",
         [](SimDevice& d) {
             unsigned m = 1;
             EXPECT_GT(d.SetSyncOutMode(&m, 1), 0);
             EXPECT_EQ(m, 1u);
         },
         SetAndQuery({{"TRIGger:AUXiliary2:INTerval", "PULSe"}})},
        {"single trigger",
         [](SimDevice& d) { EXPECT_GT(d.TriggerImmediate(), 0); },
         {"TRIGger:SEQuence:IMMediate"}},
        {"pulse limits",
         [](SimDevice& d) {
             // Four queries fill the four variables. Only the first pair is checked by value, 42
             // and 20 ns; for the second pair the lines alone are compared.
             double a = 0, b = 0, c = 0, e = 0;
             EXPECT_EQ(d.GetPulseLimits(&a, &b, &c, &e), 0);
             EXPECT_EQ(a, 42);
             ExpectNear(b, 20e-9);
         },
         {":SOURce:MODulation:PULM:INTernal:PERiod? max", ":SOURce:MODulation:PULM:INTernal:PERiod? min",
          ":SOURce:MODulation:PULM:INTernal:PWIDth? max", ":SOURce:MODulation:PULM:INTernal:PWIDth? min"}},
        // Attenuator, reference, power control, RF output.
        {"attenuator fixed",
         [](SimDevice& d) {
             // The automatic setting has to go off before a fixed attenuation is sent, so there
             // are two settings with their queries. The case after this passes -1, which means
             // automatic and sends no attenuation value.
             int a = 20;
             EXPECT_GT(d.SetAttenuator(&a), 0);
             EXPECT_EQ(a, 20);
         },
         {"SOURce:POWer:LEVel:ATTenuation:AUTO OFF", "SOURce:POWer:LEVel:ATTenuation:AUTO?",
          "SOURce:POWer:LEVel:ATTenuation 20", "SOURce:POWer:LEVel:ATTenuation?"}},
        {"attenuator automatic",
         [](SimDevice& d) {
             int a = -1;
             EXPECT_GT(d.SetAttenuator(&a), 0);
         },
         {"SOURce:POWer:LEVel:ATTenuation:AUTO ON", "SOURce:POWer:LEVel:ATTenuation:AUTO?"}},
        {"attenuator strategy",
         [](SimDevice& d) {
             int s = 3;
             EXPECT_GT(d.SetAttenuatorStrategy(&s), 0);
             EXPECT_EQ(s, 3);
         },
         {"SOURce:POWer:ATTenuation:MODE SAVing", "SOURce:POWer:ATTenuation:MODE?"}},
        {"attenuator strategy out of range",
         [](SimDevice& d) {
             // An index out of range falls back to 0, DISTortion, and the caller is given that 0
             // in place of its 5.
             int s = 5;
             EXPECT_GT(d.SetAttenuatorStrategy(&s), 0);
             EXPECT_EQ(s, 0);
         },
         SetAndQuery({{"SOURce:POWer:ATTenuation:MODE", "DISTortion"}})},
        {"reference source",
         [](SimDevice& d) {
             // The calls for the reference, and for the RF output further down, return 0 on
             // success, where most setters in this table return a positive number. A check for
             // greater than zero would take their success for a failure.
             bool e = true;
             EXPECT_EQ(d.SetReferenceSource(&e), 0);
             EXPECT_TRUE(e);
         },
         {"ROSCillator:SOURce EXTernal", "ROSCillator:SOURce?"}},
        {"internal reference",
         [](SimDevice& d) {
             bool e = false;
             EXPECT_EQ(d.SetReferenceSource(&e), 0);
             EXPECT_FALSE(e);
         },
         {"ROSCillator:SOURce INTernal", "ROSCillator:SOURce?"}},
        {"external reference frequency",
         [](SimDevice& d) {
             double f = 10e6;
             EXPECT_EQ(d.SetExternalReferenceFrequency(&f), 0);
             EXPECT_EQ(f, 10e6);
         },
         {"SOURce:ROSCillator:EXTernal:FREQuency 10000000", "SOURce:ROSCillator:EXTernal:FREQuency?"}},
        {"oven tune",
         [](SimDevice& d) {
             int v = -123;
             EXPECT_EQ(d.SetOvenTune(&v), 0);
             EXPECT_EQ(v, -123);
         },
         {"SOURce:ROSCillator:OVEN:TUNE -123", "SOURce:ROSCillator:OVEN:TUNE?"}},
        {"phase adjust",
         [](SimDevice& d) {
             int v = 45;
             EXPECT_GT(d.SetPhaseAdjust(&v), 0);
             EXPECT_EQ(v, 45);
         },
         {"SOURce:PHASe:ADJust 45", "SOURce:PHASe:ADJust?"}},
        {"power control",
         [](SimDevice& d) {
             bool e = true;
             EXPECT_GT(d.SetPowerControl(&e), 0);
             EXPECT_TRUE(e);
         },
         {"SOURce:POWer:CONTrol EXTernal", "SOURce:POWer:CONTrol?"}},
        {"rf output",
         [](SimDevice& d) {
             bool on = true;
             EXPECT_EQ(d.SetRFOutput(&on), 0);
             EXPECT_TRUE(on);
             // Reading the state asks the generator once more, which is why the query stands twice
             // in the expected lines: once as the read-back of the setting and once for this call.
             EXPECT_TRUE(d.GetRFOutputState());
         },
         {"OUTPut:STATe ON", "OUTPut:STATe?", "OUTPut:STATe?"}},
        // Analog and pulse modulation.
        {"rf output off",
         [](SimDevice& d) {
             bool on = false;
             EXPECT_EQ(d.SetRFOutput(&on), 0);
             EXPECT_FALSE(on);
             EXPECT_FALSE(d.GetRFOutputState());
         },
         {"OUTPut:STATe OFF", "OUTPut:STATe?", "OUTPut:STATe?"}},
        {"modulation master",
         [](SimDevice& d) {
             bool on = true;
             EXPECT_GT(d.SetModulationEnabled(&on), 0);
             EXPECT_TRUE(on);
         },
         {"SOURce:OUTPut:MODulation:STATe ON", "SOURce:OUTPut:MODulation:STATe?"}},
        {"am on",
         [](SimDevice& d) {
             // The first argument picks the modulation: 0 is AM, 1 FM and 2 PM. The same three
             // indexes serve for depth, shape, function frequency and duty cycle.
             bool on = true;
             EXPECT_GT(d.SetAnalogModulationEnabled(0, &on), 0);
             EXPECT_TRUE(on);
         },
         {"SOURce:MODulation:AM:STATe ON", "SOURce:MODulation:AM:STATe?"}},
        {"am depth",
         [](SimDevice& d) {
             // The depth has its own command for each kind: DEPTh:LINear for AM, DEViation for FM
             // and PM. AM and PM values are rounded to three decimals, 12.3456 to 12.346 and
             // 1.23456 to 1.235.
             double v = 12.3456;
             EXPECT_GT(d.SetAnalogModulationDepth(0, &v), 0);
             EXPECT_EQ(v, 12.346);
         },
         {"SOURce:MODulation:AM:DEPTh:LINear 12.346", "SOURce:MODulation:AM:DEPTh:LINear?"}},
        {"fm deviation",
         [](SimDevice& d) {
             double v = 5000.25;
             EXPECT_GT(d.SetAnalogModulationDepth(1, &v), 0);
             EXPECT_EQ(v, 5000.25);
         },
         {"SOURce:MODulation:FM:DEViation 5000.25", "SOURce:MODulation:FM:DEViation?"}},
        {"pm ramp down",
         [](SimDevice& d) {
             // Both ramps share the keyword RAMP, so a second setting gives the direction: shape 3
             // is NEGative, shape 2 POSitive. The index written back has to be put together from
             // both answers.
             unsigned s = 3;
             EXPECT_GT(d.SetAnalogModulationShape(2, &s), 0);
             EXPECT_EQ(s, 3u);
         },
         {"SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe RAMP",
          "SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe?",
          "SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe:RAMP NEGative",
          "SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe:RAMP?"}},
        {"am triangle",
         [](SimDevice& d) {
             unsigned s = 1;
             EXPECT_GT(d.SetAnalogModulationShape(0, &s), 0);
             EXPECT_EQ(s, 1u);
         },
         {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe TRIangle",
          "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe?"}},
        {"fm ramp up",
         [](SimDevice& d) {
             unsigned s = 2;
             EXPECT_GT(d.SetAnalogModulationShape(1, &s), 0);
             EXPECT_EQ(s, 2u);
         },
         SetAndQuery({{"SOURce:MODulation:FM:INTernal:FUNCtion:SHAPe", "RAMP"},
                      {"SOURce:MODulation:FM:INTernal:FUNCtion:SHAPe:RAMP", "POSitive"}})},
        {"am pulse shape",
         [](SimDevice& d) {
             unsigned s = 4;
             EXPECT_GT(d.SetAnalogModulationShape(0, &s), 0);
             EXPECT_EQ(s, 4u);
         },
         SetAndQuery({{"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe", "PULSe"}})},
        {"pm shape out of range is a sine",
         [](SimDevice& d) {
             // Shapes outside 0 to 4 fall back to 0, the sine, and the caller sees the 0.
             unsigned s = 9;
             EXPECT_GT(d.SetAnalogModulationShape(2, &s), 0);
             EXPECT_EQ(s, 0u);
         },
         SetAndQuery({{"SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe", "SINE"}})},
        {"pm off",
         [](SimDevice& d) {
             bool on = false;
             EXPECT_GT(d.SetAnalogModulationEnabled(2, &on), 0);
             EXPECT_FALSE(on);
         },
         SetAndQuery({{"SOURce:MODulation:PM:STATe", "OFF"}})},
        {"pm deviation",
         [](SimDevice& d) {
             double v = 1.23456;
             EXPECT_GT(d.SetAnalogModulationDepth(2, &v), 0);
             EXPECT_EQ(v, 1.235);
         },
         SetAndQuery({{"SOURce:MODulation:PM:DEViation", "1.235"}})},
        {"fm function frequency",
         [](SimDevice& d) {
             // The precision belongs to each setting: two decimals for this frequency, so 1234.567
             // becomes 1234.57, and one decimal for the duty cycle, so 33.33 becomes 33.3.
             double v = 1234.567;
             EXPECT_GT(d.SetAnalogModulationFrequency(1, &v), 0);
             EXPECT_EQ(v, 1234.57);
         },
         {"SOURce:MODulation:FM:INTernal:FUNCtion:FREQuency 1234.57",
          "SOURce:MODulation:FM:INTernal:FUNCtion:FREQuency?"}},
        {"am duty cycle",
         [](SimDevice& d) {
             double v = 33.33;
             EXPECT_GT(d.SetAnalogModulationDutyCycle(0, &v), 0);
             EXPECT_EQ(v, 33.3);
         },
         {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:PULSe:DUTY 33.3",
          "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:PULSe:DUTY?"}},
        {"periodic pulse",
         [](SimDevice& d) {
             // The third value is the period over the width, 10 us / 2 us = 5. The period is sent
             // before the width, and the modulation is switched on last, when timing and source
             // are in place.
             double w = 2e-6, p = 10e-6, r = 0;
             EXPECT_GT(d.SetPeriodicPulse(&w, &p, &r), 0);
             ExpectNear(r, 5);
         },
         {":SOURce:MODulation:PULM:INTernal:PERiod 0.00001", ":SOURce:MODulation:PULM:INTernal:PERiod?",
          ":SOURce:MODulation:PULM:INTernal:PWIDth 0.000002", ":SOURce:MODulation:PULM:INTernal:PWIDth?",
          ":SOURce:MODulation:PULM:SOURce:INTernal FRUN", ":SOURce:MODulation:PULM:SOURce:INTernal?",
          ":SOURce:MODulation:PULM:SOURce INTernal", ":SOURce:MODulation:PULM:SOURce?",
          ":SOURce:MODulation:PULM:STATe ON", ":SOURce:MODulation:PULM:STATe?"}},
        {"periodic pulse again",
         [](SimDevice& d) {
             // The periodic mode is already set, so only period and width are sent. The ratio is
             // not worked out again: it keeps 77 although 10 us / 1 us would be 10.
             double w = 1e-6, p = 10e-6, r = 77;
             EXPECT_GT(d.SetPeriodicPulse(&w, &p, &r), 0);
             EXPECT_EQ(r, 77);
         },
         {":SOURce:MODulation:PULM:INTernal:PERiod 0.00001", ":SOURce:MODulation:PULM:INTernal:PERiod?",
          ":SOURce:MODulation:PULM:INTernal:PWIDth 0.000001", ":SOURce:MODulation:PULM:INTernal:PWIDth?"}},
        {"pulse train",
         [](SimDevice& d) {
             // Off times come from the periods: 5 - 1 = 4 us for the first pulse. The last pulse
             // fills the overall period instead, 20 - 5 - 2 = 13 us, and its own 9 is ignored.
             // Modulation is off while the lists change. The one-pulse case after this gets 10 - 3
             // = 7 us and sends no trigger or source, as the train mode is already set.
             EXPECT_GT(d.SetPulseTrain({SPulse{1e-6, 5e-6, 0, 0}, SPulse{2e-6, 9, 0, 0}}, 20e-6), 0);
         },
         // No list is asked back: the error queue is, around them.
         {":SOURce:MODulation:PULM:STATe OFF", ":SOURce:MODulation:PULM:STATe?", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime 0.000004, 0.000013", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:ONTime 0.000001, 0.000002", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:REPetition 1, 1", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:TRIGger FRUN",
          ":SOURce:MODulation:PULM:INTernal:TRAin:TRIGger?", ":SOURce:MODulation:PULM:SOURce:INTernal PTRain",
          ":SOURce:MODulation:PULM:SOURce:INTernal?", ":SOURce:MODulation:PULM:SOURce INTernal",
          ":SOURce:MODulation:PULM:SOURce?", ":SOURce:MODulation:PULM:STATe ON",
          ":SOURce:MODulation:PULM:STATe?"}},
        {"one-pulse train fills the overall period with its off time",
         [](SimDevice& d) { EXPECT_GT(d.SetPulseTrain({SPulse{3e-6, 123, 0, 0}}, 10e-6), 0); },
         {":SOURce:MODulation:PULM:STATe OFF", ":SOURce:MODulation:PULM:STATe?", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime 0.000007", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:ONTime 0.000003", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:REPetition 1", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:STATe ON", ":SOURce:MODulation:PULM:STATe?"}},
        // The generator refuses an empty list (-109): the refusal is read
        // out of the queue and reported ("Да" reconnects), and the train it
        // played stays off, its lists no longer whole.
        {"empty train goes as far as its first list, which is refused",
         [](SimDevice& d) {
             // The count after the first list shows an entry, so the other lists are not sent. The
             // last four lines are a reconnection: signature, then the sweep started. The expected
             // queue is empty because the device has read the refusal out.
             EXPECT_EQ(d.SetPulseTrain({}, 10e-6), -1);
             // The device no longer claims a pulse mode after the failure, which agrees with the
             // modulation left off.
             EXPECT_EQ(d.PulseModeSet(), 0);
         },
         {":SOURce:MODulation:PULM:STATe OFF", ":SOURce:MODulation:PULM:STATe?", "SYSTem:ERRor:COUNt? ",
          ":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime ", "SYSTem:ERRor:COUNt? ", "SYSTem:ERRor?",
          "SYSTem:SIGNature?", "INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL", "*TRG"},
         {}},
        {"internal pulse polarity",
         [](SimDevice& d) { EXPECT_GT(d.SetInternalPulsePolarity(false), 0); },
         {"SOURce:MODulation:PULM:INTernal:VIDeo:POLarity inverted",
          "SOURce:MODulation:PULM:INTernal:VIDeo:POLarity?"}},
        {"external pulse polarity",
         [](SimDevice& d) { EXPECT_GT(d.SetExternalPulsePolarity(true), 0); },
         {"SOURce:PULM:EXTernal:POLarity normal", "SOURce:PULM:EXTernal:POLarity?"}},
        {"external pulse",
         [](SimDevice& d) { EXPECT_EQ(d.SetExternalPulseModulation(1), 0); },
         {"SOURce:MODulation:PULM:SOURce EXTernal", "SOURce:MODulation:PULM:SOURce?",
          "SOURce:MODulation:PULM:STATe ON", "SOURce:MODulation:PULM:STATe?"}},
        {"pulse off",
         [](SimDevice& d) { EXPECT_GT(d.DisablePulseModulation(), 0); },
         {"SOURce:MODulation:PULM:STATe off", "SOURce:MODulation:PULM:STATe?"}},
        {"sync generator",
         [](SimDevice& d) {
             // No query follows either value, so the 1e-5 written back is the device's own
             // rounding of the period. The period goes out before the width.
             double w = 1e-6, p = 0.0000100000000004;
             EXPECT_GT(d.SetSyncGenerator(&w, &p), 0);
             EXPECT_EQ(p, 1e-5);
         },
         // Neither value is asked back: the error queue is, around them.
         {"SYSTem:ERRor:COUNt? ", ":TRIGger:AUXiliary:PULSe:PERiod 0.00001", "SYSTem:ERRor:COUNt? ",
          ":TRIGger:AUXiliary:PULSe:WIDTh 0.000001", "SYSTem:ERRor:COUNt? "}},
        // Vector modulation, I/Q, noise, levelling.
        {"digital modulation",
         [](SimDevice& d) {
             bool on = true;
             EXPECT_GT(d.SetDigitalModulationEnabled(&on), 0);
             EXPECT_TRUE(on);
         },
         {"SOURce:DM:STATe ON", "SOURce:DM:STATe?"}},
        {"iq adjustment",
         [](SimDevice& d) {
             bool on = true;
             EXPECT_GT(d.SetIQAdjustmentEnabled(&on), 0);
             EXPECT_TRUE(on);
         },
         {"SOURce:DM:IQADjustment:STATe ON", "SOURce:DM:IQADjustment:STATe?"}},
        {"gain balance",
         [](SimDevice& d) {
             // The adjustments differ in their decimals: the gain keeps three (0.12345 to 0.123),
             // the quadrature skew two (1.234 to 1.23).
             double v = 0.12345;
             EXPECT_GT(d.SetIQGainBalance(&v), 0);
             EXPECT_EQ(v, 0.123);
         },
         {"SOURce:DM:IQADjustment:GAIN 0.123", "SOURce:DM:IQADjustment:GAIN?"}},
        {"quadrature skew",
         [](SimDevice& d) {
             double v = 1.234;
             EXPECT_GT(d.SetIQQuadratureSkew(&v), 0);
             EXPECT_EQ(v, 1.23);
         },
         {"SOURce:DM:IQADjustment:QSKew 1.23", "SOURce:DM:IQADjustment:QSKew?"}},
        {"iq skew",
         [](SimDevice& d) {
             // Rounded to whole picoseconds, 2.4 to 2, and written as a plain decimal with twelve
             // places.
             double v = 2.4e-12;
             EXPECT_GT(d.SetIQSkew(&v), 0);
             ExpectNear(v, 2e-12);
         },
         {"SOURce:DM:IQADjustment:SKEW 0.000000000002", "SOURce:DM:IQADjustment:SKEW?"}},
        {"i offset",
         [](SimDevice& d) {
             double v = -1.5;
             EXPECT_GT(d.SetIQIOffset(&v), 0);
             EXPECT_EQ(v, -1.5);
         },
         {"SOURce:DM:IQADjustment:IOFFset -1.5", "SOURce:DM:IQADjustment:IOFFset?"}},
        {"q offset",
         [](SimDevice& d) {
             double v = 2.25;
             EXPECT_GT(d.SetIQQOffset(&v), 0);
         },
         {"SOURce:DM:IQADjustment:QOFFset 2.25", "SOURce:DM:IQADjustment:QOFFset?"}},
        {"iq delay",
         [](SimDevice& d) {
             double v = 1e-9;
             EXPECT_GT(d.SetIQDelay(&v), 0);
             ExpectNear(v, 1e-9);
         },
         {"SOURce:DM:IQADjustment:DELay 0.000000001", "SOURce:DM:IQADjustment:DELay?"}},
        {"iq polarity",
         [](SimDevice& d) {
             bool inv = true;
             EXPECT_GT(d.SetIQPolarity(&inv), 0);
             EXPECT_TRUE(inv);
         },
         {"SOURce:DM:POLarity:ALL INVert", "SOURce:DM:POLarity:ALL?"}},
        {"iq polarity normal",
         [](SimDevice& d) {
             bool inv = false;
             EXPECT_GT(d.SetIQPolarity(&inv), 0);
             EXPECT_FALSE(inv);
         },
         SetAndQuery({{"SOURce:DM:POLarity:ALL", "NORMal"}})},
        {"baseband offset",
         [](SimDevice& d) {
             // Four decimals are kept, so 1000.12345 is sent and returned as 1000.1235.
             double v = 1000.12345;
             EXPECT_GT(d.SetBasebandFrequencyOffset(&v), 0);
             EXPECT_EQ(v, 1000.1235);
         },
         {"SOURce:RADio:ARB:BASeband:FREQuency:OFFSet 1000.1235",
          "SOURce:RADio:ARB:BASeband:FREQuency:OFFSet?"}},
        {"noise",
         [](SimDevice& d) {
             bool on = true;
             EXPECT_GT(d.SetNoiseEnabled(&on), 0);
             EXPECT_TRUE(on);
         },
         {"SOURce:RADio:ARB:NOISe:STATe ON", "SOURce:RADio:ARB:NOISe:STATe?"}},
        {"carrier to noise",
         [](SimDevice& d) {
             // One decimal is kept: 20.06 becomes 20.1.
             double v = 20.06;
             EXPECT_GT(d.SetNoiseCarrierToNoise(&v), 0);
             EXPECT_EQ(v, 20.1);
         },
         {"SOURce:RADio:ARB:NOISe:CN 20.1", "SOURce:RADio:ARB:NOISe:CN?"}},
        {"calibration", [](SimDevice& d) { EXPECT_GT(d.CalibrateIQ(), 0); }, {"CALibration:IQ:DC"}},
        {"alc mode 0",
         [](SimDevice& d) { EXPECT_GT(d.SetALCMode(0), 0); },
         SetAndQuery({{"SOURce:POWer:ALC:AUTO", "ON"},
                      {"SOURce:POWer:ALC:SEARch", "OFF"},
                      {"SOURce:POWer:ALC:SEARch:REFerence", "FIXed"},
                      {"SOURce:POWer:ALC:STATe", "ON"}})},
        {"alc mode 1",
         [](SimDevice& d) { EXPECT_GT(d.SetALCMode(1), 0); },
         SetAndQuery({{"SOURce:POWer:ALC:AUTO", "OFF"},
                      {"SOURce:POWer:ALC:SEARch", "OFF"},
                      {"SOURce:POWer:ALC:SEARch:REFerence", "FIXed"},
                      {"SOURce:POWer:ALC:STATe", "ON"}})},
        {"alc mode 2",
         [](SimDevice& d) { EXPECT_GT(d.SetALCMode(2), 0); },
         SetAndQuery({{"SOURce:POWer:ALC:AUTO", "OFF"},
                      {"SOURce:POWer:ALC:SEARch", "ON"},
                      {"SOURce:POWer:ALC:SEARch:REFerence", "FIXed"},
                      {"SOURce:POWer:ALC:STATe", "OFF"}})},
        {"alc mode 3",
         [](SimDevice& d) { EXPECT_GT(d.SetALCMode(3), 0); },
         {"SOURce:POWer:ALC:AUTO OFF", "SOURce:POWer:ALC:AUTO?", "SOURce:POWer:ALC:SEARch ON",
          "SOURce:POWer:ALC:SEARch?", "SOURce:POWer:ALC:SEARch:REFerence RMS",
          "SOURce:POWer:ALC:SEARch:REFerence?", "SOURce:POWer:ALC:STATe OFF", "SOURce:POWer:ALC:STATe?"}},
        {"alc mode 7 as 1",
         [](SimDevice& d) { EXPECT_GT(d.SetALCMode(7), 0); },
         {"SOURce:POWer:ALC:AUTO OFF", "SOURce:POWer:ALC:AUTO?", "SOURce:POWer:ALC:SEARch OFF",
          "SOURce:POWer:ALC:SEARch?", "SOURce:POWer:ALC:SEARch:REFerence FIXed",
          "SOURce:POWer:ALC:SEARch:REFerence?", "SOURce:POWer:ALC:STATe ON", "SOURce:POWer:ALC:STATe?"}},
        {"alc optimisation noise",
         [](SimDevice& d) { EXPECT_GT(d.SetALCOptimization(2), 0); },
         {"SOURce:POWer:HARMonics:STATe OFF", "SOURce:POWer:HARMonics:STATe?", "SOURce:POWer:NOISe:STATe OFF",
          "SOURce:POWer:NOISe:STATe?", "SOURce:POWer:NOISe:STATe ON", "SOURce:POWer:NOISe:STATe?"}},
        {"alc optimisation none",
         [](SimDevice& d) { EXPECT_GT(d.SetALCOptimization(0), 0); },
         SetAndQuery({{"SOURce:POWer:HARMonics:STATe", "OFF"}, {"SOURce:POWer:NOISe:STATe", "OFF"}})},
        {"alc optimisation harmonics",
         [](SimDevice& d) { EXPECT_GT(d.SetALCOptimization(1), 0); },
         SetAndQuery({{"SOURce:POWer:HARMonics:STATe", "OFF"},
                      {"SOURce:POWer:NOISe:STATe", "OFF"},
                      {"SOURce:POWer:HARMonics:STATe", "ON"}})},
        {"alc bandwidth automatic",
         [](SimDevice& d) {
             // Automatic still sends a bandwidth after it, NARRow, yet the value returned is 0 and
             // not the 1 that stands for narrow. The automatic answer therefore decides first.
             int b = 0;
             EXPECT_GT(d.SetALCBandwidth(&b), 0);
             EXPECT_EQ(b, 0);
         },
         SetAndQuery({{"SOURce:POWer:ALC:BANDwidth:AUTO", "ON"}, {"SOURce:POWer:ALC:BANDwidth", "NARRow"}})},
        {"alc bandwidth out of range is narrow",
         [](SimDevice& d) {
             // 9 is treated as narrow, with the automatic setting off, so the caller gets 1.
             int b = 9;
             EXPECT_GT(d.SetALCBandwidth(&b), 0);
             EXPECT_EQ(b, 1);
         },
         SetAndQuery({{"SOURce:POWer:ALC:BANDwidth:AUTO", "OFF"}, {"SOURce:POWer:ALC:BANDwidth", "NARRow"}})},
        {"alc bandwidth wide",
         [](SimDevice& d) {
             int b = 3;
             EXPECT_GT(d.SetALCBandwidth(&b), 0);
             EXPECT_EQ(b, 3);
         },
         SetAndQuery({{"SOURce:POWer:ALC:BANDwidth:AUTO", "OFF"}, {"SOURce:POWer:ALC:BANDwidth", "WIDE"}})},
        {"alc bandwidth middle",
         [](SimDevice& d) {
             int b = 2;
             EXPECT_GT(d.SetALCBandwidth(&b), 0);
             EXPECT_EQ(b, 2);
         },
         {"SOURce:POWer:ALC:BANDwidth:AUTO OFF", "SOURce:POWer:ALC:BANDwidth:AUTO?",
          "SOURce:POWer:ALC:BANDwidth MIDDle", "SOURce:POWer:ALC:BANDwidth?"}},
        {"power search",
         [](SimDevice& d) { EXPECT_GT(d.SearchPowerOnce(), 0); },
         {"SOURce:POWer:ALC:SEARch ONCE"}},
        // The waveform player.
        {"arb off",
         [](SimDevice& d) {
             // Switching off takes the modulator down before the player; switching on, in the next
             // case, starts the player first and the modulator last. In both the modulator line is
             // not asked back.
             bool on = false;
             EXPECT_GT(d.SetArbEnabled(&on), 0);
             EXPECT_FALSE(on);
         },
         {"SOURce:DM:STATe OFF", "RADio:ARB:STATe OFF", "RADio:ARB:STATe?"}},
        {"arb on",
         [](SimDevice& d) {
             bool on = true;
             EXPECT_GT(d.SetArbEnabled(&on), 0);
             EXPECT_TRUE(on);
         },
         {"RADio:ARB:STATe ON", "RADio:ARB:STATe?", "SOURce:DM:STATe 1"}},
        {"vector source sum",
         [](SimDevice& d) {
             // Three things are set: the player, the modulator and the source. For the sum the
             // player has to run, as it does for the internal source; for the external one it is
             // switched off.
             int s = 3;
             EXPECT_GT(d.SetVectorModulationSource(&s), 0);
             EXPECT_EQ(s, 3);
         },
         {"RADio:ARB:STATe ON", "RADio:ARB:STATe?", "SOURce:DM:STATe ON", "SOURce:DM:SOURce SUM",
          "SOURce:DM:SOURce?"}},
        {"vector source off",
         [](SimDevice& d) {
             // Off sends the same source keyword as internal, INTernal. What sets the two apart is
             // the player and the modulator, both off in this case and with the modulator going
             // first.
             int s = 0;
             EXPECT_GT(d.SetVectorModulationSource(&s), 0);
             EXPECT_EQ(s, 0);
         },
         {"SOURce:DM:STATe OFF", "RADio:ARB:STATe OFF", "RADio:ARB:STATe?", "SOURce:DM:SOURce INTernal",
          "SOURce:DM:SOURce?"}},
        {"vector source internal",
         [](SimDevice& d) {
             int s = 1;
             EXPECT_GT(d.SetVectorModulationSource(&s), 0);
             EXPECT_EQ(s, 1);
         },
         {"RADio:ARB:STATe ON", "RADio:ARB:STATe?", "SOURce:DM:STATe ON", "SOURce:DM:SOURce INTernal",
          "SOURce:DM:SOURce?"}},
        {"vector source external",
         [](SimDevice& d) {
             int s = 2;
             EXPECT_GT(d.SetVectorModulationSource(&s), 0);
             EXPECT_EQ(s, 2);
         },
         {"RADio:ARB:STATe OFF", "RADio:ARB:STATe?", "SOURce:DM:STATe ON", "SOURce:DM:SOURce EXTernal",
          "SOURce:DM:SOURce?"}},
        {"vector source out of range sends the texts of off but switches the modulator on",
         [](SimDevice& d) {
             // The value returned is 0, as for off, although the modulator line says ON. The
             // number alone therefore does not tell this state from off.
             int s = 6;
             EXPECT_GT(d.SetVectorModulationSource(&s), 0);
             EXPECT_EQ(s, 0);
         },
         {"RADio:ARB:STATe OFF", "RADio:ARB:STATe?", "SOURce:DM:STATe ON", "SOURce:DM:SOURce INTernal",
          "SOURce:DM:SOURce?"}},
        {"arb trigger free run: the generator answers BUS and FREE",
         [](SimDevice& d) {
             // Free run and bus both send BUS as the source; only the second setting, FREE or
             // TRIGger, separates them. The index written back depends on both answers.
             int s = 0;
             EXPECT_GT(d.SetArbTriggerSource(&s), 0);
             EXPECT_EQ(s, 0);
         },
         SetAndQuery(
             {{"RADio:ARB:TRIGger:SOURce", "BUS"}, {"RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", "FREE"}})},
        {"arb trigger bus",
         [](SimDevice& d) {
             int s = 2;
             EXPECT_GT(d.SetArbTriggerSource(&s), 0);
             EXPECT_EQ(s, 2);
         },
         SetAndQuery(
             {{"RADio:ARB:TRIGger:SOURce", "BUS"}, {"RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", "TRIGger"}})},
        {"arb trigger external",
         [](SimDevice& d) {
             int s = 1;
             EXPECT_GT(d.SetArbTriggerSource(&s), 0);
             EXPECT_EQ(s, 1);
         },
         {"RADio:ARB:TRIGger:SOURce EXTernal", "RADio:ARB:TRIGger:SOURce?",
          "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE TRIGger", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE?"}},
        {"arb run mode 2",
         [](SimDevice& d) { EXPECT_GT(d.SetArbRunMode(2), 0); },
         {"RADio:ARB:TRIGger:TYPE SADVance", "RADio:ARB:TRIGger:TYPE?",
          "RADio:ARB:TRIGger:TYPE:SADVance:TYPE CONTinuous", "RADio:ARB:TRIGger:TYPE:SADVance:TYPE?"}},
        {"arb run mode 5",
         [](SimDevice& d) { EXPECT_GT(d.SetArbRunMode(5), 0); },
         {"RADio:ARB:TRIGger:TYPE SINGle", "RADio:ARB:TRIGger:TYPE?"}},
        {"arb run mode 1",
         [](SimDevice& d) { EXPECT_GT(d.SetArbRunMode(1), 0); },
         SetAndQuery({{"RADio:ARB:TRIGger:TYPE", "SADVance"}, {"RADio:ARB:TRIGger:TYPE:SADVance:TYPE", "SINGle"}})},
        {"arb run mode 3",
         [](SimDevice& d) { EXPECT_GT(d.SetArbRunMode(3), 0); },
         SetAndQuery(
             {{"RADio:ARB:TRIGger:TYPE", "CONTinuous"}, {"RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", "TRIGger"}})},
        {"arb sample rate",
         [](SimDevice& d) {
             double r = 50e6;
             EXPECT_GT(d.SetArbSampleRate(&r), 0);
             EXPECT_EQ(r, 50e6);
         },
         {"RADio:ARB:SCLock:RATE 50000000", "RADio:ARB:SCLock:RATE?"}},
        {"arb max sample rate",
         [](SimDevice& d) {
             // A pure query whose success is still a positive result, unlike GetCWFrequency above,
             // which returns 0.
             double r = 0;
             EXPECT_GT(d.GetArbMaxSampleRate(&r), 0);
             EXPECT_EQ(r, 200e6);
         },
         {"RADio:ARB:SCLock:RATE? MAXimum "}},
        {"ext iq outputs on",
         [](SimDevice& d) {
             // The external outputs and the modulator are switched against each other: outputs on
             // turns the modulator off, and outputs off, in the next case, turns it on again.
             bool on = true;
             EXPECT_GT(d.SetExtIQOutputEnabled(&on), 0);
             EXPECT_TRUE(on);
         },
         {"SOURce:DM:EXTernal:OUTPut:STATe ON", "SOURce:DM:EXTernal:OUTPut:STATe?", "SOURce:DM:STATe OFF",
          "SOURce:DM:STATe?"}},
        {"ext iq outputs off",
         [](SimDevice& d) {
             bool on = false;
             EXPECT_GT(d.SetExtIQOutputEnabled(&on), 0);
             EXPECT_FALSE(on);
         },
         SetAndQuery({{"SOURce:DM:EXTernal:OUTPut:STATe", "OFF"}, {"SOURce:DM:STATe", "ON"}})},
        {"ext iq level",
         [](SimDevice& d) {
             double v = 0.5;
             EXPECT_GT(d.SetExtIQOutputLevel(&v), 0);
         },
         {"SOURce:DM:EXTernal:OUTPut:LEVel 0.5", "SOURce:DM:EXTernal:OUTPut:LEVel?"}},
        {"ext iq common offset",
         [](SimDevice& d) {
             double v = 0.125;
             EXPECT_GT(d.SetExtIQCommonOffset(&v), 0);
         },
         {"SOURce:DM:IQADjustment:EXTernal:COFFset 0.125", "SOURce:DM:IQADjustment:EXTernal:COFFset?"}},
        {"ext iq i offset",
         [](SimDevice& d) {
             // Four decimals are kept for this offset, 0.01234 to 0.0123; the crest factor further
             // down keeps two, 3.333 to 3.33.
             double v = 0.01234;
             EXPECT_GT(d.SetExtIQIOffset(&v), 0);
             EXPECT_EQ(v, 0.0123);
         },
         {"SOURce:DM:IQADjustment:EXTernal:IOFFset 0.0123", "SOURce:DM:IQADjustment:EXTernal:IOFFset?"}},
        {"ext iq q offset",
         [](SimDevice& d) {
             double v = -0.2;
             EXPECT_GT(d.SetExtIQQOffset(&v), 0);
         },
         {"SOURce:DM:IQADjustment:EXTernal:QOFFset -0.2", "SOURce:DM:IQADjustment:EXTernal:QOFFset?"}},
        {"ext iq crest factor",
         [](SimDevice& d) {
             double v = 3.333;
             EXPECT_GT(d.SetExtIQCrestFactor(&v), 0);
             EXPECT_EQ(v, 3.33);
         },
         {"SOURce:DM:EXTernal:CRESt 3.33", "SOURce:DM:EXTernal:CRESt?"}},
        // Memory names: only a lower-case ".seq" makes a sequence.
        // (Deleting a name the memory lacks: the refusal is read out of the
        // queue and reported; "Да" reconnects.)
        {"a name with .SEQ in capitals is a waveform",
         [](SimDevice& d) { EXPECT_EQ(d.DeleteWaveform(QStringLiteral("DEMO.SEQ")), -1); },
         {"SYSTem:ERRor:COUNt? ", "MEMory:DELete:NAME \"WFM1:DEMO.SEQ\"", "SYSTem:ERRor:COUNt? ", "SYSTem:ERRor?", "SYSTem:SIGNature?", "INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL", "*TRG"},
         {}},
        {"a name with .seq anywhere is a sequence",
         [](SimDevice& d) { EXPECT_EQ(d.DeleteWaveform(QStringLiteral("a.seq.wv")), -1); },
         {"SYSTem:ERRor:COUNt? ", "MEMory:DELete:NAME \"SEQ:a.seq.wv\"", "SYSTem:ERRor:COUNt? ", "SYSTem:ERRor?", "SYSTem:SIGNature?", "INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL", "*TRG"},
         {}},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run(device);
        // Log() has to come before the error queue is looked at: its query makes sure the
        // generator has handled the case's last command, and with it any entry that command
        // causes.
        EXPECT_EQ(Log(), c.lines);
        // The generator understood every line as the instrument would.
        std::vector<int> errors;
        // The queue is read from the simulator and not through the device, which would send lines
        // of its own and take the entries out.
        for (const p9ksim::ErrorEntry& e : sim->ErrorQueue())
            errors.push_back(e.code);
        EXPECT_EQ(errors, c.errors);
        // Empties the queue so that a case expecting entries, such as the two of -222, does not
        // pass them on to the next one.
        sim->Execute("*CLS");
    }
}

// Takes one waveform through its whole life in the generator: upload, a sequence built on it,
// selection, catalogue and deletion. Each step needs what the one before it stored.
TEST_F(DeviceSimTest, WaveformMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wv"));
    QByteArray data(200000, '\0');
    // The bytes follow a pattern that repeats only after 256, so a block cut at a wrong offset
    // does not match. Byte 100, the first to be sent, is 1301 mod 256 = 21.
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13 + 1);
    {
        // The inner block ends the life of the file object, which closes it and writes out its
        // buffer before the upload opens the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    SWaveFormFile wave;
    wave.Name = QStringLiteral("tone.wv");
    wave.Path = path;
    wave.Type = 2;
    // The upload skips the first 100 bytes and also leaves out the last one: 200000 - 100 - 1 =
    // 199899, the length expected in the block and in the stored data.
    wave.DataOffset = 100;
    wave.Clock = 1e8;
    wave.Scaling = 0.5;
    // The marker goes to 1 at position 0 and back to 0 at position 100. The command names the last
    // position included, so the range is sent as 0 to 99.
    wave.Markers = {SMarker{0, 1, {{0, 1}, {100, 0}}}};
    bool cancel = false;
    ASSERT_EQ(device.UploadWaveform(wave, &cancel), 0);
    // Each command is followed by the error queue's count: a refusal is told
    // only there. The count before the player switch sets earlier entries aside.
    const std::string count = "SYSTem:ERRor:COUNt? ";
    // The "*OPC?" after the data belongs to the upload and stays in the log. The player is
    // switched off before the memory is written, and the clock, marker and scaling follow the data
    // because their commands refer to the stored name.
    EXPECT_EQ(Log(), (Lines{"RADio:ARB:STATe?", count, "RADio:ARB:STATe OFF", count,
                            "MEMory:DATA \"WFM1:tone.wv\", <block 199899>", "*OPC?", count,
                            "SOURce:RADio:ARB:HEADer:SCLock:RATE \"WFM1:tone.wv\", 100000000", count,
                            "SOURce:RADio:ARB:MARKer:SET \"WFM1:tone.wv\",1,0,99,0", count,
                            "SOURce:RADio:ARB:HEADer:SCALing \"WFM1:tone.wv\",0.5", count}));
    const auto stored = sim->FindWaveform("tone.wv");
    // The fatal check is needed because the lines below reach into the optional.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, std::string(data.constData() + 100, 199899));
    EXPECT_EQ(stored->clock, 1e8);
    EXPECT_EQ(stored->scaling, 0.5);
    // The host is told of progress in portions, so the sum is compared and not their number. It
    // covers everything sent: 36 characters of command and block header, 199899 bytes of data and
    // one closing byte, 199936 in all. In "#6199899" the 6 says that six digits of length follow.
    long long progress = 0;
    for (long long p : host.Progress)
        progress += p;
    EXPECT_EQ(progress, static_cast<long long>(std::string("MEMory:DATA \"WFM1:tone.wv\", #6199899").size()) +
                            199899 + 1);

    EXPECT_EQ(device.UploadSequence(QStringLiteral("\"SEQ:demo.seq\",\"WFM1:tone.wv\",2")), 0);
    EXPECT_TRUE(sim->FindSequence("demo.seq").has_value());
    // The caller gives the bare name; the device puts SEQ: or WFM1: in front, by whether the name
    // contains ".seq".
    EXPECT_EQ(device.SelectWaveform(QStringLiteral("demo.seq")), 0);
    // The selection may still be on its way when the call returns. The query makes the generator
    // handle it before its state is read directly.
    Sync();
    EXPECT_EQ(sim->SelectedWaveform(), "SEQ:demo.seq");
    EXPECT_EQ(device.SelectWaveform(QStringLiteral("tone.wv")), 0);
    Sync();
    EXPECT_EQ(sim->SelectedWaveform(), "WFM1:tone.wv");
    QString catalog;
    EXPECT_EQ(device.GetWaveformCatalog(&catalog), 0);
    EXPECT_TRUE(catalog.contains(QStringLiteral("tone.wv"))) << catalog.toStdString();
    // Called only to throw away the lines logged since the upload, so that the next comparison
    // starts with the deletions.
    Log();
    EXPECT_EQ(device.DeleteWaveform(QStringLiteral("demo.seq")), 0);
    // Deleting everything switches the player off first, then clears waveforms and sequences with
    // separate commands. Each of the two calls begins with its own count, which is why two counts
    // stand side by side in the expected lines.
    EXPECT_EQ(device.DeleteAllWaveforms(), 0);
    // The error queue is read around the deletion, which the generator may refuse.
    EXPECT_EQ(Log(), (Lines{"SYSTem:ERRor:COUNt? ", "MEMory:DELete:NAME \"SEQ:demo.seq\"",
                            "SYSTem:ERRor:COUNt? ", "SYSTem:ERRor:COUNt? ", "RADio:ARB:STATe OFF",
                            "SYSTem:ERRor:COUNt? ", "MEMory:DELete:WFM", "SYSTem:ERRor:COUNt? ",
                            "MEMory:DELete:SEQ", "SYSTem:ERRor:COUNt? "}));
    EXPECT_FALSE(sim->FindWaveform("tone.wv").has_value()); // Log() waited for the deletions
}

} // namespace
