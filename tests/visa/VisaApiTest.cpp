// The exported C interface, reached through the run-time binding.
#include "TestPaths.h"
#include "NetNamespace.h"
#include "ScriptedPeer.h"
#include "VisaBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

using visatest::DefaultRM;
using visatest::Visa;

TEST(VisaApi, BindsEveryFunction) {
    ASSERT_TRUE(Visa().Initialized());
    EXPECT_EQ(Visa().MissingFnCount(), 0);
}

// Compares the library's dynamic symbols with the names in the linker map as two sets, so an
// export that is missing and one that is too many both fail.
TEST(VisaApi, ExportsExactlyTheViFunctions) {
    const std::string lib = std::string(P9K_BIN_DIR) + "/libqevisa32.so";
    // -D reads the dynamic symbol table, and --defined-only drops the symbols the library merely
    // imports.
    FILE* nm = ::popen(("nm -D --defined-only " + lib).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        char addr[64], type[8], name[256];
        // A line counts if it has all three fields: address, type and name. Each width is one less
        // than its array, which leaves room for the terminator.
        if (std::sscanf(line, "%63s %7s %255s", addr, type, name) == 3)
            names.insert(name);
    }
    ASSERT_EQ(::pclose(nm), 0);
    std::set<std::string> expected;
    std::ifstream map(std::string(P9K_SOURCE_DIR) + "/visa/export/qevisa32.map");
    std::string token;
    while (map >> token) {
        // A token such as "viOpen;" is stored as "viOpen"; the map's other words and braces fail
        // one of the two tests. Tokens read with >> are not empty, so back() has a character to
        // look at.
        if (token.rfind("vi", 0) == 0 && token.back() == ';')
            expected.insert(token.substr(0, token.size() - 1));
    }
    // The fixed count catches a map that could not be opened, which would otherwise leave an empty
    // set, and an entry dropped from the map and the library alike.
    EXPECT_EQ(expected.size(), 106u);
    EXPECT_EQ(names, expected);
}

TEST(VisaApi, DefaultResourceManagerIsOneHandle) {
    ViSession a = 0, b = 0;
    ASSERT_EQ(Visa().viOpenDefaultRM(&a), VI_SUCCESS);
    ASSERT_EQ(Visa().viOpenDefaultRM(&b), VI_SUCCESS);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Visa().viClose(a), VI_SUCCESS);
    // The handle was closed just above and still has to work: closing the resource manager does
    // not retire it.
    ViUInt16 type = 0, board = 9;
    EXPECT_EQ(Visa().viParseRsrc(a, "GPIB0::5::INSTR", &type, &board), VI_SUCCESS);
}

TEST(VisaApi, UnknownHandlesAreInvalidObjects) {
    const ViSession rm = DefaultRM();
    // Zero, the resource manager and a number that was not handed out. The manager is a valid
    // handle, yet it is no session, so the session calls must refuse it like the other two.
    for (ViSession h : {ViSession{0}, rm, ViSession{0x12345678}}) {
        SCOPED_TRACE(h);
        ViByte buf[8];
        ViUInt32 n = 0, v = 0;
        EXPECT_EQ(Visa().viRead(h, buf, sizeof buf, &n), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viWrite(h, buf, 1, &n), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viGetAttribute(h, VI_ATTR_TMO_VALUE, &v), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viSetAttribute(h, VI_ATTR_TMO_VALUE, 1), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viClear(h), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viSetBuf(h, VI_READ_BUF, 100), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viFlush(h, VI_READ_BUF), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viEnableEvent(h, 1, VI_QUEUE, 0), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(Visa().viPrintf(h, "x"), VI_ERROR_INV_OBJECT);
        char desc[256];
        EXPECT_EQ(Visa().viFindNext(h, desc), VI_ERROR_INV_OBJECT);
    }
    ViSession out = 0;
    // These two stay outside the loop because the resource manager is a valid argument to both.
    EXPECT_EQ(Visa().viOpen(0x12345678, "TCPIP::1.2.3.4::5025::SOCKET", 0, 10, &out), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(Visa().viClose(0x12345678), VI_ERROR_INV_OBJECT);
}

TEST(VisaApi, StatusDescriptions) {
    struct Row {
        ViStatus status;
        const char* text;
    } rows[] = {
        {VI_SUCCESS, "Operation completed successfully"},
        {VI_ERROR_TMO, "Timeout expired before operation completed"},
        {VI_ERROR_CONN_LOST, "The connection for the given session has been lost"},
        {VI_ERROR_NSUP_OPER, ""},
        {VI_SUCCESS_TERM_CHAR, ""},
        {VI_STATUS_CODE(0x12345), ""},
    };
    for (const Row& r : rows) {
        char desc[256];
        // The filler makes an empty description provable: if the call left the buffer alone, it
        // would still begin with 'x' and not equal "".
        std::memset(desc, 'x', sizeof desc);
        // The call succeeds even for a status it has no text for; the caller gets an empty string,
        // not an error.
        EXPECT_EQ(Visa().viStatusDesc(0, r.status, desc), VI_SUCCESS);
        EXPECT_STREQ(desc, r.text);
    }
    char desc[256];
    Visa().viStatusDesc(0, VI_ERROR_RSRC_NFOUND, desc);
    EXPECT_EQ(std::strlen(desc), 88u);
}

TEST(VisaApi, StubsAnswerNotImplemented) {
    const ViSession rm = DefaultRM();
    ViUInt32 v32 = 7;
    ViEventType type = 0;
    ViEvent event = 0;
    EXPECT_EQ(Visa().viLock(rm, 1, 0, nullptr, nullptr), VI_ERROR_NIMPL_OPER);
    EXPECT_EQ(Visa().viWaitOnEvent(rm, 0, 0, &type, &event), VI_ERROR_NIMPL_OPER);
    EXPECT_EQ(Visa().viMoveIn32(0, 0, 0, 4, &v32), VI_ERROR_NIMPL_OPER);
    // Checked for being bound but not called, since it takes a va_list.
    EXPECT_EQ(Visa().viVQueryf == nullptr, false);
    EXPECT_EQ(Visa().viReadSTB(rm, nullptr), VI_ERROR_NIMPL_OPER);
    EXPECT_EQ(Visa().viUsbControlIn(0, 0, 0, 0, 0, 0, nullptr, nullptr), VI_ERROR_NIMPL_OPER);
    // viPeek32 returns no status, so the unchanged 7 is the one sign that it did nothing. The same
    // variable went to viMoveIn32 above and is covered too.
    Visa().viPeek32(rm, &v32, &v32);
    EXPECT_EQ(v32, 7u);
}

TEST(VisaApi, ParseGrammar) {
    const ViSession rm = DefaultRM();
    // The port rows sit on the edges of the range: 0 and 65536 are refused, 65535 is accepted.
    // 70561 is 65536 + 5025, so a parser that cut the port to 16 bits would take it for 5025. For
    // a refused row just the status is compared.
    struct Row {
        const char* rsrc;
        ViStatus status;
        ViUInt16 type;
        const char* cls;
    } rows[] = {
        {"TCPIP0::192.168.1.10::5025::SOCKET", VI_SUCCESS, VI_INTF_TCPIP, "SOCKET"},
        {"tcpip::192.168.1.10::5025::socket", VI_SUCCESS, VI_INTF_TCPIP, "SOCKET"},
        {"GPIB2::5::instr", VI_SUCCESS, VI_INTF_GPIB, "INSTR"},
        {"USB0::0x1234::0x5678::SN1::RAW", VI_SUCCESS, VI_INTF_USB, "RAW"},
        {"ASRL3::INSTR", VI_SUCCESS, VI_INTF_ASRL, "INSTR"},
        {"GPIB0::5::SOCKET", VI_SUCCESS, VI_INTF_GPIB, "SOCKET"},
        {"TCPIP::192.168.1.10::0::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"TCPIP::192.168.1.10::65535::SOCKET", VI_SUCCESS, VI_INTF_TCPIP, "SOCKET"},
        {"TCPIP::192.168.1.10::65536::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"TCPIP::192.168.1.10::70561::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"TCPIP::192.168.1.10::-5025::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"TCPIP::host::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"TCPIP::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"COM3", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"PXI0::INSTR", VI_ERROR_INV_RSRC_NAME, 0, ""},
        {"TCPIP0X::host::INSTR", VI_ERROR_INV_RSRC_NAME, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rsrc);
        ViUInt16 type = 0, board = 9;
        // Starting values that no accepted row expects, so a field the parser failed to write
        // shows up as a mismatch.
        char cls[256] = "?", unaliased[256] = "?", alias[256] = "?";
        EXPECT_EQ(Visa().viParseRsrcEx(rm, r.rsrc, &type, &board, cls, unaliased, alias), r.status);
        if (r.status == VI_SUCCESS) {
            EXPECT_EQ(type, r.type);
            // The board comes back as 0 for each accepted row, GPIB2 included.
            EXPECT_EQ(board, 0);
            EXPECT_STREQ(cls, r.cls);
            // The name is returned in the caller's own spelling, while the class is upper-cased:
            // "tcpip::...::socket" stays as typed and its class reads "SOCKET".
            EXPECT_STREQ(unaliased, r.rsrc);
            EXPECT_STREQ(alias, "");
        }
    }
    ViUInt16 type = 0, board = 0;
    EXPECT_EQ(Visa().viParseRsrc(0x12345678, "GPIB0::5::INSTR", &type, &board), VI_ERROR_INV_OBJECT);
}

TEST(VisaApi, ParseCutsLongNamesToTheBufferSize) {
    const std::string rsrc = "GPIB0::" + std::string(600, '5') + "::INSTR";
    // The name is 7 + 600 + 7 = 614 characters long. The 16 spare bytes behind the 256 let a write
    // past the end land inside the array, where the '#' at index 256 reveals it.
    char cls[256], unaliased[256 + 16], alias[256];
    std::memset(unaliased, '#', sizeof unaliased);
    ViUInt16 type = 0, board = 0;
    ASSERT_EQ(Visa().viParseRsrcEx(DefaultRM(), rsrc.c_str(), &type, &board, cls, unaliased, alias),
              VI_SUCCESS);
    EXPECT_EQ(std::strlen(unaliased), 255u);
    EXPECT_EQ(unaliased[256], '#');
}

TEST(VisaApi, OpenRefusesBadNamesAndLeavesTheHandle) {
    const ViSession rm = DefaultRM();
    // GPIB0::5::SOCKET is accepted by the parser in ParseGrammar, yet it must not open: a name can
    // fit the grammar and still have no session behind it.
    for (const char* rsrc : {"GPIB0::5::SOCKET", "COM3", "PXI0::INSTR", "TCPIP0X::host::INSTR",
                             "TCPIP::192.168.1.10::0::SOCKET", "TCPIP::SOCKET"}) {
        SCOPED_TRACE(rsrc);
        // A value the library did not hand out, so the check below shows that a refused open
        // leaves the caller's variable alone.
        ViSession vi = 4242;
        EXPECT_EQ(Visa().viOpen(rm, rsrc, 0, 100, &vi), VI_ERROR_INV_RSRC_NAME);
        EXPECT_EQ(vi, 4242u);
    }
}

TEST(VisaApi, KelsSessionTurnsLinesIntoPacketsOverASocket) {
    // Both are declared before the peer and so destroyed after it, because its handler writes to
    // them by reference. The flag is atomic as the test polls it while the handler may be setting
    // it; request is filled before the reply is sent and looked at after the read.
    std::atomic<bool> ended{false};
    std::string request;
    visatest::ScriptedPeer peer([&](int fd, int) {
        request = visatest::ScriptedPeer::ReadCount(fd, 16);
        // A reply of command 1 with status 0 and no body.
        visatest::ScriptedPeer::Send(fd, std::string("\xAA\x55\x01\x00\x00\x00\x00\x00"
                                                     "\x00\x00\x00\x00\x00\x00\x00\x00",
                                                     16));
        visatest::ScriptedPeer::WaitClosed(fd);
        ended = true;
    });
    const ViSession rm = DefaultRM();
    const std::string rsrc = peer.Resource() + "::KELS";
    ViSession vi = 0;
    ASSERT_EQ(Visa().viOpen(rm, rsrc.c_str(), 0, 2000, &vi), VI_SUCCESS);
    ViUInt32 count = 0;
    EXPECT_EQ(Visa().viWrite(vi, reinterpret_cast<ViBuf>(const_cast<char*>("RESET\n")), 6, &count),
              VI_SUCCESS);
    // The count is that of the caller's 6 bytes, not of the 16-byte packet that went out.
    EXPECT_EQ(count, 6u);
    char line[256] = {};
    ASSERT_GE(Visa().viRead(vi, reinterpret_cast<ViBuf>(line), sizeof line, &count),
              VI_SUCCESS); // the inner status
    // The reply had no text in it; the session turns it back into a line that starts with the
    // command's name and ends in a newline.
    EXPECT_EQ(std::string(line, count).rfind("RESET", 0), 0u) << std::string(line, count);
    EXPECT_EQ(std::string(line, count).back(), '\n');
    ASSERT_EQ(request.size(), 16u);
    // The length is given because the bytes include a zero, at which a plain C string would end.
    EXPECT_EQ(request.substr(0, 4), std::string("\xAA\x55\x01\x00", 4));
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    // viClose may return before the peer's thread notices the end of the connection, so the test
    // gives it up to 5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(ended); // the peer saw the connection end
}

TEST(VisaApi, SessionsOfLoadedLibrariesLeftOpenAtExitEndTheProcessCleanly) {
    // The library closes what is still open when the process exits; the
    // libraries it loaded for those sessions have destroyed their state by then.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* suffix : {"::KELS", ""}) {
        SCOPED_TRACE(suffix);
        // std::exit runs the exit handlers and static destructors but does not destroy locals, so
        // the session is still open when the library shuts down. Code 3 tells a failed open from a
        // clean end, and a crash during shutdown would end in a signal instead of code 0.
        EXPECT_EXIT(
            {
                visatest::ScriptedPeer peer([](int fd, int) { visatest::ScriptedPeer::WaitClosed(fd); });
                ViSession vi = 0;
                const std::string rsrc = *suffix != '\0' ? peer.Resource() + suffix : "TCPIP::localhost::VNA";
                if (Visa().viOpen(DefaultRM(), rsrc.c_str(), 0, 2000, &vi) != VI_SUCCESS)
                    std::exit(3);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(VisaApi, SocketSessionOpensUpperCasedAndCloses) {
    visatest::ScriptedPeer peer([](int fd, int) {
        visatest::ScriptedPeer::Send(fd, visatest::ScriptedPeer::ReadLine(fd));
        visatest::ScriptedPeer::WaitClosed(fd);
    });
    const ViSession rm = DefaultRM();
    // The same resource as peer.Resource() in lower case; the open has to accept either spelling.
    const std::string lower = "tcpip::127.0.0.1::" + std::to_string(peer.Port()) + "::socket";
    ViSession a = 0, b = 0;
    ASSERT_EQ(Visa().viOpen(rm, lower.c_str(), 1, 2000, &a), VI_SUCCESS);
    // Both sessions ask for access mode 1 on the one resource, and the first must not shut out the
    // second.
    ASSERT_EQ(Visa().viOpen(rm, peer.Resource().c_str(), 1, 2000, &b), VI_SUCCESS);
    EXPECT_NE(a, b);
    EXPECT_NE(a, rm);
    // VISA defines this attribute as 16 bits wide, so v starts at zero to keep its upper half
    // clear for the 32-bit compare.
    ViUInt32 v = 0;
    EXPECT_EQ(Visa().viGetAttribute(a, VI_ATTR_INTF_TYPE, &v), VI_SUCCESS);
    EXPECT_EQ(v, static_cast<ViUInt32>(VI_INTF_TCPIP));
    // Enabling events is not implemented, but disabling and discarding succeed, so a program's
    // usual clean-up calls report no error.
    EXPECT_EQ(Visa().viEnableEvent(a, 1, VI_QUEUE, 0), VI_ERROR_NIMPL_OPER);
    EXPECT_EQ(Visa().viDisableEvent(a, 1, VI_QUEUE), VI_SUCCESS);
    EXPECT_EQ(Visa().viDiscardEvents(a, 1, VI_QUEUE), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(a), VI_SUCCESS);
    // A closed handle is unknown from then on, so closing it twice is an error, unlike the
    // resource manager's.
    EXPECT_EQ(Visa().viClose(a), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(Visa().viClose(b), VI_SUCCESS);
}

TEST(VisaApi, RefusedConnectionIsResourceNotFound) {
    const std::string rsrc = "TCPIP::127.0.0.1::" + std::to_string(visatest::ClosedPort()) + "::SOCKET";
    ViSession vi = 4242;
    // A refused connection is reported as a missing resource, not as a timeout, and the handle
    // variable stays as it was.
    EXPECT_EQ(Visa().viOpen(DefaultRM(), rsrc.c_str(), 1, 2000, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, 4242u);
}

TEST(VisaApi, QueryfStopsAtAFailedWrite) {
    // A monitor session accepts writes; its reads report the block's state.
    // A format error in the write part must keep the read part from running.
    const ViSession rm = DefaultRM();
    ViSession mon = 0;
    ASSERT_EQ(Visa().viOpen(rm, "TCPIP::10.9.8.7::5025::SOCKET::HOOK", 0, 0, &mon), VI_SUCCESS);
    int value = 99;
    EXPECT_EQ(Visa().viQueryf(mon, "%.0f", "%d", 1.0, &value), VI_ERROR_INV_FMT);
    // Still 99, which shows that the "%d" of the read part stored nothing.
    EXPECT_EQ(value, 99);
    EXPECT_EQ(Visa().viSetAttribute(mon, VI_ATTR_TMO_VALUE, 1), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);
}

TEST(VisaApi, PortAboveTheRangeIsRefusedNotWrapped) {
    // Port + 65536 must not reach the listening port.
    visatest::ScriptedPeer peer([](int fd, int) { visatest::ScriptedPeer::WaitClosed(fd); });
    // For a peer on port 40000 this gives 105536, whose low 16 bits are 40000 again.
    const std::string rsrc = "TCPIP::127.0.0.1::" + std::to_string(peer.Port() + 65536) + "::SOCKET";
    ViSession vi = 4242;
    EXPECT_EQ(Visa().viOpen(DefaultRM(), rsrc.c_str(), 1, 2000, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(vi, 4242u);
    // The status alone would not prove that nothing was sent; the peer must have seen no
    // connection either.
    EXPECT_EQ(peer.Connections(), 0);
}

TEST(VisaApi, FindingResourcesEndsWithNoMatch) {
    // A network of the test's own, loopback only: the search's broadcasts
    // stay off the machine's interfaces.
    EXPECT_EQ(visatest::RunInNamespace([] {
                  // Starting values that differ from the expected results: the count has to be set
                  // to 0, while the description must keep its "?".
                  ViFindList list = 4242;
                  ViUInt32 count = 7;
                  char desc[256] = "?";
                  EXPECT_EQ(Visa().viFindRsrc(DefaultRM(), "TCPIP?*::INSTR", &list, &count, desc),
                            VI_ERROR_RSRC_NFOUND);
                  EXPECT_EQ(count, 0u);
                  EXPECT_STREQ(desc, "?"); // left as it was
              }),
              "");
}
