// The simulator's resource limits, so that it can run for days and outlast a
// hostile client: the command log, block bytes per message and over all
// connections, the number of connections and the size of a reply.
#include "MessageFramer.h"
#include "PeakMemory.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace p9ksim {
namespace {

using p9ktest::ResetPeak;
using p9ktest::StatusKiB;

std::string Header(size_t size) {
    const std::string len = std::to_string(size);
    return "#" + std::to_string(len.size()) + len;
}

// Sends a block of the size in pieces of one reused buffer.
bool SendBlockData(SimLink& link, size_t size) {
    static const std::string piece(1 << 20, 'b');
    for (size_t sent = 0; sent < size;) {
        const size_t n = std::min(piece.size(), size - sent);
        if (!link.Send(piece.substr(0, n)))
            return false;
        sent += n;
    }
    return true;
}

// A message of an unknown command with the given blocks (its text is
// refused with -113 once it was received whole).
bool SendBlocks(SimLink& link, const std::vector<size_t>& sizes) {
    if (!link.Send("TEST:BLOCks "))
        return false;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!link.Send((i > 0 ? "," : "") + Header(sizes[i])) || !SendBlockData(link, sizes[i]))
            return false;
    }
    return link.Send("\n");
}

TEST(SimLimits, MillionLinesAndBlockFloodsStayWithinAMemoryBound) {
    SimFixture sim; // 64 MiB of waveform memory: the bound of block bytes held at once
    // Everything this test makes the simulator hold beyond it: a bounded log,
    // one message's blocks, buffers and threads.
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in its 256 MiB quarantine and adds
    // shadow and red zones to what is live.
    constexpr long kBoundKiB = (3 * 128 + 256) * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr long kBoundKiB = (3 * 128 + 256) * 1024;
#else
    constexpr long kBoundKiB = 128 * 1024;
#endif
#else
    constexpr long kBoundKiB = 128 * 1024;
#endif
    ASSERT_TRUE(ResetPeak());
    const long start = StatusKiB("VmRSS");
    ASSERT_GT(start, 0);
    {
        SimLink link(sim.Port());
        std::string chunk;
        for (int i = 0; i < 4096; ++i)
            chunk += "*CLS\n";
        for (int sent = 0; sent < 1000000; sent += 4096)
            ASSERT_TRUE(link.Send(chunk));
        EXPECT_EQ(link.Query("*OPC?", 180000), "+1");
    }
    const std::vector<std::string> log = sim->CommandLog();
    EXPECT_LE(log.size(), 10000u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "*OPC?");
    // Messages of many blocks, each block under the bound, together above it.
    for (int i = 0; i < 3; ++i) {
        SimLink link(sim.Port());
        SendBlocks(link, {24u << 20, 24u << 20, 24u << 20, 24u << 20});
        EXPECT_TRUE(link.WaitClosed(30000));
    }
    // Several connections announcing large blocks at once.
    std::vector<std::unique_ptr<SimLink>> links;
    for (int i = 0; i < 6; ++i) {
        links.push_back(std::make_unique<SimLink>(sim.Port()));
        links.back()->Send("TEST:BLOCk " + Header(48u << 20));
    }
    for (auto& link : links)
        SendBlockData(*link, 48u << 20);
    links.clear();
    SimLink after(sim.Port());
    EXPECT_EQ(after.Query("*OPC?", 30000), "+1");
    const long peak = StatusKiB("VmHWM");
    EXPECT_LT(peak - start, kBoundKiB) << "peak " << peak << " KiB, start " << start << " KiB";
}

TEST(SimLimits, CommandLogKeepsRecentLinesAndNoRefusedText) {
    SimOptions options;
    options.logLines = 100;
    SimFixture sim(options);
    SimLink link(sim.Port());
    std::string lines;
    for (int i = 0; i < 150; ++i)
        lines += "SOURce:FREQuency:CW " + std::to_string(1000000 + i) + "\n";
    ASSERT_TRUE(link.Send(lines));
    // A line beyond the 16 MiB a message may hold.
    ASSERT_TRUE(link.Send(std::string(17u << 20, 'L') + "\n"));
    EXPECT_EQ(link.Query("SYST:ERR?", 10000), "-223,\"Too much data\"");
    const std::vector<std::string> log = sim->CommandLog();
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log[0], "SOURce:FREQuency:CW 1000052");
    EXPECT_EQ(log[97], "SOURce:FREQuency:CW 1000149");
    EXPECT_EQ(log[98], "<refused: too much data>");
    EXPECT_EQ(log[99], "SYST:ERR?");
}

TEST(SimLimits, BlocksBeyondTheBoundAreRefusedAndTheConnectionClosed) {
    struct Row {
        const char* name;
        std::vector<size_t> first;  // blocks of a message left unfinished on a first connection
        std::vector<size_t> second; // blocks of the message that is refused
    } rows[] = {
        {"one message, blocks together above the memory", {}, {400000, 400000, 400000}},
        {"two connections, together above the memory", {700000}, {700000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SimOptions options;
        options.memoryBytes = 1000000;
        SimFixture sim(options);
        SimLink first(sim.Port());
        uint64_t held = 0;
        for (size_t size : r.first) {
            ASSERT_TRUE(first.Send("TEST:BLOCk " + Header(size)));
            ASSERT_TRUE(SendBlockData(first, size / 2));
            held += size;
        }
        // The first connection's blocks must hold their bytes before the second
        // announces its own, or the two race for the budget.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sim->BlockBytesHeld() < held && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(sim->BlockBytesHeld(), held);
        SimLink second(sim.Port());
        SendBlocks(second, r.second);
        EXPECT_TRUE(second.WaitClosed(10000));
        // The connection that stayed within the bound is served on.
        for (size_t size : r.first) {
            ASSERT_TRUE(SendBlockData(first, size - size / 2));
            ASSERT_TRUE(first.Send("\n"));
        }
        SimLink control(sim.Port());
        EXPECT_EQ(control.Query("SYST:ERR?"), "-223,\"Too much data\"");
        if (!r.first.empty()) {
            EXPECT_EQ(first.Query("*OPC?"), "+1");
        }
    }
}

TEST(SimLimits, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    SimOptions options;
    options.maxConnections = 3;
    SimFixture sim(options);
    std::vector<std::unique_ptr<SimLink>> links;
    for (int i = 0; i < 3; ++i) {
        links.push_back(std::make_unique<SimLink>(sim.Port()));
        EXPECT_EQ(links.back()->Query("*OPC?"), "+1");
    }
    SimLink extra(sim.Port());
    EXPECT_TRUE(extra.WaitClosed());
    links.pop_back();
    for (int i = 0; i < 2000 && sim->ConnectionCount() >= 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SimLink again(sim.Port());
    EXPECT_EQ(again.Query("*OPC?"), "+1");
}

TEST(SimLimits, ManyQueriesInOneMessageGiveAnErrorInsteadOfAHugeReply) {
    SimFixture sim;
    SimLink link(sim.Port());
    std::string message;
    for (int i = 0; i < 200000; ++i)
        message += "*IDN?;";
    ASSERT_TRUE(link.Send(message + "\n"));
    // No reply comes for that message: the next reply is the error query's.
    EXPECT_EQ(link.Query("SYST:ERR?", 10000).substr(0, 40), "-223,\"Too much data\"");
    // A single large reply (a waveform's block) is still answered.
    const std::string samples(3u << 20, 's');
    ASSERT_TRUE(link.Send("MEM:DATA \"WFM1:big.wv\", " + Header(samples.size()) + samples + "\n"));
    EXPECT_TRUE(link.Query("MEM:DATA? \"WFM1:big.wv\"", 10000) == Header(samples.size()) + samples);
}

TEST(SimLimits, BudgetIsGivenBackWhenAFramerEnds) {
    BlockBudget budget(1000);
    {
        MessageFramer framer(100, 1000, &budget);
        std::vector<Message> out;
        framer.Feed("X #3800abc", 10, out);
        EXPECT_EQ(budget.Used(), 800u);
        EXPECT_FALSE(budget.Take(300));
    }
    EXPECT_EQ(budget.Used(), 0u);
    EXPECT_TRUE(budget.Take(1000));
}

} // namespace
} // namespace p9ksim
