#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gQuitPipe[2] = {-1, -1};
const int kQuitSignals[] = {SIGTERM, SIGINT};

void QuitSignalHandler(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a request: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(gQuitPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

CQuitSignals::CQuitSignals(QWidget* window) : FWindow(window) {
    if (::pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = new QSocketNotifier(gQuitPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Arrived(); });
    struct sigaction action {};
    action.sa_handler = QuitSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kQuitSignals)
        ::sigaction(s, &action, nullptr);
}

CQuitSignals::~CQuitSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kQuitSignals)
        ::sigaction(s, &action, nullptr);
    for (int& fd : gQuitPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void CQuitSignals::Arrived() {
    char buffer[16];
    while (::read(gQuitPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (FClosing)
        return;
    FClosing = true;
    // The window's own close path; then every event loop ends, a modal box
    // that happened to be open included.
    FWindow->close();
    QCoreApplication::exit(0);
}
