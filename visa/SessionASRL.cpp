#include "SessionASRL.h"

#include "SerialBaud.h"
#include "SerialPorts.h"
#include "VisaText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace qevisa {

namespace {

using AsrlClock = std::chrono::steady_clock;

// Milliseconds left of a time-out that began at start; 0 when it has passed.
long long AsrlTimeLeft(AsrlClock::time_point start, ViUInt32 timeout) {
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(AsrlClock::now() - start).count();
    return elapsed < static_cast<long long>(timeout) ? static_cast<long long>(timeout) - elapsed : 0;
}

int AsrlPollMs(long long ms) {
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// The longest a read lets bytes gather before it takes them: a line paced at
// its baud rate brings a few bytes at a time, and a read woken for each of
// them spent a wake-up a millisecond (at 115200 baud, 700 for 8 KiB).
constexpr auto kGatherMax = std::chrono::microseconds(5000);

// How long a read that took `got` bytes, `since` after its last look at the
// port, lets the next `rest` bytes gather: while the port brings no more than
// the line carries (one and a half times its rate, for the driver's and the
// scheduler's jitter), the time the line takes for them, at most kGatherMax;
// a port faster than its line (a pseudo-terminal, a USB converter) is read
// as bytes come. Never past the time-out's end (`leftMs`).
std::chrono::microseconds AsrlGatherPause(std::size_t got, AsrlClock::duration since, std::size_t rest,
                                          double bytesPerSecond, long long leftMs) {
    if (rest == 0 || bytesPerSecond <= 0)
        return {};
    const double carried = std::chrono::duration<double>(since).count() * bytesPerSecond * 1.5;
    if (static_cast<double>(got) > carried + 1.0)
        return {};
    const auto line = std::chrono::microseconds(static_cast<long long>(double(rest) * 1e6 / bytesPerSecond));
    return std::min({line, kGatherMax, std::chrono::microseconds(leftMs * 1000)});
}

// Opens the device for exclusive use: a flock every opener of a port takes
// (held ports stay held even for root, whom TIOCEXCL does not stop) and TIOCEXCL.
int AsrlOpenExclusive(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !::isatty(fd)) {
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

[[nodiscard]] bool AsrlSetDataBits(termios& tio, unsigned bits) {
    tcflag_t size = 0;
    switch (bits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return false;
    }
    tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | size;
    return true;
}

// The record of one port: resource, three empty fields, then the state, a
// tab and the description in field 4.
std::string AsrlRecord(const SerialPortInfo& port, bool free) {
    return "ASRL" + std::to_string(port.number) + "::INSTR\n\n\n\n" + (free ? "free" : "localhost") + "\t" +
           port.description;
}

bool AsrlSelects(const char* expr) {
    const std::string text = expr != nullptr ? expr : "";
    if (text.empty() || text == "ASRL" || text == "ASRL?*")
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        const std::string item =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (item == "ASRL" || item == "ASRL?*")
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace

speed_t StandardSpeedCode(unsigned baud) {
    switch (baud) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return 0;
    }
}

CSessionASRL::CSessionASRL() = default;

CSessionASRL::~CSessionASRL() {
    (void)CloseConnection(); // a destructor has no one to tell
}

bool CSessionASRL::ProgramLine() {
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    if (!AsrlSetDataBits(tio, m_dataBits & 0xFF))
        return false;
    const speed_t code = StandardSpeedCode(m_baud);
    if (code != 0 && ::cfsetspeed(&tio, code) != 0)
        return false;
    if (!WriteLine(tio))
        return false;
    return code != 0 || SetCustomBaud(m_fd, m_baud);
}

ViStatus CSessionASRL::OpenConnection(const char* rsrc, ViAccessMode, ViUInt32 timeout) {
    (void)CloseConnection(); // the port held before is given up whatever its close said
    m_resource = rsrc != nullptr ? rsrc : "";
    const std::vector<std::string> parts = SplitRsrc(m_resource);
    const std::string first = parts.empty() ? std::string() : parts.front();
    const long number = first.size() > 4 ? AtoiPrefix(first.substr(4)) : 0;
    if (number <= 0)
        return VI_ERROR_RSRC_NFOUND;
    const std::string device = CSerialPortMap(SystemRoot()).DeviceOf(static_cast<unsigned>(number));
    if (device.empty())
        return VI_ERROR_RSRC_NFOUND;
    m_fd = AsrlOpenExclusive(device);
    if (m_fd < 0)
        return VI_ERROR_RSRC_NFOUND;
    if (!ProgramLine()) {
        (void)CloseConnection(); // the refused settings are what the open tells
        return VI_ERROR_RSRC_NFOUND;
    }
    ::tcflush(m_fd, TCIOFLUSH);
    m_timeout = timeout;
    // DTR up; a pseudo-terminal has no modem lines and answers ENOTTY.
    int dtr = TIOCM_DTR;
    ::ioctl(m_fd, TIOCMBIS, &dtr);
    m_seen = LineCounters{};
    m_countersKept = ReadLineCounters(m_seen);
    return VI_SUCCESS;
}

ViStatus CSessionASRL::CloseConnection() {
    if (m_fd < 0)
        return VI_SUCCESS;
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is gone even when close reports an error (Linux).
    return ::close(fd) == 0 || errno == EINTR ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

ViStatus CSessionASRL::Reconnect() {
    if (CloseConnection() != VI_SUCCESS)
        return VI_ERROR_CONN_LOST;
    const std::string resource = m_resource;
    if (OpenConnection(resource.c_str(), 0, m_timeout) != VI_SUCCESS)
        return VI_ERROR_CONN_LOST;
    return VI_SUCCESS;
}

bool CSessionASRL::WriteLine(const termios& tio) {
    return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
}

bool CSessionASRL::ReadLineCounters(LineCounters& counters) {
    serial_icounter_struct icount{};
    if (m_fd < 0 || ::ioctl(m_fd, TIOCGICOUNT, &icount) != 0)
        return false;
    counters.frame = static_cast<unsigned>(icount.frame);
    counters.overrun = static_cast<unsigned>(icount.overrun + icount.buf_overrun);
    counters.parity = static_cast<unsigned>(icount.parity);
    counters.brk = static_cast<unsigned>(icount.brk);
    return true;
}

ViStatus CSessionASRL::LineErrorCheck() {
    LineCounters now;
    if (!m_countersKept || !ReadLineCounters(now))
        return VI_SUCCESS;
    const LineCounters before = m_seen;
    m_seen = now;
    if (now.brk != before.brk) {
        const ViStatus status = Reconnect();
        if (status != VI_SUCCESS)
            return status;
    }
    if (now.frame != before.frame)
        return VI_ERROR_ASRL_FRAMING;
    if (now.overrun != before.overrun)
        return VI_ERROR_ASRL_OVERRUN;
    if (now.parity != before.parity)
        return VI_ERROR_ASRL_PARITY;
    return VI_SUCCESS;
}

ViStatus CSessionASRL::StartTransfer(ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    if (m_fd < 0)
        return VI_ERROR_CONN_LOST;
    return LineErrorCheck();
}

ViStatus CSessionASRL::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    const auto start = OperationStart();
    ViUInt32 got = 0;
    const ViStatus check = StartTransfer(retCount);
    if (check != VI_SUCCESS)
        return check;
    // The caller's buffer size is the count: nothing fits into none.
    if (count == 0)
        return VI_SUCCESS;
    ViStatus status = VI_SUCCESS;
    // Start, data, parity and stop bits of one character.
    const double bitsPerChar = 1.0 + m_dataBits + (m_parity != 0 ? 1.0 : 0.0) + m_stopBits / 10.0;
    const double bytesPerSecond = double(m_baud) / bitsPerChar;
    AsrlClock::time_point looked = AsrlClock::now();
    while (got < count) {
        const long long left = AsrlTimeLeft(start, m_timeout);
        if (left == 0) {
            status = VI_ERROR_TMO;
            break;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, AsrlPollMs(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            status = VI_ERROR_CONN_LOST;
            break;
        }
        if (ready == 0)
            continue;
        if ((pfd.revents & POLLIN) == 0) {
            // Hung up or failed: the port has gone, waiting would only time out.
            status = VI_ERROR_CONN_LOST;
            break;
        }
        const ssize_t n = ::read(m_fd, buf + got, count - got);
        if (n > 0) {
            got += static_cast<ViUInt32>(n);
            const AsrlClock::time_point now = AsrlClock::now();
            const auto pause = AsrlGatherPause(static_cast<std::size_t>(n), now - looked, count - got,
                                               bytesPerSecond, AsrlTimeLeft(start, m_timeout));
            // The port was emptied now: what the next read takes came since.
            looked = now;
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            status = VI_ERROR_CONN_LOST;
            break;
        }
    }
    if (retCount != nullptr)
        *retCount = got;
    return status;
}

ViStatus CSessionASRL::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    const auto start = OperationStart();
    ViUInt32 sent = 0;
    const ViStatus check = StartTransfer(retCount);
    if (check != VI_SUCCESS)
        return check;
    ViStatus status = VI_SUCCESS;
    while (sent < count) {
        const long long left = AsrlTimeLeft(start, m_timeout);
        if (left == 0) {
            status = VI_ERROR_TMO;
            break;
        }
        if (m_writeChunk == 0) {
            ::poll(nullptr, 0, AsrlPollMs(left)); // nothing may be written: the time-out runs out
            continue;
        }
        const ViUInt32 chunk = std::min(count - sent, m_writeChunk);
        const ssize_t n = ::write(m_fd, buf + sent, chunk);
        if (n > 0) {
            sent += static_cast<ViUInt32>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN) {
            status = VI_ERROR_CONN_LOST;
            break;
        }
        // The driver's buffer is full: wait until it takes more.
        pollfd pfd{m_fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, AsrlPollMs(left));
        if ((ready < 0 && errno != EINTR) || (ready > 0 && (pfd.revents & POLLOUT) == 0)) {
            status = VI_ERROR_CONN_LOST;
            break;
        }
    }
    if (retCount != nullptr)
        *retCount = sent;
    return status;
}

ViStatus CSessionASRL::Clear() {
    return Reconnect();
}

ViStatus CSessionASRL::Flush(ViUInt16) {
    return m_fd >= 0 && ::tcdrain(m_fd) == 0 ? VI_SUCCESS : VI_ERROR_CONN_LOST;
}

ViStatus CSessionASRL::SetAttribute(ViAttr attr, ViAttrState value) {
    const auto v = static_cast<ViUInt32>(value);
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        if (m_fd < 0)
            return VI_ERROR_RSRC_NFOUND;
        m_timeout = v;
        return VI_SUCCESS;
    case VI_ATTR_WR_BUF_SIZE:
        if (m_fd < 0)
            return VI_ERROR_RSRC_NFOUND;
        m_writeChunk = v;
        return VI_SUCCESS;
    case VI_ATTR_ASRL_BAUD:
    case VI_ATTR_ASRL_DATA_BITS:
    case VI_ATTR_ASRL_PARITY:
    case VI_ATTR_ASRL_STOP_BITS:
    case VI_ATTR_ASRL_XON_CHAR:
    case VI_ATTR_ASRL_XOFF_CHAR:
        break;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
    termios tio{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0)
        return VI_ERROR_RSRC_NFOUND;
    bool customBaud = false;
    bool ok = true;
    switch (attr) {
    case VI_ATTR_ASRL_BAUD: {
        const speed_t code = StandardSpeedCode(v);
        customBaud = code == 0;
        ok = v != 0 && (customBaud || ::cfsetspeed(&tio, code) == 0);
        break;
    }
    case VI_ATTR_ASRL_DATA_BITS:
        ok = AsrlSetDataBits(tio, v & 0xFF);
        break;
    case VI_ATTR_ASRL_PARITY:
        if (v == 0) {
            tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
        } else if (v <= 4) {
            tio.c_cflag &= ~static_cast<tcflag_t>(PARODD | CMSPAR);
            tio.c_cflag |= PARENB;
            if (v == 1 || v == 3) // odd; mark is the odd flag with stick parity
                tio.c_cflag |= PARODD;
            if (v >= 3)
                tio.c_cflag |= CMSPAR;
        }
        break;
    case VI_ATTR_ASRL_STOP_BITS:
        // One and a half stop bits do not exist here: two are the nearest.
        if (v == 10)
            tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        else if (v == 15 || v == 20)
            tio.c_cflag |= CSTOPB;
        break;
    case VI_ATTR_ASRL_XON_CHAR:
        tio.c_cc[VSTART] = static_cast<cc_t>(v & 0xFF);
        break;
    default: // VI_ATTR_ASRL_XOFF_CHAR
        tio.c_cc[VSTOP] = static_cast<cc_t>(v & 0xFF);
        break;
    }
    ok = ok && (customBaud ? SetCustomBaud(m_fd, v) : WriteLine(tio));
    if (!ok)
        return VI_ERROR_RSRC_NFOUND;
    switch (attr) {
    case VI_ATTR_ASRL_BAUD:
        m_baud = v;
        break;
    case VI_ATTR_ASRL_DATA_BITS:
        m_dataBits = static_cast<ViUInt16>(v);
        break;
    case VI_ATTR_ASRL_PARITY:
        m_parity = v;
        break;
    case VI_ATTR_ASRL_STOP_BITS:
        m_stopBits = v;
        break;
    case VI_ATTR_ASRL_XON_CHAR:
        m_xon = v;
        break;
    default:
        m_xoff = v;
        break;
    }
    return VI_SUCCESS;
}

ViStatus CSessionASRL::GetAttribute(ViAttr attr, void* value) {
    ViUInt32 v = 0;
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        v = m_timeout;
        break;
    case VI_ATTR_ASRL_BAUD:
        v = m_baud;
        break;
    case VI_ATTR_ASRL_DATA_BITS:
        v = m_dataBits;
        break;
    case VI_ATTR_ASRL_PARITY:
        v = m_parity;
        break;
    case VI_ATTR_ASRL_STOP_BITS:
        v = m_stopBits;
        break;
    case VI_ATTR_WR_BUF_SIZE:
        v = m_writeChunk;
        break;
    case VI_ATTR_ASRL_XON_CHAR:
        v = m_xon;
        break;
    case VI_ATTR_ASRL_XOFF_CHAR:
        v = m_xoff;
        break;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
    // Each attribute at its standard width: the caller's variable may be
    // narrower than 32 bits.
    if (value == nullptr)
        return VI_SUCCESS;
    switch (attr) {
    case VI_ATTR_ASRL_DATA_BITS:
    case VI_ATTR_ASRL_PARITY:
    case VI_ATTR_ASRL_STOP_BITS:
        *static_cast<ViUInt16*>(value) = static_cast<ViUInt16>(v);
        break;
    case VI_ATTR_ASRL_XON_CHAR:
    case VI_ATTR_ASRL_XOFF_CHAR:
        *static_cast<ViUInt8*>(value) = static_cast<ViUInt8>(v);
        break;
    default:
        *static_cast<ViUInt32*>(value) = v;
        break;
    }
    return VI_SUCCESS;
}

ViStatus CSessionASRL::ListResources(const char* expr, FindRecordCallback callback, void* context) {
    if (!AsrlSelects(expr))
        return VI_ERROR_RSRC_NFOUND;
    const std::string root = SystemRoot();
    std::vector<std::string> records;
    for (const SerialPortInfo& port : CSerialPortMap(root).List()) {
        const std::string node =
            root + (root.empty() || root.back() != '/' ? "/" : "") + port.device.substr(1);
        const int fd = AsrlOpenExclusive(node);
        if (fd >= 0)
            ::close(fd);
        records.push_back(AsrlRecord(port, fd >= 0));
    }
    for (const std::string& record : records) {
        if (callback != nullptr)
            callback(this, record.c_str(), context);
    }
    return VI_SUCCESS;
}

} // namespace qevisa
