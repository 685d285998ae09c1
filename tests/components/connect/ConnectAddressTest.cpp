/*
 * Checks how a typed instrument address is split into a host and either a port or a VXI-11 device
 * name. ParseConnectAddress returns an empty string on success and the message for the user on
 * failure, filling the structure passed to it. The tests go from accepted forms to bad ports and
 * then bad hosts.
 */
#include "connect/ConnectAddress.h"

#include <gtest/gtest.h>

TEST(ConnectAddress, GoodAddressesSplitIntoHostAndPort) {
    struct Case {
        const char* address;
        const char* host;
        int port;
    };
    // Without a port, 5025 is used. Blanks around the port are dropped, and 65535 is the highest
    // port accepted. An IPv6 host keeps its brackets in Host, and only a colon after the closing
    // bracket starts the port.
    const Case cases[] = {
        {"192.168.1.5", "192.168.1.5", 5025},          {"192.168.1.5:5026", "192.168.1.5", 5026},
        {"gen-7.lab.local: 7 ", "gen-7.lab.local", 7}, {"localhost:65535", "localhost", 65535},
        {"[fe80::1]:5025", "[fe80::1]", 5025},         {"[fe80::1]", "[fe80::1]", 5025},
        {"[fe80::1%eth0]:1", "[fe80::1%eth0]", 1},     {"[::ffff:10.0.0.1]:80", "[::ffff:10.0.0.1]", 80},
    };
    for (const Case& c : cases) {
        SConnectAddress a;
        EXPECT_EQ(ParseConnectAddress(QString::fromUtf8(c.address), a), QString()) << c.address;
        EXPECT_EQ(a.Host, QString::fromUtf8(c.host)) << c.address;
        EXPECT_EQ(a.Port, c.port) << c.address;
    }
}

// A VXI-11 instrument as the search lists it: its device name stands for the port.
TEST(ConnectAddress, AVxi11DeviceNameTakesThePortsPlace) {
    // The device name is stored in lower case, so INST12 becomes inst12, and Port is 0 to show
    // that no socket port applies.
    const struct {
        const char* address;
        const char* host;
        const char* device;
    } cases[] = {{"192.0.2.10:inst0", "192.0.2.10", "inst0"}, {"gen-7:INST12", "gen-7", "inst12"}};
    for (const auto& c : cases) {
        SConnectAddress a;
        EXPECT_EQ(ParseConnectAddress(QString::fromUtf8(c.address), a), QString()) << c.address;
        EXPECT_EQ(a.Host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.Device, QString::fromUtf8(c.device));
        EXPECT_EQ(a.Port, 0);
    }
    SConnectAddress socket;
    // A structure may be used again: parsing an address with a port must clear the device left
    // from before.
    socket.Device = QStringLiteral("inst0");
    ASSERT_EQ(ParseConnectAddress(QStringLiteral("192.0.2.10:5025"), socket), QString());
    EXPECT_TRUE(socket.Device.isEmpty());
}

TEST(ConnectAddress, BadPortsAreClearErrors) {
    for (const char* address :
         {"10.0.0.1:inst", "10.0.0.1:instX", "10.0.0.1:", "10.0.0.1:0", "10.0.0.1:65536", "10.0.0.1:-1",
          "10.0.0.1:+5", "10.0.0.1:99999999999", "[fe80::1]:x"}) {
        SConnectAddress a;
        // A refused address must leave the caller's structure as it was, so a preset host shows
        // any early write.
        a.Host = "unchanged";
        const QString error = ParseConnectAddress(QString::fromUtf8(address), a);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8("Некорректный номер порта")))
            << address << " " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8("от 1 до 65535"))) << address;
        EXPECT_EQ(a.Host, "unchanged");
    }
}

TEST(ConnectAddress, HostsThatCouldChangeTheResourceAreRefused) {
    for (const char* address : {"::", "TCPIP::10.0.0.1::inst0::INSTR", "a b:5025", "host/../x", "[fe80::1",
                                "fe80::1", "[]", "[1.2.3.4]", "-h", "gen::INSTR", "[fe80::1%]", "прибор"}) {
        SConnectAddress a;
        const QString error = ParseConnectAddress(QString::fromUtf8(address), a);
        EXPECT_FALSE(error.isEmpty()) << address;
        // Either message will do, since a text with a colon may fail on its port or on its host.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8("Некорректный адрес прибора")) ||
                    error.startsWith(QString::fromUtf8("Некорректный номер порта")))
            << address << " " << error.toStdString();
    }
    SConnectAddress a;
    EXPECT_EQ(ParseConnectAddress("   ", a), QString::fromUtf8("Не указан адрес подключения к прибору!"));
    EXPECT_TRUE(IsValidInstrumentHost("169.254.1.1"));
    EXPECT_FALSE(IsValidInstrumentHost("::"));
}
