/*
 * Translates between serial port numbers and device paths, and lists the ports found in sysfs. The
 * constructor of the map reads the settings text once into a number-to-path table, and lookups and
 * listings then consult that table before the numbering rule built on the device name families. A
 * listing takes names from the tty class folder, drops those without a node, device or driver, and
 * follows the resolved sysfs links upwards to the USB texts. The table does not change after
 * construction, so later edits of the settings need a new map.
 */
#include "SerialPorts.h"

#include "DiscoveryText.h"
#include "IniText.h"
#include "VisaText.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qevisa {

namespace {

// One kind of device name; base is the port number that index 0 of this kind gets.
struct SerialFamily {
    const char* prefix;
    unsigned base;
};
// ttyS0 is COM1.
constexpr SerialFamily kSerialFamilies[] = {{"ttyS", 1}, {"ttyUSB", 100}, {"ttyACM", 200}};
// Keeps the ranges apart: 1 to 99, 100 to 199 and 200 to 299.
constexpr unsigned kSerialFamilySpan = 99;
// What a description takes of a sysfs attribute.
constexpr std::size_t kSysfsTextBytes = 256;

// Decimal digits only, no sign, blanks or leading zeros, at most 9 of them;
// -1 otherwise.
long SerialDigits(std::string_view text) {
    // Nine digits cannot overflow a 32-bit long, and refusing leading zeros gives each number one
    // spelling, so "ttyS01" is not taken for ttyS1.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0'))
        return -1;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A carriage return is stripped at the end only, which lets files with CRLF line ends parse.
std::string_view SerialStrip(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string SerialBaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SerialDirName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Follows all symbolic links; an empty result means that the path does not resolve, which List
// takes as a missing link.
std::string SerialRealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

} // namespace

// Under [Ports], the line ASRL7 = "/dev/ttyUSB0" yields the entry 7 -> /dev/ttyUSB0.
std::map<unsigned, std::string> ParsePortsGroup(std::string_view iniText) {
    std::map<unsigned, std::string> ports;
    bool inPorts = false;
    while (!iniText.empty()) {
        const std::size_t end = iniText.find('\n');
        std::string_view line = SerialStrip(iniText.substr(0, end));
        iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Every header decides anew, so another group ends the reading and a second [Ports]
            // resumes it; the match is case-sensitive.
            inPorts = line == "[Ports]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inPorts || eq == std::string_view::npos)
            continue;
        const std::string_view key = SerialStrip(line.substr(0, eq));
        std::string_view value = SerialStrip(line.substr(eq + 1));
        if (key.size() < 5 || key.substr(0, 4) != "ASRL")
            continue;
        const long number = SerialDigits(key.substr(4));
        // Refuses both port 0 and the -1 of malformed digits, before the cast to unsigned.
        if (number <= 0)
            continue;
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.empty() || value.find('\0') != std::string_view::npos)
            continue;
        // A number given twice keeps its last path.
        ports[static_cast<unsigned>(number)] = std::string(value);
    }
    return ports;
}

unsigned DefaultPortNumber(std::string_view deviceName) {
    // Longest prefix first: "ttyS" must not take "ttyUSB".
    for (auto it = std::rbegin(kSerialFamilies); it != std::rend(kSerialFamilies); ++it) {
        const std::string_view prefix(it->prefix);
        if (deviceName.substr(0, prefix.size()) != prefix)
            continue;
        const long k = SerialDigits(deviceName.substr(prefix.size()));
        // The ttyS range starts at 1 instead of a multiple of 100, so its last index is 98 (port
        // 99), while ttyUSB99 is still port 199.
        if (k < 0 || static_cast<unsigned long>(k) > kSerialFamilySpan - (it->base == 1 ? 1 : 0))
            return 0;
        return it->base + static_cast<unsigned>(k);
    }
    return 0;
}

std::string DefaultPortDevice(unsigned number) {
    for (const SerialFamily& family : kSerialFamilies) {
        // The inverse of DefaultPortNumber: 103 lies in 100 to 199 and gives /dev/ttyUSB3, and 99
        // gives /dev/ttyS98.
        const unsigned last = family.base == 1 ? kSerialFamilySpan : family.base + kSerialFamilySpan;
        if (number >= family.base && number <= last)
            return "/dev/" + std::string(family.prefix) + std::to_string(number - family.base);
    }
    return {};
}

// The cut comes before the trimming, so leading blanks count towards the limit.
std::string SysfsText(std::string_view raw) {
    return Printable(Trim(raw.substr(0, kSysfsTextBytes)));
}

std::string SettingsFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative or empty value is passed over in favour of the home folder.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/Torvel/Kest.ini";
}

// The root always ends in a slash, because the other methods append relative paths to it directly.
CSerialPortMap::CSerialPortMap(std::string root, std::string settingsFile) : m_root(std::move(root)) {
    if (m_root.empty() || m_root.back() != '/')
        m_root += '/';
    // Read as the program reads it: a settings file it refuses (too large,
    // not a regular file) maps no port, so the default rule stands.
    if (const std::optional<std::string> text = ReadSettingsFile(settingsFile))
        m_ports = ParsePortsGroup(*text);
}

std::string CSerialPortMap::DeviceOf(unsigned number) const {
    const auto it = m_ports.find(number);
    return it != m_ports.end() ? it->second : DefaultPortDevice(number);
}

// A file that cannot be opened gives an empty text, not an error.
std::string CSerialPortMap::ReadText(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (file) {
        char buf[kSysfsTextBytes];
        file.read(buf, sizeof buf);
        text.assign(buf, static_cast<std::size_t>(file.gcount()));
    }
    return SysfsText(text);
}

std::vector<SerialPortInfo> CSerialPortMap::List() const {
    std::vector<SerialPortInfo> ports;
    const std::string classDir = m_root + "sys/class/tty";
    DIR* dir = ::opendir(classDir.c_str());
    if (dir == nullptr)
        return ports;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // This also drops the "." and ".." entries.
        if (DefaultPortNumber(entry->d_name) != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);

    for (const std::string& name : names) {
        const std::string devNode = m_root + "dev/" + name;
        struct stat st {};
        // The node is looked up below the root, while the path reported later is always the plain
        // /dev one.
        if (::stat(devNode.c_str(), &st) != 0)
            continue;
        const std::string device = SerialRealPath(classDir + "/" + name + "/device");
        if (device.empty())
            continue;
        const std::string driver = SerialBaseName(SerialRealPath(device + "/driver"));
        const std::string subsystem = SerialBaseName(SerialRealPath(device + "/subsystem"));
        if (driver.empty() || subsystem == "platform" || driver == "ftdi_sio")
            continue;
        SerialPortInfo info;
        info.device = "/dev/" + name;
        info.number = DefaultPortNumber(name);
        // Paths are compared as text, so an entry naming the port through a symbolic link does not
        // match. The map runs in ascending order, so the highest of several numbers for one path
        // wins.
        for (const auto& [number, path] : m_ports) {
            if (path == info.device)
                info.number = number;
        }
        std::string usbInterface;
        // A usb-serial port has its own folder below the USB interface, whereas a port on the usb
        // subsystem has the interface itself as its device. For example, .../1-2/1-2:1.0/ttyUSB0
        // leads to the interface 1-2:1.0 and then to the USB device 1-2, where product and serial
        // are read.
        if (subsystem == "usb-serial")
            usbInterface = SerialDirName(device);
        else if (subsystem == "usb")
            usbInterface = device;
        if (!usbInterface.empty()) {
            const std::string usbDevice = SerialDirName(usbInterface);
            info.description = ReadText(usbDevice + "/product") + " " + ReadText(usbDevice + "/serial");
        }
        ports.push_back(std::move(info));
    }
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.number < b.number; });
    return ports;
}

} // namespace qevisa
