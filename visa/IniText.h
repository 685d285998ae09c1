// Reading one value of a settings file in the INI form the program's own
// settings are written in: "[group]" sections, keys below a group joined
// with "\" (a path "A/B/C" is key "B\C" of section [A]), "%XX" escapes in
// keys, values bare or in double quotes with backslash escapes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qevisa {

// The value at a "/"-separated path; none when the text lacks it.
[[nodiscard]] std::optional<std::string> IniTextValue(std::string_view text, std::string_view path);
// The same from a file; none when the file cannot be read.
[[nodiscard]] std::optional<std::string> IniFileValue(const std::string& file, std::string_view path);

// The program reads its settings file under this cap, and so does the library.
constexpr std::size_t kSettingsFileCap = std::size_t{1} << 20;
// The whole text of a settings file; none unless it is a regular file of at
// most kSettingsFileCap bytes, told by its size before anything is read (a
// FIFO or a device never blocks the caller, a huge file costs nothing). The
// program tells the operator about such a file; here it is just not read.
[[nodiscard]] std::optional<std::string> ReadSettingsFile(const std::string& file);

} // namespace qevisa
