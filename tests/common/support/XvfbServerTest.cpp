// The tests' own X server serves a client that connects while the server has
// not yet seen its previous last client leave: under load the program a test
// starts comes just as the start-up check's client has gone.
#include "XvfbServer.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A connection to the display's local socket (the abstract name first, then
// the file, as the X libraries look for it); -1 when neither takes it.
int ConnectToDisplay(const QString& display) {
    const std::string path = "/tmp/.X11-unix/X" + display.mid(1).toStdString();
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        const auto length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

// The first byte of the server's answer to a connection set-up (1: accepted),
// or -1 when the server closed the connection or gave no answer in time.
int SetupAnswer(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1)
        return -1;
    unsigned char first = 0;
    return ::read(fd, &first, 1) == 1 ? first : -1;
}

} // namespace

TEST(XvfbServer, AClientThatComesAsTheLastClientLeavesIsServed) {
    CXvfbServer x({}, QStringLiteral("320x200x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    const pid_t server = pid_t(x.ProcessId());
    ASSERT_GT(server, 0);
    // A client that stays until it is ended, known to be in once it has
    // printed what it read from the server.
    QProcess held;
    held.start(QStringLiteral("xprop"),
               {QStringLiteral("-display"), x.Display(), QStringLiteral("-root"), QStringLiteral("-spy")});
    ASSERT_TRUE(held.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return held.bytesAvailable() > 0 || held.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(held.state(), QProcess::Running) << held.readAllStandardError().toStdString();
    // The server is held still, as a loaded machine does, while its last
    // client leaves and the next one connects: it sees both at once.
    ASSERT_EQ(::kill(server, SIGSTOP), 0) << std::strerror(errno);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{server};
    held.kill();
    ASSERT_TRUE(held.waitForFinished(30000));
    const int fd = ConnectToDisplay(x.Display());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // A connection set-up with no authorisation, least significant byte first.
    const std::array<unsigned char, 12> setup{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(::write(fd, setup.data(), setup.size()), ssize_t(setup.size()));
    ::kill(server, SIGCONT);
    EXPECT_EQ(SetupAnswer(fd, 60000), 1) << "the server dropped the client that came as the last one left";
    ::close(fd);
}
