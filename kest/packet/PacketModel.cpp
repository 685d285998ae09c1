/*
 * Holds the pulses of one packet and its period, and keeps two derived values, the total duration
 * and the too-short flag, in step with them. A method that changes the pulses' times, their
 * enabled flags or the packet period calls UpdateSummary, so readers get stored results without
 * summing again. Files go through Open and Save, which change the packet or its mark only when the
 * file operation succeeded.
 */
#include "packet/PacketModel.h"

#include "packet/PacketFile.h"

#include <algorithm>
#include <utility>

namespace KestPacket {

SPulse DefaultPacketPulse() {
    SPulse p;
    p.Tau = 1e-6;
    p.Period = 1e-5;
    p.Q = 10;
    p.Enabled = true;
    return p;
}

double PacketTotalDuration(const std::vector<SPulse>& pulses) {
    double total = 0;
    for (const SPulse& p : pulses)
        if (p.Enabled)
            total += p.Period;
    return total;
}

bool PacketPeriodTooShort(double period, double totalDuration) {
    // With three enabled pulses of 4 us the total is 12 us: a period of 12 us passes, while 11.99
    // us plus 0.1 ns is still under it and is too short.
    return period + 1e-10 < totalDuration;
}

void CPacketModel::Reset(const std::vector<SPulse>& pulses, double period) {
    FPulses = pulses;
    FPeriod = period;
    FModified = false;
    UpdateSummary();
}

void CPacketModel::SetPeriod(double period) {
    FPeriod = period;
    FModified = true;
    UpdateSummary();
}

bool CPacketModel::Add(const SPulse& pulse) {
    if (Full())
        return false;
    FPulses.push_back(pulse);
    FModified = true;
    UpdateSummary();
    return true;
}

bool CPacketModel::Edit(int row, double tau, double period, double q) {
    if (row < 0 || std::size_t(row) >= FPulses.size())
        return false;
    SPulse& p = FPulses[std::size_t(row)];
    p.Tau = tau;
    p.Period = period;
    p.Q = q;
    FModified = true;
    UpdateSummary();
    return true;
}

int CPacketModel::Delete(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    // A row given twice would otherwise erase a second, unrelated pulse.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int r) { return r < 0 || std::size_t(r) >= FPulses.size(); }),
               rows.end());
    if (rows.empty())
        return -1;
    // Erasing from the highest row down keeps the lower row numbers still to be erased valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        FPulses.erase(FPulses.begin() + *it);
    FModified = true;
    UpdateSummary();
    if (FPulses.empty())
        return -1;
    // Of five pulses, removing rows 1 and 3 leaves three, so min(3, 2) selects row 2.
    return std::min(rows.back(), int(FPulses.size()) - 1);
}

bool CPacketModel::MoveUp(int row) {
    if (row <= 0 || std::size_t(row) >= FPulses.size())
        return false;
    // The same pulses stay enabled, so the total needs no update.
    std::swap(FPulses[std::size_t(row)], FPulses[std::size_t(row) - 1]);
    FModified = true;
    return true;
}

bool CPacketModel::MoveDown(int row) {
    if (row < 0 || std::size_t(row) + 1 >= FPulses.size())
        return false;
    std::swap(FPulses[std::size_t(row)], FPulses[std::size_t(row) + 1]);
    FModified = true;
    return true;
}

void CPacketModel::SetAllEnabled(bool enabled) {
    for (SPulse& p : FPulses)
        p.Enabled = enabled;
    FModified = true;
    UpdateSummary();
}

void CPacketModel::SetEnabled(int row, bool enabled) {
    if (row < 0 || std::size_t(row) >= FPulses.size())
        return;
    FPulses[std::size_t(row)].Enabled = enabled;
    FModified = true;
    UpdateSummary();
}

void CPacketModel::Clear() {
    FPulses.clear();
    FModified = false;
    UpdateSummary();
}

SPacketFileCheck CPacketModel::Open(const QString& path, bool append, const SPacketLimits& limits) {
    std::vector<SPulse> read;
    const std::size_t kept = append ? FPulses.size() : 0;
    // The room is what the kept pulses leave: 2000 kept leave 47. Reset takes packets of any
    // length, so min keeps the unsigned subtraction from wrapping.
    const SPacketFileCheck check =
        ReadPacketFileWithin(path, limits, read, kMaxPacketPulses - std::min(kept, kMaxPacketPulses));
    if (check.Status != SPacketFileCheck::Read)
        return check;
    if (!append)
        FPulses.clear();
    FPulses.insert(FPulses.end(), read.begin(), read.end());
    FModified = false;
    UpdateSummary();
    return check;
}

bool CPacketModel::Save(const QString& path, QString* failedPath) {
    if (!WritePacketFile(path, FPulses, failedPath))
        return false;
    FModified = false;
    return true;
}

void CPacketModel::UpdateSummary() {
    FTotalDuration = PacketTotalDuration(FPulses);
    FPeriodTooShort = PacketPeriodTooShort(FPeriod, FTotalDuration);
}

} // namespace KestPacket
