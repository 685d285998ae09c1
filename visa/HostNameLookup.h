// The host name of an instrument that answered a network discovery, looked
// up by the system's resolver on one of a few threads the process shares.
// A resolver whose server does not answer holds a lookup for its own
// time-out, seconds: the discovery waits for a name no longer than its own
// bounds and drops what has not begun, so a lookup thread can outlive the
// search that wanted its name, but never more than kMaxThreads of them, and
// each ends with the lookup it is doing.
#pragma once

#include <memory>
#include <string>

namespace qevisa {

class CGetHostByAddrThread {
public:
    // Lookup threads alive in the process at most.
    static constexpr int kMaxThreads = 8;

    // Queues the lookup of the dotted address; it begins once a lookup
    // thread is free. An address with no name worth asking for (link-local,
    // or not a dotted address) ends at once with itself as the name.
    static std::shared_ptr<CGetHostByAddrThread> Start(const std::string& address);
    // Waits up to the time for the lookup to end; true when it has.
    [[nodiscard]] bool WaitEnded(int milliseconds);
    // The host name found, or the address when none or not yet ended.
    std::string Name() const;
    // The name is no longer wanted: a lookup that has not begun never will.
    void Drop();
    // Drops every lookup not begun and waits for the lookup threads to end
    // (at unload, which takes their code away).
    static void WaitForAll();

    explicit CGetHostByAddrThread(std::string address) : m_address(std::move(address)) {}

private:
    // A lookup thread: takes queued lookups until none is left.
    static void Work();
    void Run();

    const std::string m_address;
    std::string m_name;
    bool m_ended = false;
};

} // namespace qevisa
