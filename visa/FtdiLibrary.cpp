/*
 * Keeps one process-wide handle to a shared library that is loaded on demand, and turns device
 * list nodes into newline-separated find records. Each Acquire needs one matching Release, since
 * the session count alone decides when the module is closed. A pointer from Function is good only
 * while the caller is still counted in.
 */
#include "FtdiLibrary.h"

#include "DiscoveryText.h"
#include "VisaText.h"

#include <cstring>
#include <dlfcn.h>

namespace qevisa {

namespace {

// Nothing in it needs destroying: sessions the library closes when it is
// unloaded at exit may come after the static objects are gone.
struct FtdiState {
    std::mutex lock;
    void* module = nullptr;
    int sessions = 0;
    char name[256] = "libftd2xx.so";
};

FtdiState& Ftdi() {
    static FtdiState state;
    return state;
}

std::string FtdiField(const char* field, std::size_t size) {
    return Printable(std::string(field, strnlen(field, size)));
}

} // namespace

std::string FtdiSerial(const FtdiNode& node) {
    return FtdiField(node.serialNumber, sizeof node.serialNumber);
}

std::string FtdiRecord(const FtdiNode& node) {
    const std::string serial = FtdiSerial(node);
    std::string description = FtdiField(node.description, sizeof node.description);
    // "FT232R USB UART" becomes "FT232R"; with no blank, find gives npos and substr keeps the
    // whole text.
    description = description.substr(0, description.find(' '));
    return "USB::0::0::" + serial + "::RAW\nVendor\n" + description + "\n" + serial + "\n";
}

void CFtdiLibrary::Acquire() {
    FtdiState& s = Ftdi();
    std::lock_guard<std::mutex> guard(s.lock);
    // A failed load leaves module null but the session still counts, so its Release is due all the
    // same and the next Acquire tries the load again.
    if (s.module == nullptr)
        s.module = ::dlopen(s.name, RTLD_NOW | RTLD_LOCAL);
    ++s.sessions;
}

void CFtdiLibrary::Release() {
    FtdiState& s = Ftdi();
    std::lock_guard<std::mutex> guard(s.lock);
    if (--s.sessions == 0 && s.module != nullptr) {
        ::dlclose(s.module);
        s.module = nullptr;
    }
}

bool CFtdiLibrary::Loaded() {
    FtdiState& s = Ftdi();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.module != nullptr;
}

void* CFtdiLibrary::Function(const char* name) {
    FtdiState& s = Ftdi();
    // The module stays while the calling session counts in it.
    void* module = s.module;
    return module != nullptr ? ::dlsym(module, name) : nullptr;
}

// The mutex is not recursive: a caller holding it may use Function, but Acquire, Release, Loaded
// or SetLibraryName would lock it a second time.
std::mutex& CFtdiLibrary::Lock() {
    return Ftdi().lock;
}

void CFtdiLibrary::SetLibraryName(const std::string& name) {
    FtdiState& s = Ftdi();
    std::lock_guard<std::mutex> guard(s.lock);
    CopyText(s.name, sizeof s.name, name);
}

} // namespace qevisa
