// Serial port numbers and the ports of this computer: "ASRL<n>" numbers map
// to device paths through the "Ports" group of the program's settings file
// (Kest.ini), otherwise ttyS<k> is k + 1, ttyUSB<k> 100 + k, ttyACM<k> 200 + k.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qevisa {

// "ASRL<n>=<path>" keys of the group [Ports] of an INI text; other groups,
// keys and malformed lines are ignored, a quoted value loses its quotes.
std::map<unsigned, std::string> ParsePortsGroup(std::string_view iniText);

// Port number of a device name ("ttyUSB3" -> 103) by the default rule; 0 when
// the name follows none of the three patterns.
unsigned DefaultPortNumber(std::string_view deviceName);
// Device path of a port number by the default rule; empty for 0 and numbers
// beyond the three ranges.
std::string DefaultPortDevice(unsigned number);

// A sysfs attribute's text as part of a port description: its first 256
// bytes, trimmed, with control characters made blanks, so that it cannot split
// the fields of a find record.
std::string SysfsText(std::string_view raw);

// The settings file: $XDG_CONFIG_HOME (else ~/.config) + "/Torvel/Kest.ini".
std::string SettingsFilePath();

// One serial port found in sysfs.
struct SerialPortInfo {
    unsigned number = 0;     // ASRL number
    std::string device;      // "/dev/ttyUSB0"
    std::string description; // USB product, a blank, USB serial; empty for other ports
};

// Looks the ports up below a root folder ("/" on a real system; tests give a
// fake tree holding sys/class/tty/... and dev/...).
class CSerialPortMap {
public:
    explicit CSerialPortMap(std::string root = "/", std::string settingsFile = SettingsFilePath());

    // Device path of a port number: the settings entry, else the default rule.
    std::string DeviceOf(unsigned number) const;
    // Ports with a driver, sorted by number: ttyS without a UART (platform
    // devices) and FTDI bridges (driver ftdi_sio, reached as USB RAW) are left out.
    std::vector<SerialPortInfo> List() const;

private:
    std::string ReadText(const std::string& path) const;

    std::string m_root;
    std::map<unsigned, std::string> m_ports;
};

} // namespace qevisa
