/*
 * Opens a pseudo-terminal so that a test can play the instrument on its master side while the
 * session under test opens the other side by path. Bytes written to the master wait on the
 * terminal side, where they can be counted without being taken, and what the session sends is read
 * back from the master. A second helper points XDG_CONFIG_HOME at a temporary folder with a
 * settings file and restores it when destroyed. That variable belongs to the whole process, so the
 * helper must be built before the code that reads the settings.
 */
#include "serial/PtyPair.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace visatest {

PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&m_master, &m_terminal, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_path = name;
    // Raw mode stops the terminal layer from echoing bytes, translating line ends or holding input
    // back until a newline. On Linux, settings made through the master apply to the terminal side.
    termios tio{};
    ::tcgetattr(m_master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_master, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
    CloseMaster();
    if (m_terminal >= 0)
        ::close(m_terminal);
}

void PtyPair::CloseMaster() {
    if (m_master >= 0)
        ::close(m_master);
    // Marks the descriptor as closed, so that the destructor does not close it a second time after
    // a test has hung up.
    m_master = -1;
}

void PtyPair::WriteMaster(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            throw std::runtime_error("pty write failed");
        done += static_cast<std::size_t>(n);
    }
}

// The wait applies to each piece, not to the whole call. A result shorter than the count means
// that the line fell silent or was closed.
std::string PtyPair::ReadMaster(std::size_t count, int waitMs) const {
    std::string out;
    while (out.size() < count) {
        pollfd pfd{m_master, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool PtyPair::WaitArrived(int count, int waitMs) const {
    for (int waited = 0; waited <= waitMs; waited += 10) {
        int queued = 0;
        if (::ioctl(m_terminal, FIONREAD, &queued) == 0 && queued >= count)
            return true;
        pollfd pfd{m_terminal, POLLIN, 0};
        ::poll(&pfd, 1, 10); // wakes at once when the first byte is there
    }
    return false;
}

std::string PtyPair::SttySettings() const {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stty reports on the terminal that is its standard input, and its text goes into the pipe.
    posix_spawn_file_actions_adddup2(&actions, m_terminal, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    char arg0[] = "stty";
    char arg1[] = "-a";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "stty", &actions, nullptr, argv, environ);
    // The parent's copy of the write end must go before the loop reads, or the pipe would never
    // report its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    char buf[1024];
    ssize_t n = 0;
    while (rc == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (rc == 0)
        ::waitpid(pid, nullptr, 0);
    return out;
}

PortsSettings::PortsSettings(const std::string& portsGroup) {
    char tmpl[] = "/tmp/p9k-ports-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_folder = tmpl;
    std::filesystem::create_directories(m_folder + "/Torvel");
    std::ofstream(m_folder + "/Torvel/Kest.ini") << "[Settings]\nKestTheme=1\n\n[Ports]\n" << portsGroup;
    // The old value is copied, as the pointer from getenv may not outlive the setenv below.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        m_hadXdg = true;
        m_oldXdg = old;
    }
    ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
}

PortsSettings::~PortsSettings() {
    if (m_hadXdg)
        ::setenv("XDG_CONFIG_HOME", m_oldXdg.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // With an error code the removal reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

} // namespace visatest
