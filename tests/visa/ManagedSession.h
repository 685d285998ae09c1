// A session opened as an application opens one: through the library's
// resource manager, by its resource name.
#pragma once

#include "ResourceManager.h"
#include "visa.h"

#include <memory>

namespace visatest {

struct ManagedSession {
    // The open's status; the handle stays 0 when it fails.
    ViStatus Open(const char* rsrc, ViUInt32 timeout) { return rm.OpenSession(rsrc, 0, timeout, &handle); }
    std::shared_ptr<qevisa::ISession> Session() const { return rm.Lookup(handle); }
    ViStatus Close() { return rm.Close(handle); }

    qevisa::CResourceManager rm;
    ViSession handle = 0;
};

// The library's default resource manager's handle, taken without opening
// it: a test's close of it is then the last one, as a single application's.
inline ViSession RM() {
    return qevisa::DefaultRM()->GetHandle();
}

} // namespace visatest
