// Network tests that need their own network: the test body runs in a child
// inside fresh network and mount namespaces (loopback up, an empty /run of
// its own so a portmapper started there serves the test alone). The child is
// the test program started again on that one test, joining the namespaces
// before any thread exists. CI runs the tests as root; without the rights
// the child fails, it never skips.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace visatest {

// Runs the body in the child; its test failures are printed there. Returns
// "" when the child passed, else what went wrong. In the child the test's
// other code runs too, and each call of the test runs its body in a child
// of its own; the child's call returns "".
std::string RunInNamespace(const std::function<void()>& body);

// Inside RunInNamespace: a second network namespace for the instruments,
// joined to this one by a veth pair, this side 192.0.2.1/24 and the client
// addresses given (address/prefix), the other side 192.0.2.9/24 and the
// instrument addresses given. Returns its name, or "" (the failure is recorded).
std::string AddInstrumentNamespace(const std::vector<std::string>& instrumentAddresses = {},
                                   const std::vector<std::string>& clientAddresses = {});
// Inside RunInNamespace, after AddInstrumentNamespace: a second link (veth
// w0-w1) to the named instrument namespace, this side clientAddress, the
// other side instrumentAddress (address/prefix). False when it failed (the
// failure is recorded).
bool AddSecondLink(const std::string& ns, const std::string& clientAddress,
                   const std::string& instrumentAddress);
// Runs fn with the calling thread inside the named network namespace (""
// is this one); sockets made there stay there.
bool InNetns(const std::string& name, const std::function<void()>& fn);
// Starts rpcbind in the named namespace and waits until its TCP port at the
// address accepts; the process id, or -1 (the failure is recorded).
pid_t StartRpcbind(const std::string& netns, const std::string& address);
void StopProcess(pid_t pid);

} // namespace visatest
