// Text lines and packets of the binary command protocol, with the fake
// protocol-description library and its Protocol.xml.
#include "PacketText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace packet_text_test {
using namespace qevisa;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Binds the dictionary lookups of the fake library found through the test's
// library path, with one dictionary session loaded from "Protocol.xml".
class FakeDictionary {
public:
    // Resolves the lookups first, then opens a dictionary session and loads the protocol file
    // under its handle. Without the library it stops early and Ready stays false, which the
    // fixture reports.
    FakeDictionary() {
        m_module = ::dlopen("libdorvane.so", RTLD_NOW | RTLD_LOCAL);
        if (m_module == nullptr)
            return;
        bind(dict.getCommandID, "GetCommandID");
        bind(dict.getParameterID, "GetParameterID");
        bind(dict.getCommandName, "GetCommandName");
        bind(dict.getParameterName, "GetParameterName");
        bind(dict.getErrorName, "GetErrorName");
        bind(dict.getParameterSize, "GetParameterSize");
        bind(dict.getParameterFract, "GetParameterFract");
        bind(m_open, "OpenSession");
        bind(m_load, "ProtLoadFromFile");
        bind(m_close, "CloseSession");
        m_open(&dict.handle);
        // The load returns 0 on success.
        m_loaded = m_load(dict.handle, "Protocol.xml") == 0;
    }
    ~FakeDictionary() {
        // The session is closed before the library is unloaded, because m_close points into that
        // library.
        if (m_close != nullptr)
            m_close(dict.handle);
        if (m_module != nullptr)
            ::dlclose(m_module);
    }
    bool Ready() const { return m_loaded; }

    KelsDictionary dict;

private:
    // The function type is deduced from the field passed in, so each field's declaration decides
    // the signature. A name the library lacks leaves the field null.
    template <typename F> void bind(F& f, const char* name) {
        f = reinterpret_cast<F>(::dlsym(m_module, name));
    }
    void* m_module = nullptr;
    bool m_loaded = false;
    std::int32_t (*m_open)(std::int32_t*) = nullptr;
    std::int32_t (*m_load)(std::int32_t, const char*) = nullptr;
    std::int32_t (*m_close)(std::int32_t) = nullptr;
};

// Builds the expected packet by hand, independently of the parser: signature at 0, command at 2,
// status at 4, BodyLen at 6, FlagA at 8, FlagB at 9, and the body from 16. Bytes 10 to 15 stay
// zero. BodyLen is a separate argument so a row can state a length the body does not have.
Bytes Header(std::uint16_t command, std::uint16_t status, std::uint16_t bodyLen, std::uint8_t flagA,
             std::uint8_t flagB, const Bytes& body = {}) {
    Bytes p(16 + body.size(), 0);
    // Writes the low byte first whatever the host's byte order: 0x8000 becomes 00 80.
    const auto put16 = [&p](std::size_t at, std::uint16_t v) {
        p[at] = static_cast<std::uint8_t>(v);
        p[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0, 0x55AA);
    put16(2, command);
    put16(4, status);
    put16(6, bodyLen);
    p[8] = flagA;
    p[9] = flagB;
    for (std::size_t i = 0; i < body.size(); ++i)
        p[16 + i] = body[i];
    return p;
}

class PacketTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing library or protocol file fails here with a message, before rows are compared
        // against an empty dictionary.
        ASSERT_TRUE(m_fake.Ready()) << "fake dictionary library or Protocol.xml missing";
    }
    const KelsDictionary& Dict() const { return m_fake.dict; }

    FakeDictionary m_fake;
};

struct ParseRow {
    const char* line;
    Bytes packet;          // empty: the line is refused
    const char* formatted; // the packet written back (expected status 0x8000), or nullptr
};

// FlagA counts the values; FlagB holds the value size in its high digit and the number of fraction
// bytes in its low one, F meaning floating point. With 0x41, 1.5 is 1.5 * 256 = 384, stored as 80
// 01 00 00. Where the size is unknown it follows from BodyLen: 8 minus 2 for the parameter code,
// over 2 values, gives 3 bytes and FlagB 0x30.
const std::vector<ParseRow>& ParseRows() {
    static const std::vector<ParseRow> rows = {
        {"FREQ = 1.5", Header(3, 0x8000, 6, 1, 0x41, {0x02, 0x01, 0x80, 0x01, 0x00, 0x00}), "FREQ = 1.5"},
        {"  freq(a=2 b=0x21)= 1 -1", Header(3, 0x8000, 6, 2, 0x21, {0x02, 0x01, 0x00, 0x01, 0x00, 0xFF}),
         "FREQ ( FlagB=0x21 ) = 1 -1"},
        {"RESET", Header(1, 0x8000, 0, 0, 0), "RESET"},
        {"RESET junk", Header(1, 0x8000, 0, 0, 0), "RESET"},
        {"RESET(status=5 id=0x10)",
         [] {
             Bytes p = Header(1, 5, 0, 0, 0);
             // The ID starts at byte 12; given as hexadecimal 0x10, it is written back in decimal
             // as 16.
             p[12] = 0x10;
             return p;
         }(),
         "RESET ( Status=0x05 ID=16 )"},
        {"RESET(status 5)", {}, nullptr},
        {"RESET(5)", {}, nullptr},
        {"RESET(status=5", {}, nullptr},
        {"FREQ = 1,2", {}, nullptr},
        {"FREQ = 1e", {}, nullptr},
        {"NOPE", {}, nullptr},
        {"NOPE = 1", {}, nullptr},
        {"FREQ = 1e-", Header(3, 0x8000, 6, 1, 0x41, {0x02, 0x01, 0x00, 0x01, 0x00, 0x00}), "FREQ = 1"},
        {"FREQ ? ", Header(4, 0x8000, 2, 0, 0x41, {0x02, 0x01}), "FREQ ?"},
        {"FREQ ! 0x10 -0.5",
         Header(7, 0x8000, 10, 2, 0x41, {0x02, 0x01, 0, 0x10, 0, 0, 0x80, 0xFF, 0xFF, 0xFF}),
         "FREQ ! 16 -0.5"},
        // A size the dictionary does not know comes from an assigned BodyLen.
        {"LEVEL(bodylen=8) = 1 2", Header(3, 0x8000, 8, 2, 0x30, {0x03, 0x01, 1, 0, 0, 2, 0, 0}),
         "LEVEL ( FlagB=0x30 ) = 1 2"},
        {"LEVEL(b=0x8f) = 1e14",
         Header(3, 0x8000, 10, 1, 0x8F, {0x03, 0x01, 0x00, 0x00, 0x90, 0x1E, 0xC4, 0xBC, 0xD6, 0x42}),
         "LEVEL ( FlagB=0x8f ) = 1e+14"},
        {"LEVEL(b=0x8f) = 0.00001",
         Header(3, 0x8000, 10, 1, 0x8F, {0x03, 0x01, 0xF1, 0x68, 0xE3, 0x88, 0xB5, 0xF8, 0xE4, 0x3E}),
         "LEVEL ( FlagB=0x8f ) = 1e-05"},
        // Bytes that no value covers are zero.
        {"RESET(bodylen=4)", Header(1, 0x8000, 4, 0, 0, {0, 0, 0, 0}), "RESET ( BodyLen=4 )"},
        {"FREQ(bodylen=10) = 1", Header(3, 0x8000, 10, 1, 0x41, {0x02, 0x01, 0, 1, 0, 0, 0, 0, 0, 0}),
         "FREQ ( BodyLen=10 FlagA=0x01 ) = 1 0"},
        // An assigned BodyLen without room for the parameter code and values.
        {"FREQ(bodylen=4) = 1.5", {}, nullptr},
        {"FREQ(bodylen=1) ?", {}, nullptr},
        // A value size derived from BodyLen that FlagB cannot hold, or below 1.
        {"LEVEL(bodylen=40) = 1", {}, nullptr},
        {"LEVEL(bodylen=1) = 1", {}, nullptr},
        {"LEVEL(bodylen=3) = 1 2", {}, nullptr},
        // Scaled values beyond 64 bits.
        {"FREQ = 1e30", {}, nullptr},
        {"LEVEL(b=0x80) = 9223372036854775808", {}, nullptr},
    };
    return rows;
}

TEST_F(PacketTextTest, LinesBecomePacketsAndBack) {
    for (const ParseRow& row : ParseRows()) {
        SCOPED_TRACE(row.line);
        // Filled beforehand, so a refusal that left the caller's old bytes in place would be
        // caught.
        Bytes packet = {1, 2, 3};
        const ViStatus status = ParsePacketText(row.line, Dict(), '\n', packet);
        if (row.packet.empty()) {
            EXPECT_EQ(status, VI_ERROR_INP_PROT_VIOL);
            EXPECT_TRUE(packet.empty());
            continue;
        }
        ASSERT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(packet, row.packet);
        // All rows that get here have a formatted text; those with nullptr are refused rows and
        // were skipped above.
        EXPECT_EQ(FormatPacketText(packet.data(), packet.size(), false, 0, Dict(), 0x8000), row.formatted);
    }
}

// This locale uses a comma as decimal separator. Number conversion that follows the locale would
// stop at the point in "1.5" and write "1,5" back.
TEST_F(PacketTextTest, CommaLocaleChangesNothing) {
    // Copied into a string, since the buffer setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
    for (const ParseRow& row : ParseRows()) {
        SCOPED_TRACE(row.line);
        Bytes packet;
        const ViStatus status = ParsePacketText(row.line, Dict(), '\n', packet);
        // A refused row has an empty packet on both sides, so this comparison covers refusals too.
        EXPECT_EQ(packet, row.packet);
        if (status == VI_SUCCESS) {
            EXPECT_EQ(FormatPacketText(packet.data(), packet.size(), false, 0, Dict(), 0x8000),
                      row.formatted);
        }
    }
    // The locale belongs to the whole process and would carry over into later tests. The checks in
    // the loop are non-fatal, so a mismatch does not skip this line.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(PacketTextTest, TerminatorEndsTheValues) {
    Bytes packet;
    ASSERT_EQ(ParsePacketText("FREQ =\r1\r2", Dict(), '\r', packet), VI_SUCCESS);
    // With a carriage return as terminator the values end right after the equals sign: FlagA is 0
    // and the body holds only the parameter code.
    EXPECT_EQ(packet, Header(3, 0x8000, 2, 0, 0x41, {0x02, 0x01}));
    ASSERT_EQ(ParsePacketText("FREQ =\r1\n2", Dict(), '\n', packet), VI_SUCCESS);
    // Here the carriage return is mere white space, so 1 is read as a value; the line feed then
    // ends the line and the 2 is ignored.
    EXPECT_EQ(packet, Header(3, 0x8000, 6, 1, 0x41, {0x02, 0x01, 0, 1, 0, 0}));
}

struct FormatRow {
    const char* name;
    Bytes packet;
    bool showAll;
    int bodyMode;
    // The status that goes without saying: a packet with this status, or this body status, does
    // not show it unless showAll is set.
    std::uint16_t expected;
    const char* line;
};

TEST_F(PacketTextTest, PacketsBecomeLines) {
    Bytes signature = Header(1, 0x8000, 0, 0, 0);
    signature[0] = 0x34;
    signature[1] = 0x12;
    // Parameter 10 carries a string after its values. The 12 bytes are the code 0A 00, the 2-byte
    // value 5 and 8 characters, chosen to need escapes; the quote at the end is written unescaped.
    const Bytes label =
        Header(3, 0, 12, 1, 0x20, {0x0A, 0x00, 0x05, 0x00, 0x00, 0x09, 0x0A, 0x0D, 0x5C, 0x01, 'A', '"'});
    // In body mode 1 the bytes of a body without a parameter are grouped by the size in FlagB: 1,
    // 2, 3 with size 2 become 0x0201 and a lone 0x03, with size 0 three single bytes. For DATA the
    // last two bytes are the body status, so 9, 7, 0 gives status 7, shown by its name Busy.
    const FormatRow rows[] = {
        {"signature", signature, false, 0, 0x8000, "RESET ( Signature=0x1234 )"},
        {"status name", Header(3, 7, 6, 1, 0x41, {0x02, 0x01, 0x80, 0x01, 0, 0}), false, 0, 0,
         "FREQ ( Status=Busy ) = 1.5"},
        {"unknown names", Header(0x123, 0x8001, 0, 0, 0), false, 0, 0x8000, "0x0123 ( Status=0x8001 )"},
        {"unknown parameter", Header(4, 0, 2, 0, 0, {0x05, 0x00}), false, 0, 0, "0x05 ?"},
        {"hex body", Header(1, 0x8000, 3, 0, 0x20, {1, 2, 3}), false, 1, 0x8000,
         "RESET ( BodyLen=3 FlagB=0x20 ) 0x0201 0x03"},
        {"hex bytes", Header(1, 0x8000, 3, 0, 0x05, {1, 2, 3}), false, 1, 0x8000,
         "RESET ( BodyLen=3 FlagB=0x05 ) 0x01 0x02 0x03"},
        {"hex body mode 0", Header(1, 0x8000, 3, 0, 0x20, {1, 2, 3}), false, 0, 0x8000,
         "RESET ( BodyLen=3 FlagB=0x20 )"},
        {"body status hidden", Header(6, 0, 2, 0, 0, {0, 0}), false, 0, 0, "DATA ( BodyLen=2 )"},
        {"body status", Header(6, 0, 3, 0, 0, {9, 7, 0}), false, 0, 0, "DATA ( BodyLen=3 BodyStatus=Busy )"},
        {"show all", Header(6, 0, 2, 0, 0, {0, 0}), true, 0, 0,
         "DATA ( Signature=0x55aa Status=0x00 BodyLen=2 FlagA=0x00 FlagB=0x00 BodyStatus=0x00 Dummy=0 ID=0 "
         ")"},
        {"request seen", Header(6, 0x8000, 2, 0, 0, {0x00, 0x80}), false, 0, 0x8000, "DATA ( BodyLen=2 )"},
        {"string of parameter 10", label, false, 1, 0,
         "LABEL ( BodyLen=12 FlagA=0x01 ) = 5 \"\\0\\t\\n\\r\\\\\\01A\"\""},
        {"string hidden in body mode 0", label, false, 0, 0, "LABEL ( BodyLen=12 FlagA=0x01 ) = 5"},
        {"dummy and negative id",
         [] {
             Bytes p = Header(1, 0x8000, 0, 0, 0);
             p[10] = 0xFF;
             p[11] = 0xFF;
             // The same bits read differently by field: the 16-bit Dummy is unsigned and gives
             // 65535, the 32-bit ID is signed and gives -1.
             std::memset(&p[12], 0xFF, 4);
             return p;
         }(),
         false, 0, 0x8000, "RESET ( Dummy=65535 ID=-1 )"},
        // FlagA from the instrument promises more values than the body holds.
        {"parameter 10 count beyond the body", Header(3, 0, 4, 200, 0x20, {0x0A, 0x00, 0x05, 0x00}), false, 1,
         0, "LABEL ( BodyLen=4 FlagA=0xc8 ) = 5"},
        {"body shorter than BodyLen", Header(3, 0, 10, 2, 0x41, {0x02, 0x01, 0x80, 0x01, 0, 0}), false, 0, 0,
         "FREQ = 1.5"},
    };
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatPacketText(row.packet.data(), row.packet.size(), row.showAll, row.bodyMode, Dict(),
                                   row.expected),
                  row.line);
    }
}

TEST_F(PacketTextTest, HexBodyStaysBelowTheLineBound) {
    // At five characters per byte, the largest body would need 327675 characters, far beyond the
    // bound of 100000.
    Bytes packet = Header(1, 0x8000, 0xFFFF, 0, 0, Bytes(0xFFFF, 0xAB));
    const std::string line = FormatPacketText(packet.data(), packet.size(), false, 1, Dict(), 0x8000);
    EXPECT_LT(line.size(), 100000u);
    // Only a group that would reach the bound is left out.
    EXPECT_GE(line.size() + 2 + 4, 100000u);
    // The cut falls between groups, so the line ends with a complete one.
    EXPECT_EQ(line.substr(line.size() - 5), " 0xab");
}

TEST(PacketNumbers, HeaderAndValueNumbers) {
    EXPECT_EQ(ParseHeaderNumber("0x10"), 16);
    // Header numbers wrap to signed 32 bits: 0xFFFFFFFF becomes -1, and 4294967297, which is 2^32
    // + 1, becomes 1. Parsing stops at the first character that does not fit, and text without a
    // number gives 0.
    EXPECT_EQ(ParseHeaderNumber("0xFFFFFFFF"), -1);
    EXPECT_EQ(ParseHeaderNumber("4294967297"), 1);
    EXPECT_EQ(ParseHeaderNumber("-5"), -5);
    EXPECT_EQ(ParseHeaderNumber("12ab"), 12);
    EXPECT_EQ(ParseHeaderNumber(""), 0);
    EXPECT_EQ(ParseHeaderNumber("Busy"), 0);
    struct Row {
        const char* text;
        double value;
        // Characters consumed; 0 means no number was accepted. "1e" is refused while "1e-" counts
        // as 1 with all three characters used, which is why the line "FREQ = 1e-" parses and "FREQ
        // = 1e" does not. An upper-case E ends the number.
        std::size_t used;
    } rows[] = {{"1.5", 1.5, 3},        {"-", 0, 1},          {"1e-", 1, 3},
                {"1e", 0, 0},           {"1E5", 1, 1},        {"+1", 0, 0},
                {"0x1F ", 31, 4},       {"2.5e-1x", 0.25, 6}, {"-12.", -12, 4},
                {"1e999", HUGE_VAL, 5}, {"1e-999", 0, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects 99, so a call that never set the count would show.
        std::size_t used = 99;
        EXPECT_EQ(ParseValueNumber(row.text, used), row.value);
        EXPECT_EQ(used, row.used);
    }
}

} // namespace
} // namespace packet_text_test
