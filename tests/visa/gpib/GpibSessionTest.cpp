// GPIB sessions over the fake linux-gpib library: device arguments, time-out
// codes, transfers in pieces, the listener search and a missing library.
#include "ResourceManager.h"
#include "SessionGPIB.h"
#include "gpib/FakeGpibControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qevisa::CSessionGPIB;
using visatest::FakeGpib;

namespace {

// The context must be a vector of strings. Returning 0 lets the search go on to the next record.
int CollectGpib(qevisa::ISession*, const char* record, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(record);
    return 0;
}

// Each test gets a new fixture and so a freshly reset fake. The three listeners have empty
// identities, which is enough for tests that only open, time or transfer.
struct GpibFixture : ::testing::Test {
    FakeGpib bus;
    void SetUp() override {
        bus.AddListener(0, 5, 0, "");
        bus.AddListener(1, 5, 3, "");
        bus.AddListener(0, 7, 0, "");
    }
};

// The log shows ibdev's arguments in order: board, primary address, secondary address, time-out
// code, EOI on, no end-of-string mode. "GPIB1::5::3::INSTR" with 5000 ms gives "1 5 3 12 1 0", as
// 5000 goes down to the 3000 ms step, code 12. A name without a board number means board 0. Each
// open then clears the device and sends an interface clear on its board.
TEST_F(GpibFixture, ResourceGivesTheDeviceArguments) {
    const struct {
        const char* rsrc;
        ViUInt32 timeout;
        const char* log;
    } rows[] = {{"GPIB0::5::INSTR", 2000, "ibdev 0 5 0 11 1 0\nibclr 16\nSendIFC 0\n"},
                {"GPIB1::5::3::INSTR", 5000, "ibdev 1 5 3 12 1 0\nibclr 16\nSendIFC 1\n"},
                {"GPIB::7::INSTR", 100, "ibdev 0 7 0 9 1 0\nibclr 16\nSendIFC 0\n"}};
    for (const auto& row : rows) {
        // Building this resets the state the fixture's bus has set up, so the listeners must be
        // added again. It is declared before the session so that the session goes first, while the
        // fake still has its listeners.
        FakeGpib fresh; // descriptors count from 16 again
        fresh.AddListener(0, 5, 0, "");
        fresh.AddListener(1, 5, 3, "");
        fresh.AddListener(0, 7, 0, "");
        CSessionGPIB session;
        ASSERT_EQ(VI_SUCCESS, session.OpenConnection(row.rsrc, 0, row.timeout)) << row.rsrc;
        EXPECT_EQ(row.log, fresh.Log()) << row.rsrc;
    }
}

// The library knows only fixed steps, and a request takes the largest step that does not exceed
// it: 999 ms becomes 300 ms, code 10, not the nearer 1000 ms. The attribute reads back the step,
// not the request. 1 and 2 ms both give the lowest step, 0 keeps its own code 0, and whatever lies
// above 1000000 ms stays at code 17.
TEST_F(GpibFixture, TimeOutsMapDownToTheLibraryCodes) {
    const struct {
        ViUInt32 set;
        ViUInt32 reported;
        int code;
    } rows[] = {{0, 0, 0},
                {1, 1, 5},
                {2, 1, 5},
                {3, 3, 6},
                {9, 3, 6},
                {10, 10, 7},
                {29, 10, 7},
                {30, 30, 8},
                {100, 100, 9},
                {999, 300, 10},
                {1000, 1000, 11},
                {2500, 1000, 11},
                {5000, 3000, 12},
                {10000, 10000, 13},
                {30000, 30000, 14},
                {299999, 100000, 15},
                {300000, 300000, 16},
                {1000000, 1000000, 17},
                {0xFFFFFFFFu, 1000000, 17}};
    CSessionGPIB session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("GPIB0::5::INSTR", 0, 1000));
    for (const auto& row : rows) {
        bus.ClearLog();
        ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_TMO_VALUE, row.set)) << row.set;
        // No row reports 7, so a GetAttribute that left the variable alone would show.
        ViUInt32 ms = 7;
        ASSERT_EQ(VI_SUCCESS, session.GetAttribute(VI_ATTR_TMO_VALUE, &ms));
        EXPECT_EQ(row.reported, ms) << row.set;
        EXPECT_EQ("ibtmo 16 " + std::to_string(row.code) + "\n", bus.NewLog()) << row.set;
    }
    EXPECT_EQ(VI_ERROR_NSUP_ATTR, session.SetAttribute(VI_ATTR_TERMCHAR, 10));
}

// A time-out the board refuses: the call succeeds and the old time-out is
// what the attribute reads back.
TEST_F(GpibFixture, RefusedTimeOutSucceedsAndTheOldOneStays) {
    // 3000 ms is a step of its own, so reading it back below can only mean the old time-out, not a
    // rounded new one.
    CSessionGPIB session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("GPIB0::5::INSTR", 0, 3000));
    bus.FailNext("ibtmo", 4);
    EXPECT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_TMO_VALUE, 100));
    ViUInt32 ms = 0;
    ASSERT_EQ(VI_SUCCESS, session.GetAttribute(VI_ATTR_TMO_VALUE, &ms));
    EXPECT_EQ(3000u, ms);
}

// Clear closes the descriptor and opens the device again, so the log goes from 16 to 17. The new
// ibdev must carry the time-out set since the open: 5000 ms maps to code 12, while the 1000 ms
// given at the open would show as 11.
TEST_F(GpibFixture, ClearReopensWithTheSameTimeOut) {
    CSessionGPIB session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("GPIB1::5::3::INSTR", 0, 1000));
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_TMO_VALUE, 5000));
    bus.ClearLog();
    ASSERT_EQ(VI_SUCCESS, session.Clear());
    EXPECT_EQ("ibonl 16 0\nibdev 1 5 3 12 1 0\nibclr 17\nSendIFC 1\n", bus.NewLog());
    ViUInt32 ms = 0;
    ASSERT_EQ(VI_SUCCESS, session.GetAttribute(VI_ATTR_TMO_VALUE, &ms));
    EXPECT_EQ(3000u, ms);

    // The same failing ibonl is reported differently by its two callers: Clear calls the
    // connection lost, CloseConnection calls the object invalid. FailNext spoils one call only, so
    // the next close succeeds, and closing once more is allowed too.
    bus.FailNext("ibonl", 0);
    EXPECT_EQ(VI_ERROR_CONN_LOST, session.Clear());
    bus.FailNext("ibonl", 0);
    EXPECT_EQ(VI_ERROR_INV_OBJECT, session.CloseConnection());
    EXPECT_EQ(VI_SUCCESS, session.CloseConnection());
    EXPECT_EQ(VI_SUCCESS, session.CloseConnection());
}

// The reply has 20 bytes and the read asks for 100. A GPIB read does not stop at the end of the
// reply but waits for its count, so it ends in VI_ERROR_TMO with the 20 bytes delivered. Callers
// must therefore use the count and the buffer even when this status comes back.
TEST_F(GpibFixture, ShortReplyRunsIntoTheTimeOutWithItsBytes) {
    CSessionGPIB session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("GPIB0::5::INSTR", 0, 1000));
    ViUInt32 n = 0;
    ASSERT_EQ(VI_SUCCESS, session.Write(reinterpret_cast<const ViByte*>("*OPC?\n"), 6, &n));
    EXPECT_EQ(6u, n);
    bus.QueueReply(0, 5, 0, "01234567890123456789");
    ViByte buf[100];
    EXPECT_EQ(VI_ERROR_TMO, session.Read(buf, 100, &n));
    EXPECT_EQ(20u, n);
    EXPECT_EQ("01234567890123456789", std::string(reinterpret_cast<char*>(buf), n));
    // A read of no bytes succeeds at once, although nothing is queued and a longer read would time
    // out.
    EXPECT_EQ(VI_SUCCESS, session.Read(buf, 0, &n));
    EXPECT_EQ(0u, n);
    bus.FailNext("ibwrt", 0);
    EXPECT_EQ(VI_ERROR_CONN_LOST, session.Write(buf, 5, &n));
    EXPECT_EQ(0u, n);
}

TEST_F(GpibFixture, LargeTransfersGoIn65000BytePieces) {
    CSessionGPIB session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("GPIB0::5::INSTR", 0, 1000));
    std::string block(130000, 'b');
    // The odd last byte makes the two halves differ, so pieces joined in the wrong order would not
    // compare equal.
    block.back() = 'e';
    bus.ClearLog();
    ViUInt32 n = 0;
    ASSERT_EQ(VI_SUCCESS, session.Write(reinterpret_cast<const ViByte*>(block.data()), 130000, &n));
    EXPECT_EQ(130000u, n);
    bus.QueueReply(0, 5, 0, block);
    std::string back(130000, '\0');
    // Asks for exactly what is queued: two reads of 65000 fill the count, so this one succeeds
    // where a larger count would run into the time-out.
    ASSERT_EQ(VI_SUCCESS, session.Read(reinterpret_cast<ViByte*>(back.data()), 130000, &n));
    EXPECT_EQ(130000u, n);
    EXPECT_EQ(block, back);
    // One message: EOI only with the last piece written.
    EXPECT_EQ("ibeot 16 0\nibwrt 16 65000\nibeot 16 1\nibwrt 16 65000\nibrd 16 65000\nibrd 16 65000\n",
              bus.NewLog());
}

TEST_F(GpibFixture, SearchListsListenersWithTheirIdentities) {
    // Resets the fixture's listeners away, so the search finds just the ones added here.
    FakeGpib fresh;
    // Primary address 0 without a secondary one is not probed, as the check on the log at the end
    // confirms. The next listener has primary address 0 too, but with secondary address 96, and is
    // listed.
    fresh.AddListener(0, 0, 0, "CONTROLLER,SHOULD,NOT,APPEAR\n");
    // Blanks, CR and LF are trimmed; a tab stays, made a blank.
    fresh.AddListener(1, 0, 96, " Torvel , P9K-20 ,\t77\r\n");
    // 150 bytes in all, of which the probe takes 99. The 13 bytes of "VENDOR,MODEL," leave 86 of
    // the letter S in the third field.
    std::string longIdentity = "VENDOR,MODEL,";
    longIdentity += std::string(150 - longIdentity.size(), 'S');
    fresh.AddListener(2, 5, 0, longIdentity);
    fresh.AddListener(3, 9, 0, "");
    CSessionGPIB session;
    std::vector<std::string> records;
    ASSERT_EQ(VI_SUCCESS, session.ListResources("GPIB?*", CollectGpib, &records));
    // A record is the resource name and three identity fields, each ended by a newline. The
    // secondary address is written even when it is 0, and a listener with an empty identity is
    // still listed, its fields blank.
    const std::vector<std::string> expected = {"GPIB1::0::96::INSTR\nTorvel\nP9K-20\n 77\n",
                                               "GPIB2::5::0::INSTR\nVENDOR\nMODEL\n" +
                                                   std::string(99 - 13, 'S') + "\n",
                                               "GPIB3::9::0::INSTR\n\n\n\n"};
    EXPECT_EQ(expected, records);
    // The probe asks for 99 bytes: the 100th is the reply's end.
    EXPECT_NE(std::string::npos, fresh.Log().find("ibrd 18 99\n"));
    EXPECT_EQ(std::string::npos, fresh.Log().find("ibdev 0 0 0"));

    // An expression is compared as a whole and in its exact case, so a single board, a list joined
    // by semicolons or lower-case letters find nothing. Only the empty text, "GPIB" and "GPIB?*"
    // select the instruments.
    for (const char* expr : {"gpib?*", "GPIB0", "GPIB?*;ASRL?*", "USB?*"})
        EXPECT_EQ(VI_ERROR_RSRC_NFOUND, session.ListResources(expr, CollectGpib, &records)) << expr;
    for (const char* expr : {"", "GPIB"})
        EXPECT_EQ(VI_SUCCESS, session.ListResources(expr, CollectGpib, &records)) << expr;
}

TEST(GpibGenerator, SimulatedGeneratorAnswersOverTheBus) {
    FakeGpib bus;
    bus.AddGenerator(0, 9, 0);
    CSessionGPIB session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("GPIB0::9::INSTR", 0, 1000));
    const auto query = [&session](const std::string& text) {
        ViUInt32 n = 0;
        EXPECT_EQ(VI_SUCCESS, session.Write(reinterpret_cast<const ViByte*>(text.data()),
                                            static_cast<ViUInt32>(text.size()), &n));
        char reply[200] = {};
        // The read goes on past the end of the reply and ends on the time-out.
        EXPECT_EQ(VI_ERROR_TMO, session.Read(reinterpret_cast<ViByte*>(reply), sizeof reply, &n));
        return std::string(reply, n);
    };
    EXPECT_EQ("Torvel,P9K,100234,1.0.3\n", query("*IDN?\n"));
    ViUInt32 n = 0;
    const std::string set = "SOURce:FREQuency:CW 1234567890\n";
    // 31 is the length of the whole command, its newline included.
    ASSERT_EQ(VI_SUCCESS, session.Write(reinterpret_cast<const ViByte*>(set.data()), 31, &n));
    // Compared as a number, so the test does not depend on how the generator formats the value.
    EXPECT_EQ(1234567890.0, std::stod(query("SOURce:FREQuency:CW?\n")));

    // The search runs while the session still has the same instrument open. The fourth identity
    // field, 1.0.3, does not appear in the record.
    std::vector<std::string> records;
    ASSERT_EQ(VI_SUCCESS, session.ListResources("GPIB?*", CollectGpib, &records));
    const std::vector<std::string> expected = {"GPIB0::9::0::INSTR\nTorvel\nP9K\n100234\n"};
    EXPECT_EQ(expected, records);
}

TEST(GpibLibrary, MissingLibraryOrNameMeansNoGpib) {
    for (const char* name : {"libgpibpartial.so.0", "libgpib-absent.so.0"}) {
        // The name is shared by the whole class and a session loads its library when constructed.
        // It is put back right after that, before the first check, so that later tests find the
        // fake again.
        CSessionGPIB::SetLibraryName(name);
        CSessionGPIB session;
        CSessionGPIB::SetLibraryName("libgpib.so.0");
        EXPECT_FALSE(session.LibraryLoaded()) << name;
        ViUInt32 n = 0;
        ViByte buf[4];
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.OpenConnection("GPIB0::5::INSTR", 0, 1000)) << name;
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.Read(buf, 4, &n));
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.Write(buf, 4, &n));
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.SetAttribute(VI_ATTR_TMO_VALUE, 1));
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.Clear());
        std::vector<std::string> records;
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.ListResources("", CollectGpib, &records));
        EXPECT_TRUE(records.empty());
    }
    // An earlier failure to load is not remembered: with the name put back, a new session loads
    // the library.
    CSessionGPIB loaded;
    EXPECT_TRUE(loaded.LibraryLoaded());
}

TEST_F(GpibFixture, AReadAboveOneMebibyteThroughTheLibraryTakesTheWholeCount) {
    // The library moves a transfer in pieces of one traffic record; a GPIB
    // read fills its count whatever the pieces, as the caller asked.
    for (const std::size_t size : {std::size_t{1048577}, std::size_t{3000000}}) {
        SCOPED_TRACE(size);
        qevisa::CResourceManager rm;
        ViSession h = 0;
        ASSERT_EQ(VI_SUCCESS, rm.OpenSession("GPIB0::7::INSTR", 0, 1000, &h));
        std::string reply(size, '\0');
        // The pattern repeats every 23 bytes, which divides neither 65000 nor 1048576, so a piece
        // lost, doubled or out of place would shift the letters and show up in the comparison.
        for (std::size_t i = 0; i < size; ++i)
            reply[i] = static_cast<char>('a' + i % 23);
        bus.QueueReply(0, 7, 0, reply);
        std::string back(size, '\0');
        ViUInt32 n = 0;
        EXPECT_EQ(VI_SUCCESS, rm.Lookup(h)->Read(reinterpret_cast<ViByte*>(back.data()),
                                                 static_cast<ViUInt32>(size), &n));
        EXPECT_EQ(size, n);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
        EXPECT_TRUE(back == reply);
        EXPECT_EQ(VI_SUCCESS, rm.Close(h));
    }
}

// The manager takes resource names in lower case, unlike the search expressions above. Primary
// addresses end at 30, so 31 is refused and leaves no session to close.
TEST_F(GpibFixture, ResourceManagerOpensGpibInstruments) {
    qevisa::CResourceManager rm;
    ViSession h = 0;
    ASSERT_EQ(VI_SUCCESS, rm.OpenSession("gpib1::5::3::instr", 0, 2000, &h));
    ViSession h2 = 0;
    EXPECT_EQ(VI_ERROR_RSRC_NFOUND, rm.OpenSession("GPIB0::31::INSTR", 0, 2000, &h2));
    EXPECT_EQ(VI_SUCCESS, rm.Close(h));
}

} // namespace
