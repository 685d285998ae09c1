#include "SimProcess.h"

#include "NetNamespace.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace visatest {

namespace {

// Long enough for a sanitizer build's start on a loaded machine.
constexpr auto kStartWait = std::chrono::seconds(30);

// The number after "<word> " on a line of the text, or 0.
uint16_t PortNamed(const std::string& text, const std::string& word) {
    std::size_t at = 0;
    while ((at = text.find(word + " ", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                return 0;
            const unsigned long port = std::strtoul(text.c_str() + at + word.size() + 1, nullptr, 10);
            return port <= 0xFFFF ? static_cast<uint16_t>(port) : 0;
        }
        at += word.size();
    }
    return 0;
}

} // namespace

SimProcess::~SimProcess() {
    Stop();
}

bool SimProcess::Start(const std::string& ns, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make the simulator's output pipe";
        return false;
    }
    // setpriv ends the simulator with the thread that started it, should the
    // test end without stopping it.
    std::vector<std::string> words = {"setpriv", "--pdeathsig", "KILL", "--",
                                      std::string(P9K_BIN_DIR) + "/p9k-sim"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // A session of its own: where the kernel shares the processor between
    // sessions, the simulator takes its share as an instrument of its own
    // would, not the test's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Spawned, never a bare fork: the test program has threads.
    InNetns(ns, [&] {
        if (::posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
    });
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (m_pid < 0) {
        ::close(out[0]);
        ADD_FAILURE() << "cannot start p9k-sim";
        return false;
    }
    // It prints its ports once it listens on them.
    const bool core = std::find(args.begin(), args.end(), "--vxi11") != args.end();
    const auto end = std::chrono::steady_clock::now() + kStartWait;
    std::string said;
    while ((m_port = PortNamed(said, "PORT")) == 0 ||
           (core && (m_vxi11Port = PortNamed(said, "VXI11")) == 0)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        char buf[256];
        ssize_t n = 0;
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
            (n = ::read(out[0], buf, sizeof buf)) <= 0) {
            ::close(out[0]);
            ADD_FAILURE() << "p9k-sim did not come up; it said: " << said;
            Stop();
            return false;
        }
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    return true;
}

void SimProcess::Stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "p9k-sim ended with status " << status;
}

} // namespace visatest
