// The simulator over TCP: traffic log, blocks split across writes, waveform
// memory, sessions shared by connections, several clients and injected faults.
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>

namespace p9ksim {
namespace {

std::string Block(const std::string& data) {
    const std::string len = std::to_string(data.size());
    return "#" + std::to_string(len.size()) + len + data;
}

std::string Samples(size_t size) {
    std::string data(size, '\0');
    std::mt19937 rng(42);
    for (char& c : data)
        c = static_cast<char>(rng());
    return data;
}

TEST_F(SimTest, LogsEveryLineExactly) {
    SimLink link(sim.Port());
    EXPECT_EQ(link.Query("*IDN?"), "Torvel,P9K,100234,1.0.3");
    link.Write("SOURce:FREQuency:CW 1000000000");
    EXPECT_EQ(link.Query("SOURce:FREQuency:CW?"), "1000000000");
    EXPECT_EQ(sim->Get("SOURce:FREQuency:CW"), "1000000000");
    EXPECT_EQ(sim->CommandLog(),
              (std::vector<std::string>{"*IDN?", "SOURce:FREQuency:CW 1000000000", "SOURce:FREQuency:CW?"}));
    sim->ClearLog();
    EXPECT_TRUE(sim->CommandLog().empty());
}

TEST_F(SimTest, LogCallbackSeesBlocksAsTheirSize) {
    std::vector<std::string> seen;
    std::mutex m;
    sim->SetLogCallback([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(line);
    });
    SimLink link(sim.Port());
    link.Send("MEMory:DATA \"WFM1:tone.wv\", " + Block(Samples(4096)) + "\n");
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"MEMory:DATA \"WFM1:tone.wv\", <block 4096>", "*OPC?"}));
}

TEST_F(SimTest, BlockSplitAcrossWritesLandsInMemoryWhole) {
    const std::string data = Samples(200000); // holds line feeds
    const std::string message = "MEMory:DATA \"WFM1:tone.wv\", " + Block(data) + "\n";
    SimLink link(sim.Port());
    // Uneven pieces, the first ones cutting the block header apart.
    std::mt19937 rng(7);
    size_t pos = 0;
    for (size_t piece : {size_t(20), size_t(9), size_t(1), size_t(1), size_t(3)}) {
        ASSERT_TRUE(link.Send(message.substr(pos, piece)));
        pos += piece;
    }
    while (pos < message.size()) {
        const size_t piece = std::min<size_t>(message.size() - pos, 1 + rng() % 70000);
        ASSERT_TRUE(link.Send(message.substr(pos, piece)));
        pos += piece;
    }
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    EXPECT_EQ(link.Query("MEMory:CATalog:WFM?"),
              "200000," + std::to_string((64u << 20) - 200000) + ",\"tone.wv,WFM,200000\"");
    const auto stored = sim->FindWaveform("tone.wv");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, data);
    EXPECT_EQ(link.Query("SYST:ERR?"), "+0,\"No error\"");
}

TEST_F(SimTest, LongLinesAreServed) {
    SimLink link(sim.Port());
    const std::string signature(1100 * 1024, 'S');
    ASSERT_TRUE(link.Write("SYSTem:SIGNature " + signature));
    // Generous time: a sanitizer build on a busy machine parses slowly. The
    // comparison avoids printing a mebibyte on failure.
    const std::string reply = link.Query("SYSTem:SIGNature?", 60000);
    EXPECT_EQ(reply.size(), signature.size());
    EXPECT_TRUE(reply == signature) << reply.substr(0, 80);
}

TEST_F(SimTest, BadInputKeepsTheConnection) {
    SimLink link(sim.Port());
    link.Send(std::string("\x00\xff$$ junk\n", 10));
    link.Write("FREQ 1e30");
    link.Write("MEM:DATA \"WFM1:x\", #9");
    link.Write("");
    EXPECT_EQ(link.Query("*IDN?"), "Torvel,P9K,100234,1.0.3");
    EXPECT_EQ(link.Query("SYST:ERR:COUN?"), "3");
}

TEST_F(SimTest, SignatureBelongsToTheInstrument) {
    {
        SimLink first(sim.Port());
        first.Write("SYSTem:SIGNature 0302241405091234");
        EXPECT_EQ(first.Query("*OPC?"), "+1");
    }
    SimLink second(sim.Port());
    EXPECT_EQ(second.Query("SYSTem:SIGNature?"), "0302241405091234");
    sim->SetWrongSignature(true);
    EXPECT_NE(second.Query("SYSTem:SIGNature?"), "0302241405091234");
    sim->ClearFaults();
    EXPECT_EQ(second.Query("SYSTem:SIGNature?"), "0302241405091234");
}

TEST_F(SimTest, ServesSeveralClientsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            SimLink link(sim.Port());
            const std::string root = "TRIGger:AUXiliary" + std::string(t % 2 ? "2" : "") + ":OUTPut:ENABle";
            for (int i = 0; i < 50; ++i)
                if (link.Query("*IDN?") == "Torvel,P9K,100234,1.0.3" && link.Query(root + "?").size() == 1)
                    ++good;
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(good.load(), 200);
}

TEST_F(SimTest, WaveformMemoryCataloguesSelectsAndDeletes) {
    SimLink link(sim.Port());
    link.Send("MEM:DATA \"WFM1:a.wv\", " + Block(Samples(400)) + "\n");
    link.Send("MEM:DATA \"WFM1:b.wv\", " + Block(Samples(800)) + "\n");
    link.Write("SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:demo.seq\",\"WFM1:a.wv\",2,\"WFM1:b.wv\",1");
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    const std::string free = std::to_string((64u << 20) - 1200);
    EXPECT_EQ(link.Query("MEM:CAT:WFM?"), "1200," + free + ",\"a.wv,WFM,400\",\"b.wv,WFM,800\"");
    EXPECT_EQ(link.Query("MEM:CAT:SEQ?"), "1200," + free + ",\"demo.seq,SEQ,2\"");
    EXPECT_EQ(link.Query("RAD:ARB:SEQ:MWAV? \"SEQ:demo.seq\""),
              "\"SEQ:demo.seq\",\"WFM1:a.wv\",2,\"WFM1:b.wv\",1");

    link.Write("SOURce:RADio:ARB:WAVeform \"SEQ:demo.seq\"");
    EXPECT_EQ(link.Query("RAD:ARB:WAV?"), "\"SEQ:demo.seq\"");
    link.Write("SOURce:RADio:ARB:WAVeform \"WFM1:b.wv\"");
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    EXPECT_EQ(sim->SelectedWaveform(), "WFM1:b.wv");

    link.Write("MEMory:DELete:NAME \"WFM1:b.wv\"");
    EXPECT_EQ(link.Query("MEM:CAT:WFM?"), "400," + std::to_string((64u << 20) - 400) + ",\"a.wv,WFM,400\"");
    EXPECT_EQ(link.Query("RAD:ARB:WAV?"), "\"\"");
    link.Write("MEMory:DELete:WFM");
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    EXPECT_TRUE(sim->FindSequence("demo.seq").has_value());
    link.Write("MEMory:DELete:SEQ");
    EXPECT_EQ(link.Query("MEM:CAT:SEQ?"), "0," + std::to_string(64u << 20) + ",\"\"");
    EXPECT_EQ(link.Query("SYST:ERR?"), "+0,\"No error\"");
}

TEST_F(SimTest, WaveformHeaderValuesAndMarkers) {
    SimLink link(sim.Port());
    link.Send("MEMory:DATA \"WFM1:tone.wv\", " + Block(Samples(400)) + "\n"); // 100 samples
    link.Write("SOURce:RADio:ARB:HEADer:SCLock:RATE \"WFM1:tone.wv\", 100000000");
    link.Write("SOURce:RADio:ARB:MARKer:SET \"WFM1:tone.wv\",1,0,99,0");
    link.Write("SOURce:RADio:ARB:MARKer:SET \"WFM1:tone.wv\",2,10,19,0");
    link.Write("SOURce:RADio:ARB:HEADer:RMS \"WFM1:tone.wv\",0.707");
    link.Write("SOURce:RADio:ARB:HEADer:SCALing \"WFM1:tone.wv\",70.5");
    EXPECT_EQ(link.Query("RAD:ARB:HEAD:SCL:RATE? \"WFM1:tone.wv\""), "100000000");
    EXPECT_EQ(link.Query("SYST:ERR?"), "+0,\"No error\"");
    const auto w = sim->FindWaveform("tone.wv");
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->clock, 100e6);
    EXPECT_EQ(w->rms, 0.707);
    EXPECT_EQ(w->scaling, 70.5);
    ASSERT_EQ(w->markers.size(), 2u);
    EXPECT_EQ(w->markers[1].marker, 2);
    EXPECT_EQ(w->markers[1].first, 10);
    EXPECT_EQ(w->markers[1].last, 19);

    // Past the last sample, or on a waveform that is not there.
    link.Write("SOURce:RADio:ARB:MARKer:SET \"WFM1:tone.wv\",1,0,100,0");
    link.Write("SOURce:RADio:ARB:HEADer:RMS \"WFM1:none.wv\",0.5");
    EXPECT_EQ(link.Query("SYST:ERR?;SYST:ERR?"), "-222,\"Data out of range\";-256,\"File name not found\"");
}

TEST(SimMemory, FullMemoryRefusesAndReplacingFreesTheOldCopy) {
    SimOptions options;
    options.memoryBytes = 1000;
    SimFixture sim(options);
    SimLink link(sim.Port());
    link.Send("MEM:DATA \"WFM1:a\", " + Block(Samples(600)) + "\n");
    link.Send("MEM:DATA \"WFM1:b\", " + Block(Samples(600)) + "\n");
    EXPECT_EQ(link.Query("SYST:ERR?"), "-225,\"Out of memory\"");
    link.Send("MEM:DATA \"WFM1:a\", " + Block(Samples(900)) + "\n");
    EXPECT_EQ(link.Query("MEM:CAT:WFM?"), "900,100,\"a,WFM,900\"");
    // A block beyond the whole memory is read past; the link stays usable.
    link.Send("MEM:DATA \"WFM1:c\", " + Block(Samples(5000)) + "\n");
    EXPECT_EQ(link.Query("SYST:ERR?"), "-223,\"Too much data\"");
    EXPECT_EQ(link.Query("*OPC?"), "+1");
}

TEST_F(SimTest, InjectedErrorsComeOutOfTheQueue) {
    sim->PushErrors({-32740, 106, 328, 628});
    SimLink link(sim.Port());
    EXPECT_EQ(link.Query("*ESR? "), "8");
    EXPECT_EQ(link.Query("SYSTem:ERRor:COUNt? "), "4");
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i)
        codes.push_back(std::stoi(link.Query("SYSTem:ERRor?")));
    EXPECT_EQ(codes, (std::vector<int>{-32740, 106, 328, 628}));
}

TEST_F(SimTest, StalledAndGarbageReplies) {
    SimLink link(sim.Port());
    sim->StallNextReplies(1);
    std::string reply;
    link.Write("*IDN?");
    EXPECT_FALSE(link.ReadLine(reply, 300));
    sim->GarbageReplies(1);
    EXPECT_NE(link.Query("*IDN?"), "Torvel,P9K,100234,1.0.3");
    EXPECT_EQ(link.Query("*IDN?"), "Torvel,P9K,100234,1.0.3");
    // Silent after one reply: the identity comes, nothing after it.
    sim->SilentAfterReplies(1);
    EXPECT_EQ(link.Query("*IDN?"), "Torvel,P9K,100234,1.0.3");
    link.Write("SYSTem:ERRor?");
    EXPECT_FALSE(link.ReadLine(reply, 300));
    link.Write("*IDN?");
    EXPECT_FALSE(link.ReadLine(reply, 300));
}

// Garbage after one reply: the identity comes, and every query after it is
// answered with the same line of control bytes, quotes and a command.
TEST_F(SimTest, GarbageAfterReplies) {
    SimLink link(sim.Port());
    sim->GarbageAfterReplies(1);
    EXPECT_EQ(link.Query("*IDN?"), "Torvel,P9K,100234,1.0.3");
    const std::string garbage("\x00\xff;\"\r garbage \x1b[31m ;*RST", 25);
    for (const char* query : {"SYSTem:ERRor?", "SOURce:FREQuency? max", "*IDN?"})
        EXPECT_EQ(link.Query(query), garbage) << query;
    // A command without a reply gets none.
    link.Write("*CLS");
    EXPECT_EQ(link.Query("*OPC?"), garbage);
}

TEST_F(SimTest, SlowRepliesAndSlowReading) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    SimLink link(sim.Port());
    sim->SetReplyDelay(150);
    auto start = steady_clock::now();
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    EXPECT_GE(steady_clock::now() - start, milliseconds(150));
    sim->SetReplyDelay(0);

    // The pause comes once, after the given number of bytes.
    sim->PauseReading(10, 600);
    link.Write("*CLS");
    start = steady_clock::now();
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    EXPECT_GE(steady_clock::now() - start, milliseconds(600));
    EXPECT_EQ(link.Query("*OPC?", 500), "+1");
}

// The stall inside a block, asked for over a control link, holds the block
// up and still stores it whole.
TEST_F(SimTest, StallInsideABlockKeepsTheBlock) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    SimLink control(sim.Port());
    SimLink link(sim.Port());
    control.Write("SIMulator:FAULt:BLOCk 100000,400");
    EXPECT_EQ(control.Query("*OPC?"), "+1");
    // A line without a block does not set it off.
    EXPECT_EQ(link.Query("*OPC?"), "+1");

    const std::string data = Samples(300000);
    const auto start = steady_clock::now();
    ASSERT_TRUE(link.Send("MEMory:DATA \"WFM1:a.wv\", " + Block(data) + "\n"));
    EXPECT_EQ(link.Query("*OPC?", 3000), "+1");
    EXPECT_GE(steady_clock::now() - start, milliseconds(400));
    const auto stored = sim->FindWaveform("a.wv");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, data);

    EXPECT_EQ(link.Query("SYST:ERR?"), "+0,\"No error\"");
}

TEST_F(SimTest, DroppedAndRefusedConnections) {
    SimLink link(sim.Port());
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    sim->DropOnNextCommand(1);
    link.Write("*IDN?");
    EXPECT_TRUE(link.WaitClosed());

    ASSERT_TRUE(link.Connect(sim.Port()));
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    sim->DropConnections();
    EXPECT_TRUE(link.WaitClosed());

    sim->RefuseConnections(true);
    EXPECT_FALSE(link.Connect(sim.Port()));
    sim->RefuseConnections(false);
    ASSERT_TRUE(link.Connect(sim.Port()));
    EXPECT_EQ(link.Query("*OPC?"), "+1");
}

TEST_F(SimTest, ControlCommandsInjectFaultsOutOfProcess) {
    SimLink control(sim.Port());
    SimLink link(sim.Port());
    // Each control line is followed by a query so that it is done before the other link goes on.
    control.Write("SIMulator:FAULt:ERRor 106,628");
    EXPECT_EQ(control.Query("*OPC?"), "+1");
    EXPECT_EQ(link.Query("SYST:ERR:COUN?"), "2");
    control.Write("SIMulator:FAULt:SIGNature ON");
    EXPECT_EQ(control.Query("*OPC?"), "+1");
    link.Write("SYST:SIGN abc");
    EXPECT_EQ(link.Query("SYST:SIGN?"), "FOREIGNabc");
    control.Write("SIM:FAUL:CLE");
    EXPECT_EQ(control.Query("*OPC?"), "+1");
    EXPECT_EQ(link.Query("SYST:SIGN?"), "abc");
    link.Write("FREQ 2e9");
    EXPECT_EQ(link.Query("*OPC?"), "+1");
    EXPECT_EQ(control.Query("SIMulator:STATe? \"SOURce:FREQuency:CW\""), "2000000000");

    control.Write("SIMulator:FAULt:DROP:NEXT");
    EXPECT_EQ(control.Query("*OPC?"), "+1");
    link.Write("*IDN?");
    EXPECT_TRUE(link.WaitClosed());
    EXPECT_EQ(control.Query("*OPC?"), "+1");
    control.Write("SIMulator:FAULt:DROP");
    EXPECT_TRUE(control.WaitClosed());
}

// Each control line, refused for what it asks, adds one entry to an empty error queue.
void ExpectEachQueuesAnError(SimLink& link, std::initializer_list<const char*> lines) {
    int count = 0;
    for (const char* line : lines) {
        link.Write(line);
        EXPECT_EQ(link.Query("SYSTem:ERRor:COUNt?"), std::to_string(++count)) << line;
    }
}

TEST_F(SimTest, HeldSettingsTakeWritesSilentlyAndAnswerTheHeldReply) {
    SimLink link(sim.Port());
    link.Write("SIMulator:HOLD \"SOURce:ROSCillator:SOURce\",\"INT\"");
    link.Write("ROSC:SOUR EXT");
    EXPECT_EQ(link.Query(":SOURce:ROSCillator:SOURce?"), "INT");
    EXPECT_EQ(link.Query("SYSTem:ERRor:COUNt?"), "0");
    link.Write("FREQ 2e9"); // other settings go on as before
    EXPECT_EQ(link.Query("FREQ?"), "2000000000");
    ExpectEachQueuesAnError(link, {"SIMulator:HOLD \"NOSuch:HEADer\",\"1\"", "SIMulator:HOLD \"*IDN\",\"x\"",
                                   "SIMulator:HOLD \"FREQ\""});
    link.Write("SIMulator:HOLD:CLEar");
    EXPECT_EQ(link.Query("ROSC:SOUR?"), "INT"); // the write while held was not taken
    link.Write("ROSC:SOUR EXT");
    EXPECT_EQ(link.Query("ROSC:SOUR?"), "EXT");
}

TEST_F(SimTest, RefusedCommandsKeepTheirValueQueueTheirCodeAndEndAfterTheirCount) {
    SimLink link(sim.Port());
    link.Write("FREQ 2e9");
    link.Write("MEMory:DATA \"WFM1:a.wv\",#13abc");
    // Any spelling of the header is refused; queries answer what is held.
    link.Write("SIMulator:REFuse:COMMand \"SOURce:FREQuency:CW\",-222,2");
    link.Write("SIMulator:REFuse:COMMand \"MEM:DATA\",-225");
    link.Write(":SOURce:FREQuency:CW 3e9");
    EXPECT_EQ(link.Query("FREQ?"), "2000000000");
    EXPECT_EQ(link.Query("SYSTem:ERRor?"), "-222,\"Data out of range\"");
    link.Write("freq:cw 4e9");
    EXPECT_EQ(link.Query("SYSTem:ERRor?"), "-222,\"Data out of range\"");
    EXPECT_EQ(link.Query("FREQ?"), "2000000000");
    link.Write("FREQ 5e9"); // its two refusals are spent
    EXPECT_EQ(link.Query("FREQ?"), "5000000000");
    for (int i = 0; i < 3; ++i) { // no count: every time
        link.Write("MEMory:DATA \"WFM1:b.wv\",#13xyz");
        EXPECT_EQ(link.Query("SYSTem:ERRor?"), "-225,\"Out of memory\"");
    }
    EXPECT_FALSE(sim->FindWaveform("b.wv").has_value());
    EXPECT_TRUE(sim->FindWaveform("a.wv").has_value());
    EXPECT_EQ(link.Query("SYSTem:ERRor:COUNt?"), "0");

    ExpectEachQueuesAnError(
        link, {"SIMulator:REFuse:COMMand \"NOSuch:HEADer\",-221", "SIMulator:REFuse:COMMand \"*IDN\",-221",
               "SIMulator:REFuse:COMMand \"FREQ\"", "SIMulator:REFuse:COMMand \"FREQ\",-221,-1"});
    link.Write("*CLS");
    link.Write("SIMulator:REFuse:COMMand:CLEar");
    link.Write("MEMory:DATA \"WFM1:b.wv\",#13xyz");
    EXPECT_EQ(link.Query("SYSTem:ERRor:COUNt?"), "0");
    EXPECT_TRUE(sim->FindWaveform("b.wv").has_value());

    ASSERT_TRUE(sim->RefuseCommand("OUTPut:STATe", -221, 1));
    EXPECT_FALSE(sim->RefuseCommand("NOSuch", -221, 1));
    link.Write("OUTP ON");
    EXPECT_EQ(link.Query("OUTP?"), "0");
    EXPECT_EQ(link.Query("SYSTem:ERRor?"), "-221,\"Settings conflict\"");
}

} // namespace
} // namespace p9ksim
