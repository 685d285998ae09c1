#pragma once
// A VISA session opened on a thread of its own, so that the thread that asked
// can keep its windows alive meanwhile: against a host that drops the
// handshake the open takes its whole time-out. An open given up before it
// ends leaves nothing behind: its thread closes whatever the open brings,
// once it brings it, and the library stays loaded until then. Threads of
// given-up opens still running when the program ends are waited for there,
// before the library is torn down, unless the program ends without tearing
// anything down (GivenUpStillRunning).
#include "visa/DynamicVisa.h"

#include <memory>
#include <string>
#include <thread>

class CBackgroundOpen {
public:
    // Throws std::system_error when no thread can be started.
    CBackgroundOpen(const DynamicVisa& visa, ViSession manager, std::string resource, ViAccessMode mode,
                    ViUInt32 timeout);
    // Gives the open up unless its outcome was taken.
    ~CBackgroundOpen();
    CBackgroundOpen(const CBackgroundOpen&) = delete;
    CBackgroundOpen& operator=(const CBackgroundOpen&) = delete;

    // Waits at most `ms` for the open to end; true once it has.
    bool Wait(unsigned ms);
    // The open's status once it has ended (waits for it); its session, if
    // any, goes to the caller. Called once.
    ViStatus Take(ViSession* session);

    // An open given up is still waiting for its host: a program that ends
    // now ends without its static teardown rather than wait for it.
    static bool GivenUpStillRunning();

    struct SState;

private:
    static std::thread Start(std::shared_ptr<SState> state, const DynamicVisa& visa, void* hold,
                             ViSession manager, std::string resource, ViAccessMode mode, ViUInt32 timeout);
    std::shared_ptr<SState> m_state;
    decltype(DynamicVisa::viClose) m_close;
    std::thread m_thread;
};
