// Serial port listing over a fake sysfs tree, the Ports group reader and the
// default numbering; the real /sys against pyserial's own listing.
#include "IniText.h"
#include "SerialPorts.h"
#include "SessionASRL.h"
#include "VisaText.h"
#include "serial/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qevisa::CSerialPortMap;
using qevisa::CSessionASRL;
using visatest::PortsSettings;
using visatest::PtyPair;

namespace {

// A sysfs and /dev tree: a USB bridge ttyUSB0 (reached through a pty), a
// legacy ttyS1 without a UART, an FTDI bridge ttyUSB1, a ttyACM0 without
// driver, a built-in ttyS0 and a ttyACM1 of a CDC device.
class FakeSysfs {
public:
    explicit FakeSysfs(const std::string& bridgeTerminal) {
        char tmpl[] = "/tmp/p9k-sysfs-XXXXXX";
        root = ::mkdtemp(tmpl);
        const fs::path r(root);
        fs::create_directories(r / "dev");
        fs::create_directories(r / "sys/class/tty");
        fs::create_directories(r / "sys/bus/usb-serial/drivers/pl2303");
        fs::create_directories(r / "sys/bus/usb-serial/drivers/ftdi_sio");
        fs::create_directories(r / "sys/bus/usb/drivers/cdc_acm");
        fs::create_directories(r / "sys/bus/platform/drivers/serial8250");
        fs::create_directories(r / "sys/bus/pnp/drivers/serial");
        // Made before Port runs, which links a name to /dev/ptmx only where nothing exists yet.
        // That check follows links, so the pty has to be alive while the tree is built.
        fs::create_symlink(bridgeTerminal, r / "dev/ttyUSB0");
        // The product and serial files sit at the USB device, two levels above the folder this
        // port points to. For ttyACM1 below they are only one level up, so the listing has to find
        // them at either depth.
        Port("ttyUSB0", "devices/usb1/1-1/1-1:1.0/ttyUSB0", "usb-serial", "pl2303");
        Text("sys/devices/usb1/1-1/product", "Serial Bridge\n");
        Text("sys/devices/usb1/1-1/serial", "SN42\n");
        Port("ttyS1", "devices/platform/serial8250/ttyS1", "platform", "serial8250");
        Port("ttyUSB1", "devices/usb1/1-2/1-2:1.0/ttyUSB1", "usb-serial", "ftdi_sio");
        Port("ttyACM0", "devices/usb1/1-3/1-3:1.0", "usb", "");
        Port("ttyS0", "devices/pnp0/00:05", "pnp", "serial");
        Port("ttyACM1", "devices/usb1/1-4/1-4:1.0", "usb", "cdc_acm");
        // A tab also separates the state from the description in a record, so the listing must
        // turn this one into a blank.
        Text("sys/devices/usb1/1-4/product", "Power\tMeter\n");
        Text("sys/devices/usb1/1-4/serial", "77\n");
    }
    ~FakeSysfs() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root;

private:
    void Text(const std::string& rel, const std::string& text) {
        fs::create_directories((fs::path(root) / rel).parent_path());
        std::ofstream(fs::path(root) / rel) << text;
    }
    // Lays out the links sysfs has for a port: the class entry's "device" leads to the device
    // folder, whose "subsystem" and "driver" links end in the names of the bus and the driver. An
    // empty driver name leaves the "driver" link out.
    void Port(const std::string& name, const std::string& device, const std::string& bus,
              const std::string& driver) {
        const fs::path r(root);
        const fs::path dev = r / "sys" / device;
        fs::create_directories(dev);
        fs::create_directories(r / "sys/class/tty" / name);
        fs::create_symlink(dev, r / "sys/class/tty" / name / "device");
        fs::create_symlink(r / "sys/bus" / bus, dev / "subsystem");
        if (!driver.empty())
            fs::create_symlink(r / "sys/bus" / bus / "drivers" / driver, dev / "driver");
        // Any terminal that can be opened stands in for the other ports.
        if (!fs::exists(r / "dev" / name))
            fs::create_symlink("/dev/ptmx", r / "dev" / name);
    }
};

// Moves only the root folder that the listing searches; everything else is the real session class.
class FakeRootASRL : public CSessionASRL {
public:
    explicit FakeRootASRL(std::string root) : m_root(std::move(root)) {}

protected:
    std::string SystemRoot() const override { return m_root; }

private:
    std::string m_root;
};

int Collect(qevisa::ISession*, const char* record, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(record);
    return 0;
}

// The order of the members matters: settings and sysfs both take the path of pty in their
// initialisers, so pty has to come first.
struct ListFixture : ::testing::Test {
    PtyPair pty;
    // ASRL8 reaches the bridge's terminal directly, so that a session can hold it.
    PortsSettings settings{"ASRL7=/dev/ttyUSB0\nASRL8=" + pty.Path() + "\n"};
    FakeSysfs sysfs{pty.Path()};

    // Uses a new session for each search and checks its status, so callers need only look at the
    // records.
    std::vector<std::string> List(const char* expr, ViStatus expected = VI_SUCCESS) {
        FakeRootASRL lister(sysfs.root);
        std::vector<std::string> records;
        EXPECT_EQ(expected, lister.ListResources(expr, Collect, &records)) << expr;
        return records;
    }
};

// The records come in order of their numbers. ttyS0 gets 1 and ttyACM1 gets 201 by the default
// rule, while the Ports group gives ttyUSB0 7 instead of 100. The other three ports are left out:
// ttyS1 on the platform bus, ttyUSB1 with ftdi_sio and ttyACM0 without a driver. The three empty
// lines are the identity fields, which a serial search leaves blank.
TEST_F(ListFixture, PortsWithADriverAreListedWithStateAndDescription) {
    const std::vector<std::string> expected = {"ASRL1::INSTR\n\n\n\nfree\t",
                                               "ASRL7::INSTR\n\n\n\nfree\tSerial Bridge SN42",
                                               "ASRL201::INSTR\n\n\n\nfree\tPower Meter 77"};
    EXPECT_EQ(expected, List(""));
}

TEST_F(ListFixture, HeldPortIsListedAsLocalhost) {
    // ASRL8 and ttyUSB0 lead to the same pty, so holding the one makes the other count as in use.
    CSessionASRL holder;
    ASSERT_EQ(VI_SUCCESS, holder.OpenConnection("ASRL8::INSTR", 0, 100));
    const std::vector<std::string> records = List("ASRL?*");
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("ASRL7::INSTR\n\n\n\nlocalhost\tSerial Bridge SN42", records[1]);
}

// The expression is split at semicolons and lists the ports when one part is exactly "ASRL" or
// "ASRL?*", or when it is empty as a whole. It is no real pattern match: "?*::INSTR" finds
// nothing, and neither does the single port "ASRL3".
TEST_F(ListFixture, ExpressionsSelectSerialPortsExactly) {
    const struct {
        const char* expr;
        bool lists;
    } rows[] = {{"", true},           {"ASRL", true},    {"ASRL?*", true}, {"TCPIP?*;ASRL?*", true},
                {"ASRL;GPIB", true},  {"asrl?*", false}, {"ASRL3", false}, {"TCPIP?*", false},
                {"?*::INSTR", false}, {"ASRL?*;", true}};
    for (const auto& row : rows) {
        const auto records = List(row.expr, row.lists ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(row.lists ? 3u : 0u, records.size()) << row.expr;
    }
}

// ttyS counts from 1, ttyUSB from 100 and ttyACM from 200, so ttyS3 is 4 and ttyACM12 is 212. A
// name that would run out of its family's range gets 0, for no number: ttyS99 would be 100, which
// belongs to ttyUSB0. ttyS01 gets 0 as well, since 2 has to lead back to ttyS1.
TEST(SerialNumbers, DefaultRuleBothWays) {
    const struct {
        const char* name;
        unsigned number;
    } rows[] = {{"ttyS0", 1},      {"ttyS3", 4},     {"ttyS98", 99},    {"ttyS99", 0},  {"ttyUSB0", 100},
                {"ttyUSB99", 199}, {"ttyACM0", 200}, {"ttyACM12", 212}, {"ttyUSB", 0},  {"ttyS-1", 0},
                {"ttyS01x", 0},    {"ttyS01", 0},    {"tty0", 0},       {"ttyAMA0", 0}, {"ttyUSB100", 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.number, qevisa::DefaultPortNumber(row.name)) << row.name;
        if (row.number != 0) {
            EXPECT_EQ(std::string("/dev/") + row.name, qevisa::DefaultPortDevice(row.number));
        }
    }
    EXPECT_EQ("", qevisa::DefaultPortDevice(0));
    EXPECT_EQ("", qevisa::DefaultPortDevice(300));
}

TEST(SerialNumbers, PortsGroupOfTheSettingsFile) {
    const std::string ini =
        "[Settings]\nASRL1=/dev/wrong\n[Ports]\nASRL3=/dev/ttyUSB2\r\n ASRL12 = \"/dev/serial/by-id/x y\"\n"
        "ASRL0=/dev/zero\nASRLx=/dev/null\nASRL4=\nasrl5=/dev/ttyS9\n; ASRL6=/dev/c\n[Other]\nASRL8=/dev/o\n";
    // Only two entries count. A carriage return, blanks around key and value, and quotes are taken
    // off. Number 0, a key without a number, an empty value, a lower-case key, a commented line
    // and entries of other groups are passed over.
    const auto ports = qevisa::ParsePortsGroup(ini);
    const std::map<unsigned, std::string> expected = {{3, "/dev/ttyUSB2"}, {12, "/dev/serial/by-id/x y"}};
    EXPECT_EQ(expected, ports);

    PortsSettings settings("ASRL3=/dev/ttyUSB2\n");
    CSerialPortMap map("/");
    // The group's entry wins for 3, while 4 has none and falls back to the default rule.
    EXPECT_EQ("/dev/ttyUSB2", map.DeviceOf(3));
    EXPECT_EQ("/dev/ttyS3", map.DeviceOf(4));
}

// The settings file is read as the program reads it: only a regular file
// within the program's cap, told by its size before a byte is read, so a
// huge file costs the search nothing and a FIFO never holds it.
TEST(SerialNumbers, ASettingsFileTheProgramRefusesMapsNoPortAndHoldsNothingUp) {
    const std::string folder = fs::temp_directory_path() / ("p9k-ports-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string group = "[Ports]\nASRL3=/dev/ttyUSB2\n";
    // The group first, then comment lines up to the size.
    const auto sized = [&](const std::string& name, std::size_t size) {
        const std::string path = folder + "/" + name;
        // The 3 bytes taken off are "; " and the last newline. The group has 27 bytes, so a size
        // of 100 gets 70 filler letters; a size below 30 would wrap around. The stream is a
        // temporary and is closed at the end of this statement, before the size is checked.
        std::ofstream(path) << group << "; " << std::string(size - group.size() - 3, 'x') << "\n";
        EXPECT_EQ(fs::file_size(path), size);
        return path;
    };
    const std::string fifo = folder + "/fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string file;
        const char* device; // of ASRL3
    };
    // A file that is refused leaves ASRL3 to the default rule, /dev/ttyS2. The cap itself is still
    // accepted and one byte more is not; a FIFO and a folder are no regular files.
    const Case cases[] = {
        {sized("small.ini", 100), "/dev/ttyUSB2"},
        {sized("at-cap.ini", qevisa::kSettingsFileCap), "/dev/ttyUSB2"},
        {sized("over-cap.ini", qevisa::kSettingsFileCap + 1), "/dev/ttyS2"},
        {fifo, "/dev/ttyS2"},
        {folder, "/dev/ttyS2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Runs on its own thread so that a read stuck on the FIFO shows as a failure after 5 s
        // instead of hanging the test.
        auto device =
            std::async(std::launch::async, [&c] { return CSerialPortMap("/", c.file).DeviceOf(3); });
        if (device.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the settings file held the port map up";
            // A writer that comes and goes ends the reader's wait on the FIFO.
            const int writer = ::open(c.file.c_str(), O_WRONLY | O_NONBLOCK);
            // Opened without blocking, the FIFO gives an error at once when nobody reads it, so
            // there may be no descriptor to close.
            if (writer >= 0)
                ::close(writer);
        }
        // Waits for the thread to end, which is why a stuck reader has to be released first.
        EXPECT_EQ(device.get(), c.device);
    }
    fs::remove_all(folder);
}

// pyserial's listing of this computer names the same devices.
TEST(SerialPeer, RealSysfsListingEqualsPyserial) {
    FILE* p = ::popen("/usr/bin/python3 -m serial.tools.list_ports -q 2>&1", "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    // A failing exit status also covers a missing Python or pyserial; its error text was joined to
    // the output and is printed here.
    ASSERT_EQ(0, ::pclose(p)) << out;
    std::set<std::string> peer;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // The name after the last slash decides whether the device is compared. Without a slash,
        // rfind's npos plus 1 is 0 and the whole line is taken.
        std::string line = qevisa::Trim(out.substr(start, end - start));
        // Only the three families this library numbers.
        if (qevisa::DefaultPortNumber(line.substr(line.rfind('/') + 1)) != 0)
            peer.insert(line);
        // The last line may lack its newline; without this stop, the next start would wrap to 0
        // and the loop would begin again.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::set<std::string> ours;
    // The settings path does not exist, so a Ports group on this computer cannot influence the
    // listing.
    for (const auto& port : CSerialPortMap("/", "/nonexistent").List())
        ours.insert(port.device);
    EXPECT_EQ(peer, ours);
}

} // namespace
