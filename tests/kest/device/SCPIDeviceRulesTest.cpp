// Rules of the settings, the failure box and the status poll, checked with a
// scripted transport where the reply forms matter (case, short forms, faults).
#include "core/EAbort.h"
#include "FakeVisa.h"
#include "PromptScript.h"
#include "RecordingHost.h"
#include "device/SCPIReply.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace {

using Lines = std::vector<std::string>;

// The members are destroyed in reverse order, so the device goes first and its closing calls still
// reach the fake transport. A second TestDevice made inside a test talks to this same FakeVisa,
// which is why its lines, answers and close counts can be checked through visa.
struct RulesTest : ::testing::Test {
    FakeVisa visa;
    RecordingHost host;
    TestDevice device;

    // A fresh record of lines and a script that answers only the identity.
    void ScriptIdentity(const std::string& identity) {
        // Clearing the answers also drops any limits and error replies scripted earlier, so a test
        // must call this before AnswerLimits and before it scripts the error queue.
        visa.Lines.clear();
        visa.Answers.clear();
        visa.Answer("*IDN?", {identity});
    }
    // Every limit a first connection reads answered as an instrument does.
    void AnswerLimits() {
        // The keys must match the sent line character for character. The maximum of 2e10 differs
        // from the 6e9 the device falls back to when this query fails, so a test can tell a value
        // that was read from a default.
        visa.Answer("SOURce:FREQuency? max", {"2e10"});
        visa.Answer("SOURce:FREQuency? min", {"1e5"});
        visa.Answer("SOURce:POWer:LEVel? max", {"20"});
        visa.Answer("SOURce:POWer:LEVel? min", {"-130"});
        visa.Answer("SOURce:SWEep:POINts? max", {"100001"});
        visa.Answer("SOURce:LIST:FREQuency:POINts? max", {"2501"});
        visa.Answer("SOURce:POWer:LEVel:ATTenuation? max", {"70"});
    }
};

TEST_F(RulesTest, FreshObjectState) {
    EXPECT_FALSE(device.IsConnected());
    EXPECT_FALSE(device.IsConnectionLost());
    EXPECT_FALSE(device.IsSignatureFailed());
    double min = 0, max = 0, points = 0;
    device.GetFrequencyLimits(&min, &max, &points);
    // These are the limits of an object that has never connected. They are not the fallbacks of a
    // connection: a first connection whose maximum query fails reports 6e9, not the 2e10 seen
    // here.
    EXPECT_EQ(min, 1e7);
    EXPECT_EQ(max, 2e10);
    EXPECT_EQ(points, 5001);
    device.GetPowerLimits(&min, &max, &points);
    EXPECT_EQ(min, -200);
    EXPECT_EQ(max, 35);
    EXPECT_TRUE(device.HasPulseModulation());
    EXPECT_TRUE(device.HasAttenuatorStrategy());
    EXPECT_FALSE(device.IsSecureMode());
    EXPECT_EQ(device.GetDeviceType(), 0);
    EXPECT_EQ(device.Reserved2(), 0);
    EXPECT_EQ(device.Reserved3(), 0);
}

TEST_F(RulesTest, DestroyedThroughTheInterface) {
    // The object is held by its interface, so deleting it works only through a virtual destructor.
    // Held as a TestDevice, the same deletion would prove nothing about that.
    std::unique_ptr<CDeviceInterface> owner = std::make_unique<TestDevice>();
    owner.reset();             // the implementation's destructor runs (checked by the sanitizers)
    // The fixture's own device is still alive here, so the single close belongs to the object just
    // destroyed.
    EXPECT_EQ(visa.Closes, 1); // its resource manager
}

TEST_F(RulesTest, ConnectedObjectRefusesASecondConnect) {
    // Setting the flag by hand gives a connected object without any traffic, so the empty list of
    // opens below shows that the refusal comes before the transport is touched.
    device.FConnected = true;
    EXPECT_EQ(device.Connect(QStringLiteral("localhost"), 5025, false),
              QStringLiteral("Подключение уже осуществлено."));
    EXPECT_TRUE(visa.Opened.empty());
}

TEST_F(RulesTest, ReconnectionComparesTheSignature) {
    visa.Answer("SYSTem:SIGNature?", {"0"});
    // The third argument chooses a reconnection: only the signature is asked, with no identity,
    // reset or limits, so a single scripted answer is enough. An object that has not signed
    // anything yet accepts the signature 0.
    EXPECT_EQ(device.Connect(QStringLiteral("10.0.0.5"), 5025, true), QString());
    EXPECT_EQ(visa.Opened, Lines{"TCPIP::10.0.0.5::5025::SOCKET"});
    EXPECT_TRUE(device.IsConnected());

    visa.Answer("SYSTem:SIGNature?", {"other"});
    // The object is still connected from the call above, yet this one is not refused as already
    // connected. That refusal applies to a first connection, while a reconnection must work on a
    // connected object.
    EXPECT_EQ(device.Connect(QStringLiteral("10.0.0.5"), 5025, true), QStringLiteral("SIGNATURE FAILED"));
    EXPECT_TRUE(device.IsSignatureFailed());

    visa.Answers.clear(); // silent instrument
    EXPECT_EQ(device.Connect(QStringLiteral("10.0.0.5"), 5025, true), QStringLiteral("NO RESPONSE"));
    // Silence is told apart from a foreign signature: the flag raised by the previous attempt has
    // to be cleared by this one, or an owner would give up on an instrument that is merely quiet.
    EXPECT_FALSE(device.IsSignatureFailed());
    // Three attempts leave three pauses of 300, so the attempts that fail are paced like the one
    // that succeeds.
    EXPECT_EQ(host.Pauses, (std::vector<int>{300, 300, 300}));
}

// One poll: the reply to the status query, the error queue behind it, the five flags expected
// afterwards and the number of entries handed to the caller.
struct PollCase {
    const char* esr;
    // Left empty, neither the count nor the entries are scripted, so the poll has to manage on the
    // status reply alone.
    std::vector<std::string> queue; // count first, then the entries
    bool active, locked, levelled, no328, dac;
    size_t handed;
};

TEST_F(RulesTest, PollStatusSetsTheFiveFlags) {
    // A status containing 128 reads as output active: 160 is 128 + 32 and 132 is 128 + 4, and in
    // both the queue is read as well. With status 0 the power also counts as not levelled,
    // although no entry reports it. Entry 328 drops both the lock and its own flag, while 307
    // drops the lock and leaves the 328 flag set.
    const PollCase cases[] = {
        {"128", {}, true, true, true, true, true, 0},
        {"0", {"0"}, false, true, false, true, true, 0},
        {"160", {"1", "328,\"Lock\""}, true, false, true, false, true, 1},
        {"+132",
         {"3", "106,\"Unlevelled\"", "628,\"DAC\"", "307,\"Lock\""},
         true,
         false,
         false,
         true,
         false,
         3},
    };
    // The same device runs through all the cases, so each poll must also undo what the one before
    // it set. Entry 328 of the third case clears a flag that the fourth expects to be set again.
    for (const PollCase& c : cases) {
        visa.Answers.clear();
        visa.Answer("*ESR? ", {c.esr});
        if (!c.queue.empty()) {
            visa.Answer("SYSTem:ERRor:COUNt? ", {c.queue[0]});
            visa.Answers["SYSTem:ERRor?"] = std::deque<std::string>(c.queue.begin() + 1, c.queue.end());
            // The last scripted reply keeps being returned, so without this closing entry a read
            // beyond the count would get the last real error once more.
            visa.Answers["SYSTem:ERRor?"].push_back("+0,\"No error\"");
        }
        std::vector<SSCPIError> errors;
        // Instrument errors do not make the poll fail: the result is 0 even with three entries
        // handed out. The value -1 is kept for a status query that gets no answer.
        EXPECT_EQ(device.PollStatus(&errors), 0) << c.esr;
        EXPECT_EQ(device.IsOutputActive(), c.active) << c.esr;
        EXPECT_EQ(device.IsFrequencyLocked(), c.locked) << c.esr;
        EXPECT_EQ(device.IsPowerLevelled(), c.levelled) << c.esr;
        EXPECT_EQ(device.IsError328Clear(), c.no328) << c.esr;
        EXPECT_EQ(device.IsDACNotOverloaded(), c.dac) << c.esr;
        EXPECT_EQ(errors.size(), c.handed) << c.esr;
    }
}

TEST_F(RulesTest, PollStatusNeverHandsOutOldEntriesAgain) {
    visa.Answer("*ESR? ", {"32"});
    visa.Answer("SYSTem:ERRor:COUNt? ", {"1"});
    visa.Answer("SYSTem:ERRor?", {"-222,\"Data out of range\""});
    std::vector<SSCPIError> errors;
    ASSERT_EQ(device.PollStatus(&errors), 0);
    ASSERT_EQ(errors.size(), 1u);
    // The entry query still answers with -222, so an entry could be fetched or an old one
    // repeated. Without a count the poll must hand out nothing, and it still returns 0 because the
    // status itself was read.
    visa.Answers.erase("SYSTem:ERRor:COUNt? "); // the count query now fails
    errors.clear();
    EXPECT_EQ(device.PollStatus(&errors), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(RulesTest, PollStatusFailureMarksTheLinkLost) {
    std::vector<SSCPIError> errors;
    // Nothing is scripted, so the status query itself goes unanswered. That is what separates this
    // case from a failed count query, which leaves the result at 0.
    EXPECT_EQ(device.PollStatus(&errors), -1);
    EXPECT_TRUE(device.IsConnectionLost());
}

TEST_F(RulesTest, PollStatusSurvivesGarbageEntries) {
    visa.Answer("*ESR? ", {"36"});
    visa.Answer("SYSTem:ERRor:COUNt? ", {"2"});
    // The first reply has neither a number nor a closing quote: it must become an entry with code
    // 0 and the whole reply as its text. The second is a well-formed entry whose code reports a
    // lost connection.
    visa.Answer("SYSTem:ERRor?", {"garbage,\"x", "-1073807194,\"lost\""});
    std::vector<SSCPIError> errors;
    // A number conversion that throws on text such as "garbage" would escape from the poll, so the
    // absence of an exception is checked together with the result.
    EXPECT_NO_THROW(EXPECT_EQ(device.PollStatus(&errors), 0));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Code, 0);
    EXPECT_EQ(errors[0].Text, QStringLiteral("garbage,\"x"));
    // The link is marked lost by the code of the second entry, although every query was answered
    // and the poll returned 0. An owner therefore has to look at this flag as well as at the
    // result.
    EXPECT_TRUE(device.IsConnectionLost());
}

// --- the failure box -------------------------------------------------------

TEST_F(RulesTest, FailureBoxYesReconnectsAndTheOperationFails) {
    Torvel::PromptScript prompts;
    // Replies are queued before the call because the box is answered from the script while the
    // setting is still running.
    prompts.Reply(Torvel::pbYes);
    // This is the one query with an answer. The dwell read-back therefore fails and raises the
    // box, and the reconnection that follows the Yes succeeds.
    visa.Answer("SYSTem:SIGNature?", {"0"});
    double dwell = 0.5; // the read-back never comes
    // Even after a successful reconnection the setting is not repeated: it returns -1 and leaves
    // the caller's value alone, so the caller decides whether to try again.
    EXPECT_EQ(device.SetDwellTime(&dwell), -1);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Ошибка установки времени удержания\n\nПродолжить выполнение программы?"));
    EXPECT_EQ(dwell, 0.5);
    EXPECT_EQ(visa.Opened.size(), 1u); // reconnected
    // The trigger is the end of the restart sent after the reconnection, whose three commands are
    // listed in full in ArbTriggerSourceOutOfRangeAsksWithoutSending.
    EXPECT_EQ(visa.Lines.back(), "*TRG");
    EXPECT_TRUE(device.IsConnected());
}

// A reconnection that fails ends the action with the connection's own
// message and leaves the object connected with the link lost, so the
// owner's watchdog takes over (or gives up on a foreign signature).
TEST_F(RulesTest, FailureBoxYesWhoseReconnectionFailsMarksTheLinkLost) {
    struct Case {
        const char* signature; // null: the instrument stays silent
        bool signatureFailed;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"other", true}}) {
        SCOPED_TRACE(c.signature ? c.signature : "silent");
        Torvel::PromptScript prompts;
        prompts.Reply(Torvel::pbYes);
        visa.Answers.clear();
        if (c.signature)
            visa.Answer("SYSTem:SIGNature?", {c.signature});
        // The flag is set by hand so that the check below means something: a failed reconnection
        // must leave it set and report the loss through IsConnectionLost instead.
        device.FConnected = true;
        double dwell = 0.5;
        // A Yes can end in two ways. After a good reconnection the setting returns -1, and after a
        // failed one it must throw, because the code behind the setting would otherwise go on
        // talking to a dead link.
        try {
            (void)device.SetDwellTime(&dwell);
            ADD_FAILURE() << "the action went on";
        } catch (const EAbort& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), CSCPIDevice::NotAnsweringText());
        }
        EXPECT_EQ(dwell, 0.5);
        EXPECT_EQ(prompts.Count(), 1);
        EXPECT_TRUE(device.IsConnected());
        EXPECT_TRUE(device.IsConnectionLost());
        // The two rounds differ only here: silence leaves the flag clear, while the reply "other"
        // sets it, and this tells the owner whether waiting for the instrument makes sense.
        EXPECT_EQ(device.IsSignatureFailed(), c.signatureFailed);
    }
}

TEST_F(RulesTest, FailureBoxNoWithoutHandlerClosesAndThrows) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbNo);
    double dwell = 0.5;
    // With no disconnect handler set there is no owner to close the link, so the device closes it
    // itself before throwing. With a handler the closing is left to that handler, as
    // FailureBoxOwnerTest shows.
    EXPECT_THROW((void)device.SetDwellTime(&dwell), EAbort);
    EXPECT_EQ(visa.Closes, 1);
}

TEST_F(RulesTest, TheSilentAbortSaysWhy) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbNo);
    double dwell = 0.5;
    try {
        (void)device.SetDwellTime(&dwell);
        ADD_FAILURE() << "no abort";
    } catch (const EAbort& e) {
        // The exception carries its text as UTF-8 bytes, so it has to be decoded as such before
        // the Cyrillic message can be compared.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Соединение с прибором прервано после возникновения ошибки. \nПроверьте "
                                 "состояние прибора и повторите подключение."));
    }
}

// A failure box during the first connection reconnects to the address being
// connected, not to the construction defaults.
TEST_F(RulesTest, FailureBoxDuringTheFirstConnectionReconnectsToItsAddress) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    visa.Answer("*IDN?", {"Torvel,P9K,42,1.0"});
    visa.Answer("SYSTem:ERRor?", {"+0,\"No error\""});
    AnswerLimits();
    bool failed = false;
    // The signature contains the current time and cannot be scripted beforehand. The responder
    // takes it from the command as it is sent and makes it the answer to the later query, so the
    // reconnection from the box finds the signature it expects.
    visa.Responder = [&](const std::string& line) {
        // The prefix ends in a space, which keeps the query "SYSTem:SIGNature?" from matching. It
        // is 17 characters long, hence the substr(17) that leaves the bare signature.
        if (line.rfind("SYSTem:SIGNature ", 0) == 0)
            visa.Answer("SYSTem:SIGNature?", {line.substr(17)});
        // The write script applies to the writes that come next, so an entry pushed while the
        // error query is being handled hits the line after it. The flag limits this to one fault;
        // without it every later error query would break another write.
        if (line == "SYSTem:ERRor?" && !failed) { // the RF-off write that follows fails
            visa.WriteScript.push_back({VI_ERROR_IO, 0});
            failed = true;
        }
    };
    // The box interrupts the connection but does not end it: after the Yes and the reconnection
    // the remaining steps run, and the result is the empty string of a success.
    EXPECT_EQ(device.Connect(QStringLiteral("10.0.0.7"), 5026, false), QString());
    EXPECT_EQ(prompts.Count(), 1);
    // Both opens must show the same host and port. The second is the reconnection, which can do
    // this only if the address was stored before the first connection was complete.
    EXPECT_EQ(visa.Opened, (Lines{"TCPIP::10.0.0.7::5026::SOCKET", "TCPIP::10.0.0.7::5026::SOCKET"}));
    EXPECT_TRUE(device.IsConnected());
}

// A peer that never says what it is gets nothing after the identity query:
// no signature, no reset, no settings; the connection fails with its own
// message and the session is closed.
TEST_F(RulesTest, AFirstConnectionWithoutAnIdentityStopsAtTheIdentityQuery) {
    Torvel::PromptScript prompts;
    EXPECT_EQ(device.Connect(QStringLiteral("10.0.0.7"), 5026, false), CSCPIDevice::NotAnsweringText());
    EXPECT_EQ(visa.Lines, Lines{"*IDN?"});
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(visa.Closes, 1);
    // A failed first connection is reported through its result. The failure box would offer to
    // reconnect to a peer that has not yet said what it is.
    EXPECT_EQ(prompts.Count(), 0);
}

// The serial number of the identity goes into the signature command, so a
// serial that could end that command, start another or open a string is
// refused: the attempt ends, told as a refused reply from the address asked
// (the peer did answer), nothing is sent after the identity query and no
// identity is kept. Real serials of letters, digits and the usual
// separators connect and sign with the serial.
TEST_F(RulesTest, AnIdentityWhoseSerialWouldChangeTheSignatureCommandIsRefused) {
    // A null serial marks a refusal. Blanks around the serial are cut off, as " SN-12_a/3.B "
    // shows, while a blank inside it is refused, because what follows could be read as more of the
    // command.
    const struct {
        const char* name;
        // This is a std::string and not a character pointer because one identity contains a zero
        // byte. Its length of 23 is given explicitly; taken as a C string it would end after "12"
        // and look harmless.
        std::string identity;
        const char* serial; // the serial kept and signed with; null: refused
    } cases[] = {
        {"digits", "Torvel,P9K,42,1.0", "42"},
        {"letters and separators", "Torvel,P9K, SN-12_a/3.B ,2.1", "SN-12_a/3.B"},
        {"punctuation of no meaning in a parameter", "Torvel,P9K,A:B(1)+2=3,1.0", "A:B(1)+2=3"},
        {"commands after semicolons", "Torvel,P9K,1;*RST;:OUTPut:STATe ON;\"x,1.0.3", nullptr},
        {"a single semicolon", "Torvel,P9K,12;,1.0", nullptr},
        {"a double quote", "Torvel,P9K,12\"34,1.0", nullptr},
        {"a single quote", "Torvel,P9K,12'34,1.0", nullptr},
        {"an escape sequence", "Torvel,P9K,12\x1b[31m34,1.0", nullptr},
        {"a bell", "Torvel,P9K,12\a34,1.0", nullptr},
        {"a tab", "Torvel,P9K,12\t34,1.0", nullptr},
        {"a carriage return", "Torvel,P9K,12\r*RST,1.0", nullptr},
        {"a blank inside", "Torvel,P9K,12 *RST,1.0", nullptr},
        {"a delete byte", "Torvel,P9K,12\x7f,1.0", nullptr},
        {"a byte above ASCII", "Torvel,P9K,12\xd0\x9f,1.0", nullptr},
        {"a zero byte", std::string("Torvel,P9K,12\0;*RST,1.0", 23), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Torvel::PromptScript prompts;
        // Each case gets its own object, since the serial and the connected state would otherwise
        // carry over and could hide a refusal that failed to clear them.
        TestDevice connecting;
        ScriptIdentity(c.identity);
        AnswerLimits();
        visa.Answer("SYSTem:ERRor?", {"+0,\"No error\""});
        // The count is taken anew in each round because the objects of earlier rounds add their
        // own closes when they are destroyed.
        const int closes = visa.Closes;
        const QString result = connecting.Connect(QStringLiteral("10.0.0.7"), 5026, false);
        EXPECT_EQ(prompts.Count(), 0);
        QString serial;
        connecting.GetSerialNumber(&serial);
        if (c.serial != nullptr) {
            EXPECT_EQ(result, QString());
            EXPECT_TRUE(connecting.IsConnected());
            EXPECT_EQ(serial, QString::fromLatin1(c.serial));
            // The size is asserted first because the signature is read by index: it must be the
            // line directly after the identity query.
            ASSERT_GE(visa.Lines.size(), 2u);
            const std::string& signature = visa.Lines[1];
            const std::string prefix = "SYSTem:SIGNature ";
            // The command is the prefix, 12 digits of time and the serial. For the serial "42"
            // that makes 17 + 12 + 2 = 31 characters, so nothing can have been added or dropped
            // along the way.
            ASSERT_EQ(signature.size(), prefix.size() + 12 + std::string(c.serial).size()) << signature;
            EXPECT_EQ(signature.substr(0, prefix.size()), prefix);
            // The digits come from the running clock, so only their form is checked here. Their
            // order is fixed by SessionSignatureTest with given times.
            const std::string stamp = signature.substr(prefix.size(), 12);
            EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](char d) { return d >= '0' && d <= '9'; }))
                << stamp;
            EXPECT_EQ(signature.substr(prefix.size() + 12), c.serial);
        } else {
            // The message differs from the one for silence because the peer did answer. It names
            // host and port together, which helps when the address belongs to some other device.
            EXPECT_EQ(result,
                      QStringLiteral("Ошибка при подключении к прибору.\nПрибор \"10.0.0.7:5026\" "
                                     "прислал недопустимый ответ на *IDN?: в серийном номере есть "
                                     "пробел, кавычка, точка с запятой или другой недопустимый знак."));
            EXPECT_FALSE(connecting.IsConnected());
            // The refusal has to fall before the signature command is built. A single further line
            // here would mean that text from the peer had already reached the instrument.
            EXPECT_EQ(visa.Lines, Lines{"*IDN?"});
            EXPECT_EQ(visa.Closes, closes + 1);
            EXPECT_TRUE(serial.isEmpty());
        }
    }
}

// The first connection takes an entry off the error queue after the reset,
// and again after a limit query not answered with a number. An instrument
// answers that query with an entry, an error as much as none; a peer that
// answers anything else there is no instrument: the attempt ends with the
// connection's own message and the session closed, nothing more sent. A
// limit answered with garbage still keeps its default when the entry after
// it comes.
TEST_F(RulesTest, AFirstConnectionEndsAtAnErrorQueryAnsweredWithoutAnEntry) {
    // The text begins with a zero byte, so the length of 25 must be given or the string would be
    // empty. It mixes that byte with a quote, a carriage return, an escape and a command
    // separator.
    const std::string hostile("\x00\xff;\"\r garbage \x1b[31m ;*RST", 25);
    const std::string noError = "+0,\"No error\"";
    // An entry needs both a number and a quoted text: "0" alone and "\"No error\"" alone end the
    // attempt, while any code with a text passes, so an instrument that reports -113 still
    // connects.
    const struct {
        const char* name;
        // The order of the replies places the fault. The first answers the query after the reset;
        // with noError there, the second is reached only if the limit query that follows gets
        // garbage.
        std::deque<std::string> entries; // the error query's replies in turn, the last standing
        std::string freqMax;             // the reply to the first limit query
        bool connects;
        // Only the end of the traffic is compared, because the signature line sent earlier
        // contains the time and changes with every run.
        Lines tail; // the last lines sent, when the attempt fails
    } cases[] = {
        {"garbage after the reset", {hostile}, "2e10", false, {"*CLS", "*RST", "SYSTem:ERRor?"}},
        {"a number after the reset", {"0"}, "2e10", false, {"*RST", "SYSTem:ERRor?"}},
        {"a quoted text after the reset", {"\"No error\""}, "2e10", false, {"*RST", "SYSTem:ERRor?"}},
        {"garbage after a limit answered with garbage",
         {noError, hostile},
         hostile,
         false,
         {"SYSTem:ERRor?", "OUTPut:STATe OFF", "SOURce:FREQuency? max", "SYSTem:ERRor?"}},
        {"an error entry after the reset", {"-113,\"Undefined header\""}, "2e10", true, {}},
        {"no error in short form with a carriage return", {"0,\"No error\"\r"}, "2e10", true, {}},
        {"an entry after a limit answered with garbage",
         {noError, "-113,\"Undefined header\""},
         hostile,
         true,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Torvel::PromptScript prompts;
        TestDevice connecting;
        ScriptIdentity("Torvel,P9K,42,1.0");
        AnswerLimits();
        // The whole queue is replaced after ScriptIdentity, which would have cleared it. The limit
        // reply below is likewise set after AnswerLimits, so that it overrides the good one.
        visa.Answers["SYSTem:ERRor?"] = c.entries;
        visa.Answer("SOURce:FREQuency? max", {c.freqMax});
        const int closes = visa.Closes;
        const QString result = connecting.Connect(QStringLiteral("10.0.0.7"), 5026, false);
        EXPECT_EQ(prompts.Count(), 0);
        if (c.connects) {
            EXPECT_EQ(result, QString());
            EXPECT_TRUE(connecting.IsConnected());
            double min = 0, max = 0, points = 0;
            connecting.GetFrequencyLimits(&min, &max, &points);
            // A garbage limit gives 6e9 and not the 2e10 of a fresh object, so the check shows
            // that the connection put its own default in place and did not just leave the old
            // value.
            EXPECT_EQ(max, c.freqMax == "2e10" ? 2e10 : 6e9);
            continue;
        }
        EXPECT_EQ(result, CSCPIDevice::NotAnsweringText());
        EXPECT_FALSE(connecting.IsConnected());
        EXPECT_EQ(visa.Closes, closes + 1);
        ASSERT_GE(visa.Lines.size(), c.tail.size());
        EXPECT_EQ(Lines(visa.Lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()), visa.Lines.end()),
                  c.tail);
    }
}

// A limit the first connection reads that gets no reply at all: an
// instrument that does not know it stays silent and answers the error query
// after it at once, so the limit keeps its default and the connection goes
// on; a link gone silent leaves that error query unanswered too, and the
// attempt ends there with the connection's own message and the session
// closed, no further limit sent after it.
TEST_F(RulesTest, ALimitLeftUnansweredKeepsItsDefaultOrEndsAtTheErrorQueryAfterIt) {
    // Seven limits with two outcomes each make 14 connections. Each limit is covered because every
    // one of them must be followed by its own error query when it fails.
    for (const char* limit : {"SOURce:FREQuency? max", "SOURce:FREQuency? min", "SOURce:POWer:LEVel? max",
                              "SOURce:POWer:LEVel? min", "SOURce:SWEep:POINts? max",
                              "SOURce:LIST:FREQuency:POINts? max", "SOURce:POWer:LEVel:ATTenuation? max"}) {
        for (const bool entryAnswered : {true, false}) {
            SCOPED_TRACE(std::string(limit) + (entryAnswered ? ", entry answered" : ", entry unanswered"));
            Torvel::PromptScript prompts;
            TestDevice connecting;
            ScriptIdentity("Torvel,P9K,42,1.0");
            AnswerLimits();
            visa.Answer("SYSTem:ERRor?", {"+0,\"No error\""});
            // Erasing the answer makes this one query silent while the other six limits still
            // reply, so the only difference from a normal connection is the limit under test.
            visa.Answers.erase(limit);
            // A link gone silent at the limit: the error query after it goes
            // unanswered too.
            visa.Responder = nullptr;
            // The error answer is removed only at the moment the limit is sent. Removed
            // beforehand, the query after the reset would already fail and the attempt would end
            // too early to say anything about the limit.
            if (!entryAnswered)
                visa.Responder = [this, limit](const std::string& line) {
                    if (line == limit)
                        visa.Answers.erase("SYSTem:ERRor?");
                };
            const int closes = visa.Closes;
            const QString result = connecting.Connect(QStringLiteral("10.0.0.7"), 5026, false);
            EXPECT_EQ(prompts.Count(), 0);
            if (entryAnswered) {
                EXPECT_EQ(result, QString());
                EXPECT_TRUE(connecting.IsConnected());
                // The fallback value is checked for the frequency maximum alone. For the other
                // limits the test shows that the connection goes on, not which default they keep.
                if (std::string(limit) == "SOURce:FREQuency? max") {
                    double min = 0, max = 0, points = 0;
                    connecting.GetFrequencyLimits(&min, &max, &points);
                    EXPECT_EQ(max, 6e9);
                }
                continue;
            }
            EXPECT_EQ(result, CSCPIDevice::NotAnsweringText());
            EXPECT_FALSE(connecting.IsConnected());
            EXPECT_EQ(visa.Closes, closes + 1);
            ASSERT_GE(visa.Lines.size(), 2u);
            // The failed limit and its error query must be the last two lines. One more limit
            // after them would mean that a dead link is waited for again and again.
            EXPECT_EQ(Lines(visa.Lines.end() - 2, visa.Lines.end()), (Lines{limit, "SYSTem:ERRor?"}));
        }
    }
}

// An exchange the host gives up while it waits ends the session at once, and
// the setting that was waiting fails without a question.
TEST_F(RulesTest, AnExchangeTheHostGivesUpWhileWaitingEndsTheSessionWithoutAQuestion) {
    Torvel::PromptScript prompts;
    visa.Answer("SYSTem:SIGNature?", {"0"});
    ASSERT_EQ(device.Connect(QStringLiteral("10.0.0.5"), 5025, true), QString());
    int waits = 0;
    // The handler's result decides whether the wait goes on. False at the first call gives the
    // exchange up, so the read-back of the dwell time is never waited out.
    device.SetWaitHandler([&] {
        ++waits;
        return false;
    });
    const int closes = visa.Closes;
    double dwell = 0.5;
    // Giving up ends in an exception, not in -1, so the code that called the setting cannot go on
    // with a session that is already closed.
    EXPECT_THROW((void)device.SetDwellTime(&dwell), EAbort);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(visa.Closes, closes + 1);
    EXPECT_TRUE(device.IsConnectionLost());
    EXPECT_EQ(prompts.Count(), 0);
    // The wait was cut into short reads.
    ASSERT_FALSE(visa.Timeouts.empty());
    // A single long read could not be interrupted by the host. The last time-out used must
    // therefore be below 2000, leaving room for the handler to be asked in between.
    EXPECT_LT(visa.Timeouts.back(), 2000u);
}

namespace {

// An open that ends when the test lets it, bringing session 5 (or, not let
// within 10 s, as a time-out); and the sessions closed, on whichever thread.
struct SHeldOpen {
    // Everything is static because the two functions are installed as plain function pointers and
    // cannot carry an object. The open may run on another thread than the test, so released and
    // closed are touched only under the lock.
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool released = false;
    static inline std::vector<ViObject> closed;
    static ViStatus Open(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession session) {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate makes an early Release count as well, since a notification sent before the
        // wait starts would be lost without it. The limit of 10 seconds lets the thread end even
        // if the test stops without releasing it.
        if (!changed.wait_for(guard, std::chrono::seconds(10), [] { return released; }))
            return VI_ERROR_TMO;
        *session = 5;
        return VI_SUCCESS;
    }
    static ViStatus Close(ViObject vi) {
        {
            std::lock_guard<std::mutex> guard(lock);
            closed.push_back(vi);
        }
        // The same condition variable serves the open waiting for its release and the test waiting
        // for the close, so every waiter is woken and checks its own predicate.
        changed.notify_all();
        return VI_SUCCESS;
    }
    static void Release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        changed.notify_all();
    }
    static bool Closed(ViObject vi) {
        std::lock_guard<std::mutex> guard(lock);
        // Exactly one close is required: 0 would be a leaked session and 2 a handle closed twice.
        return std::count(closed.begin(), closed.end(), vi) == 1;
    }
};

} // namespace

// While the host waits, the open runs aside: given up, the connect ends
// while the open still hangs, and the session it brings later is closed
// unused; not given up, the session it brings is the one spoken to.
TEST_F(RulesTest, AnOpenTheHostGivesUpEndsAtOnceAndItsLateSessionIsClosedUnused) {
    for (const bool givenUp : {true, false}) {
        SCOPED_TRACE(givenUp ? "given up" : "waited for");
        TestDevice opener;
        // Only opening and closing are replaced. Writes still go to the FakeVisa of the fixture,
        // so visa.Lines shows whether the late session was ever spoken to.
        opener.FVisa.viOpen = &SHeldOpen::Open;
        opener.FVisa.viClose = &SHeldOpen::Close;
        // The statics outlive a round, so without this reset the second open would find itself
        // released at once and the close of the first round would be counted again.
        SHeldOpen::released = false;
        SHeldOpen::closed.clear();
        visa.Lines.clear();
        int waits = 0;
        // Given up, the handler answers true for calls 1 and 2 and false for call 3, while the
        // open still hangs. Otherwise the first call releases the open, and the handler keeps
        // waiting until the identity query has been written, then gives that exchange up.
        opener.SetWaitHandler([&] {
            ++waits;
            if (givenUp)
                return waits < 3;
            SHeldOpen::Release();
            // Past the open: the identity query is not waited for.
            return visa.Lines.empty();
        });
        // Both rounds end with the same message, as no identity arrives in either. What sets them
        // apart is the number of waits, the lines sent and the moment session 5 is closed.
        EXPECT_EQ(opener.Connect(QStringLiteral("10.0.0.7"), 5026, false), CSCPIDevice::NotAnsweringText());
        EXPECT_FALSE(opener.IsConnected());
        if (givenUp) {
            EXPECT_EQ(waits, 3);
            // The connect has returned although the open is still blocked, so there is no session
            // to close yet. This is what shows that the caller did not wait for the open.
            EXPECT_FALSE(SHeldOpen::Closed(5));
            SHeldOpen::Release();
            std::unique_lock<std::mutex> guard(SHeldOpen::lock);
            // The wait is longer than the 10 seconds the open itself can hang, so a slow machine
            // does not fail the test before the background thread has finished.
            EXPECT_TRUE(SHeldOpen::changed.wait_for(guard, std::chrono::seconds(30), [] {
                // The count is written out because Closed would take the lock again, and this
                // thread already holds it while the predicate runs. A std::mutex cannot be locked
                // twice by the same thread.
                return std::count(SHeldOpen::closed.begin(), SHeldOpen::closed.end(), 5u) == 1;
            }));
            guard.unlock();
            // Nothing was written on the late session: it is closed unused, so an instrument that
            // answers after the user has given up does not see a query.
            EXPECT_TRUE(visa.Lines.empty());
        } else {
            EXPECT_EQ(visa.Lines, Lines{"*IDN?"});
            EXPECT_TRUE(SHeldOpen::Closed(5));
        }
    }
}

TEST(SessionSignatureTest, TimeStampThenSerialNumber) {
    // The stamp is month, day, two-digit year, hour, minute and second, each padded to two digits:
    // 03 02 24 14 05 09, followed by the serial 1234.
    EXPECT_EQ(scpi::SessionSignature(QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)), "1234"),
              "0302241405091234");
    // An empty serial leaves the bare 12 digits, and midnight keeps its zeros, so the stamp has
    // the same length at any time of day.
    EXPECT_EQ(scpi::SessionSignature(QDateTime(QDate(1999, 12, 31), QTime(0, 0, 0)), ""), "123199000000");
}

// The owner defers deletion, as the main window does; the layer must touch
// nothing of the object after the closure returns.
TEST(FailureBoxOwnerTest, NoCallsTheClosureWithFalseThenThrows) {
    // The two rounds cover both ways an owner can let go of the object: kept aside for later, or
    // destroyed while SetDwellTime is still on the call stack.
    for (bool deferred : {true, false}) {
        FakeVisa visa;
        RecordingHost host;
        std::unique_ptr<CDeviceInterface> device = std::make_unique<TestDevice>();
        Torvel::PromptScript prompts;
        prompts.Reply(Torvel::pbNo);
        // This is declared after the transport and the host, so an object parked here is destroyed
        // before them and can still close through the fake.
        std::unique_ptr<CDeviceInterface> graveyard;
        std::vector<bool> calls;
        device->SetDisconnectHandler([&](bool value) {
            calls.push_back(value);
            // Lost, so the owner does not switch the outputs off over a dead link.
            EXPECT_TRUE(device->IsConnectionLost());
            // The closure goes on using its captures after this line, so replacing the handler
            // must not destroy the closure that is running. Dropping it first also means that the
            // Disconnect below has no handler left to call back.
            device->SetDisconnectHandler(nullptr);
            (void)device->Disconnect(); // the link is lost already
            if (deferred)
                graveyard = std::move(device);
            else
                device.reset(); // even immediate deletion is survived
        });
        double dwell = 1;
        EXPECT_THROW((void)device->SetDwellTime(&dwell), EAbort);
        // There is one call, with false: neither the disconnect made inside the closure nor the
        // exception that follows may report the loss a second time.
        EXPECT_EQ(calls, std::vector<bool>{false});
        // The pointer is empty in both rounds, since a move and a reset both leave it null. The
        // next line tells which of the two happened.
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(graveyard != nullptr, deferred);
        if (graveyard) {
            EXPECT_FALSE(graveyard->IsConnected());
            EXPECT_FALSE(graveyard->IsConnectionLost()); // Disconnect clears it
        }
    }
}

// --- settings whose reply forms matter -------------------------------------

TEST_F(RulesTest, ReadBackThatIsNoNumberFailsAndKeepsTheValue) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    // A reply does arrive, unlike in the tests with a silent instrument, but it is no number and
    // must be treated as a failure. Neither 0 nor a partly parsed value may reach the caller.
    visa.Answer("SOURce:SWEep:DWELl?", {"garbage"});
    visa.Answer("SYSTem:SIGNature?", {"0"});
    double dwell = 0.25;
    EXPECT_EQ(device.SetDwellTime(&dwell), -1);
    EXPECT_EQ(dwell, 0.25);
    EXPECT_EQ(prompts.Count(), 1);
}

TEST_F(RulesTest, DwellWithARunningSweepPausesAndResumes) {
    device.FSweepRunning = true;
    visa.Answer("SOURce:SWEep:DWELl?", {"0.002"});
    // The value is sent as 0.002, without the last 0.0000004, and the caller then gets the value
    // read back, so what the window shows is what the instrument really holds.
    double dwell = 0.0020004;
    EXPECT_GT(device.SetDwellTime(&dwell), 0);
    EXPECT_EQ(dwell, 0.002);
    // The order matters: the sweep is stopped before the value changes and started again only
    // after the read-back, so the change does not fall into a running sweep.
    EXPECT_EQ(visa.Lines, (Lines{"ABORt", "SOURce:SWEep:DWELl 0.002", "SOURce:SWEep:DWELl?",
                                 "INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL"}));
}

TEST_F(RulesTest, FixedFrequencyNeverPausesAndStaysSilentWithoutAQueuedError) {
    // A running sweep is claimed on purpose. The two lines below contain no ABORt and no restart,
    // unlike those of the dwell time, because a fixed frequency is set without pausing.
    device.FSweepRunning = true;
    visa.Answer("SOURce:FREQuency:CW?", {"1000000000"});
    double f = 1e9, stop = 0, points = 0;
    EXPECT_GT(device.SetFrequency(&f, &stop, &points), 0);
    EXPECT_EQ(visa.Lines, (Lines{"SOURce:FREQuency:CW 1000000000", "SOURce:FREQuency:CW?"}));

    Torvel::PromptScript prompts;
    visa.Answers.clear();
    // The read-back fails but the error queue says that nothing is wrong, so the setting returns
    // -1 without a question. A dwell time that cannot be read back does ask.
    visa.Answer("SYSTem:ERRor?", {"+0,\"No error\""});
    EXPECT_EQ(device.SetFrequency(&f, &stop, &points), -1);
    EXPECT_EQ(prompts.Count(), 0);
}

TEST_F(RulesTest, SweepModeSendsOnlyChanges) {
    // Mode 0 is what a fresh object already has, so the call returns 0 without sending anything.
    // The other results in this test are above 0 because something was exchanged.
    EXPECT_EQ(device.SetSweepMode(0), 0);
    EXPECT_TRUE(visa.Lines.empty());
    visa.Answer("SOURce:FREQuency:MODE?", {"SWE"});
    visa.Answer("SOURce:POWer:MODE?", {"FIX"});
    EXPECT_GT(device.SetSweepMode(1), 0);
    // The replies must be scripted again before each change, since the mode is confirmed by
    // reading both keywords back and the new mode expects FIX where the last one expected SWE.
    visa.Answer("SOURce:FREQuency:MODE?", {"FIX"});
    visa.Answer("SOURce:POWer:MODE?", {"FIX"});
    EXPECT_GT(device.SetSweepMode(7), 0);
    EXPECT_EQ(visa.Commands(), (Lines{"SOURce:FREQuency:MODE SWEep", "SOURce:POWer:MODE FIXed",
                                      "SOURce:FREQuency:MODE FIXed", "SOURce:POWer:MODE FIXed"}));
    EXPECT_EQ(device.FSweepMode, 7);
    double a = 0, b = 0, c = 0;
    visa.Answer("SOURce:FREQuency:MODE?", {"LIST"});
    visa.Answer("SOURce:POWer:MODE?", {"LIST"});
    // In mode 4 both keywords read LIST. The frequencies and powers then come from the loaded
    // list, so the single settings below are refused with -1 and nothing is sent.
    EXPECT_GE(device.SetSweepMode(4), 0);
    visa.Lines.clear();
    EXPECT_EQ(device.SetFrequency(&a, &b, &c), -1);
    EXPECT_EQ(device.SetPower(&a, &b, &c), -1);
    EXPECT_TRUE(visa.Lines.empty());
}

struct KeywordCase {
    const char* name;
    // The result of the setting is returned and the value it read back goes out through the
    // reference, so settings of type bool, int and unsigned fit one table.
    std::function<int(TestDevice&, int&)> call; // sets, returns the value read back
    const char* query;
    const char* reply;
    int expected;
};

TEST_F(RulesTest, KeywordReadBacks) {
    // Two rules show here. Keywords match in any case, as "neg", "aux" and "inv" do. An unknown
    // keyword is no failure and keeps the value passed in: 1 for "xx" and 5 for "NOIS". The noise
    // state is stricter, and "on" reads as off there, while the modulation state accepts it.
    const KeywordCase cases[] = {
        {"list mode MAN",
         [](TestDevice& d, int& v) {
             v = 0;
             return d.SetListMode(&v);
         },
         "SOURce:LIST:MODE?", "MAN", 1},
        {"list mode garbage keeps",
         [](TestDevice& d, int& v) {
             v = 1;
             return d.SetListMode(&v);
         },
         "SOURce:LIST:MODE?", "xx", 1},
        {"slope neg",
         [](TestDevice& d, int& v) {
             bool b = false;
             int r = d.SetTriggerSlope(&b);
             v = b;
             return r;
         },
         "TRIGger:SEQuence:SLOPe?", "neg", 1},
        {"sync enabled 1",
         [](TestDevice& d, int& v) {
             bool b = false;
             int r = d.SetSyncOutEnabled(&b, 0);
             v = b;
             return r;
         },
         "TRIGger:AUXiliary:OUTPut:ENABle?", "1", 1},
        {"sync2 mode REST",
         [](TestDevice& d, int& v) {
             unsigned m = 1;
             int r = d.SetSyncOutMode(&m, 1);
             v = static_cast<int>(m);
             return r;
         },
         "TRIGger:AUXiliary2:INTerval?", "REST", 3},
        {"sync mode AUX",
         [](TestDevice& d, int& v) {
             unsigned m = 0;
             int r = d.SetSyncOutMode(&m, 0);
             v = static_cast<int>(m);
             return r;
         },
         "TRIGger:AUXiliary:INTerval?", "aux", 4},
        {"strategy OPT",
         [](TestDevice& d, int& v) {
             v = 5;
             return d.SetAttenuatorStrategy(&v);
         },
         "SOURce:POWer:ATTenuation:MODE?", "OPT", 2},
        {"power control ext",
         [](TestDevice& d, int& v) {
             bool b = false;
             int r = d.SetPowerControl(&b);
             v = b;
             return r;
         },
         "SOURce:POWer:CONTrol?", "ext", 1},
        {"modulation on",
         [](TestDevice& d, int& v) {
             bool b = false;
             int r = d.SetModulationEnabled(&b);
             v = b;
             return r;
         },
         "SOURce:OUTPut:MODulation:STATe?", "on", 1},
        {"modulation 0",
         [](TestDevice& d, int& v) {
             bool b = true;
             int r = d.SetModulationEnabled(&b);
             v = b;
             return r;
         },
         "SOURce:OUTPut:MODulation:STATe?", "0", 0},
        {"shape TRI",
         [](TestDevice& d, int& v) {
             unsigned s = 0;
             int r = d.SetAnalogModulationShape(0, &s);
             v = static_cast<int>(s);
             return r;
         },
         "SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe?", "TRI", 1},
        {"shape NOIS keeps",
         [](TestDevice& d, int& v) {
             unsigned s = 5;
             int r = d.SetAnalogModulationShape(1, &s);
             v = static_cast<int>(s);
             return r;
         },
         "SOURce:MODulation:FM:INTernal:FUNCtion:SHAPe?", "NOIS", 5},
        {"noise 1",
         [](TestDevice& d, int& v) {
             bool b = false;
             int r = d.SetNoiseEnabled(&b);
             v = b;
             return r;
         },
         "SOURce:RADio:ARB:NOISe:STATe?", "1", 1},
        {"noise on exact",
         [](TestDevice& d, int& v) {
             bool b = true;
             int r = d.SetNoiseEnabled(&b);
             v = b;
             return r;
         },
         "SOURce:RADio:ARB:NOISe:STATe?", "on", 0},
        {"polarity inv",
         [](TestDevice& d, int& v) {
             bool b = false;
             int r = d.SetIQPolarity(&b);
             v = b;
             return r;
         },
         "SOURce:DM:POLarity:ALL?", "inv", 1},
    };
    for (const KeywordCase& c : cases) {
        // Only the query of the current case has an answer, so a setting that asked for another
        // path, such as AUXiliary instead of AUXiliary2, would fail instead of picking up a
        // leftover reply.
        visa.Answers.clear();
        visa.Answer(c.query, {c.reply});
        // No case expects -99, so a call that forgets to hand its value out is noticed even where
        // the expected value is 0.
        int value = -99;
        EXPECT_GT(c.call(device, value), 0) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

// Results: the byte count of the operation's last transport call (the reply
// piece read, or the command written), or 0 where the operation says so.
TEST_F(RulesTest, ResultIsTheCountOfTheLastTransportCall) {
    // An empty error queue: one that stays silent fails an unqueried write.
    visa.Answer("SYSTem:ERRor:COUNt? ", {"0"});
    // The added 1 is the line end, which counts as a byte. "SOURce:POWer:LEVel -7.5" has 23
    // characters and gives 24, and the reply "0.5" gives 4.
    const auto line = [](const std::string& text) { return static_cast<int>(text.size() + 1); };
    struct Case {
        const char* name;
        std::function<int(TestDevice&)> call;
        int expected;
    };
    // Which call comes last decides the number: a setting that reads back gives the length of the
    // reply, one that ends in a write gives the length of the command. The sweep mode entry resets
    // FSweepMode first, since an unchanged mode would return 0.
    const Case cases[] = {
        {"dwell read back",
         [](TestDevice& d) {
             double v = 0.5;
             return d.SetDwellTime(&v);
         },
         line("0.5")},
        {"sweep mode: the power mode reply",
         [](TestDevice& d) {
             d.FSweepMode = 0;
             return d.SetSweepMode(1);
         },
         line("FIX")},
        {"cw frequency and power: the plain power write",
         [](TestDevice& d) {
             double f = 1e9;
             return d.SetCWFrequencyAndPower(&f, -7.5);
         },
         line("SOURce:POWer:LEVel -7.5")},
        {"list: the power list write", [](TestDevice& d) { return d.LoadList({1e9}, {-10}); },
         line("SOURce:LIST:POWer -10")},
        {"single trigger", [](TestDevice& d) { return d.TriggerImmediate(); },
         line("TRIGger:SEQuence:IMMediate")},
        {"attenuator strategy",
         [](TestDevice& d) {
             int s = 3;
             return d.SetAttenuatorStrategy(&s);
         },
         line("SAV")},
        {"reference frequency",
         [](TestDevice& d) {
             double f = 10e6;
             return d.SetExternalReferenceFrequency(&f);
         },
         0},
        {"oven tune",
         [](TestDevice& d) {
             int v = 5;
             return d.SetOvenTune(&v);
         },
         0},
        {"phase adjust",
         [](TestDevice& d) {
             int v = 45;
             return d.SetPhaseAdjust(&v);
         },
         line("45")},
        {"external pulse", [](TestDevice& d) { return d.SetExternalPulseModulation(1); }, 0},
        {"sync generator: the width write",
         [](TestDevice& d) {
             double w = 1e-6, p = 1e-5;
             return d.SetSyncGenerator(&w, &p);
         },
         line(":TRIGger:AUXiliary:PULSe:WIDTh 0.000001")},
        {"calibration", [](TestDevice& d) { return d.CalibrateIQ(); }, line("CALibration:IQ:DC")},
        {"power search", [](TestDevice& d) { return d.SearchPowerOnce(); },
         line("SOURce:POWer:ALC:SEARch ONCE")},
        {"player on: the modulator state write",
         [](TestDevice& d) {
             bool on = true;
             return d.SetArbEnabled(&on);
         },
         line("SOURce:DM:STATe 1")},
        {"largest sample rate",
         [](TestDevice& d) {
             double r = 0;
             return d.GetArbMaxSampleRate(&r);
         },
         line("200000000")},
        {"select", [](TestDevice& d) { return d.SelectWaveform(QStringLiteral("a.wv")); }, 0},
        {"delete all", [](TestDevice& d) { return d.DeleteAllWaveforms(); }, 0},
    };
    // One script serves the whole table, as the last reply to a query keeps standing. The device
    // is shared too, so an entry that depends on a certain state has to set it itself.
    visa.Answer("SOURce:SWEep:DWELl?", {"0.5"});
    visa.Answer("SOURce:FREQuency:MODE?", {"SWE"});
    visa.Answer("SOURce:POWer:MODE?", {"FIX"});
    visa.Answer("SOURce:FREQuency:CW?", {"1000000000"});
    visa.Answer("SOURce:POWer:LEVel?", {"-7.5"});
    visa.Answer("SOURce:POWer:ATTenuation:MODE?", {"SAV"});
    visa.Answer("SOURce:ROSCillator:EXTernal:FREQuency?", {"10000000"});
    visa.Answer("SOURce:ROSCillator:OVEN:TUNE?", {"5"});
    visa.Answer("SOURce:PHASe:ADJust?", {"45"});
    visa.Answer("SOURce:MODulation:PULM:SOURce?", {"EXT"});
    visa.Answer("SOURce:MODulation:PULM:STATe?", {"1"});
    visa.Answer("RADio:ARB:STATe?", {"1"});
    visa.Answer("RADio:ARB:SCLock:RATE? MAXimum ", {"200000000"});
    for (const Case& c : cases)
        EXPECT_EQ(c.call(device), c.expected) << c.name;
}

// The outputs are numbered 0 and 1, so 2 and -1 are the nearest values outside. The check has to
// come before the command is built, because the number selects the path, AUXiliary or AUXiliary2.
TEST_F(RulesTest, SyncOutputsRefuseUnknownOutputs) {
    bool b = true;
    unsigned m = 1;
    EXPECT_EQ(device.SetSyncOutMode(&m, 2), -1);
    EXPECT_EQ(device.SetSyncOutPolarity(&b, -1), -1);
    EXPECT_EQ(device.SetSyncOutEnabled(&b, 2), -1);
    EXPECT_TRUE(visa.Lines.empty());
}

TEST_F(RulesTest, AttenuatorAutomaticAndFixed) {
    visa.Answer("SOURce:POWer:LEVel:ATTenuation:AUTO?", {"ON"});
    // The value -1 asks for the automatic attenuator. It is confirmed by the state query alone, so
    // no attenuation is written or read.
    int att = -1;
    EXPECT_GT(device.SetAttenuator(&att), 0);
    EXPECT_EQ(visa.Lines,
              (Lines{"SOURce:POWer:LEVel:ATTenuation:AUTO ON", "SOURce:POWer:LEVel:ATTenuation:AUTO?"}));

    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    visa.Answer("SYSTem:SIGNature?", {"0"});
    // The instrument still reports ON, so switching to a fixed value is not confirmed and fails.
    // Unlike the dwell time, the caller's 20 is not kept: it comes back as -10.
    att = 20;
    EXPECT_EQ(device.SetAttenuator(&att), -1);
    EXPECT_EQ(att, -10);
    EXPECT_EQ(prompts.Count(), 1);

    visa.Answer("SOURce:POWer:LEVel:ATTenuation:AUTO?", {"OFF"});
    visa.Answer("SOURce:POWer:LEVel:ATTenuation?", {"20"});
    visa.Lines.clear();
    att = 20;
    EXPECT_GT(device.SetAttenuator(&att), 0);
    EXPECT_EQ(att, 20);
    // Automatic mode is switched off before the value is sent, and both steps are read back. The
    // queries are left out of Commands, so only the two writes appear.
    EXPECT_EQ(visa.Commands(),
              (Lines{"SOURce:POWer:LEVel:ATTenuation:AUTO OFF", "SOURce:POWer:LEVel:ATTenuation 20"}));
}

TEST_F(RulesTest, ReferenceSourceAndRFOutput) {
    visa.Answer("ROSCillator:SOURce?", {"EXT"});
    bool external = false;
    // The caller asked for internal and the instrument says EXT. The result is still 0 and the
    // flag becomes true, so success means that the state was read, not that the request was
    // granted.
    EXPECT_EQ(device.SetReferenceSource(&external), 0);
    EXPECT_TRUE(external);
    // A failed write is a failure even with an empty error queue.
    visa.WriteScript.push_back({VI_ERROR_IO, 0});
    visa.Answer("SYSTem:ERRor?", {"+0,\"No error\""});
    EXPECT_EQ(device.SetReferenceSource(&external), -1);

    visa.Answer("OUTPut:STATe?", {"on"});
    bool on = false;
    EXPECT_EQ(device.SetRFOutput(&on), 0);
    EXPECT_TRUE(on);
    visa.Answer("OUTPut:STATe?", {"0"});
    EXPECT_EQ(device.SetRFOutput(&on), 0);
    EXPECT_FALSE(on);
    EXPECT_FALSE(device.GetRFOutputState());
    visa.Answers.erase("OUTPut:STATe?");
    // An output whose state is unknown counts as switched on, which is the cautious reading for a
    // caller that wants to know whether power may be present.
    EXPECT_TRUE(device.GetRFOutputState()); // a failed query answers true
}

TEST_F(RulesTest, PeriodicPulseRatio) {
    struct Case {
        const char* width;
        const char* period;
        double ratio;
    };
    // The ratio is the period divided by the width: 0.00001 / 0.000002 = 5. A width of 0 would
    // divide by zero and a width of 0.00002 exceeds the period, so both give -1 instead of a
    // ratio.
    for (const Case& c :
         {Case{"0.000002", "0.00001", 5}, Case{"0", "0.00001", -1}, Case{"0.00002", "0.00001", -1}}) {
        SCOPED_TRACE(c.width);
        // A successful call leaves the mode at 1, so it is set back to 0 or the later rounds would
        // not show that the call sets it.
        device.FPulseMode = 0;
        visa.Answers.clear();
        visa.Answer(":SOURce:MODulation:PULM:INTernal:PERiod?", {c.period});
        visa.Answer(":SOURce:MODulation:PULM:INTernal:PWIDth?", {c.width});
        visa.Answer(":SOURce:MODulation:PULM:SOURce:INTernal?", {"FRUN"});
        visa.Answer(":SOURce:MODulation:PULM:SOURce?", {"INT"});
        visa.Answer(":SOURce:MODulation:PULM:STATe?", {"1"});
        // These arguments alone would give a ratio of 10. The expected 5 shows that the ratio is
        // computed from the values read back.
        double width = 1e-6, period = 1e-5, ratio = 0;
        EXPECT_GT(device.SetPeriodicPulse(&width, &period, &ratio), 0);
        EXPECT_DOUBLE_EQ(ratio, c.ratio);
        EXPECT_EQ(device.FPulseMode, 1);
    }
}

TEST_F(RulesTest, ArbTriggerSourceOutOfRangeAsksWithoutSending) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    visa.Answer("SYSTem:SIGNature?", {"0"});
    // The value 3 is outside the known sources, so no trigger command can be chosen for it. The
    // setting still counts as failed and asks, unlike the out-of-range outputs and modulation
    // kinds, which return -1 without a box.
    int source = 3;
    EXPECT_EQ(device.SetArbTriggerSource(&source), -1);
    EXPECT_EQ(source, 3);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_TRUE(
        prompts.Last().text.startsWith(QStringLiteral("Ошибка включения режима генератора сигналов\n")));
    // All three lines belong to the restart after the reconnection. No line of the player is among
    // them, so the bad source never reached the instrument.
    EXPECT_EQ(visa.Commands(), (Lines{"INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL", "*TRG"}));
}

TEST_F(RulesTest, DeletingAllStopsAtTheFirstFailedWrite) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    visa.Answer("SYSTem:SIGNature?", {"0"});
    visa.Answer("SYSTem:ERRor:COUNt? ", {"0"});
    // The queue is read before the player goes off and after it; the memory's
    // erase is the write that fails.
    visa.WriteScript = {{VI_SUCCESS, -1}, {VI_SUCCESS, -1}, {VI_SUCCESS, -1}, {VI_ERROR_IO, 0}};
    EXPECT_EQ(device.DeleteAllWaveforms(), -1);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_TRUE(
        prompts.Last().text.startsWith(QStringLiteral("Ошибка удаления файла генератора сигналов\n")));
    // The erase of the sequences would come after the failed one and must be left out: once a
    // write has failed, the rest of the deletion is given up.
    EXPECT_EQ(std::count(visa.Lines.begin(), visa.Lines.end(), "MEMory:DELete:SEQ"), 0);
    ASSERT_GE(visa.Lines.size(), 2u);
    EXPECT_EQ(visa.Lines[1], "RADio:ARB:STATe OFF");
}

TEST_F(RulesTest, AnalogKindOutOfRangeSendsNothing) {
    // The kinds are 0 to 2, so 3 and -1 lie just outside. Each setting needs its own check because
    // the kind is used to choose the command path.
    bool on = true;
    double value = 1;
    unsigned shape = 0;
    EXPECT_EQ(device.SetAnalogModulationEnabled(3, &on), -1);
    EXPECT_EQ(device.SetAnalogModulationDepth(3, &value), -1);
    EXPECT_EQ(device.SetAnalogModulationShape(3, &shape), -1);
    EXPECT_EQ(device.SetAnalogModulationFrequency(-1, &value), -1);
    EXPECT_EQ(device.SetAnalogModulationDutyCycle(3, &value), -1);
    EXPECT_TRUE(visa.Lines.empty());
}

TEST_F(RulesTest, ExternalPulseForgivesFailuresWithAnEmptyQueue) {
    // The pulse mode is 0 already, so there is nothing to switch off and nothing to send.
    EXPECT_EQ(device.SetExternalPulseModulation(0), 0);
    EXPECT_TRUE(visa.Lines.empty());
    // No read-back is answered, only the error queue, and it is empty. The call then counts as
    // done: it returns 0 and the mode moves to 3, where the dwell time would have failed.
    visa.Answer("SYSTem:ERRor?", {"+0,\"No error\""});
    EXPECT_EQ(device.SetExternalPulseModulation(1), 0);
    EXPECT_EQ(device.FPulseMode, 3);
}

TEST_F(RulesTest, ArbPlayerReadBacks) {
    visa.Answer("RADio:ARB:STATe?", {"1"});
    bool on = true;
    EXPECT_GT(device.SetArbEnabled(&on), 0);
    EXPECT_TRUE(on);
    // The modulator follows the player: it is switched on only after the player has been read back
    // as on, so its command comes last.
    EXPECT_EQ(visa.Commands().back(), "SOURce:DM:STATe 1");
    // Only "1" counts as on here. The reply "on" is read as off, so the flag is cleared and the
    // modulator command is left out.
    visa.Answer("RADio:ARB:STATe?", {"on"});
    visa.Lines.clear();
    EXPECT_GT(device.SetArbEnabled(&on), 0);
    EXPECT_FALSE(on);
    EXPECT_EQ(visa.Commands(), Lines{"RADio:ARB:STATe ON"});

    visa.Answer("RADio:ARB:STATe?", {"OFF"});
    visa.Answer("SOURce:DM:SOURce?", {"INT"});
    int source = 1;
    // The request was 1 and the reply INT gives 0, so the caller's value follows the instrument
    // even when it contradicts the request.
    EXPECT_GT(device.SetVectorModulationSource(&source), 0);
    EXPECT_EQ(source, 0);

    visa.Answer("RADio:ARB:TRIGger:SOURce?", {"BUS"});
    visa.Answer("RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE?", {"FREE"});
    visa.Lines.clear();
    source = 0;
    EXPECT_GT(device.SetArbTriggerSource(&source), 0);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(visa.Commands(),
              (Lines{"RADio:ARB:TRIGger:SOURce BUS", "RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE FREE"}));

    visa.Answer("SOURce:DM:EXTernal:OUTPut:STATe?", {"ON"});
    visa.Answer("SOURce:DM:STATe?", {"OFF"});
    visa.Lines.clear();
    on = true;
    EXPECT_GT(device.SetExtIQOutputEnabled(&on), 0);
    // Enabling this output ends with the modulator switched off, the opposite of enabling the
    // player. The last command fixes that order.
    EXPECT_EQ(visa.Commands().back(), "SOURce:DM:STATe OFF");
}

TEST_F(RulesTest, ALCBandwidthReadBack) {
    struct Case {
        int value;
        const char* autoReply;
        const char* reply;
        int expected;
    };
    // The automatic state is looked at first: with "1" the result is 0 whatever the bandwidth
    // reply says. With it off, "MIDD" gives 2, and the unknown "odd" keeps the 3 passed in.
    for (const Case& c : {Case{2, "0", "MIDD", 2}, Case{0, "1", "NARR", 0}, Case{3, "OFF", "odd", 3}}) {
        visa.Answer("SOURce:POWer:ALC:BANDwidth:AUTO?", {c.autoReply});
        visa.Answer("SOURce:POWer:ALC:BANDwidth?", {c.reply});
        int bandwidth = c.value;
        EXPECT_GT(device.SetALCBandwidth(&bandwidth), 0);
        EXPECT_EQ(bandwidth, c.expected) << c.value;
    }
}

TEST_F(RulesTest, ListsBeyondTheInstrumentLimitAreRefused) {
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    visa.Answer("SYSTem:SIGNature?", {"0"});
    // An empty error queue: one that stays silent fails the list.
    visa.Answer("SYSTem:ERRor:COUNt? ", {"0"});
    device.FListPointsMax = 2501;
    // The lists have exactly as many points as the limit allows, so this call checks that the
    // limit itself is still accepted.
    std::vector<double> f(2501, 1e9), p(2501, -10);
    EXPECT_GT(device.LoadList(f, p), 0);
    // The two lists, between the error queue's queries.
    const Lines sent = visa.Commands();
    ASSERT_EQ(sent.size(), 2u);
    // A list of 2501 values has 2500 separators, which shows that the whole list went out in one
    // command.
    EXPECT_EQ(std::count(sent[0].begin(), sent[0].end(), ','), 2500);
    f.push_back(1e9);
    visa.Lines.clear();
    // One frequency above the limit is enough: 2502 against 2501. The refusal counts as a failed
    // setting and therefore raises the box.
    EXPECT_EQ(device.LoadList(f, p), -1);
    EXPECT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text.left(30), QStringLiteral("Ошибка установки списка частот"));
}

// --- upload ---------------------------------------------------------------

struct UploadTest : RulesTest {
    // An instrument whose error queue is empty: it answers the count asked
    // after each memory command and after the store.
    UploadTest() { visa.Answer("SYSTem:ERRor:COUNt? ", {"0"}); }
    QTemporaryDir dir;
    // The file name is fixed, so a second call in the same test replaces the contents behind the
    // path returned before. The file is closed when this returns, and the upload then reads
    // complete data.
    QString Write(const QByteArray& contents) {
        const QString path = dir.filePath(QStringLiteral("w.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }
    // A raw file of 16 bytes, and an instrument whose player is off and
    // whose signature is the one a reconnect expects.
    SWaveFormFile RawFile() {
        SWaveFormFile file;
        file.Name = QStringLiteral("a.wv");
        file.Path = Write(QByteArray(16, 'x'));
        file.Type = wftBin;
        visa.Answer("RADio:ARB:STATe?", {"OFF"});
        visa.Answer("SYSTem:SIGNature?", {"0"});
        return file;
    }
    // Puts the block together again from the pieces it was written in: collection starts at the
    // memory command and goes on until a piece ends in a line feed. Test data must not contain
    // line feeds, or the block could seem to end too early.
    std::string Block() const {
        std::string all;
        for (const std::string& w : visa.Writes)
            if (w.rfind("MEMory:DATA", 0) == 0 || (!all.empty() && all.back() != '\n'))
                all += w;
        return all;
    }
};

TEST_F(UploadTest, RawFileGoesWholeAndNeedsNoHeader) {
    QByteArray data(4096, 'r');
    SWaveFormFile file;
    file.Name = QStringLiteral("tone.wv");
    file.Path = Write(data);
    file.Type = wftBin;
    visa.Answer("RADio:ARB:STATe?", {"OFF"});
    // Two replies say that the store is not finished, so the query must be sent three times, which
    // the count below confirms.
    visa.Answer("*OPC?", {"0", "0", "+1"});
    bool cancel = false;
    EXPECT_EQ(device.UploadWaveform(file, &cancel), 0);
    // The prefix #4 says that four digits of length follow, and 4096 is that length. A raw file
    // goes out whole, so all of its bytes are counted.
    EXPECT_EQ(Block(), "MEMory:DATA \"WFM1:tone.wv\", #44096" + std::string(4096, 'r') + "\n");
    EXPECT_EQ(std::count(visa.Lines.begin(), visa.Lines.end(), "*OPC?"), 3);
    // After the completion poll only the error queue is asked whether the
    // block was refused: no header command.
    const auto poll = std::find(visa.Lines.rbegin(), visa.Lines.rend(), "*OPC?");
    ASSERT_NE(poll, visa.Lines.rend());
    // The base of a reverse iterator points to the element after the one found, so the loop starts
    // right behind the last completion query.
    for (auto line = poll.base(); line != visa.Lines.end(); ++line)
        EXPECT_EQ(line->rfind("SYSTem:ERRor", 0), 0u) << *line;
}

TEST_F(UploadTest, TaggedFileSendsSamplesMarkersAndHeaderValues) {
    QByteArray data(10000, 's');
    // These bytes mark the edges of the samples: A is the first one at offset 200 and Z the last
    // one. The closing brace at 9999 belongs to the file format and must not be sent.
    data[200] = 'A';
    data[9998] = 'Z';
    data[9999] = '}';
    SWaveFormFile file;
    file.Name = QStringLiteral("tone.wv");
    file.Path = Write(data);
    file.Type = 2;
    file.DataOffset = 200;
    file.Clock = 1e8;
    file.Rms = 0.707;
    // A marker list holds changes of level. Marker 1 is high from 0 and low from 100, which is
    // sent as 0 to 99. In marker 2 the second 1 at 20 replaces the start at 10, giving 20 to 29,
    // and the 1 at 40 has no end and is dropped. Nothing is sent for marker 3.
    file.Markers = {SMarker{0, 1, {{0, 1}, {100, 0}, {500, 1}, {600, 0}}},
                    SMarker{0, 2, {{10, 1}, {20, 1}, {30, 0}, {40, 1}}}, SMarker{0, 3, {{0, 1}, {5, 0}}}};
    visa.Answer("RADio:ARB:STATe?", {"OFF"});
    visa.Answer("*OPC?", {"+1"});
    bool cancel = false;
    EXPECT_EQ(device.UploadWaveform(file, &cancel), 0);
    const std::string block = Block();
    // The payload is 10000 - 200 - 1 = 9799 bytes, without the header and the closing brace. The
    // added 1 is the line feed after the block.
    ASSERT_EQ(block.size(), std::string("MEMory:DATA \"WFM1:tone.wv\", #49799").size() + 9799 + 1);
    EXPECT_EQ(block.substr(block.size() - 9800, 1), "A");
    EXPECT_EQ(block.substr(block.size() - 2), "Z\n");
    const Lines commands = visa.Commands();
    const Lines tail(commands.end() - 5, commands.end());
    EXPECT_EQ(tail, (Lines{"SOURce:RADio:ARB:HEADer:SCLock:RATE \"WFM1:tone.wv\", 100000000",
                           "SOURce:RADio:ARB:MARKer:SET \"WFM1:tone.wv\",1,0,99,0",
                           "SOURce:RADio:ARB:MARKer:SET \"WFM1:tone.wv\",1,500,599,0",
                           "SOURce:RADio:ARB:MARKer:SET \"WFM1:tone.wv\",2,20,29,0",
                           "SOURce:RADio:ARB:HEADer:RMS \"WFM1:tone.wv\",0.707"}));
}

TEST_F(UploadTest, CompletionPollGivesUpAfterTenReplies) {
    const SWaveFormFile file = RawFile();
    // Ten replies are available and the poll must stop with the tenth. Without such a bound an
    // instrument that never finishes would hold the upload forever.
    visa.Answer("*OPC?", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "1"});
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    bool cancel = false;
    EXPECT_EQ(device.UploadWaveform(file, &cancel), -1);
    EXPECT_EQ(std::count(visa.Lines.begin(), visa.Lines.end(), "*OPC?"), 10);
    // The question names the file and that the data were never said stored.
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка загрузки файла\n") + file.Path +
                                       QStringLiteral("\nПрибор не подтвердил запись в память.\n\n"
                                                      "Продолжить выполнение программы?"));
}

// A block the transport does not take, the link still up: the question
// names the file and that its data were not taken.
TEST_F(UploadTest, ABlockNotTakenIsToldWithTheFile) {
    const SWaveFormFile file = RawFile();
    bool off = false;
    // The memory write is the line after the first count query that follows the player's
    // switch-off. The responder waits for exactly that pair and then lets one write fail, which
    // leaves the link itself usable.
    visa.Responder = [&](const std::string& line) {
        if (line == "RADio:ARB:STATe OFF")
            off = true;
        else if (off && line == "SYSTem:ERRor:COUNt? ") { // the next write is the block
            visa.WriteScript.push_back({VI_ERROR_IO, 0});
            off = false;
        }
    };
    Torvel::PromptScript prompts;
    prompts.Reply(Torvel::pbYes);
    bool cancel = false;
    EXPECT_EQ(device.UploadWaveform(file, &cancel), -1);
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Ошибка загрузки файла\n") + file.Path +
                                       QStringLiteral("\nПрибор не принимает данные файла.\n\n"
                                                      "Продолжить выполнение программы?"));
    // Asking whether the store is complete makes no sense for a block that was not taken, so the
    // completion query must be missing.
    EXPECT_EQ(std::count(visa.Lines.begin(), visa.Lines.end(), "*OPC?"), 0);
}

TEST_F(UploadTest, CancelDuringTheBlockSkipsTheCompletionQuery) {
    SWaveFormFile file;
    file.Name = QStringLiteral("big.wv");
    // The file is larger than one piece of 65536 bytes, so the upload has to return to the host in
    // between, and that is where a cancel can be noticed.
    file.Path = Write(QByteArray(200000, 'b'));
    file.Type = 2;
    file.DataOffset = 10;
    visa.Answer("RADio:ARB:STATe?", {"OFF"});
    bool cancel = false;
    host.OnProcessEvents = [&] { cancel = true; };
    // A cancel is not a failure: the result is a byte count and not -1, and no box is raised.
    EXPECT_EQ(device.UploadWaveform(file, &cancel), 65536);
    EXPECT_EQ(std::count(visa.Lines.begin(), visa.Lines.end(), "*OPC?"), 0);
}

TEST_F(UploadTest, BadNamesAndFilesFailBeforeAnythingIsSent) {
    Torvel::PromptScript prompts;
    visa.Answer("SYSTem:SIGNature?", {"0"});
    struct Case {
        QString name;
        QString path;
        int headerSize;
    };
    // The first two names are refused for their characters and the third path does not exist. In
    // the last case an offset of 99 in a file of 100 bytes leaves a single byte, too little for
    // any samples.
    const QString good = Write(QByteArray(100, 'x'));
    const Case cases[] = {{QStringLiteral("a\";*RST;\"b.wv"), good, 0},
                          {QStringLiteral("a\n.wv"), good, 0},
                          {QStringLiteral("a.wv"), dir.filePath(QStringLiteral("missing")), 0},
                          {QStringLiteral("a.wv"), good, 99}};
    for (const Case& c : cases) {
        // Each failure uses up one answer, so one is queued for every case.
        prompts.Reply(Torvel::pbYes);
        SWaveFormFile file;
        file.Name = c.name;
        file.Path = c.path;
        file.Type = c.headerSize ? 3 : 1;
        file.DataOffset = c.headerSize;
        visa.Lines.clear();
        bool cancel = false;
        EXPECT_EQ(device.UploadWaveform(file, &cancel), -1) << c.name.toStdString();
        // The reconnection after the box does send lines, so the list cannot be empty. Only the
        // commands of the player and of the memory are looked for.
        EXPECT_EQ(std::count_if(visa.Lines.begin(), visa.Lines.end(),
                                [](const std::string& l) {
                                    return l.rfind("RADio", 0) == 0 || l.rfind("MEM", 0) == 0;
                                }),
                  0);
        EXPECT_EQ(prompts.Last().text.left(21), QStringLiteral("Ошибка загрузки файла"));
    }
    // An empty file fails silently.
    SWaveFormFile empty;
    empty.Name = QStringLiteral("e.wv");
    // This overwrites the file used by the cases above, which is possible only because they are
    // finished. The count below shows that an empty file fails without a box.
    empty.Path = Write(QByteArray());
    const int before = prompts.Count();
    bool cancel = false;
    EXPECT_EQ(device.UploadWaveform(empty, &cancel), -1);
    EXPECT_EQ(prompts.Count(), before);
}

TEST_F(UploadTest, SequenceDefinition) {
    SWaveFormFile seq;
    seq.Name = QStringLiteral("demo.seq");
    seq.Type = 4;
    // Each entry holds a path, a repeat count and whether it is used. The second one is skipped,
    // the directory is cut off "/data/a.wv", and the repeat count follows each name.
    seq.Files = {{QStringLiteral("/data/a.wv"), 2, true},
                 {QStringLiteral("/data/x.wv"), 5, false},
                 {QStringLiteral("b.wv"), 1, true}};
    EXPECT_EQ(BuildSequenceDefinition(seq),
              QStringLiteral("\"SEQ:demo.seq\",\"WFM1:a.wv\",2,\"WFM1:b.wv\",1"));
    visa.Answer("*OPC?", {"+1"});
    // The definition goes out in one command after the player has been switched off, and the
    // upload succeeds once the completion query answers +1.
    EXPECT_EQ(device.UploadSequence(BuildSequenceDefinition(seq)), 0);
    EXPECT_EQ(
        visa.Commands(),
        (Lines{"RADio:ARB:STATe OFF",
               "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:demo.seq\",\"WFM1:a.wv\",2,\"WFM1:b.wv\",1"}));
}

} // namespace
