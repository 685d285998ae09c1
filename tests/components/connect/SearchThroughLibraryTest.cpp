// The search panel over the real VISA library: the dialog's search name
// reaches the library's network discovery in code page 1251 and selects
// the instruments whose answers carry either of its names. The search
// runs in a network namespace of its own with one instrument namespace per
// link (the test program runs as root in CI).
#include "ConnectDialogFixture.h"
#include "DiscoveryResponder.h"
#include "TestPaths.h"
#include "connect/FindThread.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace search_through_library_test {
using namespace connecttest;

namespace {

// An instrument answering the discovery in a network namespace of its own,
// made by a thread that stays in it until the instrument goes.
class LibrarySearchInstrument {
public:
    explicit LibrarySearchInstrument(p9ksim::DiscoveryAnswer answer) : m_answer(std::move(answer)) {
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (::unshare(CLONE_NEWNET) == 0) {
                m_responder = std::make_unique<p9ksim::DiscoveryResponder>(m_answer);
                m_started = m_responder->Start("0.0.0.0", 8889);
                m_tid = static_cast<pid_t>(::syscall(SYS_gettid));
            }
            m_ready = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_ending; });
            m_responder.reset();
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
    }
    ~LibrarySearchInstrument() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // Joins the instrument to the caller's namespace by a veth pair of its
    // own: this side <net>.1/24, the instrument <net>.9/24.
    bool Link(int index, const std::string& net) const {
        if (!m_started)
            return false;
        const std::string here = "s" + std::to_string(index), there = "i" + std::to_string(index);
        const std::string enter = "nsenter --net=/proc/" + std::to_string(::getpid()) + "/task/" +
                                  std::to_string(m_tid) + "/ns/net ";
        const std::string setup = "ip link add " + here + " type veth peer name " + there + " netns " +
                                  std::to_string(m_tid) + " && ip addr add " + net + ".1/24 brd + dev " +
                                  here + " && ip link set " + here + " up && " + enter + "ip addr add " +
                                  net + ".9/24 brd + dev " + there + " && " + enter + "ip link set " + there +
                                  " up";
        return std::system(setup.c_str()) == 0;
    }

private:
    p9ksim::DiscoveryAnswer m_answer;
    std::unique_ptr<p9ksim::DiscoveryResponder> m_responder;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false, m_started = false, m_ending = false;
    pid_t m_tid = 0;
};

p9ksim::DiscoveryAnswer LibrarySearchAnswer(const std::string& address, const std::string& model,
                                            const std::string& serial) {
    p9ksim::DiscoveryAnswer a;
    a.address = address;
    a.model = model;
    a.serial = serial;
    return a;
}

} // namespace

TEST(SearchThroughLibrary, TheSearchNameSelectsTheInstrumentsOfEitherName) {
    ConnectDialog d;
    // The package's binding goes to the built library instead of the script.
    void* library = ::dlopen((std::string(P9K_BIN_DIR) + "/libqevisa32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    DynamicVisa& visa = PackageVisa();
    visa.viOpenDefaultRM =
        reinterpret_cast<decltype(visa.viOpenDefaultRM)>(::dlsym(library, "viOpenDefaultRM"));
    visa.viFindRsrc = reinterpret_cast<decltype(visa.viFindRsrc)>(::dlsym(library, "viFindRsrc"));
    visa.viFindNext = reinterpret_cast<decltype(visa.viFindNext)>(::dlsym(library, "viFindNext"));
    visa.viClose = reinterpret_cast<decltype(visa.viClose)>(::dlsym(library, "viClose"));

    // The dialog's search thread starts from this thread and so searches in
    // its namespace; this thread goes back to its own at the end.
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "the test needs root";
    {
        // The model texts come as the instruments send them: "П9К" in code page 1251.
        LibrarySearchInstrument latin(LibrarySearchAnswer("192.0.2.9", "P9K", "001"));
        LibrarySearchInstrument cyrillic(LibrarySearchAnswer("198.51.100.9", "\xcf\x39\xca", "002"));
        LibrarySearchInstrument other(LibrarySearchAnswer("203.0.113.9", "X1", "003"));
        EXPECT_TRUE(latin.Link(0, "192.0.2"));
        EXPECT_TRUE(cyrillic.Link(1, "198.51.100"));
        EXPECT_TRUE(other.Link(2, "203.0.113"));

        d.dialog->SetSearchName(QString::fromUtf8("П9К; P9K"));
        d.dialog->SetInterface("TCP");
        // Taking "all instruments" off searches by the name.
        ASSERT_TRUE(d.frame()->AllCheckBox->Checked());
        QTest::mouseClick(d.frame()->AllCheckBox, Qt::LeftButton);
        ASSERT_FALSE(d.frame()->AllCheckBox->Checked());
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.frame()->FindList->ItemCount() == 2; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 10000));
        QStringList types = d.Column(d.frame()->FindList, 3);
        types.sort();
        EXPECT_EQ(types, (QStringList{"P9K", QString::fromUtf8("П9К")}));
        // Both answer "free", which the library hands on in capitals.
        EXPECT_EQ(d.Column(d.frame()->FindList, 5), (QStringList{"Свободен", "Свободен"}));
        d.dialog.reset();
    }
    EXPECT_EQ(::setns(own, CLONE_NEWNET), 0);
    ::close(own);
}
} // namespace search_through_library_test
