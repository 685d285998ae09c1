// USBTMC sessions against a fake USB488 instrument: headers byte by byte,
// message tags, read endings, aborts, clears, long writes, checked device
// headers, the descriptor walk, opening by ids and serial, and the listing.
#include "SessionUSB.h"
#include "UsbtmcMessage.h"
#include "usb/FakeUsb488.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using qevisa::CSessionUSBTMC;
using visatest::FakeUsb488;
using visatest::FakeUsbBus;

namespace {

// Taking ints lets character literals and values above 127 stand in one list without narrowing
// errors; the cast then keeps the low eight bits.
const std::vector<std::uint8_t> UsbBytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The context must be the vector of strings handed to ListResources; each record is copied into
// it.
int CollectUsb(qevisa::ISession*, const char* record, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(record);
    return 0;
}

// Opens one session on one fake device. The test keeps its own pointer to the device, so it can
// change the device's behaviour while the session is open. The bus is declared before the session
// because members are initialised in that order and the session is built from it.
struct UsbtmcFixture : ::testing::Test {
    std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
    std::shared_ptr<FakeUsb488> device = std::make_shared<FakeUsb488>();
    CSessionUSBTMC session{bus};

    void SetUp() override {
        bus->devices.push_back(device);
        ASSERT_EQ(VI_SUCCESS, session.OpenConnection("USB0::0x1234::0x5678::MY123::0::INSTR", 0, 0));
        // Drops the requests made by the open, so log positions in the tests count from their own
        // first transfer. The tag counter lives outside the session and keeps its value between
        // tests; setting it to 0 makes the next message use tag 1.
        device->log.clear();
        qevisa::SetUsbtmcTag(0);
    }
    ViStatus Write(const std::string& text, ViUInt32* sent = nullptr) {
        ViUInt32 n = 0;
        return session.Write(reinterpret_cast<const ViByte*>(text.data()), static_cast<ViUInt32>(text.size()),
                             sent != nullptr ? sent : &n);
    }
};

TEST_F(UsbtmcFixture, HeadersFollowTheTableByteByByte) {
    ASSERT_EQ(VI_SUCCESS, Write("*IDN?\n"));
    ASSERT_EQ(1u, device->out.size());
    // Twelve header bytes: message type 1, tag 1 and its complement 0xFE, a reserved zero, the
    // size 6 in little-endian order, the end-of-message bit and three more zeros. The 6 data bytes
    // make 18, so two zeros pad the transfer to a multiple of four; the size does not count them.
    EXPECT_EQ(UsbBytes({1, 1, 0xFE, 0, 6, 0, 0, 0, 1, 0, 0, 0, '*', 'I', 'D', 'N', '?', '\n', 0, 0}),
              device->out[0]);

    device->replies.push_back("P9K\n");
    ViByte buf[300];
    ViUInt32 n = 0;
    ASSERT_EQ(VI_SUCCESS, session.Read(buf, 300, &n));
    // The count 300 is 0x012C, low byte first. The 2 in byte 8 enables the termination character
    // that follows it, 0x0A.
    EXPECT_EQ(UsbBytes({2, 2, 0xFD, 0, 0x2C, 1, 0, 0, 2, 0x0A, 0, 0}), device->out[1]);
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_TERMCHAR_EN, 0));
    // Only the low byte of 0x10D fits the header, so 0x0D is sent. It is sent even though the
    // enable bit in the byte before it is now 0.
    ASSERT_EQ(VI_SUCCESS, session.SetAttribute(VI_ATTR_TERMCHAR, 0x10D));
    device->replies.push_back("x");
    ASSERT_EQ(VI_SUCCESS, session.Read(buf, 7, &n));
    EXPECT_EQ(UsbBytes({2, 3, 0xFC, 0, 7, 0, 0, 0, 0, 0x0D, 0, 0}), device->out[2]);
    EXPECT_TRUE(device->problems.empty());
    // One IN transfer of the header and the count, in whole packets.
    EXPECT_EQ("in 129 320", device->log.at(2));
    // Entries 0, 1 and 3 are the OUT transfers. 12 + 300 = 312 bytes round up to five packets of
    // 64, or 320, and 12 + 7 = 19 bytes to one packet.
    EXPECT_EQ("in 129 64", device->log.at(4));
}

TEST_F(UsbtmcFixture, TagsRunFrom1To255AndWrapSkippingZero) {
    // 300 messages pass the wrap once: index 254 carries tag 255 and index 255 carries tag 1
    // again.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(VI_SUCCESS, Write("a"));
    for (std::size_t i = 0; i < device->out.size(); ++i) {
        const int expected = static_cast<int>(i % 255) + 1;
        ASSERT_EQ(expected, device->out[i][1]) << i;
        ASSERT_EQ(static_cast<std::uint8_t>(~expected), device->out[i][2]) << i;
    }
}

TEST_F(UsbtmcFixture, ReadEndsAsTheDeviceHeaderSays) {
    const struct {
        std::string reply;
        std::uint8_t attributes;
        ViUInt32 count;
        ViStatus status;
        // Bit 1 of the attributes reports the termination character and bit 0 the end of the
        // message. With neither set, a full count gives VI_SUCCESS_MAX_CNT and a shorter reply
        // plain success. The fifth row asks for 5 of 8 bytes, which counts as a full buffer too.
        ViUInt32 got;
    } rows[] = {{"1.5\n", 3, 100, VI_SUCCESS_TERM_CHAR, 4}, {"1.5", 1, 100, VI_SUCCESS, 3},
                {"abcdef", 0, 6, VI_SUCCESS_MAX_CNT, 6},    {"abc", 0, 6, VI_SUCCESS, 3},
                {"abcdefgh", 1, 5, VI_SUCCESS_MAX_CNT, 5},  {"", 1, 5, VI_SUCCESS, 0}};
    for (const auto& row : rows) {
        device->replies.assign(1, row.reply);
        // The row that reads 5 of 8 bytes leaves "fgh" in the device, which would otherwise answer
        // the next row.
        device->rest.clear();
        device->attributes = row.attributes;
        ViByte buf[128] = {};
        ViUInt32 n = 99;
        EXPECT_EQ(row.status, session.Read(buf, row.count, &n)) << row.reply;
        EXPECT_EQ(row.got, n) << row.reply;
        EXPECT_EQ(row.reply.substr(0, row.got), std::string(reinterpret_cast<char*>(buf), n));
    }
}

TEST_F(UsbtmcFixture, TimedOutReadAbortsItsOwnTransfer) {
    ASSERT_EQ(VI_SUCCESS, Write("a"));
    device->inTimesOut = true;
    ViByte buf[10];
    ViUInt32 n = 99;
    EXPECT_EQ(VI_ERROR_TMO, session.Read(buf, 10, &n));
    EXPECT_EQ(0u, n);
    // The write used tag 1, so the request that timed out has tag 2, and the abort must name that
    // tag and the bulk-IN endpoint 0x81. Request 03 starts the abort and 04 asks for its status.
    // The read transfer is 64 bytes because 12 + 10 rounds up to one packet.
    const std::vector<std::string> expected = {"out 2 16", "out 2 12", "in 129 64",
                                               "control a2 03 0002 0081 2", "control a2 04 0000 0081 8"};
    EXPECT_EQ(expected, device->log);
}

TEST_F(UsbtmcFixture, DeviceHeadersAreCheckedAndOnlyTheirBytesHandedOut) {
    const struct {
        const char* what;
        int byte;
        std::uint8_t value;
    } rows[] = {{"MsgID", 0, 1},
                {"tag", 1, 9},
                {"complement", 2, 0},
                {"size over count", 4, 200},
                {"size over bytes", 4, 30}};
    // Each row spoils one header byte of a 5-byte reply to a read of 40. Byte 4 is the low byte of
    // the size: 200 exceeds the count, while 30 is within it but exceeds the 8 bytes that follow
    // the header, so both limits need their own check. A rejected header hands out no data.
    for (const auto& row : rows) {
        device->replies.assign(1, "hello");
        device->mangle = [&row](std::vector<std::uint8_t>& t) {
            t[static_cast<std::size_t>(row.byte)] = row.value;
        };
        ViByte buf[64] = {};
        ViUInt32 n = 99;
        EXPECT_EQ(VI_ERROR_IO, session.Read(buf, 40, &n)) << row.what;
        EXPECT_EQ(0u, n) << row.what;
    }
    device->replies.assign(1, "hey");
    ViByte buf[64];
    // A known fill makes a write past the reply visible. "hey" makes 15 bytes with its header and
    // is padded to 16, and that last byte must not reach buf[3].
    std::memset(buf, 0x55, sizeof buf);
    ViUInt32 n = 0;
    ASSERT_EQ(VI_SUCCESS, session.Read(buf, 40, &n));
    EXPECT_EQ(3u, n);
    EXPECT_EQ(0x55, buf[3]); // the alignment byte stays in the transfer
}

TEST_F(UsbtmcFixture, LongWritesGoAsSeveralMessagesEndingOnTheLast) {
    // 65524 data bytes and the 12-byte header make a full message of 65536. The last 10 bytes make
    // 22 with their header, padded to 24. The 'X' is the first byte of the second message, so data
    // lost or repeated at the seam changes the received text.
    std::string data(65524 * 2 + 10, 'w');
    data[65524] = 'X';
    ViUInt32 sent = 0;
    ASSERT_EQ(VI_SUCCESS, Write(data, &sent));
    EXPECT_EQ(data.size(), sent);
    ASSERT_EQ(3u, device->out.size());
    const std::size_t lengths[] = {65536, 65536, 24};
    // Byte 8 holds the end-of-message bit; setting it earlier would make the device take the first
    // part for a complete command.
    const std::uint8_t eom[] = {0, 0, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lengths[i], device->out[i].size());
        EXPECT_EQ(eom[i], device->out[i][8]);
    }
    EXPECT_EQ(data, device->received);
    EXPECT_TRUE(device->problems.empty());
}

TEST_F(UsbtmcFixture, FailedWritesReportWhatWentOut) {
    device->outTimesOut = true;
    // The header and five data bytes go out before the time-out. The header is not the caller's
    // data, so the write reports 5.
    device->outMoved = 12 + 5;
    ViUInt32 sent = 99;
    EXPECT_EQ(VI_ERROR_TMO, Write("0123456789", &sent));
    EXPECT_EQ(5u, sent);
    // Entry 0 is the failed transfer itself. The abort carries its tag, 1, and the bulk-OUT
    // endpoint 2.
    EXPECT_EQ("control a2 01 0001 0002 2", device->log[1]);
    device->outTimesOut = false;
    device->unplugged = true;
    EXPECT_EQ(VI_ERROR_CONN_LOST, Write("x", &sent));
    // The count still holds 5 from the write before, so this also shows that a failed write sets
    // it to 0.
    EXPECT_EQ(0u, sent);
}

TEST_F(UsbtmcFixture, ZeroLengthTransfersSendNoMessage) {
    // The class requires a TransferSize above 0.
    ViUInt32 n = 99;
    EXPECT_EQ(VI_SUCCESS, session.Write(reinterpret_cast<const ViByte*>(""), 0, &n));
    EXPECT_EQ(0u, n);
    ViByte buf[4];
    n = 99;
    EXPECT_EQ(VI_SUCCESS, session.Read(buf, 0, &n));
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(device->out.empty());
    // Not even a control request goes out for an empty transfer.
    EXPECT_TRUE(device->log.empty());
}

TEST_F(UsbtmcFixture, ClearReportsRefusalAndPending) {
    const struct {
        std::uint8_t status;
        std::uint8_t check;
        bool checkStalls;
        ViStatus result;
    } rows[] = {{1, 1, false, VI_SUCCESS},
                {1, 2, false, VI_ERROR_RESP_PENDING},
                {0x80, 1, false, VI_ERROR_SYSTEM_ERROR},
                // A check that does not come leaves the clear's end unknown.
                {1, 1, true, VI_ERROR_SYSTEM_ERROR}};
    // Request 05 starts the clear and 06 asks how it went. Status 1 is success, 2 is still pending
    // and 0x80 is a refusal. The check is expected only after an accepted start, and at() throws
    // rather than reading past the log if it is absent.
    for (const auto& row : rows) {
        device->clearStatus = row.status;
        device->clearCheck = row.check;
        device->clearCheckStalls = row.checkStalls;
        device->log.clear();
        EXPECT_EQ(row.result, session.Clear());
        EXPECT_EQ("control a1 05 0000 0000 1", device->log[0]);
        if (row.status == 1) {
            EXPECT_EQ("control a1 06 0000 0000 2", device->log.at(1));
        }
    }
}

TEST(UsbtmcOpen, ResourcesFindTheirDevice) {
    auto bus = std::make_shared<FakeUsbBus>();
    // Same ids as the wanted device but first on the bus, so a search that ignores the serial
    // number would pick it. The wanted device has its USB488 interface at number 2, behind a
    // vendor interface.
    auto other = std::make_shared<FakeUsb488>();
    other->serial = "OTHER";
    auto wanted = std::make_shared<FakeUsb488>();
    wanted->config = visatest::Usb488Config(2, true);
    bus->devices = {other, wanted};
    // Case does not matter in the name. Interface 0, or none given, finds the USB488 interface at
    // number 2, whereas another number must match exactly. Ids need their 0x prefix, and the
    // serial number is compared whole, so "MY12" does not find "MY123".
    const struct {
        const char* rsrc;
        ViStatus status;
    } rows[] = {{"usb0::0x1234::0x5678::my123::0::instr", VI_SUCCESS},
                {"USB0::0X1234::0X5678::MY123::0::INSTR", VI_SUCCESS},
                {"USB::0x1234::0x5678::My123::INSTR", VI_SUCCESS},
                {"USB0::0x1234::0x5678::MY123::2::INSTR", VI_SUCCESS},
                {"USB0::0x1234::0x5678::MY123::1::INSTR", VI_ERROR_RSRC_NFOUND},
                {"USB0::0x1234::0x5678::MY123::X::INSTR", VI_ERROR_INV_RSRC_NAME},
                {"USB0::0x1234::0x5678::MY123::::INSTR", VI_ERROR_INV_RSRC_NAME},
                {"USB0::1234::5678::MY123::0::INSTR", VI_ERROR_INV_RSRC_NAME},
                {"USB1::0x1234::0x5678::MY123::0::INSTR", VI_ERROR_INV_RSRC_NAME},
                {"USB0::0x1234::0x5678::MY123::0::RAW", VI_ERROR_INV_RSRC_NAME},
                {"USB0::0x1234::0x5678::MY12::0::INSTR", VI_ERROR_RSRC_NFOUND},
                {"USB0::0x1234::0x5679::MY123::0::INSTR", VI_ERROR_RSRC_NFOUND}};
    for (const auto& row : rows) {
        wanted->claimed = -1;
        CSessionUSBTMC session(bus);
        EXPECT_EQ(row.status, session.OpenConnection(row.rsrc, 0, 0)) << row.rsrc;
        // Read while the session is still alive: a successful open claims interface 2, and a
        // failed one must leave nothing claimed.
        EXPECT_EQ(row.status == VI_SUCCESS ? 2 : -1, wanted->claimed) << row.rsrc;
    }
}

TEST(UsbtmcOpen, EveryListedResourceOpensItsDevice) {
    auto bus = std::make_shared<FakeUsbBus>();
    // Covers an interface numbered 0 with no vendor interface before it, and numbers of one and
    // two digits behind one.
    for (const std::uint8_t number : {0, 1, 10}) {
        auto device = std::make_shared<FakeUsb488>();
        device->serial = "SN" + std::to_string(number);
        device->config = visatest::Usb488Config(number, number != 0);
        bus->devices.push_back(device);
    }
    // Serial numbers a resource string cannot carry whole: no name that
    // would not open them is handed out.
    for (const char* serial : {"a::b", "ab:"}) {
        auto device = std::make_shared<FakeUsb488>();
        device->serial = serial;
        bus->devices.push_back(device);
    }
    std::vector<std::string> records;
    CSessionUSBTMC lister(bus);
    ASSERT_EQ(VI_SUCCESS, lister.ListResources("USB?*", CollectUsb, &records));
    ASSERT_EQ(records.size(), 3u) << ::testing::PrintToString(records);
    // Record i belongs to device i because the two unlisted devices were added last. The resource
    // is the first line of its record.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string rsrc = records[i].substr(0, records[i].find('\n'));
        CSessionUSBTMC session(bus);
        EXPECT_EQ(VI_SUCCESS, session.OpenConnection(rsrc.c_str(), 0, 0)) << rsrc;
        EXPECT_EQ(bus->devices[i]->claimed, i == 0 ? 0 : i == 1 ? 1 : 10) << rsrc;
    }
}

TEST(UsbtmcOpen, DescriptorsAreWalkedByTheirLengths) {
    auto bus = std::make_shared<FakeUsbBus>();
    auto device = std::make_shared<FakeUsb488>();
    bus->devices = {device};
    // Number 3 and packet size 512 differ from the defaults, so a scan that returned fixed values
    // would fail.
    const auto good = visatest::Usb488Config(3, true, 512);
    struct Row {
        const char* what;
        std::vector<std::uint8_t> config;
        bool found;
    };
    std::vector<Row> rows = {{"vendor interface, class descriptor", good, true}};
    auto broken = good;
    // The configuration header takes 9 bytes and the vendor interface with its two endpoints 9 + 7
    // + 7 = 23, so the next descriptor starts at 32. A walk that steps by a length of 0 would
    // never move on.
    broken[9 + 23] = 0; // the class-specific descriptor's length
    rows.push_back({"zero length", broken, false});
    auto beyond = good;
    // The buffer stays complete; only the declared total ends three bytes early, inside the 7-byte
    // endpoint.
    beyond[2] = static_cast<std::uint8_t>(good.size() - 3); // wTotalLength cuts the last endpoint
    rows.push_back({"cut inside a descriptor", beyond, false});
    auto plain = good;
    // Past the 5-byte class-specific descriptor, the class is at offset 5 of the interface
    // descriptor, which makes index 42.
    plain[9 + 23 + 5 + 5] = 0xFF; // the USB488 interface's class
    rows.push_back({"no USB488 interface", plain, false});
    for (const Row& row : rows) {
        device->config = row.config;
        // The scan is tried directly and through a session, so both must agree on each row.
        const auto scan = qevisa::ScanUsbtmcConfig(row.config.data(), row.config.size());
        EXPECT_EQ(row.found, scan.found) << row.what;
        CSessionUSBTMC session(bus);
        EXPECT_EQ(row.found ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND,
                  session.OpenConnection("USB0::0x1234::0x5678::MY123::0::INSTR", 0, 0))
            << row.what;
        if (row.found) {
            EXPECT_EQ(3, scan.number);
            EXPECT_EQ(0x81, scan.bulkIn);
            EXPECT_EQ(0x02, scan.bulkOut);
            EXPECT_EQ(512, scan.bulkInPacket);
        }
    }
}

TEST(UsbtmcList, ProductPrefixesSelectDevices) {
    auto bus = std::make_shared<FakeUsbBus>();
    auto device = std::make_shared<FakeUsb488>();
    bus->devices = {device};
    CSessionUSBTMC lister(bus);
    const struct {
        const char* expr;
        bool listed;
    } rows[] = {
        {"", true},      {"*", true},      {"USB?*", true},   {" scope", true},      {"X;SCOPE", true},
        {"2000", false}, {"scope2", true}, {"SCOPE3", false}, {"USB?*INSTR", false}, {" usb \r\n", true}};
    for (const auto& row : rows) {
        std::vector<std::string> records;
        // A listing without a match still succeeds here, unlike the one for FTDI bridges.
        EXPECT_EQ(VI_SUCCESS, lister.ListResources(row.expr, CollectUsb, &records));
        if (row.listed) {
            ASSERT_EQ(1u, records.size()) << row.expr;
            EXPECT_EQ("USB0::0x1234::0x5678::MY123::0::INSTR\nTorvel\nSCOPE2000\nMY123\n", records[0]);
        } else {
            EXPECT_TRUE(records.empty()) << row.expr;
        }
    }
}

TEST(UsbtmcText, StringDescriptorsBecomeUtf8WithinTheirLength) {
    const struct {
        std::vector<std::uint8_t> d;
        const char* text;
    } rows[] = {{UsbBytes({8, 3, 'A', 0, 'b', 0, '1', 0}), "Ab1"},
                {UsbBytes({7, 3, 'A', 0, 'b', 0, '1', 0}), "Ab"},
                {UsbBytes({20, 3, 'A', 0}), "A"},
                {UsbBytes({6, 3, 0x1F, 0x04, 0x39, 0x04}), "\xD0\x9F\xD0\xB9"},
                {UsbBytes({6, 3, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
                {UsbBytes({4, 3, 0x00, 0xD8}), "\xEF\xBF\xBD"},
                {UsbBytes({6, 3, '\n', 0, 'x', 0}), " x"},
                {UsbBytes({6, 2, 'A', 0, 'b', 0}), ""},
                {UsbBytes({1}), ""}};
    for (const auto& row : rows)
        EXPECT_EQ(row.text, qevisa::UsbStringText(row.d.data(), row.d.size()));
}

} // namespace
