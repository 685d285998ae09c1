// The maker's binary command protocol: packets of a 16-byte header and a body,
// turned into text lines and back through the protocol dictionary.
#pragma once

#include "visa.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qevisa {

// The lookups of the protocol-description library, bound by the session;
// every call passes the dictionary session's handle first. A null name
// result reads as empty.
struct KelsDictionary {
    std::int32_t handle = 0;
    std::int32_t (*getCommandID)(std::int32_t h, const char* name) = nullptr;
    std::int32_t (*getParameterID)(std::int32_t h, const char* name) = nullptr;
    const char* (*getCommandName)(std::int32_t h, std::int32_t code) = nullptr;
    const char* (*getParameterName)(std::int32_t h, std::int32_t code) = nullptr;
    const char* (*getErrorName)(std::int32_t h, std::int32_t status) = nullptr;
    std::uint8_t (*getParameterSize)(std::int32_t h, std::int32_t code, std::int32_t reserved) = nullptr;
    std::uint8_t (*getParameterFract)(std::int32_t h, std::int32_t code, std::int32_t reserved) = nullptr;
};

inline constexpr std::size_t kKelsHeaderSize = 16;
inline constexpr std::uint16_t kKelsSignature = 0x55AA;
inline constexpr std::uint16_t kKelsRequestStatus = 0x8000;
// Lines written by FormatPacketText stay below this many characters while
// the body is written as hexadecimal groups.
inline constexpr std::size_t kKelsLineBound = 100000;

// Header field views of a packet of at least 16 bytes.
std::uint16_t PacketU16(const std::uint8_t* packet, std::size_t offset);
std::uint32_t PacketU32(const std::uint8_t* packet, std::size_t offset);

// "0x" and hexadecimal digits, or an optional "-" and decimal digits; stops at
// the first other character; wraps at 32 bits; empty text reads as 0.
std::int32_t ParseHeaderNumber(std::string_view text);
// A value number of a parameter line; `used` is the count of characters read,
// 0 when the text holds no number. The same whatever the process locale.
double ParseValueNumber(std::string_view text, std::size_t& used);
// Value i of a values area of `available` bytes, each value `size` bytes with
// `fraction` fraction bytes (size 8 with fraction 15: IEEE doubles). A value
// that does not lie wholly inside the area reads as 0.
double DecodeValue(const std::uint8_t* values, std::size_t available, std::size_t i, unsigned size,
                   unsigned fraction);
// The dictionary's name of a status, or its low 16 bits in hexadecimal; cut
// before the first "=".
std::string StatusText(const KelsDictionary& dict, std::int32_t status);
// Bytes in double quotes, control bytes escaped.
std::string QuoteBytes(const std::uint8_t* bytes, std::size_t n);

// Line (without its terminator) to a packet of 16 + BodyLen bytes; on
// VI_ERROR_INP_PROT_VIOL `packet` is left empty.
[[nodiscard]] ViStatus ParsePacketText(std::string_view line, const KelsDictionary& dict, char terminator,
                                       std::vector<std::uint8_t>& packet);
// Packet to a line (without terminator). Reads only the bytes given: a body
// shorter than its BodyLen says is decoded as far as it goes.
std::string FormatPacketText(const std::uint8_t* packet, std::size_t size, bool showAll, int bodyMode,
                             const KelsDictionary& dict, std::uint16_t expected);

} // namespace qevisa
