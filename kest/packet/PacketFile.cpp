/*
 * Turns a list of pulses into text, one pulse per line, and back, and reads and writes such files.
 * ReadPacketFile appends whatever the parser yields, while ReadPacketFileWithin also checks
 * characters, count and limits and reports the reason for a refusal. Both load the file through
 * PacketFileBytes and parse it with ReadPacketText.
 */
#include "packet/PacketFile.h"

#include "list/ListFile.h"
#include "core/AtomicFile.h"

#include <QByteArray>
#include <cerrno>
#include <cstddef>
#include <string>

namespace KestPacket {

namespace {

constexpr std::size_t kPacketFields = 4;

} // namespace

std::string FormatPacketNumber(double value) {
    return KestList::FormatListNumber(value);
}

// One line is Tau, Period, Q and 1 or 0 for Enabled, separated by tabs and ended by CR LF.
std::string WritePacketText(const std::vector<SPulse>& pulses) {
    std::string out;
    for (const SPulse& p : pulses) {
        out += FormatPacketNumber(p.Tau);
        out += '\t';
        out += FormatPacketNumber(p.Period);
        out += '\t';
        out += FormatPacketNumber(p.Q);
        out += '\t';
        out += p.Enabled ? "1" : "0";
        out += "\r\n";
    }
    return out;
}

// Appends to pulses without clearing it. When given, lines gets one entry per appended pulse, its
// line number counted from 1.
void ReadPacketText(std::string_view text, std::vector<SPulse>& pulses, std::vector<int>* lines,
                    std::size_t maxPulses) {
    std::size_t pos = 0;
    int lineNumber = 0;
    std::size_t appended = 0;
    while (pos < text.size() && appended < maxPulses) {
        // Counted before the blank line test, so the numbers match what an editor shows.
        ++lineNumber;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(pos, end - pos));
        // After a last line without a line feed this lies past the end, which the loop condition
        // catches.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // A decimal comma is a point; a carriage return inside the line
        // separates numbers like any other white space.
        for (char& c : line) {
            // A comma therefore cannot separate numbers: "1,5" is read as 1.5, not as 1 and 5.
            if (c == ',')
                c = '.';
            else if (c == '\r')
                c = ' ';
        }
        // A cell that ReadLineNumbers does not fill stays 0, so a line without a fourth number
        // would give a disabled pulse.
        double cells[kPacketFields] = {0, 0, 0, 0};
        KestList::ReadLineNumbers(line, cells);
        SPulse p;
        p.Tau = cells[0];
        p.Period = cells[1];
        p.Q = cells[2];
        p.Enabled = cells[3] != 0;
        pulses.push_back(p);
        ++appended;
        if (lines)
            lines->push_back(lineNumber);
    }
}

namespace {

// The whole regular file (a folder, device or FIFO is no packet file): 0,
// -1, or Torvel::kFileTooLarge.
int PacketFileBytes(const QString& path, QByteArray& data) {
    std::string bytes;
    const int result = Torvel::ReadWholeFile(path, bytes, kMaxPacketFileBytes);
    data = QByteArray::fromStdString(bytes);
    return result;
}

} // namespace

// Returns the index of the first pulse outside the limits, or the list's size when there is none.
// The period may equal Tau but not be shorter; Q is not checked.
std::size_t FirstPulseOutside(const std::vector<SPulse>& pulses, const SPacketLimits& limits) {
    for (std::size_t i = 0; i < pulses.size(); ++i) {
        const SPulse& p = pulses[i];
        // Negated comparisons: a NaN is outside every range.
        if (!(p.Tau >= limits.MinTau && p.Tau <= limits.MaxTau) ||
            !(p.Period >= limits.MinPeriod && p.Period <= limits.MaxPeriod) || p.Period < p.Tau)
            return i;
    }
    return pulses.size();
}

bool ReadPacketFile(const QString& path, std::vector<SPulse>& pulses) {
    QByteArray data;
    if (PacketFileBytes(path, data) != 0)
        return false;
    ReadPacketText(std::string_view(data.constData(), std::size_t(data.size())), pulses);
    return true;
}

// All or nothing: pulses is touched only after every check has passed, so a refused file leaves
// the caller's list as it was.
SPacketFileCheck ReadPacketFileWithin(const QString& path, const SPacketLimits& limits,
                                      std::vector<SPulse>& pulses, std::size_t room) {
    SPacketFileCheck check;
    QByteArray data;
    const int result = PacketFileBytes(path, data);
    if (result != 0) {
        check.Error = errno;
        // For other read failures Status keeps its initial value and Error carries the cause.
        if (result == Torvel::kFileTooLarge)
            check.Status = SPacketFileCheck::TooLarge;
        return check;
    }
    for (const char c : data) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; unsigned, they pass.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f) {
            check.Status = SPacketFileCheck::NotText;
            return check;
        }
    }
    std::vector<SPulse> read;
    std::vector<int> lines;
    // One pulse past the room tells the file is too long; no more is kept.
    ReadPacketText(std::string_view(data.constData(), std::size_t(data.size())), read, &lines, room + 1);
    if (read.size() > room) {
        check.Status = SPacketFileCheck::TooMany;
        return check;
    }
    if (const std::size_t outside = FirstPulseOutside(read, limits); outside < read.size()) {
        check.Status = SPacketFileCheck::OutOfLimits;
        check.Line = lines[outside];
        return check;
    }
    pulses.insert(pulses.end(), read.begin(), read.end());
    check.Status = SPacketFileCheck::Read;
    return check;
}

bool WritePacketFile(const QString& path, const std::vector<SPulse>& pulses, QString* failedPath) {
    return Torvel::WriteFileAtomic(path, WritePacketText(pulses), {}, failedPath) == 0;
}

} // namespace KestPacket
