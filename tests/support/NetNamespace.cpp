#include "NetNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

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

std::string RunInNamespace(const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        auto fail = [](const char* what) {
            std::printf("namespace set-up failed: %s\n", what);
            std::fflush(stdout);
            ::_exit(2);
        };
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            fail("unshare (the test needs root)");
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail("private mounts");
        if (::mount("p9k-run", "/run", "tmpfs", 0, nullptr) != 0)
            fail("own /run");
        if (std::system("ip link set lo up") != 0)
            fail("loopback");
        body();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 2 ? "set-up failed" : "the child's checks failed (see above)";
    return "the child ended by signal " + std::to_string(WTERMSIG(status));
}

std::string AddInstrumentNamespace(const std::vector<std::string>& instrumentAddresses,
                                   const std::vector<std::string>& clientAddresses) {
    const std::string ns = "p9kinst" + std::to_string(::getpid());
    std::string setup = "ip netns add " + ns + " && ip link add v0 type veth peer name v1 netns " + ns +
                        " && ip addr add 192.0.2.1/24 dev v0 && ip -n " + ns +
                        " addr add 192.0.2.9/24 dev v1";
    for (const auto& a : clientAddresses)
        setup += " && ip addr add " + a + " dev v0";
    for (const auto& a : instrumentAddresses)
        setup += " && ip -n " + ns + " addr add " + a + " dev v1";
    setup += " && ip link set v0 up && ip -n " + ns + " link set lo up && ip -n " + ns + " link set v1 up";
    if (std::system(setup.c_str()) != 0) {
        ADD_FAILURE() << "cannot make the instrument namespace: " << setup;
        return "";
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
        pid = ::fork();
        if (pid == 0) {
            ::execlp("rpcbind", "rpcbind", "-f", "-w", static_cast<char*>(nullptr));
            ::_exit(127);
        }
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
