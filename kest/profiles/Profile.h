#pragma once
// One named snapshot of every setting the main window sends to the
// generator. The main window's settings mirror is one of these, the profile
// list a vector of them. A plain value type: copies are deep.
#include "device/DeviceRecords.h"
#include "device/WaveFormFile.h"

#include <QString>
#include <cstddef>
#include <variant>
#include <vector>

// One list-sweep segment.
struct SListPoint {
    int Points = 501;       // 1 makes a single fixed point
    double StartFreq = 1e7; // Hz
    double StopFreq = 2e10; // Hz
    int LinFreq = 1;        // 1 linear, 0 logarithmic
    int Used = 1;           // 0 leaves the segment out
    double StartPow = 0;    // dBm
    double StopPow = 0;     // dBm

    bool operator==(const SListPoint&) const = default;
};

// The most segments a list-sweep table holds, from a file or a profile: a
// table is kept in a profile, and a profile keeps no more.
constexpr std::size_t kMaxListSegments = 100001;

// One file of the waveform catalogue kept in a profile.
struct sCatFile {
    QString FilePath;
    int FileType = 0;                 // 1 ".bin", 2 ".wv", 3 ".twv", 4 ".seq"
    std::vector<SFileInSeq> SeqFiles; // entries of a sequence (FileType 4)
};

// Field order as declared; "Inc" fields are editor steps, "IncType" true for
// multiplicative stepping, "IncPow" the decimal exponent of the unit prefix
// the step was entered in. Every number starts at 0, every flag false.
struct SProfile {
    int Mode = 0; // 0 fixed, 1 frequency sweep, 2 power sweep, 3 both, 4 list
    int TriggerMode = 0;
    int RunMode = 0;
    int SyncOutMode = 0;
    int AuxSyncOutMode = 0;
    int RefFreqIndex = 0;
    int RefTune = 0;
    int AttStrategy = 0;
    bool SyncInInv = false;
    bool SyncOutInv = false;
    bool AuxSyncOutInv = false;
    bool SyncGenInv = false;
    bool ExtPowerControl = false;
    bool ExtRefGen = false;
    bool PowLimitOn = false;
    double Dwell = 0;
    double SyncTime = 0;
    double PhaseDelay = 0;
    double SyncGenWidth = 0;
    double SyncGenPeriod = 0;
    double DwellInc = 0, SyncTimeInc = 0, PhaseDelayInc = 0, SyncGenWidthInc = 0, SyncGenPeriodInc = 0;
    bool DwellIncType = false, SyncTimeIncType = false, PhaseDelayIncType = false,
         SyncGenWidthIncType = false, SyncGenPeriodIncType = false;
    double DwellIncPow = 0, SyncTimeIncPow = 0, SyncGenWidthIncPow = 0, SyncGenPeriodIncPow = 0;
    int FreqSpacing = 0; // 0 linear, 1 logarithmic
    double FreqStart = 0;
    double FreqStop = 0;
    double FreqFix = 0;
    double FreqPoints = 0;
    double FreqCurrent = 0; // never stored in files
    double FreqStartInc = 0, FreqStopInc = 0, FreqCenterInc = 0, FreqSpanInc = 0, FreqPointsInc = 0;
    bool FreqStartIncType = false, FreqStopIncType = false, FreqCenterIncType = false,
         FreqSpanIncType = false, FreqPointsIncType = false;
    double FreqStartIncPow = 0, FreqStopIncPow = 0, FreqCenterIncPow = 0, FreqSpanIncPow = 0;
    int AttenuatorIndex = 0;
    double PowStart = 0;
    double PowStop = 0;
    double PowFix = 0;
    double PowPoints = 0;
    double PowLimit = 0;
    double PowCurrent = 0; // never stored in files
    double PowStartInc = 0, PowStopInc = 0, PowCenterInc = 0, PowSpanInc = 0, PowPointsInc = 0,
           PowLimitInc = 0;
    bool PowStartIncType = false, PowStopIncType = false, PowCenterIncType = false, PowSpanIncType = false,
         PowPointsIncType = false, PowLimitIncType = false;
    bool PhmDevDeg = false;
    bool AmEnabled = false, FmEnabled = false, PhmEnabled = false;
    double AmDepth = 0;
    double FmDev = 0;
    double PhmDev = 0;
    int AnalogModType = 0; // 0 AM, 1 FM, 2 PM
    int AmShape = 0, FmShape = 0, PhmShape = 0;
    double AmFreq = 0, FmFreq = 0, PhmFreq = 0;
    double AmDuty = 0, FmDuty = 0, PhmDuty = 0;
    int PulseMode = 0; // 0 off, 1 periodic, 2 packet, 3 external
    bool PulseModInv = false;
    bool PulseExtInv = false;
    double PulseTau = 0;
    double PulsePeriod = 0;
    double PulseQ = 0;
    double PacketPeriod = 0;
    double PulseTauInc = 0, PulsePeriodInc = 0, PulseQInc = 0, PacketPeriodInc = 0;
    bool PulseTauIncType = false, PulsePeriodIncType = false, PulseQIncType = false,
         PacketPeriodIncType = false;
    bool SGEnabled = false;
    bool SGExtOutEnabled = false;
    int SGMode = 0;
    int SGRunMode = 0;
    int SGSource = 0; // 0 off, 1 catalogue, 2 external, 3 both
    double SGSampleRate = 0;
    double SGExtOutLevel = 0;
    double SGExtOutOffset = 0;
    double SGExtIOffset = 0, SGExtQOffset = 0;
    double SGCrestFactor = 0;
    bool IQDigCorr = false;
    bool IQChanQInv = false;
    bool IQFreqOffsetOn = false;
    bool IQWhiteNoiseOn = false;
    double IQGainBal = 0;
    double IQPhaseBal = 0;
    double IQChanIOffset = 0, IQChanQOffset = 0;
    double IQChanSignalDelay = 0;
    double IQSignalDelay = 0;
    double IQFreqOffset = 0;
    double IQWhiteNoiseSNRel = 0;
    int IQCorrOptimize = 0;
    int ALCMode = 0;
    int ALCOptimize = 0;
    int ALCBandwidth = 0;
    QString Comment;
    QString Hint; // built from the settings, never stored in files
    std::vector<SPulse> Pulses;
    std::vector<SListPoint> ListPoints;
    std::vector<sCatFile> CatFiles;
};

// The record's fields described once, in declaration order, for the code
// that reads, writes and compares whole records.
using TProfileMember = std::variant<int SProfile::*, bool SProfile::*, double SProfile::*,
                                    QString SProfile::*, std::vector<SPulse> SProfile::*,
                                    std::vector<SListPoint> SProfile::*, std::vector<sCatFile> SProfile::*>;

struct SProfileField {
    const char* Name;
    TProfileMember Member;
};

// Every field of SProfile, in declaration order.
const std::vector<SProfileField>& ProfileFields();
// The field of that name, or null.
const SProfileField* FindProfileField(const char* name);
