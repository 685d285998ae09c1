// Text helpers the session kinds share.
#include "VisaText.h"

#include <gtest/gtest.h>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace visa_text_test {
using namespace qevisa;

TEST(VisaText, SplitKeepsEmptyParts) {
    EXPECT_EQ(SplitRsrc("A::B::C"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(SplitRsrc("::"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(SplitRsrc("A:::B"), (std::vector<std::string>{"A", ":B"}));
    EXPECT_EQ(SplitRsrc("COM3"), (std::vector<std::string>{"COM3"}));
}

TEST(VisaText, FoldTrimFieldsNumbers) {
    EXPECT_EQ(UpperFold("tcpip0::\xe4x"), "TCPIP0::\xe4X");
    EXPECT_EQ(Trim(" \r\nabc d\n "), "abc d");
    EXPECT_EQ(Trim(" \n"), "");
    const char* record = "TCPIP::10.0.0.7::5025::SOCKET\nVendor\nP9K\n\nfree";
    EXPECT_EQ(RecordField(record, 0), "TCPIP::10.0.0.7::5025::SOCKET");
    EXPECT_EQ(RecordField(record, 2), "P9K");
    EXPECT_EQ(RecordField(record, 3), "");
    EXPECT_EQ(RecordField(record, 4), "free");
    EXPECT_EQ(RecordField(record, 5), "");
    struct Row {
        std::int32_t value;
        int radix;
        const char* text;
    } rows[] = {{255, 16, "ff"},  {0xABC, 16, "0abc"}, {0, 16, "00"}, {-1, 16, "ffffffff"},
                {-42, 10, "-42"}, {5, 2, "101"},       {8, 8, "10"}};
    for (const Row& r : rows)
        EXPECT_EQ(NumberText(r.value, r.radix), r.text) << r.value << " radix " << r.radix;
    EXPECT_EQ(AtoiPrefix("  +5025abc"), 5025);
    EXPECT_EQ(AtoiPrefix("-7"), -7);
    EXPECT_EQ(AtoiPrefix("inst0"), 0);
}

// The traffic block's name: one spelling for every way of writing a
// resource, upper case, the board number without leading zeros (0 when
// none is written) and a socket's port as a plain number; a first part that
// is no interface name and board number stays as written. Each spelling is
// its own canonical form.
TEST(VisaText, CanonicalResourceName) {
    struct Row {
        const char* rsrc;
        const char* canonical;
    } rows[] = {
        {"tcpip::host::5025::socket", "TCPIP0::HOST::5025::SOCKET"},
        {"Tcpip000::h::05025::Socket", "TCPIP0::H::5025::SOCKET"},
        {"TCPIP10::h::inst0::INSTR", "TCPIP10::H::INST0::INSTR"},
        {"gpib002::5::instr", "GPIB2::5::INSTR"},
        {"ASRL3::INSTR", "ASRL3::INSTR"},
        {"GPIB0A::1::INSTR", "GPIB0A::1::INSTR"},
        {"TCPIP0X::host::INSTR", "TCPIP0X::HOST::INSTR"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CanonicalRsrc(r.rsrc), r.canonical) << r.rsrc;
        EXPECT_EQ(CanonicalRsrc(r.canonical), r.canonical) << r.rsrc;
    }
}

TEST(VisaText, CopyTextCutsToTheBuffer) {
    char buf[4] = {'x', 'x', 'x', 'x'};
    CopyText(buf, sizeof buf, "abcdef");
    EXPECT_STREQ(buf, "abc");
    CopyText(buf, sizeof buf, "");
    EXPECT_STREQ(buf, "");
}
} // namespace visa_text_test
