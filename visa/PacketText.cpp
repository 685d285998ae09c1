/*
 * Turns lines of text into binary packets and back, with a dictionary supplying the numbers and
 * names of commands and parameters. ParsePacketText reads the name, the bracketed header fields
 * and the values in that order, settles value format and body length, and only then lays out the
 * bytes. FormatPacketText walks the same layout the other way and leaves out header fields holding
 * their usual value unless told to show them. Both read FlagB as the value format: size in bytes
 * in the upper four bits, fraction bytes in the lower. Numbers are stored lowest byte first, and
 * no state is kept between calls.
 */
#include "PacketText.h"

#include "VisaText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace qevisa {

namespace {

// Line ends do not count as blanks here; only the gaps between values accept them as well.
bool KelsIsSpace(char c) {
    return c == ' ' || c == '\t';
}
bool KelsIsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Plain range tests keep the answer the same in every locale, which isalpha would not.
bool KelsIsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool KelsIsWordChar(char c) {
    return KelsIsLetter(c) || KelsIsDigit(c) || c == '_';
}

std::string KelsHex(std::uint32_t value) {
    return NumberText(static_cast<std::int32_t>(value), 16);
}

std::string KelsName(const char* name) {
    return name != nullptr ? std::string(name) : std::string();
}

// These are the commands whose body starts with a 16-bit parameter code. In text they are the
// marks "=", "?" and "!", in this order.
bool KelsIsParameterCommand(std::uint16_t command) {
    return command == 3 || command == 4 || command == 7;
}

// The dictionary's value format of a parameter: size × 16 + fraction in 8
// bits when it knows the size, else 0.
std::uint8_t KelsDictionaryFormat(const KelsDictionary& dict, std::int32_t parameter) {
    // Size 2 with 1 fraction byte gives 0x21, the same layout as FlagB, so the result can be
    // stored there or compared with it.
    const unsigned s = dict.getParameterSize(dict.handle, parameter, 0);
    const unsigned f = dict.getParameterFract(dict.handle, parameter, 0);
    return s != 0 ? static_cast<std::uint8_t>(s * 16 + f) : 0;
}

// Writes the lowest byte first. The packet must already be long enough, and `bytes` may be at most
// 8, since a shift by 64 bits is undefined; ParsePacketText caps it for longer values.
void KelsPut(std::vector<std::uint8_t>& packet, std::size_t offset, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        packet[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Thirteen significant digits hide the rounding noise of a double: 0.30000000000000004 is written
// as 0.3. Like from_chars, to_chars pays no heed to the process locale.
std::string KelsGeneral(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 13);
    return std::string(text, result.ptr);
}

} // namespace

// No bounds are checked: the caller must know that both bytes exist. Joining single bytes works at
// odd offsets and on hosts of either byte order.
std::uint16_t PacketU16(const std::uint8_t* packet, std::size_t offset) {
    return static_cast<std::uint16_t>(packet[offset] | packet[offset + 1] << 8);
}

// Each byte is widened to unsigned first, because an int shifted left by 24 would run into its
// sign bit for bytes from 0x80 up.
std::uint32_t PacketU32(const std::uint8_t* packet, std::size_t offset) {
    return static_cast<std::uint32_t>(packet[offset]) | static_cast<std::uint32_t>(packet[offset + 1]) << 8 |
           static_cast<std::uint32_t>(packet[offset + 2]) << 16 |
           static_cast<std::uint32_t>(packet[offset + 3]) << 24;
}

std::int32_t ParseHeaderNumber(std::string_view text) {
    // The sum is unsigned so that too many digits wrap around; signed overflow would be undefined.
    std::uint32_t value = 0;
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        for (std::size_t i = 2; i < text.size() && HexDigitValue(text[i]) >= 0; ++i)
            value = value * 16u + static_cast<std::uint32_t>(HexDigitValue(text[i]));
        // All 32 bits can be given this way: 0xFFFFFFFF comes back as -1.
        return static_cast<std::int32_t>(value);
    }
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    for (; i < text.size() && KelsIsDigit(text[i]); ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // Negating in unsigned arithmetic also covers -2147483648, whose positive counterpart does not
    // fit a signed 32-bit number.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The caller moves on by `used`, so it is set to 0 first and stays 0 on the early return for a
// broken exponent.
double ParseValueNumber(std::string_view text, std::size_t& used) {
    used = 0;
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        double value = 0;
        std::size_t i = 2;
        for (; i < text.size() && HexDigitValue(text[i]) >= 0; ++i)
            value = value * 16 + HexDigitValue(text[i]);
        used = i;
        return value;
    }
    // The digits are gathered into one plain decimal text and converted in
    // one step, exactly and without the process locale.
    std::string number;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        number += '-';
        ++i;
    }
    // Marks where the digits begin after an optional minus, so that the test below can tell a
    // missing mantissa from a present one.
    const std::size_t mantissaStart = number.size();
    for (; i < text.size() && KelsIsDigit(text[i]); ++i)
        number += text[i];
    if (i < text.size() && text[i] == '.') {
        number += '.';
        for (++i; i < text.size() && KelsIsDigit(text[i]); ++i)
            number += text[i];
    }
    // from_chars needs a digit before a bare point or exponent, so a 0 is put in after the sign:
    // "-." becomes "-0.". Text with no number at all also becomes "0", but then `used` ends up as
    // 0 and the caller refuses it.
    if (number.size() == mantissaStart || (number.size() == mantissaStart + 1 && number.back() == '.'))
        number.insert(mantissaStart, "0");
    if (i < text.size() && text[i] == 'e') {
        ++i;
        // An "e" must be followed by a minus or a digit. Otherwise the whole number is refused
        // through `used` 0, not read as its mantissa alone.
        if (i >= text.size() || (text[i] != '-' && !KelsIsDigit(text[i])))
            return 0;
        std::string exponent;
        if (text[i] == '-') {
            exponent += '-';
            ++i;
        }
        const std::size_t digitsStart = exponent.size();
        for (; i < text.size() && KelsIsDigit(text[i]); ++i)
            exponent += text[i];
        // An exponent of only a minus is read over but not appended, so "1e-" uses three
        // characters and gives 1.
        if (exponent.size() > digitsStart)
            number += 'e' + exponent;
    }
    used = i;
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars leaves `value` untouched in this case, so the result has to be made here: 1e999
    // becomes infinite, 1e-999 becomes 0, and a leading minus is kept for both.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the double range: too large reads as infinite, too small as 0.
        const std::size_t e = number.find('e');
        const bool tiny = e != std::string::npos && number[e + 1] == '-';
        const bool negative = number[0] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
        if (negative)
            value = -value;
    }
    return value;
}

double DecodeValue(const std::uint8_t* values, std::size_t available, std::size_t i, unsigned size,
                   unsigned fraction) {
    // Size 0 has to be turned away too, since the top byte is read at p[size - 1] below.
    if (size == 0 || (i + 1) * size > available)
        return 0;
    const std::uint8_t* p = values + i * size;
    // The bits are joined lowest byte first and then copied over, so the host's byte order and the
    // alignment of `p` do not matter.
    if (size == 8 && fraction == 15) {
        std::uint64_t bits = 0;
        for (unsigned k = 0; k < 8; ++k)
            bits |= static_cast<std::uint64_t>(p[k]) << (8 * k);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double sum = 0;
    double weight = 1;
    // The lower bytes count as unsigned and only the top byte carries the sign, which gives two's
    // complement for any size. FE FF is 254 + (-1) * 256 = -2. From 7 bytes up the sum may be
    // rounded, as a double holds 53 bits.
    for (unsigned k = 0; k + 1 < size; ++k) {
        sum += p[k] * weight;
        weight *= 256;
    }
    sum += static_cast<std::int8_t>(p[size - 1]) * weight;
    // Each fraction byte divides by 256: the bytes 80 01 with one fraction byte are 384 / 256 =
    // 1.5. The remainder keeps the shift within 0 to 3 bytes.
    return std::ldexp(sum, -8 * static_cast<int>(fraction % 4));
}

std::string StatusText(const KelsDictionary& dict, std::int32_t status) {
    std::string text = KelsName(dict.getErrorName(dict.handle, status));
    if (text.empty())
        text = "0x" + KelsHex(static_cast<std::uint32_t>(status) & 0xFFFFu);
    // When there is no "=", find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('='));
}

std::string QuoteBytes(const std::uint8_t* bytes, std::size_t n) {
    std::string text = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        switch (b) {
        case 0:
            text += "\\0";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\\':
            text += "\\\\";
            break;
        // Control bytes without a short form get a backslash and their hexadecimal value. Bytes
        // from 0x80 up pass unchanged, as `b` is unsigned.
        default:
            if (b < 0x20)
                text += "\\" + KelsHex(b);
            else
                text += static_cast<char>(b);
        }
    }
    return text + "\"";
}

// Works in one pass over the line with the shared index `i`. The mark after the name and fields
// decides the kind: "=", "?" or "!" makes it a parameter line with optional values, and without a
// mark the name is looked up as a command. The packet is filled only after the last check, so each
// error return leaves it cleared.
ViStatus ParsePacketText(std::string_view line, const KelsDictionary& dict, char terminator,
                         std::vector<std::uint8_t>& packet) {
    packet.clear();
    std::size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < line.size() && KelsIsSpace(line[i]))
            ++i;
    };
    skipSpaces();
    std::string name;
    // The name is folded to upper case before it reaches the dictionary, so the caller may write
    // it in either case.
    for (; i < line.size() && KelsIsWordChar(line[i]); ++i)
        name += (line[i] >= 'a' && line[i] <= 'z') ? static_cast<char>(line[i] - 'a' + 'A') : line[i];
    skipSpaces();

    std::map<std::string, std::int32_t> fields;
    if (i < line.size() && line[i] == '(') {
        ++i;
        skipSpaces();
        // Each round takes one name=number pair, and a line that ends before the closing bracket
        // is refused. Names are folded to lower case, which is why the lookups below use
        // lower-case keys. A name given twice keeps its last number.
        for (;;) {
            if (i >= line.size())
                return VI_ERROR_INP_PROT_VIOL;
            if (line[i] == ')') {
                ++i;
                break;
            }
            if (!KelsIsLetter(line[i]))
                return VI_ERROR_INP_PROT_VIOL;
            std::string key;
            for (; i < line.size() && KelsIsLetter(line[i]); ++i)
                key += (line[i] >= 'A' && line[i] <= 'Z') ? static_cast<char>(line[i] - 'A' + 'a') : line[i];
            skipSpaces();
            if (i >= line.size() || line[i] != '=')
                return VI_ERROR_INP_PROT_VIOL;
            ++i;
            skipSpaces();
            const std::size_t start = i;
            // The value is the run of word characters, and ParseHeaderNumber reads as much of it
            // as is a number: "12ab" gives 12 and an empty run gives 0.
            while (i < line.size() && KelsIsWordChar(line[i]))
                ++i;
            fields[key] = ParseHeaderNumber(line.substr(start, i - start));
            skipSpaces();
        }
        skipSpaces();
    }
    const auto field = [&](const char* key, std::int32_t fallback) {
        const auto it = fields.find(key);
        return it != fields.end() ? it->second : fallback;
    };
    // The short names win over the long ones wherever they stand in the line, because they are
    // copied over them after all fields are read.
    if (fields.count("b") != 0)
        fields["flagb"] = fields["b"];
    if (fields.count("a") != 0)
        fields["flaga"] = fields["a"];

    std::uint16_t command = 0;
    std::int32_t parameter = -1;
    std::vector<double> values;
    const char mark = i < line.size() ? line[i] : '\0';
    const bool parameterLine = mark == '=' || mark == '?' || mark == '!';
    // A command line takes no values. It has a body only when BodyLen is assigned, and that body
    // is all zero bytes.
    if (!parameterLine) {
        const std::int32_t code = dict.getCommandID(dict.handle, name.c_str());
        if (code < 0)
            return VI_ERROR_INP_PROT_VIOL;
        command = static_cast<std::uint16_t>(code);
    } else {
        command = mark == '=' ? 3 : mark == '?' ? 4 : 7;
        parameter = dict.getParameterID(dict.handle, name.c_str());
        if (parameter < 0)
            return VI_ERROR_INP_PROT_VIOL;
        ++i;
        // The terminator is tested first, so a line feed that serves as terminator ends the
        // values, while otherwise it is just a gap.
        const auto skipBetweenValues = [&] {
            while (i < line.size() && line[i] != terminator &&
                   (KelsIsSpace(line[i]) || line[i] == '\r' || line[i] == '\n'))
                ++i;
        };
        skipBetweenValues();
        // No blank is needed between values as long as the next character cannot continue the
        // number: "1-2" is read as 1 and -2.
        while (i < line.size() && line[i] != terminator) {
            std::size_t used = 0;
            const double value = ParseValueNumber(line.substr(i), used);
            // Besides refusing text that is no number, this keeps the loop from standing still, as
            // `i` advances by `used`.
            if (used == 0)
                return VI_ERROR_INP_PROT_VIOL;
            values.push_back(value);
            i += used;
            skipBetweenValues();
        }
    }

    std::uint8_t flagB = static_cast<std::uint8_t>(field("flagb", 0));
    const bool bodyLenGiven = fields.count("bodylen") != 0;
    // The value format comes from the first source that has one: an assigned FlagB, then the
    // dictionary, then the size worked out from an assigned BodyLen.
    if (parameterLine && fields.count("flagb") == 0) {
        const std::uint8_t format = KelsDictionaryFormat(dict, parameter);
        if (format != 0) {
            flagB = format;
        } else if (!values.empty() && bodyLenGiven) {
            // The value size that an assigned BodyLen leaves to each value; it
            // must fit FlagB's size nibble.
            const std::uint32_t bodyLen = static_cast<std::uint16_t>(fields["bodylen"]);
            // The first 2 body bytes hold the parameter code. BodyLen 10 with two values leaves
            // (10 - 2) / 2 = 4 bytes each, so FlagB becomes 0x40. A BodyLen below 2 wraps to a
            // huge number, which the range test is there to catch.
            const std::uint32_t size = (bodyLen - 2u) / static_cast<std::uint32_t>(values.size());
            if (size < 1 || size > 15)
                return VI_ERROR_INP_PROT_VIOL;
            flagB = static_cast<std::uint8_t>(size << 4);
        }
    }
    const unsigned size = flagB >> 4;
    std::uint32_t bodyLen = 0;
    if (bodyLenGiven) {
        bodyLen = static_cast<std::uint16_t>(fields["bodylen"]);
    } else if (parameterLine) {
        // A computed length is rounded up to an even number: three values of 1 byte need 2 + 3 = 5
        // and get 6, the last byte staying 0. An assigned BodyLen is taken as it is.
        bodyLen = 2u + static_cast<std::uint32_t>(values.size()) * size;
        bodyLen += bodyLen % 2;
        // The header keeps the length in 16 bits, so a longer body could not be announced.
        if (bodyLen > 0xFFFFu)
            return VI_ERROR_INP_PROT_VIOL;
    }
    // The parameter code and the values must lie inside the body.
    if (parameterLine && bodyLen < 2u + values.size() * size)
        return VI_ERROR_INP_PROT_VIOL;

    // Values become integers of `size` bytes; a scaled value beyond 64 bits
    // has no such integer.
    std::vector<std::uint64_t> raw;
    // Size 8 with fraction 15 marks values that travel as the bits of a double, without scaling;
    // DecodeValue tests for the same pair.
    const bool doubles = flagB == 0x8F;
    for (const double value : values) {
        if (doubles) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            raw.push_back(bits);
            continue;
        }
        // Scaling undoes what DecodeValue does: 1.5 with one fraction byte becomes 384, stored as
        // 80 01.
        const double scaled = std::round(std::ldexp(value, 8 * ((flagB & 0x0F) % 4)));
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well. Infinite values fail it too, and converting either to an integer would be
        // undefined.
        if (!(scaled >= -0x1p63 && scaled < 0x1p63))
            return VI_ERROR_INP_PROT_VIOL;
        // Going through the signed type gives negative values their two's complement bits.
        raw.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)));
    }

    // Everything starts as 0, so padding and body bytes not written below need no further care.
    packet.assign(kKelsHeaderSize + bodyLen, 0);
    KelsPut(packet, 0, static_cast<std::uint32_t>(field("signature", kKelsSignature)), 2);
    KelsPut(packet, 2, command, 2);
    KelsPut(packet, 4, static_cast<std::uint32_t>(field("status", kKelsRequestStatus)), 2);
    KelsPut(packet, 6, bodyLen, 2);
    // The value count is the default for FlagA. It is cut to 8 bits, so 256 values give 0.
    packet[8] = static_cast<std::uint8_t>(field("flaga", static_cast<std::int32_t>(values.size())));
    packet[9] = flagB;
    KelsPut(packet, 10, static_cast<std::uint32_t>(field("dummy", 0)), 2);
    KelsPut(packet, 12, static_cast<std::uint32_t>(field("id", 0)), 4);
    if (parameterLine) {
        KelsPut(packet, 16, static_cast<std::uint32_t>(parameter), 2);
        for (std::size_t k = 0; k < raw.size(); ++k) {
            const std::size_t offset = 18 + k * size;
            // `raw` holds 8 bytes per value. Sizes from 9 to 15 get their upper bytes filled with
            // the sign, so a negative value stays negative when read at full width.
            const std::size_t low = size < 8 ? size : 8;
            KelsPut(packet, offset, raw[k], low);
            const std::uint8_t sign = (raw[k] >> 63) != 0 ? 0xFF : 0x00;
            for (std::size_t b = low; b < size; ++b)
                packet[offset + b] = sign;
        }
    }
    return VI_SUCCESS;
}

std::string FormatPacketText(const std::uint8_t* packet, std::size_t size, bool showAll, int bodyMode,
                             const KelsDictionary& dict, std::uint16_t expected) {
    if (packet == nullptr || size < kKelsHeaderSize)
        return {};
    const std::uint16_t signature = PacketU16(packet, 0);
    const std::uint16_t command = PacketU16(packet, 2);
    const std::uint16_t status = PacketU16(packet, 4);
    const std::uint16_t bodyLen = PacketU16(packet, 6);
    const std::uint8_t flagA = packet[8];
    const std::uint8_t flagB = packet[9];
    const std::uint16_t dummy = PacketU16(packet, 10);
    const std::int32_t id = static_cast<std::int32_t>(PacketU32(packet, 12));
    const std::uint8_t* body = packet + kKelsHeaderSize;
    // Only the body bytes that are both announced and present are decoded.
    const std::size_t bodySize = std::min<std::size_t>(bodyLen, size - kKelsHeaderSize);

    // A parameter command whose body is too short for the parameter code is written like an
    // ordinary command, so the code is not read from beyond the data.
    const bool parameterPacket = KelsIsParameterCommand(command) && bodySize >= 2;
    const std::int32_t parameter = parameterPacket ? PacketU16(body, 0) : -1;
    std::string line;
    if (parameterPacket) {
        line = KelsName(dict.getParameterName(dict.handle, parameter));
        if (line.empty())
            line = "0x" + KelsHex(static_cast<std::uint32_t>(parameter));
    } else {
        line = KelsName(dict.getCommandName(dict.handle, command));
        if (line.empty())
            line = "0x" + KelsHex(command);
    }

    const unsigned valueSize = flagB >> 4;
    const unsigned fraction = flagB & 0x0F;
    // FlagA counts the values, so two values of 4 bytes should announce 2 + 4 * 2 = 10. BodyLen
    // and FlagA are written only when this does not add up, as they can be derived otherwise.
    const bool bodyLenDiffers = parameterPacket && bodyLen != 2u + valueSize * flagA;
    // A reply to command 6 ends with a second status in the last two bytes of its body.
    const bool hasBodyStatus = command == 6 && bodySize >= 2;
    const std::uint16_t bodyStatus = hasBodyStatus ? PacketU16(body, bodySize - 2) : 0;
    std::string fields;
    // `when` tells whether the field differs from what a reader would assume, and showAll
    // overrides it. Each field brings its own leading blank.
    const auto add = [&](bool when, const char* key, const std::string& value) {
        if (when || showAll)
            fields += std::string(" ") + key + "=" + value;
    };
    add(signature != kKelsSignature, "Signature", "0x" + KelsHex(signature));
    add(status != expected, "Status", StatusText(dict, status));
    add(parameterPacket ? bodyLenDiffers : bodyLen != 0, "BodyLen", std::to_string(bodyLen));
    add(parameterPacket ? bodyLenDiffers : flagA != 0, "FlagA", "0x" + KelsHex(flagA));
    // For a parameter, the dictionary's format is the expected one, so FlagB is written only when
    // it is set and differs from it.
    add(parameterPacket ? flagB != 0 && flagB != KelsDictionaryFormat(dict, parameter) : flagB != 0, "FlagB",
        "0x" + KelsHex(flagB));
    if (hasBodyStatus)
        add(bodyStatus != expected, "BodyStatus", StatusText(dict, bodyStatus));
    add(dummy != 0, "Dummy", std::to_string(dummy));
    add(id != 0, "ID", std::to_string(id));
    if (!fields.empty())
        line += " (" + fields + " )";

    if (parameterPacket) {
        line += command == 3 ? " =" : command == 4 ? " ?" : " !";
        // Cannot wrap below zero, since a parameter packet has at least 2 body bytes.
        const std::size_t valuesArea = bodySize - 2;
        std::size_t count = flagA;
        // The count comes from the body length, except for parameter 10, where FlagA counts the
        // numbers and the bytes after them are written as quoted text.
        if (parameter != 10 && valueSize != 0)
            count = (bodyLen - 2u) / valueSize;
        // FlagA and BodyLen come from the other side: never more values than
        // the body holds.
        if (valueSize != 0)
            count = std::min<std::size_t>(count, valuesArea / valueSize);
        for (std::size_t k = 0; k < count; ++k)
            line += " " + KelsGeneral(DecodeValue(body + 2, valuesArea, k, valueSize, fraction));
        const std::size_t used = count * valueSize;
        if (parameter == 10 && bodyMode != 0 && valuesArea > used)
            line += " " + QuoteBytes(body + 2 + used, valuesArea - used);
    } else if (bodyMode == 1) {
        // Without a value size the body is written byte by byte. A group of 0 would keep the loop
        // at the same place forever.
        const std::size_t group = flagB < 0x10 ? 1 : valueSize;
        for (std::size_t start = 0; start < bodySize; start += group) {
            const std::size_t n = std::min(group, bodySize - start);
            std::string text;
            // Runs from the last byte of the group to the first, so the bytes 34 12 are written as
            // 0x1234. The final group may be shorter than the others.
            for (std::size_t k = n; k-- > 0;) {
                static const char digits[] = "0123456789abcdef";
                text += digits[body[start + k] >> 4];
                text += digits[body[start + k] & 0x0F];
            }
            // The 4 covers the three characters of " 0x" and one more, which keeps the finished
            // line below the bound. The groups that no longer fit are dropped whole.
            if (line.size() + text.size() + 4 >= kKelsLineBound)
                break;
            line += " 0x" + text;
        }
    }
    return line;
}

} // namespace qevisa
