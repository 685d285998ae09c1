#include "device/BackgroundOpen.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

struct CBackgroundOpen::SState {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool givenUp = false;
    ViStatus status = VI_ERROR_TMO;
    ViSession session = 0;
};

namespace {

// The threads of given-up opens. Ended ones are joined as new ones come;
// the rest when the program ends, each within its open's time-out. This
// object is made after the library was loaded, so it goes before the
// library's own state does.
class CGivenUpOpens {
public:
    static CGivenUpOpens& Instance() {
        static CGivenUpOpens opens;
        return opens;
    }
    void Add(std::thread thread, std::shared_ptr<CBackgroundOpen::SState> state) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (Ended(*it->second)) {
                it->first.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        m_threads.emplace_back(std::move(thread), std::move(state));
    }
    bool AnyRunning() {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& t : m_threads)
            if (!Ended(*t.second))
                return true;
        return false;
    }
    ~CGivenUpOpens() {
        for (auto& t : m_threads)
            t.first.join();
    }

private:
    static bool Ended(CBackgroundOpen::SState& state) {
        std::lock_guard<std::mutex> guard(state.lock);
        return state.done;
    }
    std::mutex m_lock;
    std::vector<std::pair<std::thread, std::shared_ptr<CBackgroundOpen::SState>>> m_threads;
};

} // namespace

CBackgroundOpen::CBackgroundOpen(const DynamicVisa& visa, ViSession manager, std::string resource,
                                 ViAccessMode mode, ViUInt32 timeout)
    : m_state(std::make_shared<SState>()), m_close(visa.viClose) {
    // Made before the thread, while the binding is known to be alive.
    CGivenUpOpens::Instance();
    void* const hold = visa.HoldLibrary();
    try {
        m_thread = Start(m_state, visa, hold, manager, std::move(resource), mode, timeout);
    } catch (...) {
        DynamicVisa::ReleaseLibrary(hold);
        throw;
    }
}

std::thread CBackgroundOpen::Start(std::shared_ptr<SState> state, const DynamicVisa& visa, void* hold,
                                   ViSession manager, std::string resource, ViAccessMode mode,
                                   ViUInt32 timeout) {
    return std::thread([state = std::move(state), open = visa.viOpen, close = visa.viClose, hold, manager,
                        resource = std::move(resource), mode, timeout] {
        ViSession session = 0;
        const ViStatus status = open(manager, resource.c_str(), mode, timeout, &session);
        bool givenUp = false;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->done = true;
            state->status = status;
            givenUp = state->givenUp;
            if (!givenUp)
                state->session = session;
        }
        state->ended.notify_all();
        // Nobody takes it: a host that answered late is let go at once.
        if (givenUp && session != 0)
            close(session);
        DynamicVisa::ReleaseLibrary(hold);
    });
}

CBackgroundOpen::~CBackgroundOpen() {
    if (!m_thread.joinable())
        return; // taken
    bool ended = false;
    ViSession untaken = 0;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->givenUp = true;
        ended = m_state->done;
        std::swap(untaken, m_state->session);
    }
    if (!ended) {
        CGivenUpOpens::Instance().Add(std::move(m_thread), m_state);
        return;
    }
    // It ended as it was given up: what it brought is closed here.
    m_thread.join();
    if (untaken != 0)
        m_close(untaken);
}

bool CBackgroundOpen::GivenUpStillRunning() {
    return CGivenUpOpens::Instance().AnyRunning();
}

bool CBackgroundOpen::Wait(unsigned ms) {
    std::unique_lock<std::mutex> guard(m_state->lock);
    return m_state->ended.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_state->done; });
}

ViStatus CBackgroundOpen::Take(ViSession* session) {
    m_thread.join();
    std::lock_guard<std::mutex> guard(m_state->lock);
    *session = m_state->session;
    m_state->session = 0;
    return m_state->status;
}
