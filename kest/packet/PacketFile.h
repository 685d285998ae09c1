#pragma once
// Pulse-packet files (".ppl"): one pulse a line, duration, period, duty ratio
// and enabled flag separated by tabs, numbers as "%.13g" with a decimal
// point, flag "1" or "0", lines ending in CR LF.
#include "device/DeviceRecords.h"

#include <QString>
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
void ReadPacketText(std::string_view text, std::vector<SPulse>& pulses);

// Reads a file and appends its pulses; false, pulses untouched, when the
// file cannot be read.
bool ReadPacketFile(const QString& path, std::vector<SPulse>& pulses);

// Writes through a temporary file renamed over the target: false, the old
// file untouched, on any failure.
bool WritePacketFile(const QString& path, const std::vector<SPulse>& pulses);

} // namespace KestPacket
