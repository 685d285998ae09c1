// The run-time VISA binding against fake libraries built for the tests (in
// the fakes folder, out of the run tree) and the real library beside the
// program.
#include "TestPaths.h"
#include "core/LibraryLoad.h"
#include "visa/DynamicVisa.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// A fake function returns this base plus its position in the function list, counted from 0, so the
// status shows which function really ran.
constexpr ViStatus kFakeBase = 0x3FFF0000;
const std::string kFakes = P9K_FAKES_DIR;
const std::string kFakeFull = kFakes + "/libfakevisafull.so";
const std::string kFakePartial = kFakes + "/libfakevisapartial.so";
const std::string kFakeQe = kFakes + "/libfakevisaqe.so";

// Every member answers the fallback result (and Peek leaves its output alone).
void ExpectAllFallbacks(DynamicVisa& dv) {
    // The 7 is a marker: the fallback must return its error without touching the caller's session.
    ViSession s = 7;
    EXPECT_EQ(dv.viOpenDefaultRM(&s), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(s, 7u);
    EXPECT_EQ(dv.viPrintf(1, "%d", 5), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(dv.viQueryf(1, "*IDN?\n", "%t", nullptr), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(dv.viUsbControlIn(1, 0, 0, 0, 0, 0, nullptr, nullptr), VI_ERROR_LIBRARY_NFOUND);
    ViUInt8 v = 0x5A;
    dv.viPeek8(1, nullptr, &v);
    EXPECT_EQ(v, 0x5A);
    // This call returns nothing to compare; it only has to come back with no library behind it.
    dv.viPoke64(1, nullptr, 1);
}

bool IsLoaded(const std::string& file) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the question
    // itself loads nothing. A handle obtained this way still adds a reference, which has to be
    // closed again or the library would stay loaded and spoil later checks.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

} // namespace

TEST(DynamicVisa, UnboundObjectAnswersLibraryNotFound) {
    DynamicVisa dv("no-such-library.dll");
    EXPECT_FALSE(dv.Initialized());
    // -1 means that no library is loaded; 0 or more counts the functions a loaded library lacks.
    EXPECT_EQ(dv.MissingFnCount(), -1);
    EXPECT_EQ(dv.m_hLibrary, nullptr);
    ExpectAllFallbacks(dv);
}

TEST(DynamicVisa, BindResultsPerLibraryAndNameForm) {
    struct Case {
        const char* name;
        bool maker;
        int expected;
    };
    const Case cases[] = {
        {"QeVisa32.dll", false, 0},       // Windows name, found beside the executable
        {"libqevisa32.so", false, 0},     // Linux name
        {kFakeFull.c_str(), false, 0},    // full path
        {kFakePartial.c_str(), false, 5}, // 100 of 105
        {"QeVisa32.dll", true, 105},      // "vi" names looked up as "qe": all missing
        {kFakeQe.c_str(), true, 0},       // maker's names
        {kFakeQe.c_str(), false, 105},    // the other form is never tried
        {"missing.dll", false, -1},       // no fallback to the default files
        {"/nonexistent/libfakevisafull.so", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DynamicVisa dv(c.name, c.maker);
        EXPECT_EQ(dv.MissingFnCount(), c.expected);
        // Being initialized depends on the library alone: even with 105 names missing the object
        // counts as bound.
        EXPECT_EQ(dv.Initialized(), c.expected >= 0);
        // Binding the same name again on a bound object must give the same count as the
        // constructor did.
        EXPECT_EQ(dv.Initialize(c.name, c.maker), c.expected);
    }
}

TEST(DynamicVisa, EveryMemberReachesItsOwnSymbol) {
    DynamicVisa dv(kFakeFull.c_str());
    ASSERT_EQ(dv.MissingFnCount(), 0);
    int index = 0;
// Compares each member's pointer with the address of the symbol of the same name, so two swapped
// members would be noticed even if their signatures match. P9K_VISA_FUNCTIONS applies the macro to
// each function in the list.
#define CHECK_MEMBER(fn)                                                                                     \
    EXPECT_EQ(reinterpret_cast<void*>(dv.fn), dlsym(dv.m_hLibrary, #fn)) << #fn << " at " << index;          \
    ++index;
    P9K_VISA_FUNCTIONS(CHECK_MEMBER)
#undef CHECK_MEMBER
    EXPECT_EQ(index, 105);
    ViSession s = 0;
    // Real calls at positions 0, 6 and 104 confirm that the pointers work, from the first function
    // to the last.
    EXPECT_EQ(dv.viOpenDefaultRM(&s), kFakeBase + 0);
    EXPECT_EQ(dv.viClose(1), kFakeBase + 6);
    EXPECT_EQ(dv.viUsbControlIn(1, 0, 0, 0, 0, 0, nullptr, nullptr), kFakeBase + 104);
}

TEST(DynamicVisa, MissingMembersKeepTheFallback) {
    DynamicVisa dv(kFakePartial.c_str());
    // A partly filled library stays usable: functions it has are called directly, and the rest
    // answer with the library-not-found error.
    ASSERT_EQ(dv.MissingFnCount(), 5);
    EXPECT_TRUE(dv.Initialized());
    EXPECT_EQ(dv.viGpibCommand(1, nullptr, 0, nullptr), kFakeBase + 96); // 97th, present
    EXPECT_EQ(dv.viAssertIntrSignal(1, 0, 0), VI_ERROR_LIBRARY_NFOUND);  // 101st, missing
    EXPECT_EQ(dv.viUsbControlOut(1, 0, 0, 0, 0, 0, nullptr), VI_ERROR_LIBRARY_NFOUND);
}

TEST(DynamicVisa, MakerNamesBindTheQePrefix) {
    DynamicVisa dv(std::wstring(kFakeQe.begin(), kFakeQe.end()).c_str(), true);
    ASSERT_EQ(dv.MissingFnCount(), 0);
    // The member keeps its "vi" name for callers while pointing at the "qe" symbol.
    EXPECT_EQ(reinterpret_cast<void*>(dv.viOpen), dlsym(dv.m_hLibrary, "qeOpen"));
    ViSession s = 0;
    EXPECT_EQ(dv.viOpenDefaultRM(&s), kFakeBase);
}

TEST(DynamicVisa, RebindFreesTheFirstLibraryAndAFailedBindLeavesItUnbound) {
    const std::string &full = kFakeFull, &partial = kFakePartial;
    DynamicVisa dv(full.c_str());
    ASSERT_TRUE(IsLoaded(full));
    EXPECT_EQ(dv.Initialize(partial.c_str()), 5);
    // The old library has to be gone from the process, which also requires that nothing else in
    // this test holds it.
    EXPECT_FALSE(IsLoaded(full));
    EXPECT_TRUE(IsLoaded(partial));
    // A failed bind does not go back to the previous library: the partial one is released, and the
    // members return to their fallbacks.
    EXPECT_EQ(dv.Initialize("missing.dll"), -1);
    EXPECT_FALSE(IsLoaded(partial));
    EXPECT_FALSE(dv.Initialized());
    ExpectAllFallbacks(dv);
}

TEST(DynamicVisa, UninitializeReturnsToFallbacks) {
    DynamicVisa dv(kFakeFull.c_str());
    ASSERT_TRUE(dv.Initialized());
    dv.Uninitialize();
    EXPECT_EQ(dv.MissingFnCount(), -1);
    EXPECT_FALSE(dv.Initialized());
    ViSession s = 0;
    // The same error as a raw number. The status type is signed, so it is cast before being
    // compared with a value that has its top bit set.
    EXPECT_EQ(static_cast<ViUInt32>(dv.viOpenDefaultRM(&s)), 0xBFFF009Eu);
    ExpectAllFallbacks(dv);
    dv.Uninitialize(); // twice is harmless
}

// A call may still run in the library on another thread when its binding
// goes: the hold keeps the library loaded until it is released.
TEST(DynamicVisa, AHeldLibraryStaysLoadedUntilReleased) {
    // Declared outside the block so that it outlives the object, whose destructor drops its own
    // reference at the closing brace.
    void* hold = nullptr;
    {
        DynamicVisa dv(kFakeFull.c_str());
        ASSERT_TRUE(dv.Initialized());
        hold = dv.HoldLibrary();
        ASSERT_NE(hold, nullptr);
    }
    EXPECT_TRUE(IsLoaded(kFakeFull));
    // A hold must be released once; here it is the last reference, so the library is unloaded at
    // this point.
    DynamicVisa::ReleaseLibrary(hold);
    EXPECT_FALSE(IsLoaded(kFakeFull));
    DynamicVisa unbound("missing.dll");
    EXPECT_EQ(unbound.HoldLibrary(), nullptr);
    DynamicVisa::ReleaseLibrary(nullptr); // harmless
}

TEST(DynamicVisa, DefaultFilesWhenNoNameIsGiven) {
    // null and empty behave alike: the first default file that loads.
    DynamicVisa a, b("");
    // The two objects are compared only with each other, so the test passes whether or not a
    // default file can be loaded.
    EXPECT_EQ(a.MissingFnCount(), b.MissingFnCount());
    EXPECT_EQ(a.Initialized(), b.Initialized());
}

TEST(DynamicVisa, WindowsLibraryNamesMapToLinuxFiles) {
    // Only a bare name ending in ".dll", in either case, is changed: it is put in lower case,
    // given the "lib" prefix and ends in ".so". Names with a folder, names without that ending and
    // a lone ".dll" pass through as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"qevisa32.dll", "libqevisa32.so"},
        {"QeVisa32.dll", "libqevisa32.so"},
        {"qevisa64.dll", "libqevisa64.so"},
        {"qevisa.dll", "libqevisa.so"},
        {"QeScpiZuno.dll", "libqescpizuno.so"},
        {"Dorvane.DLL", "libdorvane.so"},
        {"libgpib.so.0", "libgpib.so.0"},
        {"/opt/x/Foo.dll", "/opt/x/Foo.dll"},
        {".dll", ".dll"},
        {"a.dll", "liba.so"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Torvel::MapLibraryName(in), out) << in;
    // The maker's form replaces the leading "vi" with "qe" and keeps the rest of the name.
    EXPECT_EQ(DynamicVisa::ExportName("viOpenDefaultRM", true), "qeOpenDefaultRM");
    EXPECT_EQ(DynamicVisa::ExportName("viOpenDefaultRM", false), "viOpenDefaultRM");
}
