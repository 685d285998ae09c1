// The libraries only some windows need are loaded as they are first used,
// not with the program: its packages do not name them, and what they serve
// works the same with the library loaded late.
#include "core/Translate.h"
#include "help/ChmFile.h"
#include "matrix/SimpleMatrix.h"
#include "matrix/XlsxWorkbook.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SNeeded {
    std::string object; // the end of the loaded object's file name
    bool found = false;
    std::vector<std::string> needed;
};

// The libraries a loaded object names as needed (its DT_NEEDED entries).
SNeeded NeededBy(const std::string& object) {
    SNeeded result{object, false, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* r = static_cast<SNeeded*>(data);
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() < r->object.size() || name.substr(name.size() - r->object.size()) != r->object)
                return 0;
            r->found = true;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                    continue;
                const auto* dyn =
                    reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                ElfW(Addr) strtab = 0;
                for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; ++d)
                    if (d->d_tag == DT_STRTAB)
                        strtab = d->d_un.d_ptr;
                // The loader may have made the address absolute already.
                if (strtab < info->dlpi_addr)
                    strtab += info->dlpi_addr;
                for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; ++d)
                    if (d->d_tag == DT_NEEDED)
                        r->needed.emplace_back(reinterpret_cast<const char*>(strtab + d->d_un.d_val));
            }
            return 1;
        },
        &result);
    return result;
}

bool IsLoaded(const char* soname) {
    void* module = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (module)
        dlclose(module); // drops only the count this call took
    return module != nullptr;
}

} // namespace

TEST(LibrariesAtFirstUse, ThePackagesDoNotNameTheHelpKeyAndArchiveLibraries) {
    const struct {
        const char* object;
        const char* library;
    } cases[] = {
        {"libTorvelComponents.so", "libchm.so.1"},
        {"libTorvelComponents.so", "libXtst.so.6"},
        {"libTorvelComponents.so", "libXext.so.6"},
        {"libTorvelCommon.so", "libminizip.so.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " / " + c.library);
        const SNeeded n = NeededBy(c.object);
        ASSERT_TRUE(n.found);
        // The list is read: Qt is needed by both packages.
        EXPECT_NE(std::find(n.needed.begin(), n.needed.end(), "libQt6Core.so.6"), n.needed.end());
        EXPECT_EQ(std::find(n.needed.begin(), n.needed.end(), c.library), n.needed.end());
    }
}

TEST(LibrariesAtFirstUse, TheHelpFileIsReadThroughTheLibraryLoadedAsItOpens) {
    const CChmFile help(Torvel::ExecutableDir() + QStringLiteral("/Help/Kest.chm"));
    ASSERT_TRUE(help.IsOpen());
    EXPECT_TRUE(IsLoaded("libchm.so.1"));
    ASSERT_FALSE(help.Members().empty());
    QByteArray page;
    for (const std::string& member : help.Members())
        EXPECT_TRUE(help.Read(member, page)) << member;
    EXPECT_FALSE(help.Read("/no such page.htm", page));
}

TEST(LibrariesAtFirstUse, AWorkbookIsWrittenAndRewrittenThroughTheLibraryLoadedAsItIsMade) {
    CSimpleMatrix m;
    m.SetSize(2, 2);
    m.SetValue(0, 0, 1.5);
    m.SetValue(1, 1, -2.25);
    std::string book;
    ASSERT_EQ(WriteNewXlsx(m, 1, 1, {}, book), EXlsxWrite::Written);
    EXPECT_TRUE(IsLoaded("libminizip.so.1"));
    EXPECT_EQ(book.compare(0, 2, "PK"), 0);
    std::string again;
    std::string reason;
    EXPECT_EQ(WriteCellsIntoXlsx(book, {{3, 1, 7.0, {}}}, again, &reason), EXlsxWrite::Written) << reason;
    EXPECT_FALSE(again.empty());
}
