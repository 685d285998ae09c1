// Unloading the library closes every session it still holds.
#include "TestPaths.h"
#include "ScriptedPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <thread>

#include "visa.h"

// Opens two sessions through a separately loaded library and unloads it without closing them or
// the resource manager. The peer's handlers count the connections that end, which shows the
// sessions were destroyed.
TEST(LibraryUnload, DestroysTheSessionsStillOpen) {
    std::atomic<int> closed{0};
    visatest::ScriptedPeer peer([&](int fd, int) {
        visatest::ScriptedPeer::WaitClosed(fd, 10000);
        ++closed;
    });
    // A private copy, so this instance really unloads at dlclose.
    const auto dir = std::filesystem::temp_directory_path() / ("qevisa_unload_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto copy = dir / "libqevisa32.so";
    std::filesystem::copy_file(std::string(P9K_BIN_DIR) + "/libqevisa32.so", copy,
                               std::filesystem::copy_options::overwrite_existing);
    void* lib = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    // Looked up in the copy: a direct call to viOpen would reach the instance linked into the
    // test, whose sessions dlclose does not touch.
    auto openRM = reinterpret_cast<decltype(&viOpenDefaultRM)>(::dlsym(lib, "viOpenDefaultRM"));
    auto open = reinterpret_cast<decltype(&viOpen)>(::dlsym(lib, "viOpen"));
    auto setBuf = reinterpret_cast<decltype(&viSetBuf)>(::dlsym(lib, "viSetBuf"));
    ASSERT_TRUE(openRM && open && setBuf);
    ViSession rm = 0, a = 0, b = 0;
    ASSERT_EQ(openRM(&rm), VI_SUCCESS);
    ASSERT_EQ(open(rm, peer.Resource().c_str(), 1, 2000, &a), VI_SUCCESS);
    ASSERT_EQ(open(rm, peer.Resource().c_str(), 1, 2000, &b), VI_SUCCESS);
    // One of them with its receive thread running.
    ASSERT_EQ(setBuf(b, VI_READ_BUF, 1 << 20), VI_SUCCESS);
    // Both connections must have reached the peer before the unload, or there would be fewer than
    // two to see closed.
    ASSERT_TRUE(peer.WaitConnections(2));
    EXPECT_EQ(::dlclose(lib), 0);
    // The handlers may notice the closed sockets only after dlclose has returned, so the count is
    // polled for about two seconds.
    for (int i = 0; i < 2000 && closed.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(closed.load(), 2);
    std::filesystem::remove_all(dir);
}
