#pragma once
// Pulse-packet files (".ppl"): one pulse a line, duration, period, duty ratio
// and enabled flag separated by tabs, numbers as "%.13g" with a decimal
// point, flag "1" or "0", lines ending in CR LF.
#include "device/DeviceRecords.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KestPacket {

// A number as the packet file writes it ("%.13g", "." as decimal point).
std::string FormatPacketNumber(double value);

// Whole file text of a packet (duration, period, ratio, enabled flag).
std::string WritePacketText(const std::vector<SPulse>& pulses);

// Appends one pulse per non-empty line. Never fails: commas count as decimal
// points, reading a line stops at the first text that is not a number (or a
// number outside the double range), numbers after the fourth are ignored and
// missing ones count as 0; the pulse is enabled when the fourth is not 0.
// lines, when given, gets each pulse's line number (from 1). Reading stops
// once maxPulses pulses were appended.
void ReadPacketText(std::string_view text, std::vector<SPulse>& pulses, std::vector<int>* lines = nullptr,
                    std::size_t maxPulses = SIZE_MAX);

// The most pulses a packet holds: the longest pulse train the instrument
// takes (it refuses a longer one as too much data).
constexpr std::size_t kMaxPacketPulses = 2047;

// The largest packet file read: 16,000 pulses at full precision, eight times
// the kMaxPacketPulses a packet holds. A larger file is refused by its size,
// before a byte is read.
constexpr std::size_t kMaxPacketFileBytes = std::size_t(1) << 20;

// Reads a file and appends its pulses; false, pulses untouched, when the
// file cannot be read or is larger than kMaxPacketFileBytes.
bool ReadPacketFile(const QString& path, std::vector<SPulse>& pulses);

// The range the packet editor holds durations and periods in, s.
struct SPacketLimits {
    double MinTau = 2e-8, MaxTau = 40;
    double MinPeriod = 4e-8, MaxPeriod = 40;
};

// The index of the first pulse outside limits (duration or period outside its
// range, or the period shorter than the duration), pulses.size() when none.
std::size_t FirstPulseOutside(const std::vector<SPulse>& pulses, const SPacketLimits& limits);

// What reading a packet file for the editor gave.
struct SPacketFileCheck {
    // TooLarge: larger than kMaxPacketFileBytes, refused unread; TooMany:
    // more pulses than the packet has room for.
    enum EStatus { Read, Unreadable, NotText, OutOfLimits, TooLarge, TooMany } Status = Unreadable;
    int Line = 0;  // OutOfLimits: the first such line of the file, from 1
    int Error = 0; // Unreadable, TooLarge: errno of the failed read
};

// Reads a file for the editor: its pulses are appended only when every one
// lies within limits (duration and period each in its range, the period not
// shorter than the duration) and they are at most room; a file holding
// control characters other than tab and line ends is no packet text.
SPacketFileCheck ReadPacketFileWithin(const QString& path, const SPacketLimits& limits,
                                      std::vector<SPulse>& pulses, std::size_t room = kMaxPacketPulses);

// Writes through a temporary file renamed over the target: false, the old
// file untouched, on any failure (errno tells why, failedPath, when given,
// names the file, folder or lock file it concerns).
bool WritePacketFile(const QString& path, const std::vector<SPulse>& pulses, QString* failedPath = nullptr);

} // namespace KestPacket
