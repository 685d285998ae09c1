// The X keyboard rules read for a layout's language: any bytes give a
// language of two or three letters or none.
#include "status/KeyboardLanguage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* layout : {"by", "cz", "us"}) {
        const QString language = XkbRulesLayoutLanguage(text, QString::fromLatin1(layout));
        // The rules' own code when Qt knows no two-letter one, or nothing.
        if (language.size() > 3)
            __builtin_trap();
    }
    return 0;
}
