#include "app/QuitSignals.h"

#include "core/PromptHook.h"
#include "device/EndingDeadline.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gQuitPipe[2] = {-1, -1};
const int kQuitSignals[] = {SIGTERM, SIGINT};

// Retries while a box open at the signal unwinds (every 50 ms, 5 s at most).
constexpr int kUnwindPauseMs = 50;
constexpr int kUnwindTries = 100;

// An ending by signal asks nothing: nobody may be there to answer (a logout,
// a service stop), and the end must come within a bounded time. Every
// question is declined (No, else Cancel, else its only button; a dialog is
// rejected) and written to the log.
Torvel::PromptReply DeclineWhileEnding(const Torvel::PromptRequest& r) {
    Torvel::PromptReply reply;
    if (r.kind == Torvel::PromptKind::Message) {
        reply.result = r.defaultButton;
        for (const int declining : {Torvel::pbNo, Torvel::pbCancel, Torvel::pbAbort})
            if (!r.ButtonCaption(declining).isEmpty()) {
                reply.result = declining;
                break;
            }
    }
    QString text = r.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "Kest: ending by signal, not asked: %s: %s\n", r.caption.toUtf8().constData(),
                 text.simplified().toUtf8().constData());
    std::fflush(stderr);
    return reply;
}

void QuitSignalHandler(int signal) {
    const int saved = errno;
    // The exchange under way, and the close's own, keep to the closing time
    // from now on.
    EndingDeadline::Arm();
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
    EndingDeadline::Watch(true);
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
    EndingDeadline::Watch(false);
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
    Torvel::SetPromptHandler(&DeclineWhileEnding);
    CloseWhenUnwound(kUnwindTries);
}

void CQuitSignals::CloseWhenUnwound(int tries) {
    // A box open when the signal came runs a loop of its own, inside the
    // code that asked it: it is declined, and the window closes once that
    // code has unwound back to the main loop.
    if (QThread::currentThread()->loopLevel() > 1 && tries > 0) {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
        QTimer::singleShot(kUnwindPauseMs, this, [this, tries] { CloseWhenUnwound(tries - 1); });
        return;
    }
    // The window's own close path; then every event loop ends.
    FWindow->close();
    QCoreApplication::exit(0);
}
