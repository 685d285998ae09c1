#include "NetNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace visatest {

namespace {

bool PortAccepts(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

namespace {

// "<index> <file>" in the environment of a namespace child: which call of
// RunInNamespace in its one test runs the body, and the file it marks when
// it did.
constexpr const char* kChildVariable = "P9K_NETNS_CHILD";

struct ChildJob {
    int index = -1;
    std::string report;
};

[[noreturn]] void SetUpFailed(const char* what) {
    std::printf("namespace set-up failed: %s\n", what);
    std::fflush(stdout);
    ::_exit(2);
}

// A namespace child joins its namespaces before main, while it has one
// thread: every thread the test starts later (Qt's, the library's) is
// inside them, and no lock another thread held can have been inherited.
const ChildJob gChild = [] {
    ChildJob job;
    const char* text = std::getenv(kChildVariable);
    int used = 0;
    if (text == nullptr || std::sscanf(text, "%d %n", &job.index, &used) != 1 || used == 0)
        return ChildJob{};
    job.report = text + used;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test that started it
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        SetUpFailed("unshare (the test needs root)");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        SetUpFailed("private mounts");
    if (::mount("p9k-run", "/run", "tmpfs", 0, nullptr) != 0)
        SetUpFailed("own /run");
    if (std::system("ip link set lo up") != 0)
        SetUpFailed("loopback");
    return job;
}();

// The calls of RunInNamespace made so far by the running test (counted
// afresh at each test's start, also when tests repeat).
int gCalls = 0;

class CallCounterReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { gCalls = 0; }
};

int CallIndex() {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new CallCounterReset);
        return true;
    }();
    (void)listening;
    return gCalls++;
}

// Starts this program again on the running test alone, as the namespace
// child for the index-th call. A forked copy of a process with threads may
// find a lock held for ever; the child is a new program instead.
pid_t StartChild(int index, const std::string& report) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
        return -1;
    std::string exe = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string brief = "--gtest_brief=1";
    char* argv[] = {exe.data(), filter.data(), brief.data(), nullptr};
    std::string job = std::string(kChildVariable) + "=" + std::to_string(index) + " " + report;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        // The child runs its one test whatever shard this program runs.
        if (std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0 &&
            std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0)
            envp.push_back(*e);
    }
    envp.push_back(job.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

} // namespace

std::string RunInNamespace(const std::function<void()>& body) {
    const int index = CallIndex();
    if (gChild.index >= 0) {
        // The child: only its own call runs, inside the namespaces.
        if (index == gChild.index) {
            body();
            std::ofstream(gChild.report) << "ran\n";
        }
        return "";
    }
    char report[] = "/tmp/p9k-netns-XXXXXX";
    const int fd = ::mkstemp(report);
    if (fd < 0)
        return "no report file";
    ::close(fd);
    std::fflush(stdout);
    const pid_t pid = StartChild(index, report);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    std::string said;
    std::getline(std::ifstream(report), said);
    ::unlink(report);
    const bool reported = said == "ran";
    if (pid < 0)
        return "cannot start the namespace child";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return "set-up failed";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the child's checks failed (see above)";
    if (WIFSIGNALED(status))
        return "the child ended by signal " + std::to_string(WTERMSIG(status));
    return reported ? "" : "the child did not run the body";
}

std::string AddInstrumentNamespace(const std::vector<std::string>& instrumentAddresses,
                                   const std::vector<std::string>& clientAddresses) {
    const std::string ns = "p9kinst" + std::to_string(::getpid());
    // Each side's addresses are added by one ip program reading them all: a
    // search test's hundreds of hosts cost a program start each otherwise,
    // most of the test's time on a loaded machine.
    const std::string here = "/run/p9k-here-addresses", there = "/run/p9k-there-addresses";
    {
        std::ofstream hereFile(here), thereFile(there);
        hereFile << "addr add 192.0.2.1/24 dev v0\n";
        for (const auto& a : clientAddresses)
            hereFile << "addr add " << a << " dev v0\n";
        thereFile << "addr add 192.0.2.9/24 dev v1\n";
        for (const auto& a : instrumentAddresses)
            thereFile << "addr add " << a << " dev v1\n";
    }
    const std::string setup = "ip netns add " + ns + " && ip link add v0 type veth peer name v1 netns " + ns +
                              " && ip -batch " + here + " && ip -n " + ns + " -batch " + there +
                              " && ip link set v0 up && ip -n " + ns + " link set lo up && ip -n " + ns +
                              " link set v1 up";
    if (std::system(setup.c_str()) != 0) {
        ADD_FAILURE() << "cannot make the instrument namespace: " << setup;
        return "";
    }
    // A broadcast sent before the pair carries is lost: wait until both ends are up.
    const std::string up =
        "ip -o link show v0 | grep -q 'state UP' && ip -n " + ns + " -o link show v1 | grep -q 'state UP'";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::system(up.c_str()) != 0) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the instrument link did not come up";
            return "";
        }
    }
    return ns;
}

bool AddSecondLink(const std::string& ns, const std::string& clientAddress,
                   const std::string& instrumentAddress) {
    const std::string setup = "ip link add w0 type veth peer name w1 netns " + ns + " && ip addr add " +
                              clientAddress + " brd + dev w0 && ip -n " + ns + " addr add " +
                              instrumentAddress + " brd + dev w1 && ip link set w0 up && ip -n " + ns +
                              " link set w1 up";
    if (std::system(setup.c_str()) != 0) {
        ADD_FAILURE() << "cannot make the second link: " << setup;
        return false;
    }
    return true;
}

bool InNetns(const std::string& name, const std::function<void()>& fn) {
    if (name.empty()) {
        fn();
        return true;
    }
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int other = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = own >= 0 && other >= 0 && ::setns(other, CLONE_NEWNET) == 0;
    if (ok) {
        fn();
        ok = ::setns(own, CLONE_NEWNET) == 0;
    }
    if (own >= 0)
        ::close(own);
    if (other >= 0)
        ::close(other);
    if (!ok)
        ADD_FAILURE() << "cannot enter network namespace " << name;
    return ok;
}

pid_t StartRpcbind(const std::string& netns, const std::string& address) {
    pid_t pid = -1;
    InNetns(netns, [&pid] {
        // Spawned, never a bare fork: the test program has threads.
        char name[] = "rpcbind", foreground[] = "-f", warm[] = "-w";
        char* argv[] = {name, foreground, warm, nullptr};
        if (::posix_spawnp(&pid, name, nullptr, nullptr, argv, environ) != 0)
            pid = -1;
    });
    if (pid < 0) {
        ADD_FAILURE() << "cannot start rpcbind";
        return -1;
    }
    // Waits for the portmapper to take connections, or for it to end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!PortAccepts(address, 111)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "rpcbind did not come up (is it installed? scripts/deps.sh)";
            return -1;
        }
        ::usleep(10000); // polls the condition
    }
    return pid;
}

void StopProcess(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace visatest
