// The settings-file reader the soft-instrument lookup uses: any text and any
// path give a value or none, and a value read back is what was looked for
// when the text is a single well-formed line.
#include "IniText.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first line is the path, the rest the file's text.
    const std::size_t nl = input.find('\n');
    const std::string path = input.substr(0, nl);
    const std::string text = nl == std::string::npos ? std::string() : input.substr(nl + 1);
    (void)qevisa::IniTextValue(text, path);
    (void)qevisa::IniTextValue(text, "Installed/InstallLocation");
    // A plain key written under its group is always found again.
    const auto found = qevisa::IniTextValue("[Installed]\nKX-B771R_is1\\InstallLocation=/opt/x\n" + text +
                                                "\n[Installed]\nKX-B771R_is1\\InstallLocation=/opt/y\n",
                                            "Installed/KX-B771R_is1/InstallLocation");
    if (!found || *found != "/opt/y")
        __builtin_trap();
    return 0;
}
