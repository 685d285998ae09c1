#include "core/EventLogger.h"

#include "core/Translate.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Subscriber {
    LogEventCallback callback;
    void* context;
};

// The list is only touched under the lock; callbacks run without it, so they
// may change the list themselves.
std::mutex g_lock;
std::vector<Subscriber>& Subscribers() {
    static std::vector<Subscriber> list;
    return list;
}

} // namespace

int LogEventSubscribe(LogEventCallback callback, void* context) {
    std::lock_guard<std::mutex> g(g_lock);
    Subscribers().push_back({callback, context});
    return 0;
}

int LogEventUnsubscribe(LogEventCallback callback, void* context) {
    std::lock_guard<std::mutex> g(g_lock);
    auto& list = Subscribers();
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].callback == callback && list[i].context == context) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return 0;
        }
    return -1;
}

void LogEvent(const QString& text, short code, bool) {
    size_t i;
    {
        std::lock_guard<std::mutex> g(g_lock);
        i = Subscribers().size();
    }
    // Walk from the newest entry down, reading the list afresh at each step.
    while (i-- > 0) {
        Subscriber s;
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (i >= Subscribers().size())
                continue;
            s = Subscribers()[i];
        }
        if (s.callback)
            s.callback(text, s.context, code);
    }
}

void LogMessage(const QString&, const QString&, bool) {}

QString GetErrorMessage(unsigned code) {
    if (code > static_cast<unsigned>(INT32_MAX) || !strerrordesc_np(static_cast<int>(code)))
        return _("Неизвестная ошибка");
    char buf[512];
    // GNU strerror_r: the message in the user's language.
    const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}

QString GetLastErrorMessage() {
    return GetErrorMessage(static_cast<unsigned>(errno));
}
