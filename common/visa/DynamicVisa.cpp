#include "visa/DynamicVisa.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <type_traits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// One fallback per prototype: returns VI_ERROR_LIBRARY_NFOUND without
// touching its arguments; the result-less functions do nothing.
template <typename F> struct Fallback;
template <typename... A> struct Fallback<ViStatus(A...)> {
    static ViStatus Call(A...) { return VI_ERROR_LIBRARY_NFOUND; }
};
template <typename... A> struct Fallback<ViStatus(A..., ...)> {
    static ViStatus Call(A..., ...) { return VI_ERROR_LIBRARY_NFOUND; }
};
template <typename... A> struct Fallback<void(A...)> {
    static void Call(A...) {}
};

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string p(buf, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::string ToUtf8(const wchar_t* w) {
    std::string out;
    if (!w)
        return out;
    // Encoded as UTF-8 directly: file names must not depend on the locale.
    for (; *w; ++w) {
        const unsigned u = static_cast<unsigned>(*w);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

const char* const kDefaultFiles[] = {"qevisa32.dll", "qevisa64.dll", "qevisa.dll"};

} // namespace

DynamicVisa::DynamicVisa(const char* name, bool makerNames) {
    SetFallbacks();
    Initialize(name, makerNames);
}

DynamicVisa::DynamicVisa(const wchar_t* name, bool makerNames) {
    SetFallbacks();
    Initialize(name, makerNames);
}

DynamicVisa::DynamicVisa(std::nullptr_t, bool makerNames)
    : DynamicVisa(static_cast<const char*>(nullptr), makerNames) {}

DynamicVisa::~DynamicVisa() {
    Uninitialize();
}

void DynamicVisa::SetFallbacks() {
#define P9K_DV_FALLBACK(fn) fn = &Fallback<std::remove_pointer_t<decltype(&::fn)>>::Call;
    P9K_VISA_FUNCTIONS(P9K_DV_FALLBACK)
#undef P9K_DV_FALLBACK
}

void DynamicVisa::Uninitialize() {
    if (m_hLibrary)
        dlclose(m_hLibrary);
    m_hLibrary = nullptr;
    m_missingCount = -1;
    SetFallbacks();
}

std::string DynamicVisa::MapLibraryName(const std::string& name) {
    const size_t n = name.size();
    if (name.find('/') != std::string::npos || n < 5)
        return name;
    std::string ext = name.substr(n - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".dll")
        return name;
    std::string stem = name.substr(0, n - 4);
    for (char& c : stem)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "lib" + stem + ".so";
}

std::string DynamicVisa::ExportName(const char* member, bool makerNames) {
    if (makerNames && member[0] == 'v' && member[1] == 'i')
        return std::string("qe") + (member + 2);
    return std::string(member);
}

// A bare file name is looked for beside the executable first, then along
// the loader's search path; a name with a folder is loaded as given.
void* DynamicVisa::LoadOne(const std::string& name) {
    const std::string file = MapLibraryName(name);
    if (file.find('/') == std::string::npos) {
        const std::string dir = ExecutableDir();
        if (!dir.empty()) {
            const std::string local = dir + "/" + file;
            if (access(local.c_str(), F_OK) == 0)
                if (void* h = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return h;
        }
    }
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

int DynamicVisa::Initialize(const wchar_t* name, bool makerNames) {
    if (!name)
        return Initialize(static_cast<const char*>(nullptr), makerNames);
    const std::string utf8 = ToUtf8(name);
    return Initialize(utf8.c_str(), makerNames);
}

int DynamicVisa::Initialize(const char* name, bool makerNames) {
    Uninitialize();
    if (name && *name) {
        m_hLibrary = LoadOne(name);
    } else {
        for (const char* f : kDefaultFiles)
            if ((m_hLibrary = LoadOne(f)) != nullptr)
                break;
    }
    if (!m_hLibrary)
        return -1;
    m_missingCount = 0;
#define P9K_DV_BIND(fn)                                                                                      \
    if (void* p = dlsym(m_hLibrary, ExportName(#fn, makerNames).c_str()))                                    \
        fn = reinterpret_cast<decltype(fn)>(p);                                                              \
    else                                                                                                     \
        ++m_missingCount;
    P9K_VISA_FUNCTIONS(P9K_DV_BIND)
#undef P9K_DV_BIND
    return m_missingCount;
}
