// Serial sessions on pseudo-terminal pairs: line settings as stty sees them,
// reads that end on the count or the time-out, exclusive use, line events.
#include "Elapsed.h"
#include "ManagedSession.h"
#include "ResourceManager.h"
#include "SessionASRL.h"
#include "VisaBinding.h"
#include "serial/PtyPair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

using qevisa::CSessionASRL;
using visatest::ManagedSession;
using visatest::PortsSettings;
using visatest::PtyPair;

namespace {

// The stty words of interest, in the order given, as stty prints them.
std::string SttyWords(const std::string& stty, const std::vector<std::string>& words) {
    // Tokens are split on blanks and lose one trailing semicolon, so a piece such as "9600;" still
    // matches as "9600".
    std::istringstream in(stty);
    std::vector<std::string> tokens;
    std::string t;
    while (in >> t) {
        if (!t.empty() && t.back() == ';')
            t.pop_back();
        tokens.push_back(t);
    }
    std::string out;
    for (const std::string& w : words) {
        // A leading minus in the wanted word is dropped before the search, so asking for either
        // form yields the sign the terminal really has. A word stty does not print comes back as
        // "?" plus the bare word, which makes the comparison fail visibly instead of shifting the
        // others.
        const std::string bare = w[0] == '-' ? w.substr(1) : w;
        std::string found = "?" + bare;
        // The scan runs on after a hit, so the last match wins. For "speed" the bare match is
        // replaced in the same pass by the word and the token behind it, giving "speed 9600".
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i] == bare || tokens[i] == "-" + bare)
                found = tokens[i];
            if (bare == "speed" && tokens[i] == "speed" && i + 1 < tokens.size())
                found = "speed " + tokens[i + 1];
        }
        out += (out.empty() ? "" : " ") + found;
    }
    return out;
}

// Expected strings must list the words in this order, since SttyWords answers in the order it is
// asked.
const std::vector<std::string> kLineWords = {"speed", "cs8", "parenb", "cstopb", "ixon", "crtscts"};

// A serial session on a pseudo-terminal: it notes the line settings it asks
// for (a pseudo-terminal keeps no parity and only 8-bit characters, and glibc
// refuses what the driver drops, so those go to the port without them) and
// takes line events from the test instead of the driver's counters.
class PtyASRL : public CSessionASRL {
public:
    // The last settings the session wanted on the line, with parity and size untouched. It is all
    // zero until the first write.
    termios asked{};
    // Tests raise these totals to stage a line event. They are never reset between calls, as a
    // driver's running counters would not be.
    LineCounters counters;

protected:
    // The request is noted before the port sees it, so asked holds it even when the write below
    // fails.
    bool WriteLine(const termios& tio) override {
        asked = tio;
        termios kept = tio;
        // Just the size bits and PARENB are replaced. A request for CS7 with PARENB reaches the
        // port as CS8 without parity, while stop bits, flow control, speed, PARODD and CMSPAR pass
        // through and can be checked with stty.
        kept.c_cflag = (kept.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
        return CSessionASRL::WriteLine(kept);
    }
    // The session gets a copy and the result is always true, so a pseudo-terminal that has no
    // counters of its own still takes the path that examines them.
    bool ReadLineCounters(LineCounters& out) override {
        out = counters;
        return true;
    }
};

// The asked parity and size flags in stty's words.
std::string AskedWords(const termios& tio) {
    const char* sizes[] = {"cs5", "cs6", "cs7", "cs8"};
    // CSIZE is a field of several bits, so it is compared as a whole; testing single bits would
    // confuse CS7 with CS5 or CS6. What matches none of the first three is taken as cs8.
    std::string out = sizes[(tio.c_cflag & CSIZE) == CS5   ? 0
                            : (tio.c_cflag & CSIZE) == CS6 ? 1
                            : (tio.c_cflag & CSIZE) == CS7 ? 2
                                                           : 3];
    out += (tio.c_cflag & PARENB) != 0 ? " parenb" : " -parenb";
    out += (tio.c_cflag & PARODD) != 0 ? " parodd" : " -parodd";
    out += (tio.c_cflag & CMSPAR) != 0 ? " cmspar" : " -cmspar";
    return out;
}

// The member order matters: the settings need the path of a pair that already exists. Destruction
// runs the other way, so the session goes first and the pair last.
struct SerialFixture : ::testing::Test {
    PtyPair pty;
    PortsSettings settings{"ASRL7=" + pty.Path() + "\n"};
    PtyASRL session;

    // A failed ASSERT here keeps the test body from running on a closed session. The 300 is also
    // the time-out in milliseconds that reads use until a test sets another.
    void SetUp() override { ASSERT_EQ(VI_SUCCESS, session.OpenConnection("ASRL7::INSTR", 0, 300)); }
    // The variable starts at zero because some attributes fill one or two bytes of it. On a
    // little-endian machine the untouched upper bytes then leave the right number.
    ViUInt32 Get(ViAttr attr) {
        ViUInt32 v = 0;
        EXPECT_EQ(VI_SUCCESS, session.GetAttribute(attr, &v));
        return v;
    }
};

TEST_F(SerialFixture, OpenProgramsTheFixedLineAndAttributesChangeIt) {
    EXPECT_EQ("speed 9600 cs8 -parenb -cstopb -ixon -crtscts", SttyWords(pty.SttySettings(), kLineWords));
    EXPECT_EQ("cs8 -parenb -parodd -cmspar", AskedWords(session.asked));
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_BAUD, 115200));
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_DATA_BITS, 7));
    EXPECT_EQ("speed 115200", SttyWords(pty.SttySettings(), {"speed"}));
    EXPECT_EQ("cs7 -parenb -parodd -cmspar", AskedWords(session.asked));
    EXPECT_EQ(115200u, Get(VI_ATTR_ASRL_BAUD));
    EXPECT_EQ(7u, Get(VI_ATTR_ASRL_DATA_BITS));
    // Speed and data bits survive a Clear, unlike parity and stop bits. The terminal shows cs8
    // here because of the override in PtyASRL, so the 7 bits have to be checked in asked.
    ASSERT_EQ(VI_SUCCESS, session.Clear());
    EXPECT_EQ("speed 115200 cs8", SttyWords(pty.SttySettings(), {"speed", "cs8"}));
    EXPECT_EQ("cs7 -parenb -parodd -cmspar", AskedWords(session.asked));
    // A rate without a speed code goes through the kernel's free rate (stty
    // cannot show it), also when the port is opened again.
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_BAUD, 250000));
    ASSERT_EQ(VI_SUCCESS, session.Clear());
    EXPECT_EQ(250000u, Get(VI_ATTR_ASRL_BAUD));
}

// This test uses the plain session class on purpose: without the override of PtyASRL, the 7 data
// bits and the parity reach the pseudo-terminal, which cannot keep them.
TEST(SerialRefused, SettingThePortRefusesKeepsTheStoredValue) {
    PtyPair pty;
    PortsSettings settings("ASRL7=" + pty.Path() + "\n");
    CSessionASRL session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("ASRL7::INSTR", 0, 300));
    // The kept column holds the values in force after opening. Because each refusal must leave
    // them alone, a row can rely on them whatever the rows before it tried.
    const struct {
        ViAttr attr;
        ViUInt32 value;
        ViUInt32 kept;
    } rows[] = {{VI_ATTR_ASRL_DATA_BITS, 7, 8},
                {VI_ATTR_ASRL_DATA_BITS, 9, 8},
                {VI_ATTR_ASRL_PARITY, 2, 0},
                {VI_ATTR_ASRL_BAUD, 0, 9600}};
    for (const auto& row : rows) {
        EXPECT_EQ(VI_ERROR_RSRC_NFOUND, session.SetAttribute(row.attr, row.value)) << row.value;
        ViUInt32 v = 0;
        ASSERT_EQ(VI_SUCCESS, session.GetAttribute(row.attr, &v));
        EXPECT_EQ(row.kept, v);
    }
}

// The stored attribute and the line can differ. Clear puts the line back to no parity, one stop
// bit and the usual XON character, while GetAttribute goes on reporting what was last set.
TEST_F(SerialFixture, ParityAndStopBitsRevertOnClearButAreReportedAsStored) {
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_PARITY, 2));
    EXPECT_EQ("cs8 parenb -parodd -cmspar", AskedWords(session.asked));
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_STOP_BITS, 20));
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_XON_CHAR, 0x51));
    // 0x51 is the letter Q. The start character is taken from asked and joined to the stty words,
    // so one comparison covers both.
    EXPECT_EQ("cstopb start = Q", SttyWords(pty.SttySettings(), {"cstopb"}) + " start = " +
                                      std::string(1, static_cast<char>(session.asked.c_cc[VSTART])));
    ASSERT_EQ(VI_SUCCESS, session.Clear());
    EXPECT_EQ("cs8 -parenb -parodd -cmspar", AskedWords(session.asked));
    EXPECT_EQ("-cstopb", SttyWords(pty.SttySettings(), {"cstopb"}));
    EXPECT_EQ(0x11, session.asked.c_cc[VSTART]);
    EXPECT_EQ(2u, Get(VI_ATTR_ASRL_PARITY));
    EXPECT_EQ(20u, Get(VI_ATTR_ASRL_STOP_BITS));
    EXPECT_EQ(0x51u, Get(VI_ATTR_ASRL_XON_CHAR));
    // A stop-bit code outside 10, 15, 20 is kept but changes nothing.
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_STOP_BITS, 12));
    // The Clear above left one stop bit on the line, though 20 was still stored. Storing 12 must
    // not bring the second stop bit back.
    EXPECT_EQ("-cstopb", SttyWords(pty.SttySettings(), {"cstopb"}));
    EXPECT_EQ(12u, Get(VI_ATTR_ASRL_STOP_BITS));
}

TEST_F(SerialFixture, LineCodesMapToTheTerminalFlags) {
    // The three parity flags are compared together, so a flag left over from the row before is
    // caught as well as one that is absent.
    const tcflag_t parityBits = PARENB | PARODD | CMSPAR;
    // The rows share one session and run in order, so each starts from the line the one before
    // left. Code 0x106 must select CS6, as its low byte 6 would, and yet read back as 0x106.
    const struct {
        ViAttr attr;
        ViUInt32 code;
        tcflag_t mask;
        tcflag_t bits; // asked for under the mask; ~0 when the port's own stay
    } rows[] = {{VI_ATTR_ASRL_PARITY, 1, parityBits, PARENB | PARODD},
                {VI_ATTR_ASRL_PARITY, 2, parityBits, PARENB},
                {VI_ATTR_ASRL_PARITY, 3, parityBits, PARENB | PARODD | CMSPAR},
                {VI_ATTR_ASRL_PARITY, 4, parityBits, PARENB | CMSPAR},
                {VI_ATTR_ASRL_PARITY, 9, parityBits, ~tcflag_t{0}},
                {VI_ATTR_ASRL_PARITY, 0, parityBits, 0},
                {VI_ATTR_ASRL_DATA_BITS, 5, CSIZE, CS5},
                {VI_ATTR_ASRL_DATA_BITS, 0x106, CSIZE, CS6},
                {VI_ATTR_ASRL_DATA_BITS, 8, CSIZE, CS8},
                {VI_ATTR_ASRL_STOP_BITS, 15, CSTOPB, CSTOPB},
                {VI_ATTR_ASRL_STOP_BITS, 10, CSTOPB, 0},
                {VI_ATTR_ASRL_STOP_BITS, 20, CSTOPB, CSTOPB},
                {VI_ATTR_ASRL_STOP_BITS, 11, CSTOPB, ~tcflag_t{0}}};
    for (const auto& row : rows) {
        termios port{};
        // The port has to be read before the attribute is set: for a code with no meaning, the
        // flags it had at this moment are the expected answer.
        ASSERT_EQ(0, ::tcgetattr(pty.Terminal(), &port));
        ASSERT_EQ(VI_SUCCESS, session.SetAttribute(row.attr, row.code));
        // All ones cannot clash with a real expectation, because every other value in the column
        // lies within its mask.
        const tcflag_t expected = row.bits == ~tcflag_t{0} ? (port.c_cflag & row.mask) : row.bits;
        EXPECT_EQ(expected, session.asked.c_cflag & row.mask) << std::hex << row.attr << " " << row.code;
        EXPECT_EQ(row.code, Get(row.attr));
    }
}

TEST_F(SerialFixture, AttributesAreWrittenAtTheirStandardWidth) {
    // Several values are wider than a smaller field could hold, so a short write shows. 0x12345
    // needs more than two bytes, and 0x151 must lose its upper part in a one-byte attribute.
    const struct {
        ViAttr attr;
        ViAttrState value;
        std::size_t width;
    } rows[] = {{VI_ATTR_TMO_VALUE, 0x12345, 4},   {VI_ATTR_ASRL_BAUD, 115200, 4},
                {VI_ATTR_WR_BUF_SIZE, 0x10203, 4}, {VI_ATTR_ASRL_DATA_BITS, 8, 2},
                {VI_ATTR_ASRL_PARITY, 0x102, 2},   {VI_ATTR_ASRL_STOP_BITS, 20, 2},
                {VI_ATTR_ASRL_XON_CHAR, 0x151, 1}, {VI_ATTR_ASRL_XOFF_CHAR, 0x113, 1}};
    for (const auto& row : rows) {
        ASSERT_EQ(VI_SUCCESS, session.SetAttribute(row.attr, row.value)) << std::hex << row.attr;
        unsigned char bytes[8];
        // The filler marks every byte beforehand. Whatever lies beyond the attribute's width must
        // still be 0xEE afterwards, or the call would overwrite a caller's neighbouring variables.
        std::memset(bytes, 0xEE, sizeof bytes);
        ASSERT_EQ(VI_SUCCESS, session.GetAttribute(row.attr, bytes));
        ViUInt32 read = 0;
        // Copying the low bytes into a zeroed integer gives the value on a little-endian machine.
        std::memcpy(&read, bytes, row.width);
        // For width 1 the mask is (1 << 8) - 1 = 0xFF, so 0x151 is expected back as 0x51. Width 4
        // has its own branch because shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(static_cast<ViUInt32>(row.value) &
                      (row.width == 4 ? 0xFFFFFFFFu : (1u << (8 * row.width)) - 1),
                  read)
            << std::hex << row.attr;
        for (std::size_t i = row.width; i < sizeof bytes; ++i)
            EXPECT_EQ(0xEE, bytes[i]) << std::hex << row.attr << " byte " << i;
    }
}

TEST_F(SerialFixture, UnsupportedAttributesAreRefused) {
    for (ViAttr attr : {VI_ATTR_TERMCHAR, VI_ATTR_TERMCHAR_EN, VI_ATTR_ASRL_END_IN, VI_ATTR_ASRL_END_OUT,
                        VI_ATTR_ASRL_FLOW_CNTRL})
        EXPECT_EQ(VI_ERROR_NSUP_ATTR, session.SetAttribute(attr, 1)) << std::hex << attr;
}

TEST_F(SerialFixture, ReadEndsOnTheCountOrTheTimeOut) {
    ViByte buf[16] = {};
    ViUInt32 got = 99;
    // Four bytes cannot satisfy a count of ten, so the time-out must end the read. The bytes that
    // did arrive are still handed over along with the error.
    pty.WriteMaster("abcd");
    const auto start = visatest::Clock::now();
    EXPECT_EQ(VI_ERROR_TMO, session.Read(buf, 10, &got));
    // The limit sits 10 ms under the session's 300 to allow for rounding in the clocks.
    EXPECT_GE(visatest::MsSince(start), 290);
    EXPECT_EQ(4u, got);
    EXPECT_EQ("abcd", std::string(reinterpret_cast<char*>(buf), 4));

    // Of these twelve bytes the first read takes ten, and the other two must stay queued for the
    // next read.
    pty.WriteMaster("0123456789AB");
    EXPECT_EQ(VI_SUCCESS, session.Read(buf, 10, &got));
    EXPECT_EQ(10u, got);
    EXPECT_EQ(VI_SUCCESS, session.Read(buf, 2, &got));
    EXPECT_EQ("AB", std::string(reinterpret_cast<char*>(buf), got));
}

// A line at 115200 baud hands on about 12 bytes a millisecond. A read of
// 2400 bytes lets them gather instead of waking for each handful, and still
// takes every byte in order.
TEST_F(SerialFixture, AReadOfAPacedLineGathersBytesInsteadOfWakingForEachHandful) {
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_BAUD, 115200));
    // The whole transfer lasts about 200 ms, 2400 / 12 handfuls at one a millisecond, so five
    // seconds keeps the time-out out of play.
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_TMO_VALUE, 5000));
    constexpr std::size_t kBytes = 2400;
    constexpr std::size_t kHandful = 12;
    std::string sent;
    for (std::size_t i = 0; i < kBytes; ++i)
        sent += static_cast<char>('a' + i % 26);
    std::thread line([&] {
        // One handful a millisecond, as the line carries them.
        auto due = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < kBytes; at += kHandful) {
            pty.WriteMaster(sent.substr(at, kHandful));
            // The due time advances from its own last value, not from the current time, so one
            // late wake-up does not slow the line as a whole.
            due += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(due);
        }
    });
    std::vector<ViByte> buf(kBytes);
    ViUInt32 got = 0;
    // RUSAGE_THREAD counts the calling thread alone, which keeps the sleeps of the sending thread
    // out of the figure.
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    const ViStatus status = session.Read(buf.data(), kBytes, &got);
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    // The join comes before any ASSERT, since returning from the test with a joinable thread would
    // terminate the program.
    line.join();
    EXPECT_EQ(VI_SUCCESS, status);
    ASSERT_EQ(kBytes, got);
    EXPECT_EQ(sent, std::string(reinterpret_cast<char*>(buf.data()), got));
    // A voluntary context switch is counted when the thread gives up the processor to wait, so the
    // difference approximates how often the read slept.
    const long wakeUps = after.ru_nvcsw - before.ru_nvcsw;
    // The bound is 2400 / 12 / 3 = 66. A read that woke for each handful would come to about 200.
    EXPECT_LE(wakeUps, static_cast<long>(kBytes / kHandful / 3));
}

TEST_F(SerialFixture, ReadOfNothingReturnsNothingAndLeavesTheBytesWaiting) {
    pty.WriteMaster("xyz");
    // Without this wait the bytes might arrive after the empty read, and the test would not show
    // that such a read leaves them alone.
    ASSERT_TRUE(pty.WaitArrived(3));
    ViByte buf[4] = {};
    // The 99 is a marker: it proves that the call itself wrote the zero.
    ViUInt32 got = 99;
    EXPECT_EQ(VI_SUCCESS, session.Read(buf, 0, &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(VI_SUCCESS, session.Read(buf, 3, &got));
    EXPECT_EQ("xyz", std::string(reinterpret_cast<char*>(buf), got));
}

TEST_F(SerialFixture, PortThatHungUpAnswersConnectionLostBeforeTheTimeOut) {
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_TMO_VALUE, 3000));
    pty.CloseMaster();
    ViByte buf[4];
    ViUInt32 got = 99;
    const auto start = visatest::Clock::now();
    EXPECT_EQ(VI_ERROR_CONN_LOST, session.Read(buf, 4, &got));
    // The margin of 500 ms below the time-out shows that the hang-up ended the read and not the
    // clock.
    EXPECT_LT(visatest::MsSince(start), 2500);
    EXPECT_EQ(0u, got);
}

TEST_F(SerialFixture, WriteGoesOutInChunksAndFlushDrains) {
    // The text is twice the size of this buffer. The count must cover the whole message, and the
    // other end must see its pieces joined in order.
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_WR_BUF_SIZE, 3));
    ViUInt32 sent = 0;
    const std::string text = "*IDN?\n";
    EXPECT_EQ(VI_SUCCESS, session.Write(reinterpret_cast<const ViByte*>(text.data()), 6, &sent));
    EXPECT_EQ(6u, sent);
    EXPECT_EQ(VI_SUCCESS, session.Flush(0));
    EXPECT_EQ(text, pty.ReadMaster(6));
}

TEST_F(SerialFixture, HeldPortRefusesASecondOpenAndClosingTwiceSucceeds) {
    CSessionASRL second;
    EXPECT_EQ(VI_ERROR_RSRC_NFOUND, second.OpenConnection("ASRL7::INSTR", 0, 300));
    EXPECT_EQ(VI_SUCCESS, session.CloseConnection());
    // Closing a closed session is a success, not an error. The second session can open the port
    // now that the first has let go of it.
    EXPECT_EQ(VI_SUCCESS, session.CloseConnection());
    EXPECT_EQ(VI_SUCCESS, second.OpenConnection("ASRL7::INSTR", 0, 300));
}

TEST(SerialOpen, NumbersWithoutPortAreNotFound) {
    PortsSettings settings("");
    CSessionASRL session;
    for (const char* rsrc : {"ASRL::INSTR", "ASRL0::INSTR", "ASRL999::INSTR"})
        EXPECT_EQ(VI_ERROR_RSRC_NFOUND, session.OpenConnection(rsrc, 0, 100)) << rsrc;
}

TEST(SerialOpen, ResourceManagerOpensSerialResourcesOfAnyClass) {
    PtyPair pty;
    PortsSettings settings("ASRL3=" + pty.Path() + "\n");
    ManagedSession port;
    ASSERT_EQ(VI_SUCCESS, port.Open("asrl3::instr", 500));
    ViSession h2 = 0;
    // The port is still held, so the manager must refuse a second session on it even though the
    // name is written in the other case.
    EXPECT_EQ(VI_ERROR_RSRC_NFOUND, port.rm.OpenSession("ASRL3::INSTR", 0, 500, &h2));
    EXPECT_EQ(VI_SUCCESS, port.Close());
    // After the close, the same port number opens under the RAW class as well.
    ASSERT_EQ(VI_SUCCESS, port.rm.OpenSession("ASRL3::RAW", 0, 500, &h2));
    ViUInt32 sent = 0;
    EXPECT_EQ(VI_SUCCESS, port.rm.Lookup(h2)->Write(reinterpret_cast<const ViByte*>("Q"), 1, &sent));
    EXPECT_EQ("Q", pty.ReadMaster(1));
}

TEST(SerialOpen, AReadAboveOneMebibyteThroughTheLibraryTakesTheWholeCount) {
    // The library moves a transfer in pieces of one traffic record; a serial
    // read still fills its count, as the caller asked.
    PtyPair pty;
    PortsSettings settings("ASRL3=" + pty.Path() + "\n");
    ManagedSession port;
    ASSERT_EQ(VI_SUCCESS, port.Open("ASRL3::INSTR", 500));
    ASSERT_EQ(VI_SUCCESS, port.Session()->SetAttribute(VI_ATTR_TMO_VALUE, 10000));
    // Three million bytes are more than twice 1048576, so the read cannot be met by a single piece
    // of one mebibyte.
    const std::string sent(3000000, 'x');
    std::atomic<bool> written{false};
    std::thread instrument([&pty, &sent, &written] {
        pty.WriteMaster(sent);
        written.store(true);
    });
    std::string back(sent.size(), '\0');
    ViUInt32 n = 0;
    EXPECT_EQ(VI_SUCCESS, port.Session()->Read(reinterpret_cast<ViByte*>(back.data()),
                                               static_cast<ViUInt32>(back.size()), &n));
    // What the read left is taken here, so that the instrument can end.
    char scratch[65536];
    // A pseudo-terminal buffers far less than this text, so the writer blocks while nobody reads.
    // If the read above stops short, this loop empties the port until the writer is done;
    // otherwise the join would hang.
    while (!written.load()) {
        pollfd p{pty.Terminal(), POLLIN, 0};
        // The wait is limited to 100 ms so that the flag is looked at again even when no more
        // bytes come.
        if (::poll(&p, 1, 100) > 0 && ::read(pty.Terminal(), scratch, sizeof scratch) < 0)
            break;
    }
    instrument.join();
    EXPECT_EQ(sent.size(), n);
    // The strings are compared inside EXPECT_TRUE so that a failure does not print millions of
    // characters.
    EXPECT_TRUE(back == sent);
    EXPECT_EQ(VI_SUCCESS, port.Close());
}

TEST(SerialOpen, ANullBufferIsRefusedAndTheBytesWaitingOnThePortStay) {
    using visatest::Visa;
    PtyPair pty;
    PortsSettings settings("ASRL5=" + pty.Path() + "\n");
    ViSession vi = 0;
    ASSERT_EQ(VI_SUCCESS, Visa().viOpen(visatest::DefaultRM(), "ASRL5::INSTR", 0, 500, &vi));
    ASSERT_EQ(VI_SUCCESS, Visa().viSetAttribute(vi, VI_ATTR_TMO_VALUE, 1000));
    // The lambdas capture nothing and so convert to plain function pointers; session and count are
    // passed in by the loop.
    const struct {
        const char* call;
        ViStatus (*run)(ViSession, ViUInt32*);
    } rows[] = {
        {"viRead", [](ViSession s, ViUInt32* n) { return Visa().viRead(s, nullptr, 256, n); }},
        {"viBufRead", [](ViSession s, ViUInt32* n) { return Visa().viBufRead(s, nullptr, 256, n); }},
        {"viWrite", [](ViSession s, ViUInt32* n) { return Visa().viWrite(s, nullptr, 6, n); }},
        {"viBufWrite", [](ViSession s, ViUInt32* n) { return Visa().viBufWrite(s, nullptr, 6, n); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        pty.WriteMaster("HELLO\n");
        // The bytes must have arrived before the refused call, or a call that wrongly consumed
        // them could go unnoticed.
        ASSERT_TRUE(pty.WaitArrived(6));
        ViUInt32 n = 99;
        EXPECT_EQ(VI_ERROR_USER_BUF, row.run(vi, &n));
        EXPECT_EQ(0u, n);
        // What the instrument sent is still there for the next read, and the
        // port carries the next write and nothing before it.
        ViByte buf[6] = {};
        // Completion codes above zero, such as one for a filled count, are successes too; errors
        // are negative.
        EXPECT_LE(VI_SUCCESS, Visa().viRead(vi, buf, sizeof buf, &n));
        EXPECT_EQ("HELLO\n", std::string(reinterpret_cast<char*>(buf), n));
        EXPECT_EQ(VI_SUCCESS, Visa().viWrite(vi, reinterpret_cast<const ViByte*>("W\n"), 2, &n));
        // Exactly two bytes are read back, so anything let out by a refused write would show up
        // here in front of the W.
        EXPECT_EQ("W\n", pty.ReadMaster(2));
    }
    EXPECT_EQ(VI_SUCCESS, Visa().viClose(vi));
}

TEST(SerialLineEvents, BreakReopensThePortAndErrorsRefuseTheCall) {
    PtyPair pty;
    PortsSettings settings("ASRL7=" + pty.Path() + "\n");
    PtyASRL session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("ASRL7::INSTR", 0, 100));
    // The second stop bit is set so that a reopening can be seen from outside, by its
    // disappearance.
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_ASRL_STOP_BITS, 20));
    pty.WriteMaster("k");
    ViByte buf[2];
    ViUInt32 got = 0;

    ++session.counters.brk; // reopened: one stop bit again, the waiting byte purged
    // With the waiting byte purged there is nothing to read, so the call runs into the 100 ms
    // time-out.
    EXPECT_EQ(VI_ERROR_TMO, session.Read(buf, 1, &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ("-cstopb", SttyWords(pty.SttySettings(), {"cstopb"}));

    // When several counters rise at once a single status is returned: framing goes before overrun,
    // and overrun before parity. Framing is also what the caller gets when a break comes with it.
    const struct {
        int frame, overrun, parity, brk;
        ViStatus status;
    } rows[] = {{1, 0, 0, 0, VI_ERROR_ASRL_FRAMING},
                {0, 1, 0, 0, VI_ERROR_ASRL_OVERRUN},
                {0, 0, 1, 0, VI_ERROR_ASRL_PARITY},
                {1, 1, 1, 0, VI_ERROR_ASRL_FRAMING},
                {0, 1, 1, 0, VI_ERROR_ASRL_OVERRUN},
                {1, 0, 0, 1, VI_ERROR_ASRL_FRAMING},
                {0, 0, 0, 0, VI_SUCCESS}};
    for (const auto& row : rows) {
        // The totals keep growing over the rows, so the session has to react to the rise since it
        // last looked. The final row raises nothing and must succeed despite all the earlier
        // errors.
        session.counters.frame += static_cast<unsigned>(row.frame);
        session.counters.overrun += static_cast<unsigned>(row.overrun);
        session.counters.parity += static_cast<unsigned>(row.parity);
        session.counters.brk += static_cast<unsigned>(row.brk);
        pty.WriteMaster("z");
        got = 99;
        EXPECT_EQ(row.status, session.Read(buf, 1, &got))
            << row.frame << row.overrun << row.parity << row.brk;
        if (row.status != VI_SUCCESS) {
            EXPECT_EQ(0u, got);
            // Nothing was taken: the byte is still there for the next call,
            // unless the break's reopening purged it.
            if (row.brk == 0) {
                // This second read shows that the error was reported once, and it also empties the
                // port for the next row.
                EXPECT_EQ(VI_SUCCESS, session.Read(buf, 1, &got));
            }
        }
    }
    ViUInt32 sent = 0;
    // Writes look at the counters too, and a refused write reports that nothing was sent.
    ++session.counters.overrun;
    EXPECT_EQ(VI_ERROR_ASRL_OVERRUN, session.Write(reinterpret_cast<const ViByte*>("w"), 1, &sent));
    EXPECT_EQ(0u, sent);
}

TEST(SerialLineEvents, BreakWhoseReopenFailsLosesTheConnection) {
    // The pair is held by pointer so that it can be destroyed while the session still lives.
    auto pty = std::make_unique<PtyPair>();
    PortsSettings settings("ASRL7=" + pty->Path() + "\n");
    PtyASRL session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("ASRL7::INSTR", 0, 100));
    const std::string path = pty->Path();
    // The pair goes away while the session holds it.
    pty.reset();
    // The break makes the read try to reopen a port that no longer exists. The caller must get a
    // lost connection, not a time-out, and the session must end up closed.
    ++session.counters.brk;
    ViByte buf[1];
    ViUInt32 got = 0;
    EXPECT_EQ(VI_ERROR_CONN_LOST, session.Read(buf, 1, &got));
    EXPECT_FALSE(session.IsOpen());
}

} // namespace
