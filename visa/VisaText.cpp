#include "VisaText.h"

#include <cstring>

namespace qevisa {

std::vector<std::string> SplitRsrc(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find("::", start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 2;
    }
}

std::string UpperFold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string RecordField(std::string_view record, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t nl = record.find('\n', start);
        if (nl == std::string_view::npos)
            return {};
        start = nl + 1;
    }
    const std::size_t end = record.find('\n', start);
    return std::string(
        record.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string NumberText(std::int32_t value, int radix) {
    if (radix < 2 || radix > 36)
        return {};
    // Negative values in radix 10 keep their sign; other radixes show the
    // two's complement bits, as the classic integer-to-text routine does.
    const bool negative = radix == 10 && value < 0;
    std::uint64_t v = negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                               : static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
    std::string digits;
    do {
        const int d = static_cast<int>(v % static_cast<unsigned>(radix));
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        v /= static_cast<unsigned>(radix);
    } while (v != 0);
    if (radix == 16 && digits.size() % 2 != 0)
        digits.insert(digits.begin(), '0');
    if (negative)
        digits.insert(digits.begin(), '-');
    return digits;
}

long AtoiPrefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (v < 10000000000LL)
            v = v * 10 + (text[i] - '0');
        ++i;
    }
    return static_cast<long>(negative ? -v : v);
}

unsigned SocketPort(std::string_view text) {
    const long v = AtoiPrefix(text);
    return v >= 1 && v <= 65535 ? static_cast<unsigned>(v) : 0;
}

std::string CanonicalRsrc(std::string_view rsrc) {
    std::vector<std::string> parts = SplitRsrc(UpperFold(rsrc));
    std::string& first = parts.front();
    std::size_t digit = 0;
    while (digit < first.size() && (first[digit] < '0' || first[digit] > '9'))
        ++digit;
    if (first.find_first_not_of("0123456789", digit) == std::string::npos) {
        std::size_t board = digit;
        while (board + 1 < first.size() && first[board] == '0')
            ++board;
        first = first.substr(0, digit) + (board < first.size() ? first.substr(board) : "0");
    }
    if (parts.size() >= 4 && first.rfind("TCPIP", 0) == 0 && parts[3] == "SOCKET") {
        if (const unsigned port = SocketPort(parts[2]))
            parts[2] = std::to_string(port);
    }
    std::string out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        out += "::" + parts[i];
    return out;
}

void CopyText(char* dest, std::size_t size, std::string_view text) {
    if (dest == nullptr || size == 0)
        return;
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

} // namespace qevisa
