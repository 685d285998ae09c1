// The binary command protocol session over a scripted inner session: lines
// written become packets, packets read become lines, with the read assembly
// continuing across time-outs and a monitor's busy answers.
#include "SessionKELS.h"

#include "BaseSession.h"
#include "PacketText.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace kels_session_test {
using namespace qevisa;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One inner read: the bytes it delivers (at most the count asked) and its status.
struct KelsStep {
    Bytes bytes;
    ViStatus status = VI_SUCCESS;
};

// Stands in for the instrument side: reads are served from a script and writes are recorded. A
// test keeps its own shared pointer to it, so it can add steps between two reads of the session
// under test and inspect what was sent.
class KelsInner : public CBaseSession {
public:
    std::deque<KelsStep> steps;
    // One entry per call, empty calls included, so a test can tell a packet sent whole from one
    // sent as header and body.
    std::vector<Bytes> writes;
    ViUInt32 timeout = 2000;
    ViInt32 direction = -1; // -1: the attribute is unknown
    // Busy answers once the steps are used up; after this long, an I/O error.
    bool busyWhenEmpty = false;
    std::chrono::milliseconds busyLimit{1500};
    std::chrono::steady_clock::time_point busySince{};
    int clears = 0;

    ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override {
        *retCount = 0;
        // With the script used up, the answer is a time-out, or busy if the test asked for it.
        if (steps.empty()) {
            if (!busyWhenEmpty)
                return VI_ERROR_TMO;
            const auto now = std::chrono::steady_clock::now();
            // The epoch value means that no busy answer was given yet. The first one starts the
            // clock, and nothing sets it back, so the limit covers the whole test.
            if (busySince == std::chrono::steady_clock::time_point{})
                busySince = now;
            // Turning busy into an I/O error after the limit ends a reader that retries on busy
            // without a time bound of its own; the test then fails instead of hanging.
            return now - busySince > busyLimit ? VI_ERROR_IO : VI_ERROR_RSRC_BUSY;
        }
        KelsStep& step = steps.front();
        const std::size_t n = std::min<std::size_t>(count, step.bytes.size());
        std::copy_n(step.bytes.begin(), n, buf);
        // Bytes beyond the count stay in the step for the next read. A 22-byte packet asked for 16
        // bytes leaves 6, and each piece comes with the step's status.
        step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        *retCount = static_cast<ViUInt32>(n);
        // Copied before the pop, because step refers to the element that pop_front destroys.
        const ViStatus status = step.status;
        if (step.bytes.empty())
            steps.pop_front();
        return status;
    }
    ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override {
        writes.emplace_back(buf, buf + count);
        *retCount = count;
        return VI_SUCCESS;
    }
    ViStatus Clear() override {
        ++clears;
        return VI_SUCCESS;
    }
    ViStatus GetAttribute(ViAttr attr, void* value) override {
        if (attr == VI_ATTR_TMO_VALUE) {
            *static_cast<ViUInt32*>(value) = timeout;
            return VI_SUCCESS;
        }
        // A negative direction falls through to the unsupported-attribute answer, as from an inner
        // session that is no monitor.
        if (attr == VI_ATTR_MONITOR_DIRECTION && direction >= 0) {
            *static_cast<ViInt32*>(value) = direction;
            return VI_SUCCESS;
        }
        return VI_ERROR_NSUP_ATTR;
    }
};

struct KelsFixture : ::testing::Test {
    std::shared_ptr<KelsInner> inner = std::make_shared<KelsInner>();
    CSessionKELS kels{nullptr};

    void SetUp() override {
        // The dictionary must be bound before Packet and Line can translate names. If binding
        // fails, the fatal assertion leaves SetUp and the test body is not run.
        ASSERT_EQ(kels.BindProtocolLibrary(P9K_FAKES_DIR), VI_SUCCESS);
        kels.AdoptInner(inner);
    }
    // Expected bytes come from the same parser family the session is checked against, so these
    // tests cover the session's handling of packets; the byte values themselves are pinned in
    // PacketTextTest.cpp.
    Bytes Packet(const std::string& line) {
        Bytes packet;
        EXPECT_EQ(ParsePacketText(line, kels.Dictionary(), '\n', packet), VI_SUCCESS) << line;
        return packet;
    }
    // The packet of a reply: status 0, which a decoded line leaves out.
    Bytes Reply(const std::string& line) {
        Bytes packet = Packet(line);
        // The status is a 16-bit field with its low byte first. A line parsed without a status
        // gets 0x8000, so byte 5 is the one that changes here.
        packet[4] = 0;
        packet[5] = 0;
        return packet;
    }
    // A status equal to expected is left out of the text. With the default 0, a packet straight
    // from Packet shows its 0x8000, while one from Reply shows no status.
    std::string Line(const Bytes& packet, std::uint16_t expected = 0, int bodyMode = 0) {
        return FormatPacketText(packet.data(), packet.size(), false, bodyMode, kels.Dictionary(), expected) +
               "\n";
    }
    ViStatus Write(const std::string& text, ViUInt32& count) {
        return kels.Write(reinterpret_cast<const ViByte*>(text.data()), static_cast<ViUInt32>(text.size()),
                          &count);
    }
    ViStatus Read(std::string& out, ViUInt32 count = 1000) {
        std::string buf(count, '\0');
        ViUInt32 got = 0;
        const ViStatus status = kels.Read(reinterpret_cast<ViByte*>(buf.data()), count, &got);
        // Cut to the count reported, whatever the status, so a test can also check that a failed
        // read delivered nothing.
        out = buf.substr(0, got);
        return status;
    }
};

// Takes the half-open range from..to, so Slice(p, 0, 16) and Slice(p, 16, p.size()) join up to the
// whole packet. It needs from <= to <= size.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace

TEST_F(KelsFixture, LinesAreSentOnceTheirTerminatorArrives) {
    ViUInt32 count = 0;
    EXPECT_EQ(Write("FREQ = 1.5\nRES", count), VI_SUCCESS);
    // All 14 characters are accepted: 11 for the first line with its terminator and 3 for "RES",
    // which is held until "ET\n" completes it.
    EXPECT_EQ(count, 14u);
    ASSERT_EQ(inner->writes.size(), 1u);
    EXPECT_EQ(inner->writes[0], Packet("FREQ = 1.5"));
    // 16 header bytes, 2 for the parameter code and 4 for the value.
    EXPECT_EQ(inner->writes[0].size(), 22u);
    EXPECT_EQ(Write("ET\n", count), VI_SUCCESS);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(inner->writes.size(), 2u);
    EXPECT_EQ(inner->writes[1], Packet("RESET"));

    // An unknown name in the second line: the first is sent, the count covers it.
    EXPECT_EQ(Write("RESET\nNOSUCH\nRESET\n", count), VI_ERROR_INP_PROT_VIOL);
    // Only "RESET\n" counts, 6 characters. The refused line stops the write, so the RESET after it
    // is not sent either.
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(inner->writes.size(), 3u);
}

TEST_F(KelsFixture, SplitWriteRawAndTerminator) {
    ViUInt32 count = 0;
    ASSERT_EQ(kels.SetAttribute(VI_ATTR_KELS_SPLIT_WRITE, 1), VI_SUCCESS);
    EXPECT_EQ(Write("FREQ = 1.5\nRESET\n", count), VI_SUCCESS);
    // Two writes per packet, header then body. RESET has no body, so its second write is empty but
    // still made.
    ASSERT_EQ(inner->writes.size(), 4u);
    const Bytes freq = Packet("FREQ = 1.5");
    EXPECT_EQ(inner->writes[0], Slice(freq, 0, 16));
    EXPECT_EQ(inner->writes[1], Slice(freq, 16, freq.size()));
    EXPECT_EQ(inner->writes[3].size(), 0u);
    ASSERT_EQ(kels.SetAttribute(VI_ATTR_KELS_SPLIT_WRITE, 0), VI_SUCCESS);

    ASSERT_EQ(kels.SetAttribute(VI_ATTR_TERMCHAR, 0x0D), VI_SUCCESS);
    ViUInt8 term = 0;
    EXPECT_EQ(kels.GetAttribute(VI_ATTR_TERMCHAR, &term), VI_SUCCESS);
    EXPECT_EQ(term, 0x0D);
    EXPECT_EQ(Write("RESET\n", count), VI_SUCCESS); // a line feed no longer ends a line
    EXPECT_EQ(inner->writes.size(), 4u);
    // The earlier "RESET\n" is still pending, so the carriage return completes "RESET\nRESET". The
    // parser ignores what follows a bare command name, and a single RESET packet results.
    EXPECT_EQ(Write("RESET\r", count), VI_SUCCESS);
    EXPECT_EQ(inner->writes.back(), Packet("RESET"));
    inner->steps.push_back({Packet("RESET")});
    std::string line;
    EXPECT_EQ(Read(line), VI_SUCCESS);
    EXPECT_EQ(line.back(), '\r');

    ASSERT_EQ(kels.SetAttribute(VI_ATTR_KELS_RAW, 1), VI_SUCCESS);
    // In raw mode the bytes go out at once and unparsed; the line feed in the middle neither
    // splits nor ends anything.
    EXPECT_EQ(Write("any\nbytes", count), VI_SUCCESS);
    EXPECT_EQ(inner->writes.back(), (Bytes{'a', 'n', 'y', '\n', 'b', 'y', 't', 'e', 's'}));
    inner->steps.push_back({{1, 2, 3}});
    EXPECT_EQ(Read(line), VI_SUCCESS);
    EXPECT_EQ(line, std::string("\x01\x02\x03"));
}

TEST_F(KelsFixture, ALineIsDeliveredInPiecesAndTheNextReadStartsANewPacket) {
    // A decoded line of 12 bytes read with a count of 5: 5, 5 and 2 bytes.
    inner->steps.push_back({Reply("FREQ = 12.5")});
    inner->steps.push_back({Reply("RESET")});
    std::string piece;
    for (const char* expected : {"FREQ ", "= 12.", "5\n"}) {
        ASSERT_EQ(Read(piece, 5), VI_SUCCESS);
        EXPECT_EQ(piece, expected);
    }
    // The session must not touch the inner session while part of a line is undelivered; this count
    // would be 0 if it read ahead.
    EXPECT_EQ(inner->steps.size(), 1u); // the next packet is still unread
    ASSERT_EQ(Read(piece, 5), VI_SUCCESS);
    // The count of 5 is used up by the name, so the line's terminator is left for a later read.
    EXPECT_EQ(piece, "RESET");
    EXPECT_TRUE(inner->steps.empty());
}

TEST_F(KelsFixture, APacketSplitByTimeOutsContinuesAtTheNextRead) {
    const Bytes packet = Packet("FREQ = 1.5");
    struct Row {
        const char* name;
        std::size_t cut;
        ViStatus firstStatus;
    };
    for (const Row& row :
         {Row{"header cut, time-out", 10, VI_ERROR_TMO}, Row{"header short, success", 7, VI_SUCCESS},
          Row{"body cut, time-out", 19, VI_ERROR_TMO}}) {
        SCOPED_TRACE(row.name);
        inner->steps.clear();
        // The header gets a step of its own when the cut is in the body. In a shared step its 16
        // bytes would already carry the time-out status, and the body cut would not be exercised.
        if (row.cut < 16) {
            inner->steps.push_back({Slice(packet, 0, row.cut), row.firstStatus});
        } else {
            inner->steps.push_back({Slice(packet, 0, 16)});
            inner->steps.push_back({Slice(packet, 16, row.cut), row.firstStatus});
        }
        std::string line;
        EXPECT_EQ(Read(line), row.firstStatus);
        EXPECT_TRUE(line.empty());
        inner->steps.push_back({Slice(packet, row.cut, packet.size())});
        // A second packet shows that the resumed one took exactly its own bytes: one too many or
        // too few would garble this line.
        inner->steps.push_back({Packet("RESET")});
        EXPECT_EQ(Read(line), VI_SUCCESS);
        EXPECT_EQ(line, Line(packet));
        EXPECT_EQ(Read(line), VI_SUCCESS);
        EXPECT_EQ(line, Line(Packet("RESET")));
    }
}

TEST_F(KelsFixture, AWriterStoppingMidPacketGivesTimeOutWithinTheBound) {
    inner->timeout = 50;
    inner->busyWhenEmpty = true;
    const Bytes packet = Packet("FREQ = 1.5");
    // 18 bytes are the header and 2 of 6 body bytes, then only busy answers follow. The session
    // has to apply its own 50 ms time-out; if it relied on the inner session, the 1500 ms limit
    // would give an I/O error and break both checks below.
    inner->steps.push_back({Slice(packet, 0, 18), VI_ERROR_RSRC_BUSY});
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(line), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(line.empty());
    inner->busyWhenEmpty = false;
    inner->steps.push_back({Slice(packet, 18, packet.size())});
    EXPECT_EQ(Read(line), VI_SUCCESS);
    EXPECT_EQ(line, Line(packet));
}

TEST_F(KelsFixture, AMonitoredRequestHidesItsRequestStatus) {
    inner->direction = 1;
    const Bytes request = Packet("RESET");
    inner->steps.push_back({request});
    std::string line;
    ASSERT_EQ(Read(line), VI_SUCCESS);
    // For a monitored request the session expects the request status instead of 0, so that status
    // is left out of the line.
    EXPECT_EQ(line, Line(request, kKelsRequestStatus));
    EXPECT_EQ(line.find("8000"), std::string::npos);
    ViInt32 direction = 0;
    EXPECT_EQ(kels.GetAttribute(VI_ATTR_MONITOR_DIRECTION, &direction), VI_SUCCESS);
    EXPECT_EQ(direction, 1);
}

TEST_F(KelsFixture, BodyModeTwoDeliversTheDataBlockAfterTheLine) {
    Bytes reply = Packet("DATA");
    reply[4] = 0; // a reply's status
    reply[5] = 0;
    // BodyLen, low byte first: 200 data bytes followed by a 2-byte body status, which is not part
    // of the delivered block.
    reply[6] = 202;
    reply[7] = 0;
    for (int i = 0; i < 202; ++i)
        reply.push_back(static_cast<std::uint8_t>(i));
    inner->steps.push_back({reply});
    ASSERT_EQ(kels.SetAttribute(VI_ATTR_KELS_BODY_MODE, 2), VI_SUCCESS);
    std::string line, block, piece;
    ASSERT_EQ(Read(line, 100000), VI_SUCCESS);
    EXPECT_EQ(line, Line(reply, 0, 2));
    // Once the block is used up, the script is empty and the inner time-out ends the loop.
    while (Read(piece, 64) == VI_SUCCESS && !piece.empty())
        block += piece;
    ASSERT_EQ(block.size(), 5u + 200u);
    // The block header gives the number of length digits, 3, and then the length, 200.
    EXPECT_EQ(block.substr(0, 5), "#3200");
    for (std::size_t i = 0; i < 200; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(block[5 + i]), i);
}

TEST(KelsSession, ALibraryFolderWithoutTheDictionaryLibraryOrOneOfItsNamesIsRefused) {
    struct Row {
        const char* folder;
        ViStatus expected;
    };
    for (const Row& row : {Row{"/nonexistent-folder", VI_ERROR_LIBRARY_NFOUND},
                           Row{"/dorvane-partial", VI_ERROR_LIBRARY_NFOUND}, Row{"", VI_SUCCESS}}) {
        SCOPED_TRACE(row.folder);
        // "/nonexistent-folder" is used as it stands; the other two are taken below the fakes
        // folder. For the empty string the first test already decides, so the second character is
        // not read.
        const std::string folder = row.folder[0] != '/' || row.folder[1] == 'd'
                                       ? std::string(P9K_FAKES_DIR) + row.folder
                                       : row.folder;
        CSessionKELS kels(nullptr);
        EXPECT_EQ(kels.BindProtocolLibrary(folder), row.expected);
        // A refused folder must leave no lookup set, even if the library itself was found and only
        // a name was missing.
        EXPECT_EQ(kels.Dictionary().getCommandID != nullptr, row.expected == VI_SUCCESS);
    }
    CSessionKELS kels(nullptr);
    EXPECT_EQ(kels.OpenConnection(nullptr, 0, 0), VI_ERROR_INV_RSRC_NAME);
}
} // namespace kels_session_test
