// Framing of the byte stream into messages: definite-length blocks with any
// bytes inside, split anywhere, and recovery from oversize or broken input.
#include "MessageFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace p9ksim {
namespace {

std::vector<Message> Frame(const std::vector<std::string>& pieces, size_t maxText = 1 << 20,
                           size_t maxBlock = 1 << 20) {
    MessageFramer framer(maxText, maxBlock);
    std::vector<Message> out;
    for (const std::string& p : pieces)
        framer.Feed(p.data(), p.size(), out);
    return out;
}

TEST(SimFramer, BlockWithLineFeedsSurvivesEverySplitPoint) {
    const std::string stream = "MEMory:DATA \"WFM1:a\", #15ab\ncd\n*OPC?\n";
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        const auto messages = Frame({stream.substr(0, cut), stream.substr(cut)});
        ASSERT_EQ(messages.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(messages[0].error, 0);
        ASSERT_EQ(messages[0].blocks.size(), 1u);
        EXPECT_EQ(messages[0].blocks[0], "ab\ncd");
        EXPECT_EQ(messages[0].LogText(), "MEMory:DATA \"WFM1:a\", <block 5>");
        EXPECT_EQ(messages[1].text, "*OPC?");
    }
}

TEST(SimFramer, ByteByByteDeliveryGivesTheSameMessages) {
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    const std::string stream = "MEM:DATA \"WFM1:b\", #41000" + data + "\nSYST:ERR?\n";
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    const auto messages = Frame(bytes);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].blocks.at(0), data);
    EXPECT_EQ(messages[1].text, "SYST:ERR?");
}

TEST(SimFramer, TextFormsOfHashAreNoBlocks) {
    struct Case {
        const char* in;
        const char* text;
        size_t blocks;
        int error;
    };
    for (const Case& c :
         {Case{"SYST:SIGN \"#12ab\"\n", "SYST:SIGN \"#12ab\"", 0, 0}, Case{"*ESE #H1F\n", "*ESE #H1F", 0, 0},
          Case{"X #\n", "X #", 0, 0}, Case{"X #2a1\n", "X a1", 0, -161},
          Case{"X #0abc\ndef\n", "X \x01", 1, 0}, Case{"X \x01\n", "X ?", 0, -101}}) {
        const auto messages = Frame({c.in});
        ASSERT_GE(messages.size(), 1u) << c.in;
        EXPECT_EQ(messages[0].text, c.text) << c.in;
        EXPECT_EQ(messages[0].blocks.size(), c.blocks) << c.in;
        EXPECT_EQ(messages[0].error, c.error) << c.in;
    }
    const auto indefinite = Frame({"X #0abc\ndef\n"});
    ASSERT_EQ(indefinite.size(), 2u);
    EXPECT_EQ(indefinite[0].blocks[0], "abc");
    EXPECT_EQ(indefinite[1].text, "def");
}

TEST(SimFramer, OversizeInputIsDroppedAndTheStreamStaysInStep) {
    // Text longer than the limit.
    auto messages = Frame({std::string(300, 'A') + "\n*IDN?\n"}, 100, 100);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].error, -223);
    EXPECT_EQ(messages[1].text, "*IDN?");
    // A block longer than the limit is read past, line feeds inside included.
    messages =
        Frame({"MEM:DATA \"WFM1:a\", #3200", std::string(100, '\n'), std::string(100, 'x'), "\n*IDN?\n"},
              1000, 100);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].error, -223);
    EXPECT_EQ(messages[1].text, "*IDN?");
}

TEST(SimFramer, MessageOfMoreThanOneMebibyteIsKept) {
    const std::string big(1536 * 1024, '7');
    const auto messages = Frame({"SYST:SIGN " + big + "\n"}, 16 << 20);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.size(), big.size() + 10);
}

} // namespace
} // namespace p9ksim
