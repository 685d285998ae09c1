// USB RAW sessions through the fake FTDI D2XX library: the open sequence,
// short reads, the listing of bridges and a missing library.
#include "FtdiLibrary.h"
#include "ManagedSession.h"
#include "SessionUSB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <vector>

using qevisa::CSessionUSB;
using visatest::ManagedSession;

namespace {

// The fake library's controls, through the copy the sessions load.
class FakeFtdi {
public:
    FakeFtdi() {
        // RTLD_LOCAL keeps the fake's symbols out of the global scope, so its controls are reached
        // through dlsym on this handle. Opening a library that is already loaded only adds a
        // reference to the same copy, which lets these controls and the sessions share state.
        m_module = ::dlopen("libftd2xx.so", RTLD_NOW | RTLD_LOCAL);
        if (m_module == nullptr)
            throw std::runtime_error("fake libftd2xx.so not found");
        reset = Bind<void (*)()>("fakeftdi_reset");
        add = Bind<void (*)(const char*, const char*)>("fakeftdi_add_device");
        queue = Bind<void (*)(const char*, const char*, int)>("fakeftdi_queue");
        failNext = Bind<void (*)(const char*, std::uint32_t)>("fakeftdi_fail_next");
        m_log = Bind<int (*)(char*, int)>("fakeftdi_log");
        reset();
    }
    ~FakeFtdi() {
        // Must come before dlclose: the pointer leads into the library, whose code may be unmapped
        // once the last reference is gone.
        reset();
        ::dlclose(m_module);
    }
    // A copy would close the same handle a second time.
    FakeFtdi(const FakeFtdi&) = delete;
    FakeFtdi& operator=(const FakeFtdi&) = delete;
    std::string Log() {
        // The first call, without a buffer, only asks for the length; one more byte makes room for
        // the terminating zero, which pop_back drops again. A log of 5 characters is thus fetched
        // into 6 bytes and returned as 5.
        std::string text(static_cast<std::size_t>(m_log(nullptr, 0)) + 1, '\0');
        m_log(text.data(), static_cast<int>(text.size()));
        text.pop_back();
        return text;
    }

    void (*reset)() = nullptr;
    void (*add)(const char*, const char*) = nullptr;
    void (*queue)(const char*, const char*, int) = nullptr;
    void (*failNext)(const char*, std::uint32_t) = nullptr;

private:
    // Fn is the whole function pointer type. Throwing on a missing symbol stops the test in the
    // constructor, before a null pointer could be called.
    template <typename Fn> Fn Bind(const char* name) {
        auto fn = reinterpret_cast<Fn>(::dlsym(m_module, name));
        if (fn == nullptr)
            throw std::runtime_error(std::string("fake FTDI control missing: ") + name);
        return fn;
    }
    void* m_module = nullptr;
    int (*m_log)(char*, int) = nullptr;
};

// The context must be the vector of strings given to ListResources. Returning 0 lets the listing
// go on to the next record.
int CollectFtdi(qevisa::ISession*, const char* record, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(record);
    return 0;
}

TEST(FtdiSession, OpenSetsTheLineAndShortReadsTimeOut) {
    FakeFtdi ftdi;
    ftdi.add("FT1234", "Serial Bridge");
    CSessionUSB session;
    ASSERT_EQ(VI_SUCCESS, session.OpenConnection("USB::0::0::FT1234::RAW", 0, 0));
    // The log is compared whole, so an added, missing or reordered library call fails here. The
    // 2000 passed to FT_SetTimeouts is the value VI_ATTR_TMO_VALUE reports below.
    EXPECT_EQ("FT_OpenEx FT1234 1\nFT_SetTimeouts 2000 2000\nFT_SetBaudRate 9600\nFT_SetFlowControl 0 17 19\n"
              "FT_SetDataCharacteristics 8 0 0\nFT_SetBitMode 255 0\nFT_SetUSBParameters 16384 16384\n",
              ftdi.Log());
    ViUInt32 ms = 0;
    ASSERT_EQ(VI_SUCCESS, session.GetAttribute(VI_ATTR_TMO_VALUE, &ms));
    EXPECT_EQ(2000u, ms);
    ViUInt16 intf = 0;
    ASSERT_EQ(VI_SUCCESS, session.GetAttribute(VI_ATTR_INTF_TYPE, &intf));
    EXPECT_EQ(VI_INTF_USB, intf);

    // Four bytes for a read of ten: the read times out, yet the count still reports the 4 bytes
    // that came. Starting n at 99 shows up a count that was never written.
    ftdi.queue("FT1234", "abcd", 4);
    ViByte buf[10];
    ViUInt32 n = 99;
    EXPECT_EQ(VI_ERROR_TMO, session.Read(buf, 10, &n));
    EXPECT_EQ(4u, n);
    ftdi.queue("FT1234", "0123456789", 10);
    EXPECT_EQ(VI_SUCCESS, session.Read(buf, 10, &n));
    EXPECT_EQ(10u, n);
    // The failure hits a single call: this read ends with VI_ERROR_IO and a count of 0, and the
    // write after it works on the same session.
    ftdi.failNext("FT_Read", 4);
    EXPECT_EQ(VI_ERROR_IO, session.Read(buf, 10, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(VI_SUCCESS, session.Write(reinterpret_cast<const ViByte*>("*RST\n"), 5, &n));
    EXPECT_EQ(5u, n);
    ftdi.failNext("FT_SetBaudRate", 4);
    EXPECT_EQ(VI_ERROR_CONN_LOST, session.SetAttribute(VI_ATTR_ASRL_BAUD, 115200));
    EXPECT_EQ(VI_ERROR_NSUP_ATTR, session.SetAttribute(VI_ATTR_ASRL_PARITY, 1));
    EXPECT_EQ(VI_SUCCESS, session.Clear());
    EXPECT_EQ(VI_SUCCESS, session.CloseConnection());
}

TEST(FtdiSession, OpenFailures) {
    FakeFtdi ftdi;
    ftdi.add("FT1234", "Serial Bridge");
    CSessionUSB session;
    EXPECT_EQ(VI_ERROR_RSRC_NFOUND, session.OpenConnection("USB::0::0::FT9999::RAW", 0, 0));
    // One field short of the RAW form, so the name itself is rejected, unlike the well-formed name
    // above whose serial number matches no bridge.
    EXPECT_EQ(VI_ERROR_INV_RSRC_NAME, session.OpenConnection("USB::0::FT1234", 0, 0));
    // A bridge that refuses its time-outs or its speed is not opened.
    for (const char* refused : {"FT_SetTimeouts", "FT_SetBaudRate"}) {
        ftdi.failNext(refused, 4);
        EXPECT_EQ(VI_ERROR_CONN_LOST, session.OpenConnection("USB::0::0::FT1234::RAW", 0, 0)) << refused;
    }
    // The same session object opens here after four failed attempts, so a refused open must leave
    // it reusable.
    EXPECT_EQ(VI_SUCCESS, session.OpenConnection("USB::0::0::FT1234::RAW", 0, 0));
    EXPECT_EQ(VI_SUCCESS, session.CloseConnection());
}

TEST(FtdiSession, BridgesAreListedForUsbExpressionsOnly) {
    FakeFtdi ftdi;
    ftdi.add("FT1234", "Serial Bridge");
    // Serial number and description fill 16 and 64 characters, the full size of the D2XX fields,
    // which leaves no room for a terminating zero; the listing must still give both whole.
    ftdi.add("ABCDEFGHIJKLMNOP", "0123456789012345678901234567890123456789012345678901234567890123");
    // Serial numbers a resource string cannot carry whole are not listed.
    ftdi.add("FT::12", "Serial Bridge");
    // Joined with "::RAW" this would read "FT12:::RAW", where the first "::" comes one character
    // early and cuts the serial number to "FT12".
    ftdi.add("FT12:", "Serial Bridge");
    CSessionUSB lister;
    const struct {
        const char* expr;
        bool listed;
    } rows[] = {{"", true},    {"USB", true},     {"USB?*", true},  {"USB?*INSTR", true},
                {"W5H", true}, {"ASRL?*", false}, {"usb?*", false}, {"USB?*;ASRL?*", false}};
    for (const auto& row : rows) {
        std::vector<std::string> records;
        // An expression that selects no bridge is an error here, not an empty success. Matching
        // heeds case: "USB?*" lists the bridges and "usb?*" does not.
        EXPECT_EQ(row.listed ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND,
                  lister.ListResources(row.expr, CollectFtdi, &records))
            << row.expr;
        if (row.listed) {
            // The bridge added second is expected first. The third line of a record is the
            // description up to its first space, so "Serial Bridge" gives "Serial".
            const std::vector<std::string> expected = {
                "USB::0::0::ABCDEFGHIJKLMNOP::RAW\nVendor\n"
                "0123456789012345678901234567890123456789012345678901234567890123\nABCDEFGHIJKLMNOP\n",
                "USB::0::0::FT1234::RAW\nVendor\nSerial\nFT1234\n"};
            EXPECT_EQ(expected, records) << row.expr;
        } else {
            EXPECT_TRUE(records.empty()) << row.expr;
        }
    }
}

TEST(FtdiSession, ResourceManagerOpensBridgesByTheirRawResource) {
    FakeFtdi ftdi;
    ftdi.add("FT1234", "Serial Bridge");
    ManagedSession bridge;
    ASSERT_EQ(VI_SUCCESS, bridge.Open("usb::0::0::ft1234::raw", 0));
    EXPECT_EQ(VI_SUCCESS, bridge.Close());
}

TEST(FtdiSession, AReadAboveOneMebibyteThroughTheLibraryTakesTheWholeCount) {
    // The library moves a transfer in pieces of one traffic record; a bridge
    // read fills its count whatever the pieces, as the caller asked.
    FakeFtdi ftdi;
    ftdi.add("FT1234", "Serial Bridge");
    ManagedSession bridge;
    ASSERT_EQ(VI_SUCCESS, bridge.Open("USB::0::0::FT1234::RAW", 0));
    // Nearly three mebibytes, with a pattern that repeats every 19 bytes. As 1048576 % 19 is 4, a
    // piece misplaced by one mebibyte starts with a different letter and fails the comparison.
    std::string sent(3000000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('a' + i % 19);
    ftdi.queue("FT1234", sent.data(), static_cast<int>(sent.size()));
    std::string back(sent.size(), '\0');
    ViUInt32 n = 0;
    EXPECT_EQ(VI_SUCCESS, bridge.Session()->Read(reinterpret_cast<ViByte*>(back.data()),
                                                 static_cast<ViUInt32>(back.size()), &n));
    EXPECT_EQ(sent.size(), n);
    // Compared as a bool so that a mismatch does not print both strings of three million bytes.
    EXPECT_TRUE(back == sent);
    EXPECT_EQ(VI_SUCCESS, bridge.Close());
}

TEST(FtdiLibraryMissing, SessionsAndListingSayLibraryNotFound) {
    // The name is static state that outlives this test. The checks up to its restoration are
    // EXPECTs, which carry on after a failure, so later tests get the usual name back.
    qevisa::CFtdiLibrary::SetLibraryName("libftd2xx-absent.so");
    {
        CSessionUSB session;
        std::vector<std::string> records;
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.OpenConnection("USB::0::0::FT1234::RAW", 0, 0));
        EXPECT_EQ(VI_ERROR_LIBRARY_NFOUND, session.ListResources("USB?*", CollectFtdi, &records));
        EXPECT_TRUE(records.empty());
    }
    qevisa::CFtdiLibrary::SetLibraryName("libftd2xx.so");
    CSessionUSB session;
    EXPECT_TRUE(qevisa::CFtdiLibrary::Loaded());
}

} // namespace
