/*
 * Looks up one setting by reading the whole file into memory and walking its text line by line.
 * The walk remembers the current section, joins it with each decoded key and compares the result
 * with the wanted path, so nothing is kept between calls. An absent value is nullopt, distinct
 * from a value that is present but empty.
 */
#include "IniText.h"

#include "VisaText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qevisa {

namespace {

// A carriage return is cut only at the end, which lets files with CRLF line ends parse like the
// others.
std::string_view IniTrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Key or section text to a "/"-separated path: "%XX" decoded, "\" as "/".
std::string IniKeyPath(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Needs both hex digits inside the key: "A%20B" gives "A B", while a trailing "%2" stays
        // as written. A decoded character is not looked at again, so "%5C" yields a real backslash
        // and not a separator.
        if (key[i] == '%' && i + 2 < key.size() && HexDigitValue(key[i + 1]) >= 0 &&
            HexDigitValue(key[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(key[i + 1]) * 16 + HexDigitValue(key[i + 2]));
            i += 2;
        } else {
            out += key[i] == '\\' ? '/' : key[i];
        }
    }
    return out;
}

std::string IniUnquote(std::string_view v) {
    if (v.empty() || v.front() != '"')
        return std::string(v);
    std::string out;
    for (std::size_t i = 1; i < v.size(); ++i) {
        const char c = v[i];
        // Text behind the closing quote is ignored; without a closing quote the value runs to the
        // end of the line.
        if (c == '"')
            break;
        // A backslash as the very last character has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const char e = v[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        default:
            out += e;
            break;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> IniTextValue(std::string_view text, std::string_view path) {
    std::string section;
    std::optional<std::string> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = IniTrim(text.substr(0, end));
        // The last line may lack a newline; dropping all that remains then ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without "]" resets the section to empty, so the keys below it match as
            // top-level ones, just as those under [General] do.
            section = close == std::string_view::npos ? std::string() : IniKeyPath(line.substr(1, close - 1));
            if (section == "General")
                section.clear();
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = IniKeyPath(IniTrim(line.substr(0, eq)));
        const std::string full = section.empty() ? key : section + "/" + key;
        if (full == path)
            found = IniUnquote(IniTrim(line.substr(eq + 1))); // a later line replaces an earlier one
    }
    return found;
}

std::optional<std::string> IniFileValue(const std::string& file, std::string_view path) {
    const std::optional<std::string> text = ReadSettingsFile(file);
    if (!text)
        return std::nullopt;
    return IniTextValue(*text, path);
}

std::optional<std::string> ReadSettingsFile(const std::string& file) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer, which matters
    // because the file type is checked only afterwards, on the descriptor.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<unsigned long long>(st.st_size) <= kSettingsFileCap) {
        // A file that grows past the cap while it is read is not taken either.
        std::string got;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                got.clear();
                break;
            }
            // Only reaching the end of the file hands the text over; a read error or passing the
            // cap leaves it unset. An empty file therefore gives an empty string, not nullopt.
            if (n == 0) {
                text = std::move(got);
                break;
            }
            if (got.size() + static_cast<std::size_t>(n) > kSettingsFileCap)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

} // namespace qevisa
