// The formatted-write and formatted-read engines of every session, built on
// the session's own Write and Read. Each piece of the format is converted on
// its own; every piece is printed with a bound and every argument is taken
// with its real type.
#include "BaseSession.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace qevisa {

namespace {

constexpr std::size_t kOutputSize = 65000;
constexpr std::size_t kFlushAt = 64000;
constexpr std::size_t kReplyRoom = 65000;
constexpr ViUInt32 kTermRead = 65536;
// The most one value may be padded or extended to: a field width, or a
// precision that adds digits, beyond the output buffer asks for more text
// than one buffer of it holds (2e9 spaces took half a minute to send). A
// text's precision only shortens it and is not bounded.
constexpr long kFieldBound = static_cast<long>(kOutputSize);

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Cuts the next piece from fmt at pos: a literal run or one conversion (%...).
std::string NextPiece(const char* fmt, std::size_t& pos) {
    const std::size_t start = pos;
    if (fmt[pos] != '%') {
        while (fmt[pos] != '\0' && fmt[pos] != '%')
            ++pos;
        return std::string(fmt + start, pos - start);
    }
    ++pos;
    while (fmt[pos] != '\0' && std::strchr("cdfesT]%", fmt[pos]) == nullptr)
        ++pos;
    if (fmt[pos] != '\0')
        ++pos;
    return std::string(fmt + start, pos - start);
}

// Reads a run of digits at i; -1 when there is none.
long ReadNumber(const std::string& s, std::size_t& i) {
    if (i >= s.size() || !IsDigit(s[i]))
        return -1;
    long v = 0;
    while (i < s.size() && IsDigit(s[i])) {
        if (v < 100000000)
            v = v * 10 + (s[i] - '0');
        ++i;
    }
    return v;
}

// Prints one value; false when the C library refuses the conversion.
template <class... Args> [[nodiscard]] bool Format(std::string& out, const std::string& spec, Args... args) {
    const int n = std::snprintf(nullptr, 0, spec.c_str(), args...);
    if (n < 0)
        return false;
    out.assign(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), args...);
    out.resize(static_cast<std::size_t>(n));
    return true;
}

// Collects printed text and writes it on in pieces, stopping at the first
// failed write.
class OutputBuffer {
public:
    explicit OutputBuffer(ISession& session) : m_session(session) { m_buf.reserve(kOutputSize); }

    ViStatus Append(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const std::size_t room = kOutputSize - m_buf.size();
            const std::size_t n = text.size() - done < room ? text.size() - done : room;
            m_buf.append(text, done, n);
            done += n;
            if (m_buf.size() >= kOutputSize) {
                const ViStatus s = Flush();
                if (s < 0)
                    return s;
            }
        }
        if (m_buf.size() > kFlushAt)
            return Flush();
        return VI_SUCCESS;
    }

    ViStatus Flush() {
        ViUInt32 sent = 0;
        const ViStatus s = m_session.Write(reinterpret_cast<const ViByte*>(m_buf.data()),
                                           static_cast<ViUInt32>(m_buf.size()), &sent);
        m_buf.clear();
        return s;
    }

private:
    ISession& m_session;
    std::string m_buf;
};

struct PrintSpec {
    std::string prefix; // '%', flags, width, precision
    std::string hashPrefix;
    char conv = 0;
    long precision = -1;
    long arraySize = 0;
    bool longFlag = false;
    bool nr1 = false, nr2 = false, nr3 = false, hex = false;
};

// Prepares one write conversion; returns VI_SUCCESS or the format error.
[[nodiscard]] ViStatus ParsePrintSpec(std::string piece, va_list* args, PrintSpec& ps) {
    std::string expanded;
    for (char c : piece) {
        if (c == '*')
            expanded += std::to_string(va_arg(*args, int));
        else
            expanded += c;
    }
    const std::string& s = expanded;
    std::size_t i = 1;
    ps.prefix.assign(1, '%');
    while (i < s.size() && (s[i] == '-' || s[i] == '+' || s[i] == ' '))
        ps.prefix += s[i++];
    while (i + 1 < s.size() && s[i] == '@') {
        switch (s[i + 1]) {
        case '1':
            ps.nr1 = true;
            break;
        case '2':
            ps.nr2 = true;
            break;
        case '3':
            ps.nr3 = true;
            break;
        case 'H':
            ps.hex = true;
            break;
        case 'Q':
        case 'B':
            break;
        default:
            return VI_ERROR_INV_FMT;
        }
        i += 2;
    }
    if (i < s.size() && s[i] == '@')
        return VI_ERROR_INV_FMT;
    const std::size_t widthAt = i;
    if (ReadNumber(s, i) > kFieldBound)
        return VI_ERROR_INV_FMT;
    ps.prefix.append(s, widthAt, i - widthAt);
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t at = i;
        ps.precision = ReadNumber(s, i);
        if (ps.precision <= 0)
            return VI_ERROR_INV_FMT;
        ps.prefix += '.';
        ps.prefix.append(s, at, i - at);
    }
    if (i < s.size() && s[i] == ',') {
        ++i;
        ps.arraySize = ReadNumber(s, i);
        if (ps.arraySize <= 0)
            return VI_ERROR_INV_FMT;
    }
    if (i >= s.size())
        return VI_ERROR_NSUP_FMT;
    for (; i + 1 < s.size(); ++i) {
        if (s[i] == 'l' || s[i] == 'L')
            ps.longFlag = true;
        else if (s[i] != 'h')
            return VI_ERROR_INV_FMT;
    }
    ps.conv = s.back();
    if (ps.conv != 's' && ps.precision > kFieldBound)
        return VI_ERROR_INV_FMT;
    return VI_SUCCESS;
}

// Prints one value, or the array the argument points to, of type T
// (ViInt32 or double) with the conversion; radix 16 turns d into X and f
// into A. Integer conversions of doubles truncate toward zero. Each value
// goes out on its own, so a long array never stands whole in memory.
template <class T> ViStatus PrintValues(const PrintSpec& ps, char conv, va_list* args, OutputBuffer& out) {
    if (ps.hex)
        conv = conv == 'd' ? 'X' : conv == 'f' ? 'A' : conv;
    const T* array = ps.arraySize > 0 ? va_arg(*args, const T*) : nullptr;
    const T single = ps.arraySize > 0 ? T{} : va_arg(*args, T);
    if (ps.arraySize > 0 && array == nullptr)
        return VI_ERROR_INV_FMT;
    const std::size_t elements = ps.arraySize > 0 ? static_cast<std::size_t>(ps.arraySize) : 1;
    std::string text;
    for (std::size_t e = 0; e < elements; ++e) {
        const double v = static_cast<double>(array != nullptr ? array[e] : single);
        bool printed = false;
        if (conv == 'd' || conv == 'X') {
            const double t = v >= 2147483647.0 ? 2147483647.0 : v <= -2147483648.0 ? -2147483648.0 : v;
            printed = Format(text, ps.prefix + conv, static_cast<ViInt32>(t == t ? t : 0.0));
        } else {
            printed = Format(text, ps.prefix + conv, v);
        }
        if (!printed)
            return VI_ERROR_INV_FMT;
        const ViStatus status = out.Append(text);
        if (status < 0)
            return status;
    }
    return VI_SUCCESS;
}

} // namespace

ViStatus CBaseSession::VPrintf(const char* format, va_list* args) {
    if (format == nullptr)
        return VI_ERROR_INV_FMT;
    OutputBuffer out(*this);
    std::size_t pos = 0;
    while (format[pos] != '\0') {
        const std::string piece = NextPiece(format, pos);
        std::string text;
        if (piece[0] != '%') {
            text = piece;
        } else if (piece == "%%") {
            text = "%";
        } else {
            PrintSpec ps;
            ViStatus status = ParsePrintSpec(piece, args, ps);
            if (status != VI_SUCCESS)
                return status;
            char conv = ps.conv;
            if (conv == 'c') {
                if (!Format(text, ps.prefix + "c", va_arg(*args, int)))
                    return VI_ERROR_INV_FMT;
            } else if (conv == 's') {
                const char* str = va_arg(*args, const char*);
                if (!Format(text, ps.prefix + "s", str != nullptr ? str : ""))
                    return VI_ERROR_INV_FMT;
            } else if (conv == 'd') {
                conv = ps.nr2 ? 'f' : ps.nr3 ? 'e' : conv;
                status = PrintValues<ViInt32>(ps, conv, args, out);
            } else if (conv == 'e' || conv == 'f') {
                conv = ps.nr1 ? 'd' : ps.nr3 ? 'e' : conv;
                if (ps.hex)
                    status = out.Append("#H");
                // Variadic floats arrive promoted to double, with or without 'l'.
                if (status >= 0)
                    status = PrintValues<double>(ps, conv, args, out);
            } else {
                return VI_ERROR_NSUP_FMT;
            }
            if (status < 0)
                return status;
        }
        const ViStatus status = out.Append(text);
        if (status < 0)
            return status;
    }
    return out.Flush();
}

ViStatus CBaseSession::FillReply() {
    const std::size_t room = m_reply.size() < kReplyRoom ? kReplyRoom - m_reply.size() : 0;
    ViBoolean termEnabled = VI_FALSE;
    if (GetAttribute(VI_ATTR_TERMCHAR_EN, &termEnabled) == VI_SUCCESS && termEnabled == 1) {
        std::string chunk(kTermRead, '\0');
        ViUInt32 got = 0;
        if (m_skipUntil != 0) {
            // A %T took the start of a line longer than one read: the rest
            // of it, up to its end, is not this reply. One read of it per
            // call; a line that goes on past that leaves nothing to parse.
            const ViStatus status = Read(reinterpret_cast<ViByte*>(chunk.data()), kTermRead, &got);
            if (status != VI_SUCCESS_TERM_CHAR) {
                m_reply.clear();
                return status;
            }
            m_skipUntil = 0;
        }
        const ViStatus status = Read(reinterpret_cast<ViByte*>(chunk.data()), kTermRead, &got);
        chunk.resize(got < kTermRead ? got : kTermRead);
        const std::size_t nul = chunk.find('\0');
        m_reply = nul == std::string::npos ? chunk : chunk.substr(0, nul);
        if (status != VI_SUCCESS_TERM_CHAR)
            return status;
        m_skipUntil = 0;
        m_lineComplete = true;
        return VI_SUCCESS;
    }
    std::size_t read = 0;
    while (read < room && !m_lineComplete) {
        ViByte byte = 0;
        ViUInt32 got = 0;
        const ViStatus status = Read(&byte, 1, &got);
        if (got != 1) {
            if (status == VI_ERROR_TMO && !m_reply.empty())
                return VI_SUCCESS;
            return status;
        }
        ++read;
        if (m_skipUntil != 0) {
            if (static_cast<char>(byte) == m_skipUntil)
                m_skipUntil = 0;
            continue;
        }
        m_reply += static_cast<char>(byte);
        if (byte == '\n')
            m_lineComplete = true;
    }
    return VI_SUCCESS;
}

namespace {

struct ScanSpec {
    std::string format; // the sscanf piece without its "%n"
    bool suppress = false;
    long width = -1;
    long count = 1;
    char length = 0; // 'h', 'l' or 0
    char conv = 0;
};

[[nodiscard]] ViStatus ParseScanSpec(const std::string& piece, va_list* args, ScanSpec& ss) {
    std::string s;
    for (char c : piece) {
        if (c == '#')
            s += std::to_string(va_arg(*args, int));
        else
            s += c;
    }
    std::size_t i = 1;
    ss.format.assign(1, '%');
    if (i < s.size() && s[i] == '*') {
        ss.suppress = true;
        ss.format += '*';
        ++i;
    }
    const std::size_t widthAt = i;
    ss.width = ReadNumber(s, i);
    ss.format.append(s, widthAt, i - widthAt);
    if (i < s.size() && s[i] == ',') {
        ++i;
        ss.count = ReadNumber(s, i);
        if (ss.count <= 0)
            return VI_ERROR_INV_FMT;
    }
    if (i >= s.size())
        return VI_ERROR_NSUP_FMT;
    // Length modifiers are noted, not passed on: the engine stores values itself.
    for (; i + 1 < s.size(); ++i) {
        if (s[i] == '[') {
            ss.format += s.substr(i);
            ss.conv = s.back();
            return ss.conv == ']' ? VI_SUCCESS : VI_ERROR_NSUP_FMT;
        }
        if (s[i] == 'l' || s[i] == 'L')
            ss.length = 'l';
        else if (s[i] == 'h')
            ss.length = 'h';
        else
            return VI_ERROR_INV_FMT;
    }
    ss.conv = s.back();
    ss.format += ss.conv;
    return VI_SUCCESS;
}

} // namespace

ViStatus CBaseSession::VScanf(const char* format, va_list* args) {
    if (format == nullptr)
        return VI_ERROR_INV_FMT;
    m_lineComplete = false;
    const ViStatus filled = FillReply();
    if (filled < 0)
        return filled;
    std::size_t pos = 0;
    while (format[pos] != '\0') {
        const std::string piece = NextPiece(format, pos);
        if (piece[0] != '%' || piece == "%%") {
            int n = 0;
            std::sscanf(m_reply.c_str(), (piece + "%n").c_str(), &n);
            if (n <= 0)
                return VI_ERROR_INV_FMT;
            m_reply.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        ScanSpec ss;
        const ViStatus status = ParseScanSpec(piece, args, ss);
        if (status != VI_SUCCESS)
            return status;
        std::string fmt = ss.format;
        fmt.append("%n");
        int n = 0;
        int converted = 0;
        if (ss.conv == 'T') {
            const std::size_t nl = m_reply.find('\n');
            std::string taken;
            if (nl != std::string::npos) {
                std::size_t len = nl + 1;
                if (ss.width >= 0 && static_cast<std::size_t>(ss.width) < len)
                    len = static_cast<std::size_t>(ss.width);
                taken = m_reply.substr(0, len);
                m_reply.erase(0, len);
            } else {
                std::size_t len = m_reply.size();
                if (ss.width >= 0 && static_cast<std::size_t>(ss.width) < len)
                    len = static_cast<std::size_t>(ss.width);
                taken = m_reply.substr(0, len);
                m_reply.clear();
                // The rest of the line has not come yet: later reads drop it.
                // A line whose end was read (cut short at a NUL) has no rest.
                if (!taken.empty() && !m_lineComplete)
                    m_skipUntil = '\n';
            }
            if (taken.empty())
                return VI_ERROR_INV_FMT;
            if (!ss.suppress) {
                char* dest = va_arg(*args, char*);
                if (dest == nullptr)
                    return VI_ERROR_INV_FMT;
                std::memcpy(dest, taken.c_str(), taken.size() + 1);
            }
            continue;
        }
        if (ss.conv == ']' || ss.conv == 'c' || ss.conv == 's') {
            if (ss.suppress) {
                std::sscanf(m_reply.c_str(), fmt.c_str(), &n);
            } else {
                char* dest = va_arg(*args, char*);
                if (dest == nullptr)
                    return VI_ERROR_INV_FMT;
                converted = std::sscanf(m_reply.c_str(), fmt.c_str(), dest, &n);
            }
        } else if (ss.conv == 'd' || ss.conv == 'e' || ss.conv == 'f') {
            const bool integer = ss.conv == 'd';
            void* first = ss.suppress ? nullptr : va_arg(*args, void*);
            if (!ss.suppress && first == nullptr)
                return VI_ERROR_INV_FMT;
            // Each element is stored with the size its own modifier names.
            const std::size_t stride = integer ? (ss.length == 'h' ? 2 : 4) : (ss.length == 'l' ? 8 : 4);
            auto* base = static_cast<unsigned char*>(first);
            for (long e = 0; e < ss.count; ++e) {
                if (e > 0)
                    m_reply.erase(0, static_cast<std::size_t>(n));
                n = 0;
                if (ss.suppress) {
                    converted = 0;
                    std::sscanf(m_reply.c_str(), fmt.c_str(), &n);
                    if (n == 0)
                        break;
                    continue;
                }
                if (integer) {
                    int v = 0;
                    converted = std::sscanf(m_reply.c_str(), fmt.c_str(), &v, &n);
                    if (converted == 1) {
                        if (ss.length == 'h') {
                            const auto h = static_cast<ViInt16>(v);
                            std::memcpy(base + e * stride, &h, sizeof h);
                        } else {
                            const auto w = static_cast<ViInt32>(v);
                            std::memcpy(base + e * stride, &w, sizeof w);
                        }
                    }
                } else {
                    double v = 0;
                    const std::string dfmt = fmt.substr(0, fmt.size() - 3) + "l" + fmt.substr(fmt.size() - 3);
                    converted = std::sscanf(m_reply.c_str(), dfmt.c_str(), &v, &n);
                    if (converted == 1) {
                        if (ss.length == 'l') {
                            std::memcpy(base + e * stride, &v, sizeof v);
                        } else {
                            const auto f = static_cast<float>(v);
                            std::memcpy(base + e * stride, &f, sizeof f);
                        }
                    }
                }
                if (converted != 1)
                    break;
            }
        } else {
            return VI_ERROR_NSUP_FMT;
        }
        if (ss.suppress ? n == 0 : converted != 1)
            return VI_ERROR_INV_FMT;
        m_reply.erase(0, static_cast<std::size_t>(n));
    }
    return VI_SUCCESS;
}

} // namespace qevisa
