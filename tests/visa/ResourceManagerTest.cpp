// The resource manager as a class: handles, ownership, closing order, the
// names the sessions receive, and use from several threads.
#include "ResourceManager.h"
#include "ScriptedPeer.h"
#include "SharedObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <set>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

using qevisa::CResourceManager;
using qevisa::CSharedObject;

namespace {

// Records its own destruction into a shared log.
class ProbeSession : public qevisa::CBaseSession {
public:
    ProbeSession(int id, std::vector<int>* log) : m_id(id), m_log(log) {}
    ~ProbeSession() override { m_log->push_back(m_id); }

private:
    int m_id;
    std::vector<int>* m_log;
};

bool SharedObjectExists(const std::string& rsrc) {
    const int fd = ::shm_open(CSharedObject::ObjectName(rsrc).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

TEST(ResourceManager, HandlesAreDistinctAndNeverZero) {
    std::vector<int> log;
    CResourceManager rm;
    std::set<ViSession> seen{rm.GetHandle()};
    for (int i = 0; i < 200; ++i) {
        const ViSession h = rm.Register(std::make_shared<ProbeSession>(i, &log));
        EXPECT_NE(h, 0u);
        EXPECT_TRUE(seen.insert(h).second);
        EXPECT_EQ(rm.Lookup(h)->GetHandle(), h);
    }
    EXPECT_EQ(rm.Lookup(rm.GetHandle()), nullptr);
    EXPECT_EQ(rm.Lookup(0), nullptr);
}

TEST(ResourceManager, ClosesByHandleAndDestroysNewestFirst) {
    std::vector<int> log;
    {
        CResourceManager rm;
        std::vector<ViSession> h;
        for (int i = 0; i < 4; ++i)
            h.push_back(rm.Register(std::make_shared<ProbeSession>(i, &log)));
        EXPECT_EQ(rm.Close(h[1]), VI_SUCCESS);
        EXPECT_EQ(rm.Close(h[1]), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(log, std::vector<int>{1});
        EXPECT_EQ(rm.SessionCount(), 3u);
    }
    EXPECT_EQ(log, (std::vector<int>{1, 3, 2, 0}));
}

TEST(ResourceManager, SessionsReceiveTheCanonicalName) {
    visatest::ScriptedPeer peer([](int fd, int) { visatest::ScriptedPeer::WaitClosed(fd); });
    CResourceManager rm;
    const std::string port = std::to_string(peer.Port());
    // A test process killed on an earlier run may have left a block under
    // this port's names; whether a session takes such a block over is not
    // asked here, only which name its own block gets and that it goes.
    const std::string canonical = "TCPIP0::127.0.0.1::" + port + "::SOCKET";
    const std::string plain = "TCPIP::127.0.0.1::" + port + "::SOCKET";
    const std::string asWritten = "tcpip::127.0.0.1::" + port + "::socket";
    for (const std::string& rsrc : {canonical, plain, asWritten})
        ::shm_unlink(CSharedObject::ObjectName(rsrc).c_str());
    ViSession h = 0;
    ASSERT_EQ(rm.OpenSession(asWritten.c_str(), 1, 2000, &h), VI_SUCCESS);
    // Upper case, board 0 written out, as pyvisa and other VISA callers spell it.
    EXPECT_TRUE(SharedObjectExists(canonical));
    EXPECT_FALSE(SharedObjectExists(plain));
    EXPECT_FALSE(SharedObjectExists(asWritten));
    EXPECT_EQ(rm.Close(h), VI_SUCCESS);
    EXPECT_FALSE(SharedObjectExists(canonical));

    // HOOKOLD monitors keep the caller's letter case.
    ViSession mon = 0;
    ASSERT_EQ(rm.OpenSession("TCPIP::myHost::5025::SOCKET::hookold", 0, 0, &mon), VI_SUCCESS);
    EXPECT_TRUE(SharedObjectExists("TCPIP::myHost::5025::SOCKET"));
    EXPECT_EQ(rm.Close(mon), VI_SUCCESS);
}

TEST(ResourceManager, FailedOpenLeavesTheListUnchanged) {
    CResourceManager rm;
    const std::string rsrc = "TCPIP::127.0.0.1::" + std::to_string(visatest::ClosedPort()) + "::SOCKET";
    ViSession h = 4242;
    EXPECT_EQ(rm.OpenSession(rsrc.c_str(), 1, 1000, &h), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(h, 4242u);
    EXPECT_EQ(rm.SessionCount(), 0u);
}

TEST(ResourceManager, OpenCloseAndLookupFromSeveralThreads) {
    CResourceManager rm;
    std::atomic<ViSession> last{0};
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (auto s = rm.Lookup(last.load()))
                s->GetHandle();
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            const std::string rsrc = "TCPIP::10.1.1." + std::to_string(t) + "::5025::SOCKET::HOOK";
            for (int i = 0; i < 100; ++i) {
                ViSession h = 0;
                if (rm.OpenSession(rsrc.c_str(), 0, 0, &h) != VI_SUCCESS) {
                    ++failures;
                    continue;
                }
                last.store(h);
                if (rm.Close(h) != VI_SUCCESS)
                    ++failures;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(rm.SessionCount(), 0u);
}
