// The shared library's own translation unit; the exported functions live in
// the core archive, linked whole so the version script can export them.
#include "ResourceManager.h"

extern "C" int qevisa32_library_marker() {
    return 1;
}

namespace {

// Unload destroys the resource manager and every session it still owns. The
// session threads stop cooperatively, so this never hangs at process exit.
__attribute__((destructor)) void UnloadLibrary() {
    qevisa::DestroyDefaultRM();
}

} // namespace
