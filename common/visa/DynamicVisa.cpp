/*
 * Loads a VISA library at run time and binds its functions to member pointers by name. The
 * pointers start as fallbacks that report a missing library, Initialize replaces those the library
 * exports, and Uninitialize puts the fallbacks back, so a call through a member has a target in
 * either state. P9K_VISA_FUNCTIONS drives both the resetting and the binding, which keeps the two
 * lists the same.
 */
#include "visa/DynamicVisa.h"

#include "core/LibraryLoad.h"

#include <type_traits>
#include <dlfcn.h>
#include <link.h>

namespace {

// One fallback per prototype: returns VI_ERROR_LIBRARY_NFOUND without
// touching its arguments; the result-less functions do nothing.
template <typename F> struct Fallback;
template <typename... A> struct Fallback<ViStatus(A...)> {
    static ViStatus Call(A...) { return VI_ERROR_LIBRARY_NFOUND; }
};
// A C variadic prototype is a different function type, which the specialisation above does not
// match.
template <typename... A> struct Fallback<ViStatus(A..., ...)> {
    static ViStatus Call(A..., ...) { return VI_ERROR_LIBRARY_NFOUND; }
};
template <typename... A> struct Fallback<void(A...)> {
    static void Call(A...) {}
};

// Takes each wide character as one whole code point, without joining surrogate pairs. A null
// pointer gives an empty string.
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
            // For example, 0x416 becomes the two bytes 0xD0 0x96.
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

// Tried in this order when no name is given; the first that loads is used.
const char* const kDefaultFiles[] = {"qevisa32.dll", "qevisa64.dll", "qevisa.dll"};

} // namespace

DynamicVisa::DynamicVisa(const char* name, bool makerNames) {
    SetFallbacks();
    (void)Initialize(name, makerNames); // a failed load is told by Initialized() and MissingFnCount()
}

DynamicVisa::DynamicVisa(const wchar_t* name, bool makerNames) {
    SetFallbacks();
    (void)Initialize(name, makerNames); // a failed load is told by Initialized() and MissingFnCount()
}

// A bare nullptr would fit both pointer constructors equally well, so this overload settles the
// choice.
DynamicVisa::DynamicVisa(std::nullptr_t, bool makerNames)
    : DynamicVisa(static_cast<const char*>(nullptr), makerNames) {}

DynamicVisa::~DynamicVisa() {
    Uninitialize();
}

void DynamicVisa::SetFallbacks() {
// ::fn is the global prototype behind the member of the same name. It is used only inside
// decltype, so it need not be linked.
#define P9K_DV_FALLBACK(fn) fn = &Fallback<std::remove_pointer_t<decltype(&::fn)>>::Call;
    P9K_VISA_FUNCTIONS(P9K_DV_FALLBACK)
#undef P9K_DV_FALLBACK
}

// Resetting the pointers is part of closing: they would otherwise lead into unloaded code. A count
// of -1 marks that no library is bound.
void DynamicVisa::Uninitialize() {
    if (m_hLibrary)
        dlclose(m_hLibrary);
    m_hLibrary = nullptr;
    m_missingCount = -1;
    SetFallbacks();
}

// Takes an extra reference, so the library's code stays mapped even after Uninitialize. Each
// non-null result needs one ReleaseLibrary.
void* DynamicVisa::HoldLibrary() const {
    link_map* map = nullptr;
    if (!m_hLibrary || dlinfo(m_hLibrary, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;
    // Loaded already: this only counts one more user of it.
    return dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
}

void DynamicVisa::ReleaseLibrary(void* hold) {
    if (hold)
        dlclose(hold);
}

std::string DynamicVisa::ExportName(const char* member, bool makerNames) {
    // Turns "viOpen" into "qeOpen"; names without the vi prefix stay as they are.
    if (makerNames && member[0] == 'v' && member[1] == 'i')
        return std::string("qe") + (member + 2);
    return std::string(member);
}

int DynamicVisa::Initialize(const wchar_t* name, bool makerNames) {
    if (!name)
        return Initialize(static_cast<const char*>(nullptr), makerNames);
    const std::string utf8 = ToUtf8(name);
    return Initialize(utf8.c_str(), makerNames);
}

// Returns -1 when no library loads, otherwise the number of functions not found, with 0 meaning
// all are bound.
int DynamicVisa::Initialize(const char* name, bool makerNames) {
    // The old library goes first, so a function absent from the new one is left on its fallback
    // and not on an old address.
    Uninitialize();
    if (name && *name) {
        m_hLibrary = Torvel::LoadLibraryBesideProgram(name);
    } else {
        for (const char* f : kDefaultFiles)
            if ((m_hLibrary = Torvel::LoadLibraryBesideProgram(f)) != nullptr)
                break;
    }
    if (!m_hLibrary)
        return -1;
    m_missingCount = 0;
// A missing export is only counted and its fallback stays, so a library with part of the functions
// remains usable.
#define P9K_DV_BIND(fn)                                                                                      \
    if (void* p = dlsym(m_hLibrary, ExportName(#fn, makerNames).c_str()))                                    \
        fn = reinterpret_cast<decltype(fn)>(p);                                                              \
    else                                                                                                     \
        ++m_missingCount;
    P9K_VISA_FUNCTIONS(P9K_DV_BIND)
#undef P9K_DV_BIND
    return m_missingCount;
}
