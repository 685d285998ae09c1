// Soft-instrument sessions through the built VISA library: which library a
// class binds (beside the VISA library, the install location in the program's
// settings, or by bare name) and what each operation passes to it.
#include "SessionExt.h"
#include "TestPaths.h"
#include "VisaBinding.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using visatest::DefaultRM;
using visatest::Visa;

namespace {

// The folder of the installed library the tests bind, with the fakes beside it.
std::string HomeFolder() {
    return std::string(P9K_FAKES_DIR) + "/home";
}

// One fake soft-instrument library held open by the test, for its call log.
class FakeSoft {
public:
    explicit FakeSoft(const std::string& path) : m_module(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (m_module != nullptr)
            reinterpret_cast<void (*)()>(::dlsym(m_module, "fakesoft_Reset"))();
    }
    ~FakeSoft() {
        if (m_module != nullptr)
            ::dlclose(m_module);
    }
    bool Loaded() const { return m_module != nullptr; }
    std::string Log() const {
        return reinterpret_cast<const char* (*)()>(::dlsym(m_module, "fakesoft_Log"))();
    }
    int Closes() const { return reinterpret_cast<int (*)()>(::dlsym(m_module, "fakesoft_Closes"))(); }
    void SetStatus(ViStatus s) const {
        reinterpret_cast<void (*)(ViStatus)>(::dlsym(m_module, "fakesoft_SetStatus"))(s);
    }

private:
    void* m_module;
};

// Points the program's settings at a fresh folder of the test's own.
class SoftInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/softinst-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_config = pattern;
        ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_config); }
    void SetInstallLocation(const std::string& key, const std::string& location) {
        QSettings settings(QString::fromStdString(m_config + "/Torvel/Kest.ini"), QSettings::IniFormat);
        settings.setValue(QString::fromStdString(key), QString::fromStdString(location));
        settings.sync();
    }

    std::string m_config;
};

TEST_F(SoftInstrumentTest, ClassesFindTheirLibraries) {
    struct Row {
        const char* rsrc;
        const char* installKey; // written before the open, or nullptr
        const char* location;   // below the fakes folder
        ViStatus status;
    } rows[] = {
        {"TCPIP::localhost::VNA", nullptr, nullptr, VI_SUCCESS},
        {"ASRL1::SA", "Installed/HLQT-RV_is1/InstallLocation", "/softinst", VI_SUCCESS},
        {"ASRL1::SA", "Installed/HLQT-RV_is1/InstallLocation", "/softinst/", VI_SUCCESS},
        {"ASRL1::GRESK", "Installed/KX-B771R_is1/InstallLocation", "/softinst", VI_ERROR_LIBRARY_NFOUND},
        {"TCPIP::localhost::NFA", nullptr, nullptr, VI_ERROR_LIBRARY_NFOUND},
        {"TCPIP::localhost::NFA", "Installed/InstallLocation", "/softinst", VI_SUCCESS},
        {"TCPIP::localhost::NFA", "Installed/InstallLocation", "/", VI_ERROR_LIBRARY_NFOUND},
        {"GPIB0::1::ZUNO", nullptr, nullptr, VI_ERROR_LIBRARY_NFOUND},
        {"TCPIP::localhost::KLOVA", nullptr, nullptr, VI_ERROR_LIBRARY_NFOUND},
    };
    FakeSoft tarv(std::string(P9K_FAKES_DIR) + "/softinst/libqescpitarv.so");
    ASSERT_TRUE(tarv.Loaded());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rsrc) + " " + (row.location != nullptr ? row.location : ""));
        std::filesystem::remove_all(m_config + "/Torvel");
        if (row.installKey != nullptr)
            SetInstallLocation(row.installKey, P9K_FAKES_DIR + std::string(row.location));
        ViSession vi = 0;
        ASSERT_EQ(Visa().viOpen(DefaultRM(), row.rsrc, 0, 1000, &vi), row.status);
        if (row.status == VI_SUCCESS) {
            EXPECT_NE(vi, 0u);
            EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
        } else {
            EXPECT_EQ(vi, 0u);
        }
    }
    // The install location's library saw the opens the rows expect of it.
    const std::string log = tarv.Log();
    EXPECT_NE(log.find("open 0 ASRL1::SA 0 1000"), std::string::npos) << log;
    EXPECT_NE(log.find("open 0 TCPIP::LOCALHOST::NFA 0 1000"), std::string::npos) << log;
}

TEST_F(SoftInstrumentTest, OperationsReachTheLibrary) {
    FakeSoft lumo(HomeFolder() + "/libqescpilumo.so");
    ASSERT_TRUE(lumo.Loaded());
    ViSession vi = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), "TCPIP::localhost::VNA", 4, 2500, &vi), VI_SUCCESS);
    ViSession mon = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), "TCPIP::localhost::VNA::HOOK", 0, 0, &mon), VI_SUCCESS);
    // A monitor takes the records as they come, until it saw the reply.
    std::string seen;
    std::thread watcher([&] {
        const auto start = std::chrono::steady_clock::now();
        while (seen.find("Soft Instrument") == std::string::npos &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            char m[256];
            ViUInt32 got = 0;
            if (Visa().viRead(mon, reinterpret_cast<ViByte*>(m), sizeof m, &got) != VI_ERROR_RSRC_BUSY)
                seen.append(m, got);
        }
    });

    ViUInt32 n = 0;
    ASSERT_EQ(Visa().viWrite(vi, reinterpret_cast<const ViByte*>("*IDN?\n"), 6, &n), VI_SUCCESS);
    EXPECT_EQ(n, 6u);
    char buf[64] = {};
    ASSERT_EQ(Visa().viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n), VI_SUCCESS);
    EXPECT_EQ(std::string(buf, n), "Torvel,Soft Instrument,0,1.0\n");
    watcher.join();
    EXPECT_EQ(Visa().viClear(vi), VI_SUCCESS);
    EXPECT_EQ(Visa().viSetAttribute(vi, VI_ATTR_TMO_VALUE, 777), VI_SUCCESS);
    ViUInt32 value = 0;
    EXPECT_EQ(Visa().viGetAttribute(vi, VI_ATTR_TMO_VALUE, &value), VI_SUCCESS);
    EXPECT_EQ(value, 4242u);
    EXPECT_EQ(Visa().viSetBuf(vi, VI_READ_BUF, 4096), VI_SUCCESS);
    EXPECT_EQ(Visa().viFlush(vi, VI_READ_BUF), VI_ERROR_NIMPL_OPER);
    // Statuses come back unchanged, warnings and errors alike.
    for (const ViStatus s : {VI_SUCCESS_MAX_CNT, VI_ERROR_TMO, VI_ERROR_IO}) {
        lumo.SetStatus(s);
        EXPECT_EQ(Visa().viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n), s);
        EXPECT_EQ(Visa().viClear(vi), s);
        EXPECT_EQ(Visa().viSetBuf(vi, VI_READ_BUF, 16), s);
    }
    lumo.SetStatus(VI_SUCCESS);

    EXPECT_NE(seen.find("*IDN?"), std::string::npos);
    EXPECT_NE(seen.find("Soft Instrument"), std::string::npos);
    EXPECT_EQ(Visa().viClose(mon), VI_SUCCESS);

    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_EQ(lumo.Closes(), 1);
    const std::string h = std::to_string(0x5A17);
    const std::string expected = "open 0 TCPIP::LOCALHOST::VNA 4 2500\nwrite " + h + " 6\nread " + h +
                                 " 64\nclear " + h + "\nset " + h + " " + std::to_string(VI_ATTR_TMO_VALUE) +
                                 " 777\nget " + h + " " + std::to_string(VI_ATTR_TMO_VALUE) + "\nsetbuf " +
                                 h + " 1 4096\n";
    EXPECT_EQ(lumo.Log().substr(0, expected.size()), expected);
    EXPECT_NE(lumo.Log().find("close " + h + "\n"), std::string::npos);
}

// A message longer than one traffic record reaches the library as it was
// written, in one call with the whole buffer: its write ends every message
// it is given, so pieces would be several messages.
TEST_F(SoftInstrumentTest, AWriteOfMoreThanOneRecordReachesTheLibraryInOneCall) {
    FakeSoft lumo(HomeFolder() + "/libqescpilumo.so");
    ASSERT_TRUE(lumo.Loaded());
    ViSession vi = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), "TCPIP::localhost::VNA", 0, 2500, &vi), VI_SUCCESS);
    constexpr ViUInt32 kCount = 3 * 1048576 + 5;
    std::string message(kCount, '\0');
    for (ViUInt32 i = 0; i < kCount; ++i)
        message[i] = static_cast<char>('A' + (i * 7 + i / 1048576) % 26);
    ViUInt32 n = 0;
    EXPECT_EQ(Visa().viWrite(vi, reinterpret_cast<const ViByte*>(message.data()), kCount, &n), VI_SUCCESS);
    EXPECT_EQ(n, kCount);
    // The library answers with what it was given.
    std::string echo(kCount, '\0');
    ViUInt32 total = 0;
    while (total < kCount) {
        ASSERT_EQ(Visa().viRead(vi, reinterpret_cast<ViByte*>(echo.data()) + total, kCount - total, &n),
                  VI_SUCCESS);
        ASSERT_GT(n, 0u);
        total += n;
    }
    EXPECT_TRUE(echo == message);
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    const std::string log = lumo.Log();
    const std::string h = std::to_string(0x5A17);
    EXPECT_NE(log.find("write " + h + " " + std::to_string(kCount) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("write " + h + " 1048576\n"), std::string::npos) << log;
}

TEST_F(SoftInstrumentTest, LibraryWithoutReadAnswersOnlyReadNotFound) {
    FakeSoft brell(HomeFolder() + "/libqescpibrell.so");
    ASSERT_TRUE(brell.Loaded());
    ViSession vi = 0;
    ASSERT_EQ(Visa().viOpen(DefaultRM(), "TCPIP::localhost::NFM", 0, 1000, &vi), VI_SUCCESS);
    ViUInt32 n = 0;
    char buf[16];
    EXPECT_EQ(Visa().viWrite(vi, reinterpret_cast<const ViByte*>("X\n"), 2, &n), VI_SUCCESS);
    EXPECT_EQ(Visa().viRead(vi, reinterpret_cast<ViByte*>(buf), sizeof buf, &n), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(Visa().viClear(vi), VI_SUCCESS);
    EXPECT_EQ(Visa().viClose(vi), VI_SUCCESS);
    EXPECT_EQ(brell.Closes(), 1);
}

// The library's close runs once for a session it handed out, and never for
// a session it refused.
TEST_F(SoftInstrumentTest, CloseReachesTheLibraryOnce) {
    FakeSoft lumo(HomeFolder() + "/libqescpilumo.so");
    ASSERT_TRUE(lumo.Loaded());
    {
        qevisa::CSessionExt session(HomeFolder() + "/libqescpilumo.so");
        ASSERT_EQ(session.OpenConnection("TCPIP0::LOCALHOST::VNA", 0, 1000), VI_SUCCESS);
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
        EXPECT_EQ(session.CloseConnection(), VI_SUCCESS);
    }
    EXPECT_EQ(lumo.Closes(), 1);
    lumo.SetStatus(VI_ERROR_RSRC_NFOUND);
    {
        qevisa::CSessionExt session(HomeFolder() + "/libqescpilumo.so");
        EXPECT_EQ(session.OpenConnection("TCPIP0::LOCALHOST::VNA", 0, 1000), VI_ERROR_RSRC_NFOUND);
    }
    EXPECT_EQ(lumo.Closes(), 1);
    // A library that does not load leaves every operation answering that.
    qevisa::CSessionExt missing(HomeFolder() + "/libqescpimissing.so");
    EXPECT_EQ(missing.OpenConnection("TCPIP0::LOCALHOST::VNA", 0, 1000), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(missing.CloseConnection(), VI_ERROR_LIBRARY_NFOUND);
}

TEST_F(SoftInstrumentTest, TheRunTreeHoldsNoFakeLibrary) {
    // Only what a user installs: no soft-instrument, dictionary, GPIB, FTDI
    // or VISA stand-in, so nothing made up can answer for an instrument.
    std::vector<std::string> fakes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(P9K_BIN_DIR)) {
        const std::string name = entry.path().filename().string();
        for (const char* prefix :
             {"libqescpi", "libdorvane", "libfakevisa", "libgpib", "libftd2xx", "Protocol.xml"})
            if (name.rfind(prefix, 0) == 0)
                fakes.push_back(entry.path().string());
        if (entry.is_directory() && name == "fakes")
            fakes.push_back(entry.path().string());
    }
    EXPECT_EQ(fakes, std::vector<std::string>{});
    // The library of the run tree finds no soft instrument beside it.
    DynamicVisa runTree((std::string(P9K_BIN_DIR) + "/libqevisa32.so").c_str());
    ViSession rm = 0;
    ASSERT_EQ(runTree.viOpenDefaultRM(&rm), VI_SUCCESS);
    for (const char* rsrc : {"TCPIP::localhost::VNA", "TCPIP::localhost::NFM"}) {
        ViSession vi = 0;
        EXPECT_EQ(runTree.viOpen(rm, rsrc, 0, 1000, &vi), VI_ERROR_LIBRARY_NFOUND) << rsrc;
    }
}

} // namespace
