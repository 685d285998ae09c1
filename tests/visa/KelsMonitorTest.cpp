// The binary command protocol session against a real packet peer: a second
// session decodes the first one's traffic through a traffic monitor, and a
// split write reaches the socket as two writes.
#include "Elapsed.h"
#include "ScriptedPeer.h"
#include "VisaBinding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using visatest::DefaultRM;
using visatest::ScriptedPeer;
using visatest::Visa;

namespace {

// Answers every packet with the same packet carrying status 7 ("Busy").
ScriptedPeer::Script KelsMonitorBusyPeer() {
    return [](int fd, int) {
        for (;;) {
            std::string packet = ScriptedPeer::ReadCount(fd, 16);
            if (packet.size() != 16)
                return;
            const std::size_t body = static_cast<std::uint8_t>(packet[6]) |
                                     (static_cast<std::size_t>(static_cast<std::uint8_t>(packet[7])) << 8);
            packet += ScriptedPeer::ReadCount(fd, body);
            packet[4] = 7;
            packet[5] = 0;
            ScriptedPeer::Send(fd, packet);
        }
    };
}

struct KelsMonitorRecord {
    std::string bytes;
    ViInt32 direction = 0;
};

// Reads from a monitor session until n non-empty reads arrived or 5 s passed;
// the quiet monitor's time-outs and busy answers are skipped.
std::vector<KelsMonitorRecord> KelsMonitorWatch(ViSession monitor, std::size_t n) {
    std::vector<KelsMonitorRecord> records;
    const auto start = visatest::Clock::now();
    while (records.size() < n && visatest::MsSince(start) < 5000) {
        std::string buf(1024, '\0');
        ViUInt32 got = 0;
        (void)Visa().viRead(monitor, reinterpret_cast<ViByte*>(buf.data()), 1024, &got);
        if (got == 0)
            continue;
        KelsMonitorRecord r{buf.substr(0, got), 0};
        Visa().viGetAttribute(monitor, VI_ATTR_MONITOR_DIRECTION, &r.direction);
        records.push_back(r);
    }
    return records;
}

ViStatus KelsMonitorWrite(ViSession vi, const std::string& text) {
    ViUInt32 n = 0;
    return Visa().viWrite(vi, reinterpret_cast<const ViByte*>(text.data()),
                          static_cast<ViUInt32>(text.size()), &n);
}

std::string KelsMonitorReadLine(ViSession vi) {
    char line[256] = {};
    ViUInt32 n = 0;
    (void)Visa().viRead(vi, reinterpret_cast<ViByte*>(line), sizeof line, &n);
    return std::string(line, n);
}

} // namespace

TEST(KelsOverMonitor, DecodesAnotherSessionsRequestAndReply) {
    ScriptedPeer peer(KelsMonitorBusyPeer());
    ViSession monitor = 0, vi = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK::KELS").c_str(), 0, 0, &monitor),
              VI_SUCCESS);
    std::vector<KelsMonitorRecord> lines;
    std::thread watcher([&] { lines = KelsMonitorWatch(monitor, 2); });
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::KELS").c_str(), 0, 2000, &vi), VI_SUCCESS);
    EXPECT_EQ(KelsMonitorWrite(vi, "FREQ = 1.5\n"), VI_SUCCESS);
    EXPECT_EQ(KelsMonitorReadLine(vi), "FREQ ( Status=Busy ) = 1.5\n");
    watcher.join();
    ASSERT_EQ(lines.size(), 2u);
    // The request's own status 0x8000 is expected on the way out, so not written.
    EXPECT_EQ(lines[0].bytes, "FREQ = 1.5\n");
    EXPECT_EQ(lines[0].direction, 1); // written to the instrument
    EXPECT_EQ(lines[1].bytes, "FREQ ( Status=Busy ) = 1.5\n");
    EXPECT_EQ(lines[1].direction, 0); // read from the instrument
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(monitor), VI_SUCCESS);
}

TEST(KelsOverMonitor, SplitWriteReachesTheSocketAsHeaderThenBody) {
    ScriptedPeer peer(KelsMonitorBusyPeer());
    ViSession monitor = 0, vi = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::HOOK").c_str(), 0, 0, &monitor), VI_SUCCESS);
    std::vector<KelsMonitorRecord> records;
    std::thread watcher([&] { records = KelsMonitorWatch(monitor, 2); });
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::KELS").c_str(), 0, 2000, &vi), VI_SUCCESS);
    ASSERT_EQ(Visa().viSetAttribute(vi, VI_ATTR_KELS_SPLIT_WRITE, 1), VI_SUCCESS);
    EXPECT_EQ(KelsMonitorWrite(vi, "FREQ = 1.5\n"), VI_SUCCESS);
    watcher.join();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes.size(), 16u);
    EXPECT_EQ(records[0].bytes.substr(0, 2), "\xAA\x55");
    EXPECT_EQ(records[1].bytes.size(), 6u); // BodyLen: parameter code and a 4-byte value
    EXPECT_EQ(records[1].direction, 1);
    // The peer took both writes as one packet and answered it.
    EXPECT_EQ(KelsMonitorReadLine(vi), "FREQ ( Status=Busy ) = 1.5\n");
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(monitor), VI_SUCCESS);
}

TEST(KelsOverSocket, AWholeDecodedLineIsAPlainSuccess) {
    // The line arrives whole; a VISA caller that reads on while a read
    // answers VI_SUCCESS_MAX_CNT must stop here, not wait for more.
    ScriptedPeer peer(KelsMonitorBusyPeer());
    ViSession vi = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), (peer.Resource() + "::KELS").c_str(), 0, 2000, &vi), VI_SUCCESS);
    Visa().viSetAttribute(vi, VI_ATTR_TMO_VALUE, 1500);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(KelsMonitorWrite(vi, "FREQ = 1.5\n"), VI_SUCCESS);
        char line[20480] = {};
        ViUInt32 n = 0;
        EXPECT_EQ(Visa().viRead(vi, reinterpret_cast<ViByte*>(line), sizeof line, &n), VI_SUCCESS);
        EXPECT_EQ(std::string(line, n), "FREQ ( Status=Busy ) = 1.5\n");
    }
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
}
