// The built simulated generator (p9k-sim) as a process of its own, started in
// a network namespace of the test's (see NetNamespace.h): an instrument whose
// threads share no lock with the code under test, the sanitizers' among them.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace visatest {

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts p9k-sim from the build tree in the named namespace ("" is this
    // one) with the arguments, and waits until it says it serves: its SCPI
    // port and, given --vxi11, its core channel's port are listening. It
    // ends with the thread that started it. False when it did not come up
    // (the failure is recorded).
    bool Start(const std::string& ns, const std::vector<std::string>& args);
    uint16_t Port() const { return m_port; }
    uint16_t Vxi11Port() const { return m_vxi11Port; }
    // Ends it with SIGTERM and waits for it; a failure is recorded unless it
    // ended cleanly.
    void Stop();

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
    uint16_t m_vxi11Port = 0;
};

} // namespace visatest
