// A reply is bounded: a peer that sends more than any reply the instrument
// layer asks for (1 MiB), or announces a block longer than that, breaks the
// protocol; the session ends as a lost link does and nothing of it is kept.
#include "FakeVisa.h"
#include "HostileReplyPeer.h"
#include "RecordingHost.h"
#include "PromptScript.h"

#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace replycaptest {

constexpr size_t kCap = size_t(1) << 20;

struct ReplyCapTest : ::testing::Test {
    FakeVisa visa;
    RecordingHost host;
    TestDevice device;
};

// Full pieces of 1024 bytes that never end the reply.
void QueueEndless(FakeVisa& visa, size_t pieces, ViStatus status = VI_SUCCESS_MAX_CNT, char fill = 'A') {
    for (size_t i = 0; i < pieces; ++i)
        visa.Reads.push_back({status, std::string(1024, fill)});
}

TEST_F(ReplyCapTest, AReplyOverTheCapEndsTheSessionAndKeepsNothing) {
    struct Case {
        const char* what;
        std::function<void(FakeVisa&)> queue;
        int readsAtMost; // reads before the refusal
    };
    const Case cases[] = {
        {"endless full pieces", [](FakeVisa& v) { QueueEndless(v, 3 * 1024); }, 1025},
        {"endless pieces read as VI_SUCCESS", [](FakeVisa& v) { QueueEndless(v, 3 * 1024, VI_SUCCESS); },
         1025},
        {"the cap and a hundred bytes more, the line feed in the last piece",
         [](FakeVisa& v) {
             QueueEndless(v, 1024);
             v.Reads.push_back({VI_SUCCESS_TERM_CHAR, std::string(100, 'A') + "\n"});
         },
         1025},
        {"the cap and one byte more, the line feed in the last piece",
         [](FakeVisa& v) {
             QueueEndless(v, 1024);
             v.Reads.push_back({VI_SUCCESS_TERM_CHAR, "A\n"});
         },
         1025},
        {"a block announcing 2 MiB",
         [](FakeVisa& v) {
             v.Reads.push_back({VI_SUCCESS_MAX_CNT, "#72097152" + std::string(1015, 'x')});
             QueueEndless(v, 3 * 1024);
         },
         1},
        {"a block announcing 9 digits of length",
         [](FakeVisa& v) {
             v.Reads.push_back({VI_SUCCESS_MAX_CNT, "#9999999999" + std::string(1013, 'x')});
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        visa.Reads.clear();
        visa.ReadCalls = 0;
        visa.Closes = 0;
        TestDevice fresh;
        c.queue(visa);
        std::string reply = "old";
        EXPECT_EQ(fresh.ReadResponse(reply), -1);
        EXPECT_TRUE(reply.empty());
        EXPECT_LE(visa.ReadCalls, c.readsAtMost);
        EXPECT_TRUE(fresh.IsConnectionLost());
        EXPECT_EQ(visa.Closes, 1);
    }
}

// A refusal leaves the caller's string empty but keeps the storage the
// reply grew, as a reply read whole does, so refusing the next endless reply
// does not grow it again into fresh memory; storage beyond twice the cap,
// which the read did not make, is given back.
TEST_F(ReplyCapTest, ARefusedReplyKeepsItsStorageWithinTwiceTheCap) {
    const size_t bound = 2 * (kCap + 1024);
    std::string reply;
    const char* storage = nullptr;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        visa.Reads.clear();
        QueueEndless(visa, 3 * 1024);
        TestDevice fresh;
        EXPECT_EQ(fresh.ReadResponse(reply), -1);
        EXPECT_TRUE(reply.empty());
        EXPECT_GE(reply.capacity(), kCap);
        EXPECT_LE(reply.capacity(), bound);
        if (round > 0) {
            EXPECT_EQ(reply.data(), storage);
        }
        storage = reply.data();
    }
    std::string large;
    large.reserve(8 * kCap);
    visa.Reads.clear();
    QueueEndless(visa, 3 * 1024);
    TestDevice fresh;
    EXPECT_EQ(fresh.ReadResponse(large), -1);
    EXPECT_TRUE(large.empty());
    EXPECT_LE(large.capacity(), bound);
}

TEST_F(ReplyCapTest, RepliesUpToTheCapAreRead) {
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"text of the cap less its line feed", std::string(kCap - 1, 'A')},
        {"text of the cap", std::string(kCap, 'A')},
        {"a block of 1000 bytes", "#41000" + std::string(1000, 'x')},
        {"a block that fills the cap", "#71048564" + std::string(kCap - 9 - 3, 'x') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        visa.Reads.clear();
        visa.Closes = 0;
        std::string all = c.body + "\n";
        for (size_t at = 0; at < all.size(); at += 1024) {
            const std::string piece = all.substr(at, 1024);
            visa.Reads.push_back(
                {at + 1024 >= all.size() ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS_MAX_CNT, piece});
        }
        std::string reply;
        EXPECT_NE(device.ReadResponse(reply), -1);
        EXPECT_EQ(reply, c.body);
        EXPECT_FALSE(device.IsConnectionLost());
        EXPECT_EQ(visa.Closes, 0);
    }
}

long PeakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The real path: the VISA library's socket session to a peer that streams
// without end. Connecting fails with the over-cap reply's message, and the peer
// is cut off after about the cap (plus what the sockets' buffers hold), long
// before the 256 MiB it would send; the process's peak memory grows by less
// than 64 MiB.
TEST(ReplyCapPeerTest, APeerStreamingWithoutALineEndIsCutOffWhileConnecting) {
    RecordingHost host;
    Torvel::PromptScript prompts;
    p9ktest::SHostileReply stream;
    stream.most = size_t(64) << 20;
    p9ktest::HostileReplyPeer peer(stream);
    const long peakBefore = PeakKiB();
    CSCPIDevice device;
    const QString result = device.Connect(QStringLiteral("127.0.0.1"), peer.Port(), false);
    EXPECT_EQ(result, QStringLiteral("Ошибка при подключении к прибору.\nОтвет прибора больше 1048576 байт и "
                                     "не будет прочитан."));
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(prompts.Count(), 0);
    // The client's close reaches the peer; nothing else ends its stream.
    EXPECT_TRUE(peer.WaitClientGone());
    EXPECT_LT(peer.Sent(), size_t(32) << 20);
    EXPECT_LT(PeakKiB() - peakBefore, 64L * 1024);
}

// A peer that trickles a reply without end, each byte well within a read's
// time-out, is cut off when the reply's own time is over, not when it has
// filled the byte cap: at 16 KiB/s that would take more than a minute. A
// reply that does not end in its time is told as one that never came.
TEST(ReplyCapPeerTest, APeerTricklingWithoutALineEndIsCutOffWhenTheReplysTimeIsOver) {
    RecordingHost host;
    Torvel::PromptScript prompts;
    p9ktest::SHostileReply trickle;
    trickle.most = size_t(64) << 20;
    trickle.piece = 800;
    trickle.everyMs = 50;
    p9ktest::HostileReplyPeer peer(trickle);
    CSCPIDevice device;
    const auto start = std::chrono::steady_clock::now();
    const QString result = device.Connect(QStringLiteral("127.0.0.1"), peer.Port(), false);
    const auto took =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result, QStringLiteral("Ошибка при подключении к прибору.\nПрибор не отвечает. Необходимо "
                                     "проверить правильность заданного адреса и состояние прибора."));
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_TRUE(peer.WaitClientGone());
    // Three read time-outs of 2 s are the most one reply may take; the rest
    // is the connect's own.
    EXPECT_LT(took, 20);
    EXPECT_LT(peer.Sent(), size_t(512) << 10);
}

} // namespace replycaptest
