// The profile record: its fields in order with their types, the defaults of
// a new record and of a new list segment, and deep copies.
#include "profiles/Profile.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

// Holds the profile record to a list written out by hand. kExpected names the fields and their
// kinds in order, and the first test walks it side by side with the table from ProfileFields(),
// index by index. KindOf and AddressIn turn a table entry's member pointer into something
// comparable: a kind and a place in memory. The later tests check what new objects hold and that
// copies share nothing with their source. A field added to the record's table needs its row in
// kExpected at the same position, or the first test fails.
enum class T { Int, Bool, Double, Text, Pulses, Segments, Files };

// The record's fields and types in their declared order, as the settings
// record is described for the profile list.
const std::pair<const char*, T> kExpected[] = {
    {"Mode", T::Int},
    {"TriggerMode", T::Int},
    {"RunMode", T::Int},
    {"SyncOutMode", T::Int},
    {"AuxSyncOutMode", T::Int},
    {"RefFreqIndex", T::Int},
    {"RefTune", T::Int},
    {"AttStrategy", T::Int},
    {"SyncInInv", T::Bool},
    {"SyncOutInv", T::Bool},
    {"AuxSyncOutInv", T::Bool},
    {"SyncGenInv", T::Bool},
    {"ExtPowerControl", T::Bool},
    {"ExtRefGen", T::Bool},
    {"PowLimitOn", T::Bool},
    {"Dwell", T::Double},
    {"SyncTime", T::Double},
    {"PhaseDelay", T::Double},
    {"SyncGenWidth", T::Double},
    {"SyncGenPeriod", T::Double},
    {"DwellInc", T::Double},
    {"SyncTimeInc", T::Double},
    {"PhaseDelayInc", T::Double},
    {"SyncGenWidthInc", T::Double},
    {"SyncGenPeriodInc", T::Double},
    {"DwellIncType", T::Bool},
    {"SyncTimeIncType", T::Bool},
    {"PhaseDelayIncType", T::Bool},
    {"SyncGenWidthIncType", T::Bool},
    {"SyncGenPeriodIncType", T::Bool},
    {"DwellIncPow", T::Double},
    {"SyncTimeIncPow", T::Double},
    {"SyncGenWidthIncPow", T::Double},
    {"SyncGenPeriodIncPow", T::Double},
    {"FreqSpacing", T::Int},
    {"FreqStart", T::Double},
    {"FreqStop", T::Double},
    {"FreqFix", T::Double},
    {"FreqPoints", T::Double},
    {"FreqCurrent", T::Double},
    {"FreqStartInc", T::Double},
    {"FreqStopInc", T::Double},
    {"FreqCenterInc", T::Double},
    {"FreqSpanInc", T::Double},
    {"FreqPointsInc", T::Double},
    {"FreqStartIncType", T::Bool},
    {"FreqStopIncType", T::Bool},
    {"FreqCenterIncType", T::Bool},
    {"FreqSpanIncType", T::Bool},
    {"FreqPointsIncType", T::Bool},
    {"FreqStartIncPow", T::Double},
    {"FreqStopIncPow", T::Double},
    {"FreqCenterIncPow", T::Double},
    {"FreqSpanIncPow", T::Double},
    {"AttenuatorIndex", T::Int},
    {"PowStart", T::Double},
    {"PowStop", T::Double},
    {"PowFix", T::Double},
    {"PowPoints", T::Double},
    {"PowLimit", T::Double},
    {"PowCurrent", T::Double},
    {"PowStartInc", T::Double},
    {"PowStopInc", T::Double},
    {"PowCenterInc", T::Double},
    {"PowSpanInc", T::Double},
    {"PowPointsInc", T::Double},
    {"PowLimitInc", T::Double},
    {"PowStartIncType", T::Bool},
    {"PowStopIncType", T::Bool},
    {"PowCenterIncType", T::Bool},
    {"PowSpanIncType", T::Bool},
    {"PowPointsIncType", T::Bool},
    {"PowLimitIncType", T::Bool},
    {"PhmDevDeg", T::Bool},
    {"AmEnabled", T::Bool},
    {"FmEnabled", T::Bool},
    {"PhmEnabled", T::Bool},
    {"AmDepth", T::Double},
    {"FmDev", T::Double},
    {"PhmDev", T::Double},
    {"AnalogModType", T::Int},
    {"AmShape", T::Int},
    {"FmShape", T::Int},
    {"PhmShape", T::Int},
    {"AmFreq", T::Double},
    {"FmFreq", T::Double},
    {"PhmFreq", T::Double},
    {"AmDuty", T::Double},
    {"FmDuty", T::Double},
    {"PhmDuty", T::Double},
    {"PulseMode", T::Int},
    {"PulseModInv", T::Bool},
    {"PulseExtInv", T::Bool},
    {"PulseTau", T::Double},
    {"PulsePeriod", T::Double},
    {"PulseQ", T::Double},
    {"PacketPeriod", T::Double},
    {"PulseTauInc", T::Double},
    {"PulsePeriodInc", T::Double},
    {"PulseQInc", T::Double},
    {"PacketPeriodInc", T::Double},
    {"PulseTauIncType", T::Bool},
    {"PulsePeriodIncType", T::Bool},
    {"PulseQIncType", T::Bool},
    {"PacketPeriodIncType", T::Bool},
    {"SGEnabled", T::Bool},
    {"SGExtOutEnabled", T::Bool},
    {"SGMode", T::Int},
    {"SGRunMode", T::Int},
    {"SGSource", T::Int},
    {"SGSampleRate", T::Double},
    {"SGExtOutLevel", T::Double},
    {"SGExtOutOffset", T::Double},
    {"SGExtIOffset", T::Double},
    {"SGExtQOffset", T::Double},
    {"SGCrestFactor", T::Double},
    {"IQDigCorr", T::Bool},
    {"IQChanQInv", T::Bool},
    {"IQFreqOffsetOn", T::Bool},
    {"IQWhiteNoiseOn", T::Bool},
    {"IQGainBal", T::Double},
    {"IQPhaseBal", T::Double},
    {"IQChanIOffset", T::Double},
    {"IQChanQOffset", T::Double},
    {"IQChanSignalDelay", T::Double},
    {"IQSignalDelay", T::Double},
    {"IQFreqOffset", T::Double},
    {"IQWhiteNoiseSNRel", T::Double},
    {"IQCorrOptimize", T::Int},
    {"ALCMode", T::Int},
    {"ALCOptimize", T::Int},
    {"ALCBandwidth", T::Int},
    {"Comment", T::Text},
    {"Hint", T::Text},
    {"Pulses", T::Pulses},
    {"ListPoints", T::Segments},
    {"CatFiles", T::Files},
};

// The variant's index is taken directly as a T, so the enumerators of T must stand in the same
// order as the alternatives of TProfileMember. Index 2, for instance, becomes T::Double. An
// alternative inserted in the middle shifts the later ones and needs an enumerator at the same
// place.
T KindOf(const TProfileMember& m) {
    return static_cast<T>(m.index());
}

// Address of the member inside one record, to check the declared order.
std::uintptr_t AddressIn(const SProfile& p, const TProfileMember& m) {
    // The alternatives are pointers to members of different types, so the generic lambda is
    // instantiated for each of them. Turning the address into an integer lets an int field be
    // compared with a text field. The number means something only beside other addresses taken in
    // the same record.
    return std::visit([&](auto member) { return reinterpret_cast<std::uintptr_t>(&(p.*member)); }, m);
}

} // namespace

// The checks support each other: the name ties a row to kExpected, the kind ties the member
// pointer to its type, and the address shows that the pointer leads to the field declared at that
// place.
TEST(ProfileRecord, FieldTableNamesEveryFieldInDeclaredOrderWithItsType) {
    const auto& fields = ProfileFields();
    // An assertion that stops the test, because the loop below runs to the table's size and
    // indexes kExpected with it. A longer table would read past the end of the array.
    ASSERT_EQ(fields.size(), std::size(kExpected));
    // One record serves for all the addresses, since order in memory says something about
    // declaration order only within one object.
    SProfile p;
    // Zero lies below the address of a real member, so the first field passes the comparison.
    std::uintptr_t previous = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(kExpected[i].first);
        EXPECT_STREQ(fields[i].Name, kExpected[i].first);
        EXPECT_EQ(KindOf(fields[i].Member), kExpected[i].second);
        const std::uintptr_t at = AddressIn(p, fields[i].Member);
        // Members declared later lie at higher addresses. Were SyncTime declared before Dwell,
        // Dwell would raise previous above SyncTime's address and the SyncTime row would fail. The
        // comparison is strict, so two neighbouring rows pointing at one member fail too.
        EXPECT_GT(at, previous) << "declared out of order";
        previous = at;
        // Compares addresses, not contents: the lookup must return the table's own entry, and a
        // copy with the same name would not do.
        EXPECT_EQ(FindProfileField(kExpected[i].first), &fields[i]);
    }
    // An unknown name gives null, so callers can tell it from a field.
    EXPECT_EQ(FindProfileField("NoSuchField"), nullptr);
}

// Goes through the field table instead of naming members, so a new field is covered as soon as it
// has its table entry.
TEST(ProfileRecord, NewRecordHoldsZeroFalseAndEmpty) {
    // Declared without an initializer, so the values seen below are those the type gives itself.
    const SProfile p;
    for (const SProfileField& f : ProfileFields()) {
        SCOPED_TRACE(f.Name);
        std::visit(
            [&](auto member) {
                using V = std::decay_t<decltype(p.*member)>;
                // Numbers and flags are compared with V{}, which is 0, 0.0 or false; text and
                // lists are judged by their size. The choice must be made at compile time, because
                // std::size does not compile for a number.
                if constexpr (std::is_arithmetic_v<V>)
                    EXPECT_EQ(p.*member, V{});
                else
                    EXPECT_TRUE(std::size(p.*member) == 0);
            },
            f.Member);
    }
}

// Unlike the record, a new segment starts with some values that are not zero.
TEST(ProfileRecord, NewSegmentHoldsItsDefaults) {
    const SListPoint s;
    EXPECT_EQ(s.Points, 501);
    // Exact comparison is sound here: 1e7 and 2e10 are whole numbers a double holds without
    // rounding.
    EXPECT_EQ(s.StartFreq, 1e7);
    EXPECT_EQ(s.StopFreq, 2e10);
    EXPECT_EQ(s.LinFreq, 1);
    EXPECT_EQ(s.Used, 1);
    EXPECT_EQ(s.StartPow, 0.0);
    EXPECT_EQ(s.StopPow, 0.0);
    EXPECT_TRUE(sCatFile{}.FilePath.isEmpty());
    EXPECT_TRUE(sCatFile{}.SeqFiles.empty());
}

// Fills text, a number and lists, down to the list inside a catalogue entry, then alters the
// copies and looks for traces in the source.
TEST(ProfileRecord, CopiesAreDeepSequenceEntriesIncluded) {
    SProfile a;
    a.Comment = QStringLiteral("Профиль 1");
    a.FreqFix = 1e9;
    a.ListPoints.push_back(SListPoint{});
    a.Pulses.push_back(SPulse{});
    sCatFile seq;
    seq.FilePath = QStringLiteral("/data/set.seq");
    seq.FileType = 4;
    seq.SeqFiles.push_back(SFileInSeq{QStringLiteral("a.wv"), 2, true});
    a.CatFiles.push_back(seq);

    SProfile b = a; // copy construction
    // Declared first and assigned on the next line, since an initializer here would run the copy
    // constructor again and leave assignment untested.
    SProfile c;
    c = a; // assignment
    // Walks pointers, so that b and c themselves are changed and not further copies of them.
    for (SProfile* copy : {&b, &c}) {
        copy->CatFiles[0].SeqFiles[0].FileName = QStringLiteral("b.wv");
        copy->CatFiles[0].SeqFiles.push_back(SFileInSeq{});
        copy->ListPoints[0].Points = 7;
        copy->Comment += QStringLiteral("x");
    }
    // Had a copy shared the inner list, the added entry would raise this count above 1.
    EXPECT_EQ(a.CatFiles[0].SeqFiles.size(), 1u);
    EXPECT_EQ(a.CatFiles[0].SeqFiles[0].FileName, QStringLiteral("a.wv"));
    EXPECT_EQ(a.CatFiles[0].SeqFiles[0].Replays, 2);
    EXPECT_EQ(a.ListPoints[0].Points, 501);
    EXPECT_EQ(a.Comment, QStringLiteral("Профиль 1"));
    // The other half of the check: the copies did take the values, b by construction and c by
    // assignment.
    EXPECT_EQ(b.FreqFix, 1e9);
    EXPECT_EQ(c.CatFiles[0].FilePath, QStringLiteral("/data/set.seq"));
}
