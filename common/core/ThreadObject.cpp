/*
 * Runs one worker thread per object and reports its failures. ThreadStart launches
 * ThreadBounceProc, which names the thread, runs ThreadCycle behind an exception barrier and marks
 * the end in m_finished under m_lock, signalling m_ended. ThreadStopAsync raises both m_bStop, for
 * loops that test a flag, and the eventfd, for those that sleep in poll. ThreadStop does the same,
 * waits on m_ended and lets Reap join the thread and clear the request. m_hThread itself has no
 * lock, so ThreadStart, ThreadStop and Active must not run concurrently on one object.
 */
#include "core/ThreadObject.h"

#include "core/Assert.h"
#include "core/EAbort.h"
#include "text/FormatString.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cxxabi.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace Torvel {
QString ClassNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
    // Drop namespaces (not those inside template arguments).
    const qsizetype angle = name.indexOf(QLatin1Char('<'));
    // The search runs backwards from the first '<', so "ns::Foo<a::B>" finds the "::" at 2, not
    // the one inside the brackets, and gives "Foo<a::B>".
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"), angle < 0 ? -1 : angle);
    return colons < 0 ? name : name.mid(colons + 2);
}
} // namespace Torvel

namespace {
const char kSource[] = "Thread.cpp";
}

CThreadObject::CThreadObject() {
    // Non-blocking, because ResetStopEvent reads until the counter is empty; a blocking descriptor
    // would hang there.
    m_hStopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_hStopEvent < 0)
        AssertFunction(__DATE__, kSource, "CThreadObject::CThreadObject", 93,
                       QStringLiteral("(m_hStopEvent = CreateEvent(NULL, TRUE, FALSE, NULL))!=NULL"));
}

CThreadObject::~CThreadObject() {
    if (ThreadStop(1000) != 0 && m_hThread.joinable())
        m_hThread.join(); // never free the object under a running worker
    if (m_hStopEvent >= 0)
        close(m_hStopEvent);
}

void CThreadObject::SetStopEvent() {
    if (m_hStopEvent >= 0) {
        const uint64_t one = 1;
        // Stays readable until reset: a manual-reset event.
        if (write(m_hStopEvent, &one, sizeof one) < 0 && errno != EAGAIN)
            return;
    }
}

void CThreadObject::ResetStopEvent() {
    if (m_hStopEvent >= 0) {
        uint64_t value;
        while (read(m_hStopEvent, &value, sizeof value) > 0) {
        }
    }
}

bool CThreadObject::WaitForStop(unsigned milliseconds) const {
    if (m_bStop.load())
        return true;
    if (m_hStopEvent < 0)
        return m_bStop.load();
    pollfd p{m_hStopEvent, POLLIN, 0};
    // poll takes an int: 3000000000 ms is cut to 2147483647, as a plain cast could turn negative
    // and wait forever.
    const int timeout =
        milliseconds == kInfinite ? -1 : static_cast<int>(std::min<unsigned>(milliseconds, INT32_MAX));
    while (poll(&p, 1, timeout) < 0 && errno == EINTR) {
    }
    return m_bStop.load() || (p.revents & POLLIN);
}

void CThreadObject::ThreadBounceProc(CThreadObject* self) {
    const QString name = Torvel::ClassNameOf(typeid(*self));
    // Linux limits a thread name to 16 bytes with its terminator; a longer one is refused, not
    // shortened.
    pthread_setname_np(pthread_self(), name.left(15).toLatin1().constData());
    // An exception that left the thread function would end the whole process through
    // std::terminate.
    try {
        self->ThreadCycle();
    } catch (const EAbort&) {
        // a silent end of the work
    } catch (const std::exception& e) {
        MessageBoxAsync(
            nullptr,
            FormatString(_("Исключение в потоке модуля \"%0\":\n%1"), name, QString::fromUtf8(e.what())),
            _("Ошибка"), MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxAsync(nullptr, FormatString(_("Неизвестное исключение потоке модуля \"%0\""), name),
                        _("Ошибка"), MB_OK | MB_ICONERROR);
    }
    std::lock_guard<std::mutex> g(self->m_lock);
    self->m_finished = true;
    self->m_ended.notify_all();
}

void CThreadObject::Reap() {
    if (m_hThread.joinable())
        m_hThread.join();
    m_hThread = std::thread();
    // Cleared only after the join, so the old worker sees the request until it ends and the next
    // one does not inherit it.
    m_bStop = false;
    ResetStopEvent();
}

bool CThreadObject::Active() {
    if (!m_hThread.joinable())
        return false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_finished)
            return true;
    }
    Reap();
    return false;
}

int CThreadObject::ThreadStart() {
    if (Active())
        return -1;
    if (m_hThread.joinable())
        AssertFunction(__DATE__, kSource, "CThreadObject::ThreadStart", 105,
                       QStringLiteral("m_hThread==NULL"));
    m_bStop = false;
    {
        // Must precede the start of the thread: cleared afterwards, it could wipe out the mark of
        // a worker that ended at once, and ThreadStop would wait for an end already past.
        std::lock_guard<std::mutex> g(m_lock);
        m_finished = false;
    }
    try {
        m_hThread = std::thread(&CThreadObject::ThreadBounceProc, this);
    } catch (const std::system_error&) {
        AssertFunction(
            __DATE__, kSource, "CThreadObject::ThreadStart", 106,
            QStringLiteral("(m_hThread = CreateThread(NULL, 0, ThreadBounceProc, this, 0, NULL))!=NULL"));
    }
    return 0;
}

int CThreadObject::ThreadStopAsync() {
    // The flag goes up before the event, so a worker woken by the descriptor finds
    // ThreadShouldStop already true.
    m_bStop = true;
    SetStopEvent();
    return 0;
}

int CThreadObject::ThreadStop(unsigned milliseconds) {
    if (!m_hThread.joinable())
        return 0;
    ThreadStopAsync();
    {
        std::unique_lock<std::mutex> g(m_lock);
        const auto ended = [this] { return m_finished; };
        if (milliseconds == kInfinite)
            m_ended.wait(g, ended);
        else if (!m_ended.wait_for(g, std::chrono::milliseconds(milliseconds), ended)) {
            // The worker needs m_lock to mark its end; holding it during the report would block a
            // worker that finishes meanwhile.
            g.unlock();
            AssertFunction(__DATE__, kSource, "CThreadObject::ThreadStop", 135,
                           FormatString(_("Вышло время ожидания завершения потока \"%0\""),
                                        Torvel::ClassNameOf(typeid(*this))));
            return kTimeout;
        }
    }
    Reap();
    return 0;
}
