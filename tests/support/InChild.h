#pragma once
// Code run in a child process, for tests that need another user or a
// namespace of the child's own without changing the test process.
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace p9ktest {

// What body returns, run in a child process once prepare has made it ready
// there ("prepare failed" when it could not; "child failed: ..." when the
// child ended otherwise).
inline std::string InChild(const std::function<bool()>& prepare, const std::function<std::string()>& body) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string text = prepare() ? body() : std::string("prepare failed");
        const bool sent = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;)
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + text;
    return text;
}

// The process as the ordinary user nobody when it runs as root, who could
// read and write any file; as it is otherwise.
inline bool BecomeNobody() {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

} // namespace p9ktest
