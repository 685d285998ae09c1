// A help file of any bytes opened through chmlib: it opens or not, every
// member it lists is read or refused, the context map gives only pages of
// the file, and nothing crashes.
#include "FuzzTempFolder.h"
#include "help/ChmFile.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = p9kfuzz::TempFile("input.chm");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    CChmFile chm(QString::fromStdString(path));
    if (!chm.IsOpen())
        return 0;
    QByteArray bytes;
    std::size_t members = 0;
    for (const std::string& member : chm.Members()) {
        if (++members > 64)
            break;
        // A member a damaged file cannot give is a possible answer: only a
        // safe read is asked.
        (void)chm.Read(member, bytes);
    }
    (void)chm.Read("/#IVB", bytes);
    (void)chm.Read("/no such page.htm", bytes);
    for (uint32_t context : {0u, 1u, 2u, 10u, 100u, 1000u, 0xFFFFFFFFu}) {
        const std::string page = chm.ContextPage(context);
        if (page.empty())
            continue;
        bool listed = false;
        for (const std::string& member : chm.Members())
            listed = listed || member == page;
        if (!listed)
            __builtin_trap(); // a context opens a page of the file or none
    }
    return 0;
}
