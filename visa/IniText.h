// Reading one value of a settings file in the INI form the program's own
// settings are written in: "[group]" sections, keys below a group joined
// with "\" (a path "A/B/C" is key "B\C" of section [A]), "%XX" escapes in
// keys, values bare or in double quotes with backslash escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qevisa {

// The value at a "/"-separated path; none when the text lacks it.
std::optional<std::string> IniTextValue(std::string_view text, std::string_view path);
// The same from a file; none when the file cannot be read.
std::optional<std::string> IniFileValue(const std::string& file, std::string_view path);

} // namespace qevisa
