// A reply is bounded: a peer that sends more than any reply the instrument
// layer asks for (1 MiB), or announces a block longer than that, breaks the
// protocol; the session ends as a lost link does and nothing of it is kept.
#include "FakeVisa.h"
#include "RecordingHost.h"
#include "core/PromptScript.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

TEST_F(ReplyCapTest, RepliesUpToTheCapAreRead) {
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"text of the cap less its line feed", std::string(kCap - 1, 'A')},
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

// A TCP peer on 127.0.0.1 that sends "A" without a line end until its
// client goes away or it has sent `most` bytes; it then stays silent. Given
// a piece, it sends that many bytes every `everyMs` milliseconds, a trickle.
class StreamingPeer {
public:
    explicit StreamingPeer(size_t most, size_t piece = 0, int everyMs = 0)
        : m_most(most), m_piece(piece), m_everyMs(everyMs) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~StreamingPeer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    size_t Sent() const { return m_sent; }
    // Waits until the client has closed its end (false after 10 s).
    bool WaitClientGone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_gone.load(); });
    }

private:
    void Run() {
        pollfd p{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        const std::string chunk(65536, 'A');
        char sink[4096];
        auto next = std::chrono::steady_clock::now();
        while (!m_stop && !m_gone) {
            const bool due = m_piece == 0 || std::chrono::steady_clock::now() >= next;
            pollfd q{s, short(POLLIN | (m_sent < m_most && due ? POLLOUT : 0)), 0};
            if (::poll(&q, 1, m_piece == 0 ? 50 : std::min(50, m_everyMs)) <= 0)
                continue;
            if (q.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(s, sink, sizeof sink, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    m_gone = true;
            }
            if (!m_gone && (q.revents & POLLOUT) && m_sent < m_most) {
                const size_t most = m_piece == 0 ? chunk.size() : m_piece;
                const ssize_t n = ::send(s, chunk.data(), std::min(most, m_most - m_sent), MSG_NOSIGNAL);
                if (n > 0)
                    m_sent += size_t(n);
                else if (n < 0 && errno != EAGAIN)
                    m_gone = true;
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_everyMs);
            }
        }
        ::close(s);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }

    size_t m_most;
    size_t m_piece;
    int m_everyMs;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_gone{false};
    std::atomic<size_t> m_sent{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

long PeakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The real path: the VISA library's socket session to a peer that streams
// without end. Connecting fails with the connection message, and the peer
// is cut off after about the cap (plus what the sockets' buffers hold), long
// before the 256 MiB it would send; the process's peak memory grows by less
// than 64 MiB.
TEST(ReplyCapPeerTest, APeerStreamingWithoutALineEndIsCutOffWhileConnecting) {
    RecordingHost host;
    Torvel::PromptScript prompts;
    StreamingPeer peer(size_t(64) << 20);
    const long peakBefore = PeakKiB();
    CSCPIDevice device;
    const QString result = device.Connect(QStringLiteral("127.0.0.1"), peer.Port(), false);
    EXPECT_EQ(result, QStringLiteral("Ошибка при подключении к прибору.\nПрибор не отвечает. Необходимо "
                                     "проверить правильность заданного адреса и состояние прибора."));
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(prompts.Count(), 0);
    // The client's close reaches the peer; nothing else ends its stream.
    EXPECT_TRUE(peer.WaitClientGone());
    EXPECT_LT(peer.Sent(), size_t(32) << 20);
    EXPECT_LT(PeakKiB() - peakBefore, 64L * 1024);
}

// A peer that trickles a reply without end, each byte well within a read's
// time-out, is cut off when the reply's own time is over, not when it has
// filled the byte cap: at 16 KiB/s that would take more than a minute.
TEST(ReplyCapPeerTest, APeerTricklingWithoutALineEndIsCutOffWhenTheReplysTimeIsOver) {
    RecordingHost host;
    Torvel::PromptScript prompts;
    StreamingPeer peer(size_t(64) << 20, 800, 50);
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
