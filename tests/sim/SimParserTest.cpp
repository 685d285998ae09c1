// The simulator's command parser and instrument state, run in process.
#include "Instrument.h"
#include "MessageFramer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace p9ksim {
namespace {

std::string Ask(Instrument& inst, const std::string& line) {
    std::string reply = inst.ExecuteLine(line);
    if (!reply.empty() && reply.back() == '\n')
        reply.pop_back();
    return reply;
}

std::vector<int> ErrorCodes(const Instrument& inst) {
    std::vector<int> codes;
    for (const ErrorEntry& e : inst.Errors())
        codes.push_back(e.code);
    return codes;
}

struct RoundTrip {
    const char* set;
    const char* query;
    const char* reply;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.set;
}

class SettingRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SettingRoundTrip, ReadsBackInTheLayersForm) {
    Instrument inst;
    const RoundTrip& c = GetParam();
    EXPECT_EQ(inst.ExecuteLine(c.set), "");
    EXPECT_EQ(Ask(inst, c.query), c.reply);
    EXPECT_TRUE(inst.Errors().empty()) << inst.Errors().front().code << " " << inst.Errors().front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SettingRoundTrip,
    ::testing::Values(
        // Long and short forms, any case, optional leading colon and "SOURce:".
        RoundTrip{"SOURce:FREQuency:CW 1000000000", "SOURce:FREQuency:CW?", "1000000000"},
        RoundTrip{"sour:freq:cw 2.5e9", "FREQ?", "2500000000"},
        RoundTrip{":FREQUENCY:CW 3000000", "source:frequency:cw?", "3000000"},
        RoundTrip{"SOURce:POWer:LEVel -10.25", "POW?", "-10.25"},
        RoundTrip{"SOURce:SWEep:POINts 5001", "SWE:POIN?", "5001"},
        RoundTrip{"SOURce:SWEep:DWELl 0.00125", "SWEEP:DWELL?", "0.00125"},
        RoundTrip{"SOURce:DM:IQADjustment:SKEW 0.000000000002", "DM:IQAD:SKEW?", "2e-12"},
        RoundTrip{"SOURce:MODulation:FM:DEViation 5000.25", "FM:DEV?", "5000.25"},
        // Keywords read back in their short upper-case form...
        RoundTrip{"SOURce:LIST:MODE MANual", "SOUR:LIST:MODE?", "MAN"},
        RoundTrip{"TRIGger:AUXiliary:INTerval POINt", "TRIG:AUX:INT?", "POIN"},
        RoundTrip{"SOURce:MODulation:PULM:EXTernal:POLarity inverted", "SOURce:PULM:EXTernal:POLarity?",
                  "INV"},
        RoundTrip{"ROSCillator:SOURce EXTernal", "SOUR:ROSC:SOUR?", "EXT"},
        RoundTrip{"SOURce:POWer:ATTenuation:MODE SAVing", "POW:ATT:MODE?", "SAV"},
        RoundTrip{"TRIGger:SEQuence:Source BUS", "TRIG:SOUR?", "BUS"},
        RoundTrip{"SOURce:DM:POLarity:ALL INVert", "DM:POL?", "INV"},
        RoundTrip{"SOURce:POWer:ALC:BANDwidth MIDDle", "POW:ALC:BAND?", "MIDD"},
        RoundTrip{"RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE FREE", "RAD:ARB:TRIG:TYPE:CONT:TYPE?", "FREE"},
        RoundTrip{"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe TRIangle", "AM:INT:FUNC:SHAP?", "TRI"},
        RoundTrip{":SOURce:MODulation:PULM:SOURce:INTernal PTRain", "PULM:SOUR:INT?", "PTR"},
        // ...except the second sync output's markers.
        RoundTrip{"TRIGger:AUXiliary2:INTerval MARKer2", "TRIG:AUX2:INT?", "MARKER2"},
        // Booleans read back as 1 and 0.
        RoundTrip{"OUTPut:STATe ON", "OUTP?", "1"},
        RoundTrip{"SOURce:MODulation:PULM:STATe off", "PULM:STAT?", "0"},
        RoundTrip{"SOURce:RADio:ARB:NOISe:STATe 1", "RAD:ARB:NOIS:STAT?", "1"},
        RoundTrip{"SOURce:POWer:LEVel:ATTenuation 20", "SOUR:POW:ATT:AUTO?", "0"},
        // Several values, several units, relative headers after ";".
        RoundTrip{"SOURce:LIST:FREQuency 1000000, 2000000.5, 3e6", "LIST:FREQ?", "1000000,2000000.5,3000000"},
        RoundTrip{"SOURce:LIST:POWer -1, -2.5", "SOURce:LIST:POWer:POINts?", "2"},
        RoundTrip{"FREQ 1e9;:POW -5", "POW?", "-5"},
        RoundTrip{"SOUR:FREQ:STAR 1e9;STOP 2e9", "FREQ:STOP?", "2000000000"},
        RoundTrip{"FREQ MAX", "FREQ?", "20000000000"},
        RoundTrip{"SYSTem:SIGNature 0302241405091234", "SYST:SIGN?", "0302241405091234"}));

struct QueryCase {
    const char* query;
    const char* reply;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.query;
}

class FixedReply : public ::testing::TestWithParam<QueryCase> {};

TEST_P(FixedReply, AnswersExactly) {
    Instrument inst;
    EXPECT_EQ(Ask(inst, GetParam().query), GetParam().reply);
    EXPECT_TRUE(inst.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Queries, FixedReply,
                         ::testing::Values(QueryCase{"*IDN?", "Torvel,P9K,100234,1.0.3"},
                                           QueryCase{"*OPC?", "+1"},
                                           QueryCase{"SYSTem:ERRor?", "+0,\"No error\""},
                                           QueryCase{"*ESR? ", "0"}, QueryCase{"SYSTem:ERRor:COUNt? ", "0"},
                                           QueryCase{"SOURce:FREQuency? max", "20000000000"},
                                           QueryCase{"SOURce:FREQuency? min", "100000"},
                                           QueryCase{"SOURce:POWer:LEVel? max", "20"},
                                           QueryCase{"SOURce:POWer:LEVel? MINimum", "-130"},
                                           QueryCase{"SOURce:SWEep:POINts? max", "100001"},
                                           QueryCase{"SOURce:LIST:FREQuency:POINts? max", "2501"},
                                           QueryCase{"SOURce:POWer:LEVel:ATTenuation? max", "70"},
                                           QueryCase{":SOURce:MODulation:PULM:INTernal:PERiod? min", "2e-08"},
                                           QueryCase{":SOURce:MODulation:PULM:INTernal:PWIDth? max", "42"},
                                           QueryCase{"RADio:ARB:SCLock:RATE? MAXimum ", "200000000"},
                                           QueryCase{"SOURce:FREQuency:CW? def", "1000000000"},
                                           QueryCase{"FREQ?;POW?", "1000000000;-10"},
                                           QueryCase{"MEMory:CATalog:WFM?", "0,67108864,\"\""}));

struct BadLine {
    const char* line;
    int code;
};

void PrintTo(const BadLine& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.line));
}

class BadInput : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadInput, QueuesOneErrorAndKeepsTheState) {
    Instrument inst;
    const std::string before = inst.Get("SOURce:FREQuency:CW");
    EXPECT_EQ(inst.ExecuteLine(GetParam().line), "");
    EXPECT_EQ(ErrorCodes(inst), std::vector<int>{GetParam().code});
    EXPECT_EQ(inst.Get("SOURce:FREQuency:CW"), before);
    EXPECT_EQ(Ask(inst, "*IDN?"), "Torvel,P9K,100234,1.0.3");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadInput,
    ::testing::Values(BadLine{"FREQ 1e12", -222}, BadLine{"FREQ -1", -222}, BadLine{"FREQ abc", -104},
                      BadLine{"FREQ nan", -104}, BadLine{"FREQ inf", -104}, BadLine{"FREQ 0x10", -104},
                      BadLine{"FREQ 1e", -104}, BadLine{"FREQ", -109}, BadLine{"FREQ 1,2", -108},
                      BadLine{"FREQ:CW 1e9,,2", -109}, BadLine{"FREQ? 5", -108},
                      BadLine{"BOGUS:HEADER 1", -113}, BadLine{"FREQU 1e9", -113}, BadLine{"*IDN", -113},
                      BadLine{"ABOR?", -113}, BadLine{":::", -102}, BadLine{"FREQ:9 1", -102},
                      BadLine{"\x7f\x80 x", -102}, BadLine{"OUTP:STAT MAYBE", -224},
                      BadLine{"TRIG:AUX:INT MARKer1", -224}, BadLine{"SYST:SIGN \"unterminated", -151},
                      BadLine{"MEM:DATA \"WFM1:x\", 5", -104}, BadLine{"RAD:ARB:WAV \"WFM1:missing\"", -256},
                      BadLine{"MEM:DEL:NAME \"WFM1:missing\"", -256},
                      BadLine{"PULM:INT:TRA:OFFT 0.000001, -0.000001", -222},
                      BadLine{"SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:s.seq\"", -109},
                      BadLine{"TRIGger:SEQuence:Source ", -109}, BadLine{"SIM:FAUL:DEL -5", -222}));

TEST(SimParser, ListLongerThanTheInstrumentTakesIsRefused) {
    Instrument inst;
    std::string line = "SOURce:LIST:FREQuency ";
    for (int i = 0; i < 2502; ++i)
        line += (i ? ", " : "") + std::to_string(1e6 + i);
    inst.ExecuteLine(line);
    EXPECT_EQ(ErrorCodes(inst), std::vector<int>{-223});
    EXPECT_EQ(Ask(inst, "LIST:FREQ:POIN?"), "0");
}

TEST(SimParser, ErrorsSetTheirEventStatusBitsWhileQueued) {
    struct Case {
        const char* line;
        int bit;
    };
    for (const Case& c : {Case{"FREQ 1e12", 16}, Case{"BOGUS", 32}, Case{"SIM:FAUL:ERR 106", 8},
                          Case{"SIM:FAUL:ERR -32740", 8}, Case{"SIM:FAUL:ERR -410", 4}}) {
        Instrument inst;
        inst.ExecuteLine(c.line);
        EXPECT_EQ(Ask(inst, "*ESR?"), std::to_string(c.bit)) << c.line;
        // Reading the register does not hide entries still in the queue.
        EXPECT_EQ(Ask(inst, "*ESR?"), std::to_string(c.bit)) << c.line;
        Ask(inst, "SYST:ERR?");
        EXPECT_EQ(Ask(inst, "*ESR?"), "0") << c.line;
    }
}

TEST(SimParser, EventStatusBitSevenFollowsTheRfOutput) {
    Instrument inst;
    inst.ExecuteLine("OUTPut:STATe ON");
    EXPECT_EQ(Ask(inst, "*ESR? "), "128");
    inst.ExecuteLine("SIM:FAUL:ERR 328");
    EXPECT_EQ(Ask(inst, "*ESR? "), "136");
    inst.ExecuteLine("*CLS");
    EXPECT_EQ(Ask(inst, "*ESR? "), "128");
    inst.ExecuteLine("OUTPut:STATe OFF");
    EXPECT_EQ(Ask(inst, "*ESR? "), "0");
}

TEST(SimParser, ErrorQueueReadsInOrderAndReportsOverflow) {
    Instrument inst;
    inst.ExecuteLine("SIMulator:FAULt:ERRor -32740,106,328,628");
    EXPECT_EQ(Ask(inst, "SYSTem:ERRor:COUNt? "), "4");
    EXPECT_EQ(Ask(inst, "SYSTem:ERRor?"), "-32740,\"External reference lost\"");
    EXPECT_EQ(Ask(inst, "SYST:ERR:NEXT?"), "106,\"Output level unleveled\"");
    EXPECT_EQ(Ask(inst, "SYST:ERR?;SYST:ERR?"), "328,\"Frequency unlocked\";628,\"DAC overloaded\"");
    EXPECT_EQ(Ask(inst, "SYST:ERR?"), "+0,\"No error\"");

    for (int i = 0; i < 25; ++i)
        inst.ExecuteLine("BOGUS");
    EXPECT_EQ(Ask(inst, "SYST:ERR:COUN?"), "20");
    EXPECT_EQ(inst.Errors().back().code, -350);
}

TEST(SimParser, ResetRestoresSettingsButKeepsSignatureAndMemory) {
    Instrument inst;
    Message upload;
    upload.text = std::string("MEMory:DATA \"WFM1:a.wv\", ") + kBlockMark;
    upload.blocks.push_back(std::string(16, 'x'));
    inst.Execute(upload);
    inst.ExecuteLine("SYST:SIGN 123;:FREQ 5e9;:OUTP ON;:TRIG:AUX2:INT MARK1");
    inst.ExecuteLine("*RST");
    EXPECT_EQ(inst.Get("FREQ"), "1000000000");
    EXPECT_EQ(inst.Get("OUTP"), "0");
    EXPECT_EQ(inst.Get("TRIG:AUX2:INT"), "PULS");
    EXPECT_EQ(Ask(inst, "SYST:SIGN?"), "123");
    EXPECT_EQ(Ask(inst, "MEM:CAT:WFM?"), "16,67108848,\"a.wv,WFM,16\"");
}

TEST(SimParser, GetAcceptsAnySpellingOfTheHeader) {
    Instrument inst;
    inst.ExecuteLine("SOURce:POWer:LEVel -3");
    EXPECT_EQ(inst.Get("SOURce:POWer:LEVel"), "-3");
    EXPECT_EQ(inst.Get("pow"), "-3");
    EXPECT_EQ(inst.Get(":SOUR:POW:LEV:IMM:AMPL?"), "-3");
    EXPECT_EQ(inst.Get("NO:SUCH:KEY"), "");
}

TEST(SimParser, AttenuatorTurnsAutomaticOffWhenGivenAValue) {
    Instrument inst;
    EXPECT_EQ(Ask(inst, "SOURce:POWer:LEVel:ATTenuation:AUTO?"), "1");
    inst.ExecuteLine("SOURce:POWer:LEVel:ATTenuation 20");
    EXPECT_EQ(Ask(inst, "SOURce:POWer:LEVel:ATTenuation:AUTO?;:SOURce:POWer:LEVel:ATTenuation?"), "0;20");
    inst.ExecuteLine("SOURce:POWer:LEVel:ATTenuation:AUTO ON");
    EXPECT_EQ(Ask(inst, "SOUR:POW:ATT:AUTO?"), "1");
}

TEST(SimParser, PowerSearchOnceKeepsTheSearchState) {
    Instrument inst;
    inst.ExecuteLine("SOURce:POWer:ALC:SEARch ON");
    inst.ExecuteLine("SOURce:POWer:ALC:SEARch ONCE");
    EXPECT_EQ(Ask(inst, "POW:ALC:SEAR?"), "1");
    EXPECT_TRUE(inst.Errors().empty());
}

} // namespace
} // namespace p9ksim
