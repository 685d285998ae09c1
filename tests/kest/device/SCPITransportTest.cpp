// The SCPI transport against a scripted VISA transport.
#include "FakeVisa.h"
#include "text/NumberText.h"
#include "RecordingHost.h"
#include "device/EndingDeadline.h"
#include "device/SCPIReply.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <chrono>
#include <clocale>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>

namespace {

struct TransportTest : ::testing::Test {
    FakeVisa visa;
    RecordingHost host;
    TestDevice device;
};

TEST(FormatSCPINumberTest, DropsTrailingZerosAndKeepsAPoint) {
    struct Case {
        double value;
        unsigned decimals;
        const char* text;
    };
    const Case cases[] = {{5001, 0, "5001"},
                          {2.5e9, 2, "2500000000"},
                          {-10.25, 3, "-10.25"},
                          {0.00125, 6, "0.00125"},
                          {1.0, 3, "1"},
                          {0.5, 1, "0.5"},
                          {12.3456, 3, "12.346"},
                          {2.4e-12, 12, "0.000000000002"},
                          {0.0000100000000004, 12, "0.00001"},
                          {-0.0001, 2, "0"},
                          {1000.4, 0, "1000"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatSCPINumber(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
}

// The number texts sent in a comma locale, and read back as a reply.
void ExpectPointTexts(const char* where) {
    struct Case {
        double value;
        unsigned decimals;
        const char* text;
    };
    const Case cases[] = {
        {0.5, 1, "0.5"}, {-10.25, 3, "-10.25"}, {1234567.25, 2, "1234567.25"}, {2.5e9, 2, "2500000000"}};
    for (const Case& c : cases) {
        const std::string text = FormatSCPINumber(c.value, c.decimals);
        EXPECT_EQ(text, c.text) << where;
        EXPECT_EQ(scpi::ParseNumber(text, ""), c.value) << where << ": " << text;
    }
}

TEST(FormatSCPINumberTest, KeepsThePointUnderACommaNumberFormat) {
    const QLocale formerLocale;
    Torvel::SetNumberFormat({QLatin1Char(','), QChar(char16_t(0xA0))});
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ExpectPointTexts("number format \",\" with NBSP grouping");
    Torvel::UseSystemNumberFormat();
    QLocale::setDefault(formerLocale);
}

TEST(FormatSCPINumberTest, KeepsThePointUnderACommaCLocale) {
    int tried = 0;
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) == nullptr)
            continue;
        ++tried;
        ExpectPointTexts(name);
        std::setlocale(LC_NUMERIC, "C");
    }
    if (tried == 0)
        GTEST_SKIP() << "no comma locale is installed (scripts/deps.sh generates them)";
}

TEST_F(TransportTest, WriteCommandAppendsLineFeedAndCountsOnlyWholeLines) {
    EXPECT_EQ(device.WriteCommand("*RST"), 5);
    EXPECT_EQ(visa.Writes.back(), "*RST\n");
    // A time-out that still delivered the whole line counts as written ...
    visa.WriteScript.push_back({VI_ERROR_TMO, -1});
    EXPECT_EQ(device.WriteCommand("*CLS"), 5);
    // ... one that cut the line is a failure.
    visa.WriteScript.push_back({VI_ERROR_TMO, 3});
    EXPECT_EQ(device.WriteCommand("*CLS"), -1);
    visa.WriteScript.push_back({VI_ERROR_CONN_LOST, 0});
    EXPECT_EQ(device.WriteCommand("*CLS"), -1);
    EXPECT_TRUE(device.IsConnectionLost());
}

TEST_F(TransportTest, ReadResponseJoinsPiecesAndDropsTheLineFeed) {
    const std::string long3000(3000, 'x');
    visa.Reply(long3000);
    std::string reply;
    EXPECT_EQ(device.ReadResponse(reply), 953);
    EXPECT_EQ(reply, long3000);
    EXPECT_EQ(visa.ReadCalls, 3);

    const std::string exact(1023, 'y');
    visa.Reply(exact);
    EXPECT_EQ(device.ReadResponse(reply), 1024);
    EXPECT_EQ(reply, exact);
    EXPECT_EQ(visa.Timeouts.front(), 2000u);
    EXPECT_EQ(visa.Timeouts.back(), 500u);
}

TEST_F(TransportTest, ReadResponseKeepsBytesBeforeATimeOut) {
    visa.Reads.push_back({VI_ERROR_TMO, "1.23"});
    visa.Reads.push_back({VI_SUCCESS_TERM_CHAR, "45e9\n"});
    std::string reply;
    EXPECT_EQ(device.ReadResponse(reply), 5);
    EXPECT_EQ(reply, "1.2345e9");
}

TEST_F(TransportTest, ThreeTimeOutsInARowEndTheRead) {
    for (int timeouts : {2, 3}) {
        visa.Reads.clear();
        visa.Timeouts.clear();
        for (int i = 0; i < timeouts; ++i)
            visa.Reads.push_back({VI_ERROR_TMO, ""});
        visa.Reply("42");
        std::string reply;
        const int result = device.ReadResponse(reply);
        if (timeouts == 2) {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(reply, "42");
        } else {
            EXPECT_EQ(result, -1);
        }
        EXPECT_EQ(visa.Timeouts.back(), 500u) << timeouts;
    }
}

// SIGTERM comes while a reply is awaited from an instrument that has gone
// silent, and the closing time runs out during that very read (a clock that
// jumps): the read ends at its first look after the deadline, not at its
// own reply time; the session is closed, the link counts as lost, and no
// command goes out after it. So whether the reply is waited for in slices
// (a signal handler installed) or whole.
TEST(EndingTransportTest, AReadUnderWayWhenTheEndingDeadlinePassesIsCutThere) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "waited in slices" : "waited whole");
        FakeVisa visa;
        TestDevice device;
        EndingDeadline::Watch(watched);
        // Silent: every read times out. The signal comes as the third read
        // begins, and its closing time is over at once.
        const int signalled = 3;
        visa.OnRead = [&](int call) {
            if (call == signalled)
                EndingDeadline::ArmAtForTest(EndingDeadline::Clock::now());
        };
        std::string reply;
        EXPECT_EQ(device.ReadResponse(reply), -1);
        EndingDeadline::Watch(false);
        EXPECT_EQ(visa.ReadCalls, signalled);
        EXPECT_EQ(visa.Closes, 1);
        EXPECT_TRUE(device.IsConnectionLost());
        EXPECT_EQ(device.WriteCommand("OUTPut:STATe OFF"), -1);
        EXPECT_TRUE(visa.Writes.empty());
        EndingDeadline::DisarmForTest();
    }
}

// The deadline counts from the signal: armed, it lies the closing time after
// the moment it was armed, and a second signal does not move it.
TEST(EndingTransportTest, TheEndingDeadlineCountsFromTheSignal) {
    ASSERT_FALSE(EndingDeadline::Get());
    const EndingDeadline::Clock::time_point before = EndingDeadline::Clock::now();
    EndingDeadline::Arm();
    const EndingDeadline::Clock::time_point after = EndingDeadline::Clock::now();
    const std::optional<EndingDeadline::Clock::time_point> deadline = EndingDeadline::Get();
    ASSERT_TRUE(deadline);
    EXPECT_GE(*deadline, before + std::chrono::seconds(2));
    EXPECT_LE(*deadline, after + std::chrono::seconds(2));
    EndingDeadline::Arm();
    EXPECT_EQ(EndingDeadline::Get(), deadline);
    EndingDeadline::DisarmForTest();
}

TEST_F(TransportTest, ReadResponseLostConnectionSetsTheFlag) {
    visa.Reads.push_back({VI_ERROR_CONN_LOST, ""});
    std::string reply;
    EXPECT_EQ(device.ReadResponse(reply), -1);
    EXPECT_TRUE(device.IsConnectionLost());
    EXPECT_EQ(visa.Timeouts.back(), 500u);
}

TEST_F(TransportTest, SetAndVerifySendsValueThenQueryAndReturnsTheReply) {
    visa.Reply("1000000000");
    std::string value = "1000000000";
    EXPECT_EQ(device.SetAndVerify("SOURce:FREQuency:CW", value), 11);
    EXPECT_EQ(visa.Lines,
              (std::vector<std::string>{"SOURce:FREQuency:CW 1000000000", "SOURce:FREQuency:CW?"}));
    EXPECT_EQ(value, "1000000000");
}

TEST_F(TransportTest, SetAndVerifyProbesTheErrorQueueAfterAFailedWrite) {
    visa.WriteScript.push_back({VI_ERROR_IO, 0});
    visa.Reply("+0,\"No error\"");
    std::string value = "1";
    EXPECT_EQ(device.SetAndVerify("OUTPut:STATe", value), -1);
    EXPECT_EQ(visa.Lines, (std::vector<std::string>{"SYSTem:ERRor?"}));
}

TEST_F(TransportTest, HasPendingErrorComparesUpperCasedAndRejectsFullPieces) {
    struct Case {
        std::string reply;
        bool pending;
    };
    const Case cases[] = {{"+0,\"No error\"", false},
                          {"+0,\"NO ERROR\"", false},
                          {"-222,\"Data out of range\"", true},
                          {std::string(1023, 'a'), true}};
    for (const Case& c : cases) {
        visa.Reply(c.reply);
        EXPECT_EQ(device.HasPendingError(), c.pending) << c.reply.substr(0, 30);
    }
    // No reply at all: the probe failed.
    EXPECT_TRUE(device.HasPendingError());
}

TEST_F(TransportTest, QueryNumberSendsTheModeSuffixAndKeepsTheValueOnGarbage) {
    const char* const expected[] = {"SOURce:FREQuency? ", "SOURce:FREQuency? max", "SOURce:FREQuency? min",
                                    "SOURce:FREQuency? def", "SOURce:FREQuency? "};
    for (int mode = 0; mode <= 4; ++mode) {
        visa.Reply("2.5e9");
        double value = 0;
        EXPECT_EQ(device.QueryNumber("SOURce:FREQuency", &value, "HZ", mode), 0);
        EXPECT_EQ(value, 2.5e9);
        EXPECT_EQ(visa.Lines.back(), expected[mode]);
    }
    visa.Reply("garbage");
    double value = 7;
    EXPECT_EQ(device.QueryNumber("SOURce:FREQuency", &value, "HZ", 0), -1);
    EXPECT_EQ(value, 7);
}

TEST_F(TransportTest, ReadErrorQueueStopsAtTheNoErrorReply) {
    visa.Reply("3");
    visa.Reply("-222,\"Data out of range\"");
    visa.Reply("+0,\"No error\"");
    EXPECT_EQ(device.ReadErrorQueue(), 0);
    ASSERT_EQ(device.FErrors.size(), 1u);
    EXPECT_EQ(device.FErrors[0].Code, -222);
    EXPECT_EQ(device.FErrors[0].Text, QStringLiteral("Data out of range"));
    EXPECT_EQ(visa.Lines,
              (std::vector<std::string>{"SYSTem:ERRor:COUNt? ", "SYSTem:ERRor?", "SYSTem:ERRor?"}));
}

TEST_F(TransportTest, ReadErrorQueueKeepsTheListWhenTheCountFails) {
    device.FErrors.push_back({QStringLiteral("old"), 5});
    EXPECT_EQ(device.ReadErrorQueue(), -1);
    EXPECT_EQ(device.FErrors.size(), 1u);
}

TEST(ErrorEntryTest, ParsesWithBoundsChecks) {
    struct Case {
        const char* reply;
        bool entry;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"-222,\"Data out of range\"", true, -222, "Data out of range"},
        {"328,\"Lock lost\"", true, 328, "Lock lost"},
        {"no comma", false, 0, ""},
        {"5,", true, 5, ""},
        {"5,\"", true, 5, ""},
        {"5,\"\"", true, 5, ""},
        {"abc,\"text\"", true, 0, "abc,\"text\""},
        {"99999999999,\"x\"", true, 0, "99999999999,\"x\""},
        {",", true, 0, ","},
    };
    for (const Case& c : cases) {
        SSCPIError e;
        ASSERT_EQ(scpi::ParseErrorEntry(c.reply, &e), c.entry) << c.reply;
        if (c.entry) {
            EXPECT_EQ(e.Code, c.code) << c.reply;
            EXPECT_EQ(e.Text, QString::fromUtf8(c.text)) << c.reply;
        }
    }
}

// An error-queue entry is a code, a comma and the message in double quotes;
// anything else in answer to the error query is no entry.
TEST(ErrorEntryTest, TellsAnEntryFromAnyOtherReply) {
    const struct {
        std::string reply;
        bool entry;
    } cases[] = {
        {"+0,\"No error\"", true},
        {"+0,\"nO eRRoR\"", true},
        {"0,\"No error\"", true},
        {"-222,\"Data out of range\"", true},
        {"-113,\"Undefined header;SOURce:FOO\"", true},
        {"328,\"\"", true},
        {" -222 , \"Data out of range\" \r", true},
        {"-2147483648,\"x\"", true},
        {std::string("\x00\xff;\"\r garbage \x1b[31m ;*RST", 25), false},
        {"?%$GARBAGE&*", false},
        {"", false},
        {"0", false},
        {"2500000000", false},
        {"\"No error\"", false},
        {"+0,No error", false},
        {"+0,\"No error", false},
        {"+0,\"", false},
        {"+0,", false},
        {",\"No error\"", false},
        {"abc,\"text\"", false},
        {"1.5,\"text\"", false},
        {"99999999999,\"x\"", false},
        {"Torvel,P9K,100234,1.0.3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scpi::IsErrorQueueReply(c.reply), c.entry) << c.reply;
}

// The waveform memory's catalogue opens with the used and the free bytes,
// two numbers, and lists the names after them; a reply that does not open so
// is no catalogue, a number too large for any memory as much as a small one.
TEST(CatalogueReplyTest, TellsACatalogueFromAnyOtherReply) {
    const struct {
        std::string reply;
        bool catalogue;
    } cases[] = {
        {"0,1073741824,\"\"", true},
        {"4096,1073737728,\"a,WFM,1024\",\"b,WFM,3072\"", true},
        {"0,1073741824", true},
        {" 12 , 3.5E+9 ,\"x,WFM,1\"\r", true},
        {"+0,-0", true},
        {"1e400,0", true},
        {"", false},
        {std::string(100, '\0'), false},
        {std::string("\x00\xff;\"\r garbage \x1b[31m ;*RST", 25), false},
        {"0,\"No error\"", false},
        {"+0,\"No error\"", false},
        {"0", false},
        {"0,", false},
        {",0", false},
        {"0,1e", false},
        {"0x10,5", false},
        {"1 2,3", false},
        {"\"" + std::string(1000, 'x') + "\"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scpi::IsWaveMemoryCatalogueReply(c.reply), c.catalogue) << c.reply;
}

// A number reply is a number in full: one that merely opens with a digit,
// as an error entry saying no error does, is none. A setting's read-back has
// the form of the value sent: a number reads back as a number, a keyword as
// a keyword in its short or long form, or as 0 or 1 for a switch.
TEST(ReadBackTest, TellsANumberInFullAndAKeywordFromAnyOtherReply) {
    const struct {
        std::string reply;
        bool number;  // a number reply, and the read-back of a number
        bool keyword; // the read-back of a keyword
    } cases[] = {
        {"0", true, true},
        {"1", true, true},
        {"+1.00000000000000E+009", true, true},
        {"-40", true, true},
        {" 6e9 ", true, true},
        {"2e-8\r", true, true},
        {".5", true, true},
        {"1e400", true, true},
        {"INV", false, true},
        {"NORMal", false, true},
        {"ON\r", false, true},
        {"MARKER1", false, true},
        {" TRIG ", false, true},
        {"0,\"No error\"", false, false},
        {"+0,\"No error\"", false, false},
        {"5abc", false, false},
        {"1,5", false, false},
        {"1e", false, false},
        {"", false, false},
        {"\r", false, false},
        {std::string(100, '\0'), false, false},
        {std::string("\x00\xff;\"\r garbage \x1b[31m ;*RST", 25), false, false},
        {"\"DIST\"", false, false},
        {"DIST;*RST", false, false},
        {"DIST OPT", false, false},
        {"1DIST", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scpi::IsNumberText(c.reply), c.number) << c.reply;
        for (const char* sent : {"1000000000", "0.00000002", "-10"})
            EXPECT_EQ(scpi::IsReadBackOf(sent, c.reply), c.number) << sent << " / " << c.reply;
        for (const char* sent : {"inverted", "ON", "DISTortion", ""})
            EXPECT_EQ(scpi::IsReadBackOf(sent, c.reply), c.keyword) << sent << " / " << c.reply;
    }
}

TEST(IdentityTest, SplitsFromTheEnd) {
    struct Case {
        const char* reply;
        const char* serial;
        const char* model;
    };
    const Case cases[] = {{"Maker,P9K-20,1234,1.0.5", "1234", "P9K-20"},
                          {"Maker, P9K , 77 ,fw", "77", "P9K"},
                          {"a,b,c", "b", ""},
                          {"alone", "", ""},
                          {"a,b,c,d,e,f", "e", "d"}};
    for (const Case& c : cases) {
        std::string serial, model;
        scpi::SplitIdentity(c.reply, &serial, &model);
        EXPECT_EQ(serial, c.serial) << c.reply;
        EXPECT_EQ(model, c.model) << c.reply;
    }
}

TEST(MemoryNameTest, RefusesNamesThatCouldInjectCommands) {
    EXPECT_TRUE(scpi::IsSafeMemoryName(QStringLiteral("tone.wv")));
    EXPECT_TRUE(scpi::IsSafeMemoryName(QStringLiteral("сигнал 1.wv")));
    EXPECT_FALSE(scpi::IsSafeMemoryName(QStringLiteral("a\";*RST;\"b")));
    EXPECT_FALSE(scpi::IsSafeMemoryName(QStringLiteral("a\nOUTPut:STATe ON")));
    EXPECT_FALSE(scpi::IsSafeMemoryName(QStringLiteral("日本.wv")));
    EXPECT_TRUE(
        scpi::IsSafeSequenceDefinition(QStringLiteral("\"SEQ:demo.seq\",\"WFM1:a.wv\",2,\"WFM1:b.wv\",1")));
    EXPECT_TRUE(scpi::IsSafeSequenceDefinition(QStringLiteral("\"SEQ:demo.seq\"")));
    EXPECT_FALSE(scpi::IsSafeSequenceDefinition(QStringLiteral("\"SEQ:demo.seq\"\n*RST")));
    EXPECT_FALSE(scpi::IsSafeSequenceDefinition(QStringLiteral("\"SEQ:a\",\"WFM1:b\x01\",1")));
}

std::vector<char> Pattern(int size) {
    std::vector<char> data(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        data[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 3);
    return data;
}

TEST_F(TransportTest, BlockGoesInChunksOfAtMost64KiB) {
    const std::string command(26, 'C');
    const std::vector<char> data = Pattern(200000);
    bool cancel = false;
    EXPECT_EQ(device.WriteBinaryBlock(command, data.data(), 200000, &cancel), 3428);
    ASSERT_EQ(visa.Writes.size(), 4u);
    EXPECT_EQ(visa.Writes[0].size(), 65536u);
    EXPECT_EQ(visa.Writes[1].size(), 65536u);
    EXPECT_EQ(visa.Writes[2].size(), 65536u);
    EXPECT_EQ(visa.Writes[3].size(), 3428u);
    const std::string all = visa.Writes[0] + visa.Writes[1] + visa.Writes[2] + visa.Writes[3];
    EXPECT_EQ(all.substr(0, 35), command + " #6200000");
    EXPECT_EQ(all.substr(35, 200000), std::string(data.begin(), data.end()));
    EXPECT_EQ(all.back(), '\n');
    EXPECT_EQ(host.Progress, (std::vector<long long>{65536, 65536, 65536, 3428}));
    EXPECT_EQ(host.Pauses, std::vector<int>{500});
    EXPECT_EQ(visa.Timeouts.front(), 1500u);
    EXPECT_EQ(visa.Timeouts.back(), 500u);
}

TEST_F(TransportTest, ATimedOutChunkIsNotSentTwice) {
    const std::vector<char> data = Pattern(100000);
    // The second chunk times out after 1000 bytes; then one attempt makes no
    // progress at all; the upload still delivers every byte exactly once.
    visa.WriteScript = {{VI_SUCCESS, -1}, {VI_ERROR_TMO, 1000}, {VI_ERROR_TMO, 0}};
    bool cancel = false;
    EXPECT_GT(device.WriteBinaryBlock("MEMory:DATA \"WFM1:x\",", data.data(), 100000, &cancel), 0);
    std::string all;
    for (const std::string& w : visa.Writes)
        all += w;
    const std::string header = "MEMory:DATA \"WFM1:x\", #6100000";
    ASSERT_EQ(all.size(), header.size() + 100000 + 1);
    EXPECT_EQ(all.substr(header.size(), 100000), std::string(data.begin(), data.end()));
    EXPECT_EQ(std::accumulate(host.Progress.begin(), host.Progress.end(), 0LL),
              static_cast<long long>(all.size()));
    EXPECT_EQ(host.Progress.size(), visa.Writes.size());
}

// The message goes out unchanged wherever a chunk or a cut write begins and
// ends: in the header, at the edge of the data, or on the closing line feed.
TEST(BlockMessageTest, EveryByteGoesOnceWhereverTheWritesAreCut) {
    struct Case {
        const char* name;
        int length;
        std::vector<SFakeWrite> script;
    };
    // "X #5" and five digits: 9 header bytes, so 65527 data bytes end one
    // byte before a chunk boundary and leave the line feed on its own.
    const Case cases[] = {
        {"line feed alone", 65527, {}},
        {"data ends at the chunk end", 65526, {}},
        {"cut in the header", 65527, {{VI_ERROR_TMO, 4}}},
        {"cut at the data's first byte", 300, {{VI_ERROR_TMO, 7}}},
        {"cut before the line feed", 65527, {{VI_ERROR_TMO, 65536}}},
        {"cut in the data, then the rest with the line feed", 70000, {{VI_SUCCESS, -1}, {VI_ERROR_TMO, 10}}},
        {"one byte", 1, {}},
    };
    for (const Case& c : cases) {
        FakeVisa visa;
        RecordingHost host;
        TestDevice device;
        const std::vector<char> data = Pattern(c.length);
        visa.WriteScript.assign(c.script.begin(), c.script.end());
        bool cancel = false;
        EXPECT_GT(device.WriteBinaryBlock("X", data.data(), c.length, &cancel), 0) << c.name;
        const std::string digits = std::to_string(c.length);
        const std::string expected =
            "X #" + std::to_string(digits.size()) + digits + std::string(data.begin(), data.end()) + "\n";
        std::string all;
        for (const std::string& w : visa.Writes) {
            EXPECT_LE(w.size(), 65536u) << c.name;
            all += w;
        }
        EXPECT_EQ(all, expected) << c.name;
    }
}

TEST_F(TransportTest, AStalledBlockFails) {
    const std::vector<char> data = Pattern(1000);
    visa.WriteScript = {{VI_ERROR_TMO, 0}, {VI_ERROR_TMO, 0}, {VI_ERROR_TMO, 0}};
    bool cancel = false;
    EXPECT_EQ(device.WriteBinaryBlock("X", data.data(), 1000, &cancel), -1);
    EXPECT_EQ(visa.Writes.size(), 3u);
    EXPECT_EQ(visa.Timeouts.back(), 500u);
}

TEST_F(TransportTest, CancelStopsBetweenChunks) {
    const std::vector<char> data = Pattern(200000);
    bool cancel = true;
    EXPECT_EQ(device.WriteBinaryBlock("X", data.data(), 200000, &cancel), -1);
    EXPECT_TRUE(visa.Writes.empty());
    EXPECT_TRUE(host.Progress.empty());

    cancel = false;
    host.OnProcessEvents = [&] { cancel = true; };
    EXPECT_EQ(device.WriteBinaryBlock("X", data.data(), 200000, &cancel), 65536);
    EXPECT_EQ(visa.Writes.size(), 1u);
}

TEST_F(TransportTest, BlockFailsOnALostLink) {
    const std::vector<char> data = Pattern(10);
    visa.WriteScript = {{VI_ERROR_CONN_LOST, 0}};
    bool cancel = false;
    EXPECT_EQ(device.WriteBinaryBlock("X", data.data(), 10, &cancel), -1);
    EXPECT_TRUE(device.IsConnectionLost());
}

TEST_F(TransportTest, SweepControl) {
    EXPECT_GE(device.Initiate(), 0);
    EXPECT_TRUE(device.FSweepRunning);
    EXPECT_EQ(visa.Lines, (std::vector<std::string>{"INITiate:CONTinuous:ALL ON", "INITiate:IMMediate:ALL"}));
    visa.WriteScript.push_back({VI_ERROR_IO, 0});
    EXPECT_EQ(device.Abort(), -1);
    EXPECT_FALSE(device.FSweepRunning);
    EXPECT_GE(device.Trigger(), 0);
    EXPECT_EQ(visa.Lines.back(), "*TRG");
    EXPECT_EQ(device.Reserved1(), -1);
    EXPECT_EQ(device.FLastResult, -1);
}

} // namespace
