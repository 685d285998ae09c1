// Serial reads over a pseudo-terminal standing in for the port, with line
// events the input injects. The first byte picks the time-out; then pairs
// of bytes: the instrument side sends a piece of the input, the session
// reads some bytes, or a line event (framing, overrun, parity, break)
// happens. A read gives exactly the waiting bytes up to its count, in the
// order sent; a line event fails the next transfer with its status and
// takes nothing, and a break reopens the port, which drops what waited.
#include "FuzzTempFolder.h"
#include "SessionASRL.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The pseudo-terminal and the settings file that names it as port 7.
struct FakePort {
    int master = -1;
    int terminal = -1;
    FakePort() {
        char name[256] = {};
        if (::openpty(&master, &terminal, name, nullptr, nullptr) != 0)
            __builtin_trap();
        termios tio{};
        ::tcgetattr(master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
        const std::string config = p9kfuzz::TempFile("config");
        std::filesystem::create_directories(config + "/Torvel");
        std::ofstream(config + "/Torvel/Kest.ini") << "[Ports]\nASRL7=" << name << "\n";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    // Waits until the terminal side holds that many bytes.
    void WaitQueued(int count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int queued = -1;
        while (::ioctl(terminal, FIONREAD, &queued) == 0 && queued < count) {
            if (std::chrono::steady_clock::now() > deadline)
                __builtin_trap();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (queued != count)
            __builtin_trap();
    }
};

class FuzzASRL : public qevisa::CSessionASRL {
public:
    LineCounters counters;

protected:
    bool ReadLineCounters(LineCounters& out) override {
        out = counters;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FakePort port;
    if (size < 1)
        return 0;
    FuzzASRL session;
    if (session.OpenConnection("ASRL7::INSTR", 0, 1 + data[0] % 3) != VI_SUCCESS)
        __builtin_trap();
    std::size_t sent = 0, taken = 0; // of the input, as the instrument's bytes
    std::vector<ViByte> buf(64 + 1);
    // Line events since the last transfer.
    bool brk = false, frame = false, overrun = false, parity = false;
    for (std::size_t i = 1; i + 1 < size && i < 64; i += 2) {
        const unsigned op = data[i] % 4, arg = data[i + 1];
        if (op <= 1) {
            const std::size_t n = std::min<std::size_t>(arg % 32 + 1, size - sent);
            if (n > 0 && ::write(port.master, data + sent, n) != static_cast<ssize_t>(n))
                __builtin_trap();
            sent += n;
        } else if (op == 2) {
            const ViUInt32 count = arg % 65;
            // What was sent has reached the port (the terminal passes it on
            // in the background), so what the read finds is known.
            port.WaitQueued(static_cast<int>(sent - taken));
            std::fill(buf.begin(), buf.end(), ViByte(0xA5));
            ViUInt32 got = 0xFFFFFFFF;
            const ViStatus status = session.Read(buf.data(), count, &got);
            if (brk)
                taken = sent; // the reopened port starts empty
            // The check reports the first of framing, overrun and parity
            // among the counters that moved, and the read takes nothing.
            const ViStatus line = frame     ? VI_ERROR_ASRL_FRAMING
                                  : overrun ? VI_ERROR_ASRL_OVERRUN
                                  : parity  ? VI_ERROR_ASRL_PARITY
                                            : VI_SUCCESS;
            brk = frame = overrun = parity = false;
            const ViUInt32 want =
                line != VI_SUCCESS ? 0 : static_cast<ViUInt32>(std::min<std::size_t>(count, sent - taken));
            const ViStatus expected = line != VI_SUCCESS ? line : want < count ? VI_ERROR_TMO : VI_SUCCESS;
            if (status != expected || got != want || buf[count] != 0xA5 ||
                std::memcmp(buf.data(), data + taken, got) != 0)
                __builtin_trap();
            taken += got;
        } else {
            auto& c = session.counters;
            if (arg & 1) {
                ++c.brk;
                brk = true;
            }
            switch ((arg >> 1) % 4) {
            case 1:
                ++c.frame;
                frame = true;
                break;
            case 2:
                ++c.overrun;
                overrun = true;
                break;
            case 3:
                ++c.parity;
                parity = true;
                break;
            default:
                break;
            }
        }
    }
    // Nothing is left for the next input.
    port.WaitQueued(static_cast<int>(sent - taken));
    (void)session.CloseConnection(); // the next input opens the port anew whatever this said
    ::tcflush(port.terminal, TCIFLUSH);
    return 0;
}
