// Formatted write of random conversions. Each input line is one call:
// its first byte is the conversion, the second the number of array
// elements ('1'..'8', anything else: no array), then the text between the
// '%' and the conversion, where '#' stands for a '*'; after a '|' come the
// values the stars take, in decimal. The arguments always have the types
// the conversion takes, so only the engine itself can fault; a call that
// succeeds never prints more than the values' bounded fields.
#include "BaseSession.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class CountingSession : public qevisa::CBaseSession {
public:
    std::size_t written = 0;

    ViStatus Write(const ViByte*, ViUInt32 count, ViUInt32* retCount) override {
        written += count;
        *retCount = count;
        return VI_SUCCESS;
    }

    ViStatus Print(const char* format, ...) {
        va_list args;
        va_start(args, format);
        const ViStatus s = VPrintf(format, &args);
        va_end(args);
        return s;
    }
};

// Calls the engine with the star values first, then the value.
template <class V>
ViStatus PrintWithStars(CountingSession& s, const std::string& f, int stars, const int* w, V v) {
    if (stars == 0)
        return s.Print(f.c_str(), v);
    if (stars == 1)
        return s.Print(f.c_str(), w[0], v);
    return s.Print(f.c_str(), w[0], w[1], v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ViInt32 kIntegers[8] = {0, -1, 255, 2147483647, -2147483647 - 1, 42, 7, -7};
    static const double kDoubles[8] = {0.0, -0.5, 1e308, -1e-308, 2.5e9, 255.9, 1.0 / 3.0, -7.9};
    const std::string input(reinterpret_cast<const char*>(data), size);
    CountingSession session;
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        const char conv = line[0];
        const int elements = line.size() > 1 && line[1] >= '1' && line[1] <= '8' ? line[1] - '0' : 0;
        const std::size_t bar = line.find('|');
        std::string middle =
            line.size() > 2 ? line.substr(2, bar == std::string::npos ? std::string::npos : bar - 2) : "";
        int stars = 0;
        std::string spec = "%";
        for (char c : middle) {
            if (c == '#' && stars < 2) {
                spec += '*';
                ++stars;
            } else if (c != '%' && c != '*' && c != ',' && c != '#' && c != '\0' &&
                       std::string("cdfesT]").find(c) == std::string::npos) {
                spec += c;
            }
        }
        int w[2] = {0, 0};
        if (bar != std::string::npos) {
            const std::string values = line.substr(bar + 1);
            char* next = nullptr;
            w[0] = static_cast<int>(std::strtol(values.c_str(), &next, 10));
            if (*next == '|')
                w[1] = static_cast<int>(std::strtol(next + 1, nullptr, 10));
        }
        if (elements > 0)
            spec += "," + std::to_string(elements);
        spec += conv;
        const std::size_t before = session.written;
        ViStatus status = VI_SUCCESS;
        if (conv == 'd')
            status = elements > 0 ? PrintWithStars(session, spec, stars, w, kIntegers)
                                  : PrintWithStars(session, spec, stars, w, kIntegers[2]);
        else if (conv == 'e' || conv == 'f')
            status = elements > 0 ? PrintWithStars(session, spec, stars, w, kDoubles)
                                  : PrintWithStars(session, spec, stars, w, kDoubles[2]);
        else if (conv == 's')
            status = PrintWithStars(session, spec, stars, w, "text");
        else
            status = PrintWithStars(session, spec, stars, w, 65);
        // At most every element's field of 65000 bytes, a double's 309
        // integer digits beside it, and a radix prefix.
        const std::size_t bound = static_cast<std::size_t>(elements > 0 ? elements : 1) * (65000 + 400) + 2;
        if (status == VI_SUCCESS && session.written - before > bound)
            __builtin_trap();
    }
    return 0;
}
