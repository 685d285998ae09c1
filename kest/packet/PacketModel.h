#pragma once
// The pulse packet the packet editor works on: its pulses in row order, the
// packet period, the "changed since opened, read, saved or accepted" mark and
// the check of the period against the packet's total duration.
#include "device/DeviceRecords.h"
#include "packet/PacketFile.h"

#include <QString>
#include <vector>

namespace KestPacket {

// The pulse a fresh packet row starts from: 1 us every 10 us, ratio 10, on.
SPulse DefaultPacketPulse();

// Sum of Period over the enabled pulses, s.
double PacketTotalDuration(const std::vector<SPulse>& pulses);

// The packet period is too short when it (plus 0.1 ns for rounding) is under
// the total duration.
bool PacketPeriodTooShort(double period, double totalDuration);

class CPacketModel {
public:
    // Starts from the caller's packet: the mark cleared.
    void Reset(const std::vector<SPulse>& pulses, double period);

    const std::vector<SPulse>& Pulses() const { return FPulses; }
    double Period() const { return FPeriod; }
    bool Modified() const { return FModified; }
    double TotalDuration() const { return FTotalDuration; }
    bool PeriodTooShort() const { return FPeriodTooShort; }

    void SetPeriod(double period);
    // Appends the pulse; false (nothing done) when the packet is full.
    bool Add(const SPulse& pulse);
    bool Full() const { return FPulses.size() >= kMaxPacketPulses; }
    // Takes duration, period and ratio, keeps the enabled flag; false for a
    // row that does not exist.
    bool Edit(int row, double tau, double period, double q);
    // Removes the given rows; returns the row to select afterwards (that of
    // the highest removed pulse when it exists, else the last), -1 when none.
    int Delete(std::vector<int> rows);
    // Swap with the neighbour; false (nothing done) at the edge.
    bool MoveUp(int row);
    bool MoveDown(int row);
    void SetAllEnabled(bool enabled);
    void SetEnabled(int row, bool enabled);
    void Clear();

    // Reads a file (replacing or appending) whose pulses all lie within
    // limits and fit into the packet (kMaxPacketPulses with those kept when
    // appending): otherwise packet and mark unchanged and the reason
    // returned; the mark is cleared when it was read.
    SPacketFileCheck Open(const QString& path, bool append, const SPacketLimits& limits = {});
    // Writes atomically: the mark is cleared only when the file was written
    // (failedPath as WritePacketFile gives it).
    bool Save(const QString& path, QString* failedPath = nullptr);

private:
    void UpdateSummary();

    std::vector<SPulse> FPulses;
    double FPeriod = 0;
    bool FModified = false;
    double FTotalDuration = 0;
    bool FPeriodTooShort = false;
};

} // namespace KestPacket
