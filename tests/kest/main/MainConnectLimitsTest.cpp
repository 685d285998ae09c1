// The instrument's limits as a first connect reads them from the simulated
// generator, one reply replaced per row: a limit that is no finite number,
// or out of its range (a greatest rate or duration not above zero or so
// small it would be sent back as 0, a least one below zero, a count of
// points not whole), is taken as no number, and a least limit above its
// greatest refuses the pair. Read after the session opens (the ARB rate,
// the pulse limits), such a reply ends the attempt with the connection's
// message, the error query after it naming no error, before any setting is
// sent; read as the session opens, the limit (both of a pair) keeps its
// default. A number in range, negative where a limit may be, is taken.
#include "SimMainFixture.h"

#include "connect/FormConnect.h"

#include <QLabel>
#include <ostream>
#include <string>
#include <vector>

// Named, not anonymous: the test sources are compiled in batches, and the
// queries' names are those of the connect tests beside it.
namespace connect_limits {

constexpr const char* kArbRate = "RADio:ARB:SCLock:RATE? MAXimum ";
constexpr const char* kPeriodMax = ":SOURce:MODulation:PULM:INTernal:PERiod? max";
constexpr const char* kPeriodMin = ":SOURce:MODulation:PULM:INTernal:PERiod? min";
constexpr const char* kWidthMax = ":SOURce:MODulation:PULM:INTernal:PWIDth? max";
constexpr const char* kWidthMin = ":SOURce:MODulation:PULM:INTernal:PWIDth? min";
constexpr const char* kFreqMax = "SOURce:FREQuency? max";
constexpr const char* kFreqMin = "SOURce:FREQuency? min";
constexpr const char* kPowerMin = "SOURce:POWer:LEVel? min";
constexpr const char* kSweepPoints = "SOURce:SWEep:POINts? max";
constexpr const char* kListPoints = "SOURce:LIST:FREQuency:POINts? max";
constexpr const char* kAttenuation = "SOURce:POWer:LEVel:ATTenuation? max";

struct SLimitReply {
    const char* query;
    const char* reply;
    // Null: the attempt ends at the query. Else what the connected window
    // holds of the limit, expected to be `value`.
    double (*read)(TestMain&);
    double value = 0;
};

void PrintTo(const SLimitReply& row, std::ostream* out) {
    *out << row.query << " -> " << row.reply;
}

// The least, the greatest and the sweep points the instrument object holds.
struct SLimits {
    double min = 0, max = 0, points = 0;
};
SLimits FrequencyLimits(TestMain& m) {
    SLimits l;
    m.FDevice->GetFrequencyLimits(&l.min, &l.max, &l.points);
    return l;
}
double FreqMax(TestMain& m) {
    return FrequencyLimits(m).max;
}
double FreqMin(TestMain& m) {
    return FrequencyLimits(m).min;
}
double SweepPoints(TestMain& m) {
    return FrequencyLimits(m).points;
}
SLimits PowerLimits(TestMain& m) {
    SLimits l;
    m.FDevice->GetPowerLimits(&l.min, &l.max, &l.points);
    return l;
}
double PowerMin(TestMain& m) {
    return PowerLimits(m).min;
}
double PowerMax(TestMain& m) {
    return PowerLimits(m).max;
}
double ListPoints(TestMain& m) {
    double points = 0;
    m.FDevice->GetMaxListPoints(&points);
    return points;
}
double Attenuation(TestMain& m) {
    int attenuation = -1;
    m.FDevice->GetMaxAttenuation(&attenuation);
    return attenuation;
}
double ArbRateMax(TestMain& m) {
    return m.SGDiscFreqE->MaxValue();
}
double PeriodMax(TestMain& m) {
    return m.PeriodSingleEdit->MaxValue();
}
double PeriodMin(TestMain& m) {
    return m.PeriodSingleEdit->MinValue();
}

class ConnectLimitsTest : public SimMainTest, public ::testing::WithParamInterface<SLimitReply> {};

TEST_P(ConnectLimitsTest, ALimitOutOfRangeIsNoNumber) {
    const SLimitReply& row = GetParam();
    sim->AnswerQuery(row.query, row.reply);
    TestMain& m = Connected();
    for (const Torvel::PromptRequest& r : prompts.Requests())
        EXPECT_EQ(r.kind, Torvel::PromptKind::Dialog)
            << r.caption.toStdString() << ": " << r.text.toStdString();
    if (!row.read) {
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        ASSERT_NE(m.FConnectForm, nullptr);
        EXPECT_EQ(m.FConnectForm->CurFrame, m.FConnectForm->StatusFrame);
        EXPECT_EQ(m.FConnectForm->StatusFrame->LabelError->text(), CSCPIDevice::NotAnsweringText());
        EXPECT_TRUE(WaitFor([&] { return sim->ConnectionCount() == 0; }));
        const std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
                  (std::vector<std::string>{row.query, "SYSTem:ERRor?"}));
        return;
    }
    ASSERT_TRUE(m.FConnected);
    EXPECT_EQ(row.read(m), row.value);
}

// Read after the session opens: refused, the attempt ends.
INSTANTIATE_TEST_SUITE_P(
    Refused, ConnectLimitsTest,
    ::testing::Values(SLimitReply{kArbRate, "1e999", nullptr}, SLimitReply{kArbRate, "-1e999", nullptr},
                      SLimitReply{kArbRate, "-1", nullptr}, SLimitReply{kArbRate, "0", nullptr},
                      SLimitReply{kPeriodMax, "-5", nullptr}, SLimitReply{kPeriodMax, "1e999", nullptr},
                      SLimitReply{kPeriodMin, "1e999", nullptr}, SLimitReply{kPeriodMin, "-1e-6", nullptr},
                      SLimitReply{kWidthMax, "0", nullptr}, SLimitReply{kWidthMin, "-1", nullptr},
                      // Sent back as a setting these would go as 0.
                      SLimitReply{kArbRate, "4.9e-324", nullptr}, SLimitReply{kArbRate, "0.004", nullptr},
                      SLimitReply{kWidthMax, "1e-13", nullptr},
                      // A least duration above the greatest (42 s).
                      SLimitReply{kPeriodMin, "50", nullptr}, SLimitReply{kWidthMin, "100", nullptr}));

// Read as the session opens: refused, the default stays.
INSTANTIATE_TEST_SUITE_P(Defaulted, ConnectLimitsTest,
                         ::testing::Values(SLimitReply{kFreqMax, "-1", FreqMax, 6e9},
                                           SLimitReply{kFreqMax, "1e999", FreqMax, 6e9},
                                           SLimitReply{kFreqMax, "0", FreqMax, 6e9},
                                           SLimitReply{kFreqMin, "-1", FreqMin, 25e6},
                                           SLimitReply{kSweepPoints, "0", SweepPoints, 5001},
                                           SLimitReply{kListPoints, "-2501", ListPoints, 2501},
                                           SLimitReply{kAttenuation, "-10", Attenuation, 0},
                                           // A least limit above the greatest: both keep their defaults.
                                           SLimitReply{kFreqMin, "1e300", FreqMin, 25e6},
                                           SLimitReply{kFreqMin, "1e300", FreqMax, 6e9},
                                           SLimitReply{kPowerMin, "1e300", PowerMin, -40},
                                           SLimitReply{kPowerMin, "1e300", PowerMax, 13},
                                           // A count of points that is not whole.
                                           SLimitReply{kSweepPoints, "0.5", SweepPoints, 5001},
                                           SLimitReply{kListPoints, "2.5", ListPoints, 2501}));

// In range, in an instrument's own number form: taken.
INSTANTIATE_TEST_SUITE_P(Taken, ConnectLimitsTest,
                         ::testing::Values(SLimitReply{kArbRate, "+1.50000000E+08", ArbRateMax, 1.5e8},
                                           SLimitReply{kPeriodMax, "0.5", PeriodMax, 0.5},
                                           SLimitReply{kPowerMin, "-90", PowerMin, -90},
                                           SLimitReply{kFreqMin, "0", FreqMin, 0},
                                           SLimitReply{kAttenuation, "30", Attenuation, 30},
                                           // A pair in order, the simulator's greatest (20 GHz) kept.
                                           SLimitReply{kFreqMin, "+2.00000000E+09", FreqMin, 2e9},
                                           SLimitReply{kFreqMin, "+2.00000000E+09", FreqMax, 20e9},
                                           SLimitReply{kPeriodMin, "42", PeriodMin, 42},
                                           SLimitReply{kSweepPoints, "2001", SweepPoints, 2001},
                                           SLimitReply{kListPoints, "0", ListPoints, 0},
                                           SLimitReply{kArbRate, "0.01", ArbRateMax, 0.01}));

} // namespace connect_limits
