// Sessions opened on demand (a search's links): no traffic block of their
// own, yet a monitor watching their resource sees their traffic.
#include "Elapsed.h"
#include "LeftBlock.h"
#include "ManagedSession.h"
#include "ScriptedPeer.h"
#include "SessionVXI11.h"
#include "SharedObject.h"
#include "TrafficOnDemand.h"
#include "VisaText.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using visatest::RM;
using visatest::ScriptedPeer;

// True while the resource's traffic block exists.
bool BlockExists(const std::string& rsrc) {
    // Opened without O_CREAT, so the probe cannot make the block it looks for.
    const int fd = ::shm_open(qevisa::CSharedObject::ObjectName(qevisa::CanonicalRsrc(rsrc)).c_str(),
                              O_RDONLY | O_CLOEXEC, 0);
    // ENOENT alone means absent; another failure, such as a refused permission, counts as existing
    // so that it cannot pass for a missing block.
    if (fd < 0)
        return errno != ENOENT;
    ::close(fd);
    return true;
}

// The next record the monitor hands out with data, past the direction
// markers and the quiet spells; empty when none came within 5 s.
std::string NextData(ViSession monitor) {
    // The 5 s are checked between reads, so one slow read can run past them.
    const auto start = visatest::Clock::now();
    while (visatest::MsSince(start) < 5000) {
        char buf[256];
        ViUInt32 got = 0;
        const ViStatus s = viRead(monitor, reinterpret_cast<ViByte*>(buf), sizeof buf, &got);
        // VISA errors are negative and warnings positive, so a record read with a warning still
        // counts; a failed or empty read just goes round again.
        if (s >= VI_SUCCESS && got > 0)
            return std::string(buf, got);
    }
    return {};
}

TEST(TrafficOnDemand, ASessionOpenedOnDemandMakesNoBlockYetAMonitorWatchingSeesItsTraffic) {
    enum class Monitor { None, BeforeOpen, AfterOpen };
    const struct {
        bool onDemand;
        Monitor monitor;
        bool blockWhileOpen;
    } cases[] = {
        {false, Monitor::None, true}, // an application's session makes its block as ever
        {true, Monitor::None, false},
        {true, Monitor::BeforeOpen, true},
        {true, Monitor::AfterOpen, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.onDemand ? "on demand" : "as an application's") + ", monitor " +
                     std::to_string(static_cast<int>(c.monitor)));
        ScriptedPeer peer([](int fd, int) {
            while (ScriptedPeer::ReadLine(fd, 3000) == "*IDN?\n")
                ScriptedPeer::Send(fd, "Torvel,P9K,100234,1.0\n");
        });
        const std::string hook = peer.Resource() + "::HOOK";
        ViSession monitor = 0;
        if (c.monitor == Monitor::BeforeOpen) {
            ASSERT_EQ(viOpen(RM(), hook.c_str(), 0, 0, &monitor), VI_SUCCESS);
        }
        ViSession vi = 0;
        {
            // The scope covers the viOpen alone. The write and read below run after it ended, so
            // the session has to keep what it was opened as. An application's row gets an empty
            // optional and so no scope.
            const std::optional<qevisa::CTrafficOnDemand::Scope> scope =
                c.onDemand ? std::make_optional<qevisa::CTrafficOnDemand::Scope>() : std::nullopt;
            ASSERT_EQ(viOpen(RM(), peer.Resource().c_str(), 1, 2000, &vi), VI_SUCCESS);
        }
        // The peer keeps the connection open after its answer, so the newline has to end the read
        // before the 64 bytes are full.
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
        // The session is already open by now, and the monitor must still get the traffic that
        // follows.
        if (c.monitor == Monitor::AfterOpen) {
            ASSERT_EQ(viOpen(RM(), hook.c_str(), 0, 0, &monitor), VI_SUCCESS);
        }
        ViUInt32 n = 0;
        ASSERT_EQ(viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n), VI_SUCCESS);
        // Records are taken in the order they were sent, the question here and the answer after
        // the read. NextData's empty string would fail either check.
        if (monitor != 0) {
            EXPECT_EQ(NextData(monitor), "*IDN?\n");
        }
        char answer[64];
        // A read ended by the termination character returns a positive success code, hence GE and
        // not EQ.
        ASSERT_GE(viRead(vi, reinterpret_cast<ViByte*>(answer), sizeof answer, &n), VI_SUCCESS);
        EXPECT_EQ(std::string(answer, n), "Torvel,P9K,100234,1.0\n");
        if (monitor != 0) {
            EXPECT_EQ(NextData(monitor), "Torvel,P9K,100234,1.0\n");
        }
        EXPECT_EQ(BlockExists(peer.Resource()), c.blockWhileOpen);
        EXPECT_EQ(viClose(vi), VI_SUCCESS);
        if (monitor != 0) {
            EXPECT_EQ(viClose(monitor), VI_SUCCESS);
        }
        // With the session and the monitor closed, the name must be gone again.
        EXPECT_FALSE(BlockExists(peer.Resource()));
    }
}

TEST(TrafficOnDemand, ASessionOpenedOnDemandNeverWaitsForAHalfMadeBlock) {
    // Each shape a maker that ended leaves behind, then a block a running
    // process is still making.
    std::vector<std::optional<visatest::LeftBlock>> cases(visatest::LeftBlocks().begin(),
                                                          visatest::LeftBlocks().end());
    // An empty optional stands for the block that is still being made.
    cases.emplace_back();
    for (const std::optional<visatest::LeftBlock>& left : cases) {
        SCOPED_TRACE(left ? left->what : "still being made");
        ScriptedPeer peer([](int fd, int) {
            while (ScriptedPeer::ReadLine(fd, 3000) == "*IDN?\n")
                ScriptedPeer::Send(fd, "Torvel,P9K,100234,1.0\n");
        });
        const std::string name = qevisa::CSharedObject::ObjectName(qevisa::CanonicalRsrc(peer.Resource()));
        int maker = -1;
        if (left) {
            ASSERT_NE(visatest::PlantLeftBlock(name, *left), 0u);
        } else {
            // A flock belongs to the open file description, so this lock also holds off an open
            // made in the same process, and the test can play the running maker without a fork.
            maker = visatest::CreateBlockObject(name);
            ASSERT_GE(maker, 0);
            ASSERT_EQ(::flock(maker, LOCK_EX), 0);
        }
        ViSession vi = 0;
        {
            const qevisa::CTrafficOnDemand::Scope scope;
            ASSERT_EQ(viOpen(RM(), peer.Resource().c_str(), 1, 2000, &vi), VI_SUCCESS);
        }
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
        // A search's link has this long for its whole question.
        const auto start = visatest::Clock::now();
        ViUInt32 n = 0;
        ASSERT_EQ(viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n), VI_SUCCESS);
        char answer[64];
        ASSERT_GE(viRead(vi, reinterpret_cast<ViByte*>(answer), sizeof answer, &n), VI_SUCCESS);
        // The clock started after viOpen, so the limit applies to the write and the read together.
        EXPECT_LT(visatest::MsSince(start), static_cast<long long>(qevisa::CSessionVXI11::kIdentityWaitMs));
        EXPECT_EQ(std::string(answer, n), "Torvel,P9K,100234,1.0\n");
        // A leftover is removed; a block still being made is its maker's.
        EXPECT_EQ(BlockExists(peer.Resource()), maker >= 0);
        EXPECT_EQ(viClose(vi), VI_SUCCESS);
        // Closing the descriptor gives up the lock. The unlink then removes the name, and merely
        // fails where the leftover is already gone.
        if (maker >= 0)
            ::close(maker);
        ::shm_unlink(name.c_str());
    }
}

} // namespace
