#pragma once
// Run-time binding of a VISA library: the library is loaded by file name and
// each of the 105 VISA functions is looked up by its exported name into a
// member of the same name. A member the library lacks, and every member
// while nothing is bound, leads to a fallback answering
// VI_ERROR_LIBRARY_NFOUND, so callers never test for null.
//
// Qt-free: the VISA library compiles the same source for its own use.
#include "visa/VisaFunctionList.h"
#include "visa.h"

#include <cstddef>
#include <string>

class DynamicVisa {
public:
    // name: library file (null or empty: "qevisa32.dll", "qevisa64.dll",
    // "qevisa.dll" in this order); makerNames: look up "qe..." instead of "vi...".
    explicit DynamicVisa(const char* name = nullptr, bool makerNames = false);
    explicit DynamicVisa(const wchar_t* name, bool makerNames = false);
    DynamicVisa(std::nullptr_t, bool makerNames = false);
    ~DynamicVisa();
    DynamicVisa(const DynamicVisa&) = delete;
    DynamicVisa& operator=(const DynamicVisa&) = delete;

    // Binds anew: -1 when no library could be loaded (a given name that fails
    // does not fall back to the default files), else the count of missing names.
    [[nodiscard]] int Initialize(const char* name, bool makerNames = false);
    [[nodiscard]] int Initialize(const wchar_t* name, bool makerNames = false);
    // Frees the library; every member answers VI_ERROR_LIBRARY_NFOUND again.
    void Uninitialize();
    bool Initialized() const { return m_missingCount >= 0; }
    // A reference of its own to the bound library, which stays loaded until
    // the reference is released, whatever this object does meanwhile (for a
    // call still running on another thread); null while nothing is bound.
    void* HoldLibrary() const;
    static void ReleaseLibrary(void* hold);
    int MissingFnCount() const { return m_missingCount; }

    // The name under which a member is looked up ("viOpen" or "qeOpen").
    static std::string ExportName(const char* member, bool makerNames);

    void* m_hLibrary = nullptr;
    int m_missingCount = -1;

#define P9K_DV_MEMBER(fn) decltype(&::fn) fn;
    P9K_VISA_FUNCTIONS(P9K_DV_MEMBER)
#undef P9K_DV_MEMBER

private:
    void SetFallbacks();
};
