// The rule that keeps a sweep range's start, stop, centre and span together
// as one of them is edited, as the main window (any number of points) and
// the segment dialog (one point too) apply it, and the single-point state.
#include "list/SweepCoupling.h"

#include <gtest/gtest.h>
#include <array>
#include <limits>

namespace sweep_coupling_test {
namespace {

using KestList::CoupleSweep;
using KestList::ESinglePointStep;
using KestList::ESweepEdited;
using KestList::SSweepRange;
using KestList::StepSinglePoint;

constexpr double G = 1e9;
// Passed as both limits in the row without limits. NaN compares false with every number, so it
// cannot act as a bound, and that row expects the remembered values to stay as they were.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// One call of CoupleSweep, with what goes in and what must come out. Shown and remembered values
// are kept apart because a limit can narrow the shown span while the remembered one survives: a
// centre of 1.8 G under a maximum of 2.2 G has 0.4 G of room above it, so a span of 0.8 G is
// shown, yet 1 G stays remembered.
struct CoupleCase {
    const char* name;
    double min, max;
    // With one point the wanted span is 0 whichever field is edited. An edited start or stop
    // leaves both ends alone and only moves the centre onto itself; an edited centre or span puts
    // start and stop on the centre.
    bool onePoint;
    std::array<double, 4> remembered; // start, stop, centre, span
    ESweepEdited edited;
    // The four values at the moment of the edit: the edited one is already new, the other three
    // have not followed yet.
    SSweepRange shown;
    SSweepRange want;
    std::array<double, 4> wantRemembered;
    // After an edited centre or span this is the upper end of the result, even for a downward
    // range: 2.5 G down to 1.5 G gives 2.5 G. After an edited start or stop it is the stop itself,
    // so 3 G down to 1 G gives 1 G.
    double wantSavedStop;
};

TEST(SweepCoupling, Table) {
    // A span that does not fit moves the centre instead of being cut: 3 G around 1 G would start
    // at -0.5 G, so the range begins at the minimum of 5e6, ends at 3.005 G and is centred on
    // 1.505 G. The remembered centre stays at 1 G, because only the edited entry is replaced.
    const CoupleCase cases[] = {
        {"an edited centre keeps the remembered span",
         5e6,
         6 * G,
         false,
         {0.5 * G, 1.5 * G, 1 * G, 1 * G},
         ESweepEdited::Centre,
         {0.5 * G, 1.5 * G, 1.8 * G, 1 * G},
         {1.3 * G, 2.3 * G, 1.8 * G, 1 * G},
         {0.5 * G, 1.5 * G, 1.8 * G, 1 * G},
         2.3 * G},
        {"a centre nearer the maximum than half the span narrows it",
         5e6,
         2.2 * G,
         false,
         {0.5 * G, 1.5 * G, 1 * G, 1 * G},
         ESweepEdited::Centre,
         {0.5 * G, 1.5 * G, 1.8 * G, 1 * G},
         {1.4 * G, 2.2 * G, 1.8 * G, 0.8 * G},
         {0.5 * G, 1.5 * G, 1.8 * G, 1 * G},
         2.2 * G},
        {"a centre below the minimum becomes it with span 0",
         5e6,
         6 * G,
         false,
         {0.5 * G, 1.5 * G, 1 * G, 1 * G},
         ESweepEdited::Centre,
         {0.5 * G, 1.5 * G, 1e6, 1 * G},
         {5e6, 5e6, 5e6, 0},
         {0.5 * G, 1.5 * G, 5e6, 1 * G},
         5e6},
        {"a centre above the maximum becomes it with span 0",
         5e6,
         2.2 * G,
         false,
         {0.5 * G, 1.5 * G, 1 * G, 1 * G},
         ESweepEdited::Centre,
         {0.5 * G, 1.5 * G, 3 * G, 1 * G},
         {2.2 * G, 2.2 * G, 2.2 * G, 0},
         {0.5 * G, 1.5 * G, 2.2 * G, 1 * G},
         2.2 * G},
        {"a span wider than the room below moves the centre up",
         5e6,
         6 * G,
         false,
         {0.5 * G, 1.5 * G, 1 * G, 1 * G},
         ESweepEdited::Span,
         {0.5 * G, 1.5 * G, 1 * G, 3 * G},
         {5e6, 3.005 * G, 1.505 * G, 3 * G},
         {0.5 * G, 1.5 * G, 1 * G, 3 * G},
         3.005 * G},
        {"a span wider than the room above moves the centre down",
         0,
         6 * G,
         false,
         {4 * G, 6 * G, 5 * G, 2 * G},
         ESweepEdited::Span,
         {4 * G, 6 * G, 5 * G, 4 * G},
         {2 * G, 6 * G, 4 * G, 4 * G},
         {4 * G, 6 * G, 5 * G, 4 * G},
         6 * G},
        {"a downward range stays downward",
         5e6,
         6 * G,
         false,
         {2 * G, 1 * G, 1.5 * G, 1 * G},
         ESweepEdited::Centre,
         {2 * G, 1 * G, 2 * G, 1 * G},
         {2.5 * G, 1.5 * G, 2 * G, 1 * G},
         {2 * G, 1 * G, 2 * G, 1 * G},
         2.5 * G},
        {"a start above the stop gives a positive span",
         5e6,
         6 * G,
         false,
         {0.5 * G, 1 * G, 0.75 * G, 0.5 * G},
         ESweepEdited::Start,
         {3 * G, 1 * G, 0.75 * G, 0.5 * G},
         {3 * G, 1 * G, 2 * G, 2 * G},
         {3 * G, 1 * G, 0.75 * G, 0.5 * G},
         1 * G},
        {"an edited stop is remembered as the stop",
         5e6,
         6 * G,
         false,
         {1 * G, 3 * G, 2 * G, 2 * G},
         ESweepEdited::Stop,
         {1 * G, 5 * G, 2 * G, 2 * G},
         {1 * G, 5 * G, 3 * G, 4 * G},
         {1 * G, 5 * G, 2 * G, 2 * G},
         5 * G},
        {"without limits a centre is taken with the shown span",
         kNone,
         kNone,
         false,
         {0, 2, 1, 2},
         ESweepEdited::Centre,
         {0, 2, 30, 4},
         {28, 32, 30, 4},
         {0, 2, 1, 2},
         32},
        {"a power centre near its maximum",
         -130,
         35,
         false,
         {-20, 0, -10, 20},
         ESweepEdited::Centre,
         {-20, 0, 30, 20},
         {25, 35, 30, 10},
         {-20, 0, 30, 20},
         35},
        // The segment dialog with one point.
        {"one point: an edited start is the centre, the span 0",
         0,
         6 * G,
         true,
         {1 * G, 3 * G, 2 * G, 2 * G},
         ESweepEdited::Start,
         {1.5 * G, 3 * G, 2 * G, 2 * G},
         {1.5 * G, 3 * G, 1.5 * G, 0},
         {1.5 * G, 3 * G, 2 * G, 2 * G},
         3 * G},
        {"one point: an edited stop is the centre, the span 0",
         0,
         6 * G,
         true,
         {1 * G, 3 * G, 2 * G, 2 * G},
         ESweepEdited::Stop,
         {1 * G, 2.5 * G, 2 * G, 2 * G},
         {1 * G, 2.5 * G, 2.5 * G, 0},
         {1 * G, 2.5 * G, 2 * G, 2 * G},
         2.5 * G},
        {"one point: a centre below the minimum is taken as it is",
         1 * G,
         6 * G,
         true,
         {1 * G, 3 * G, 2 * G, 2 * G},
         ESweepEdited::Centre,
         {1 * G, 3 * G, 0.5 * G, 2 * G},
         {0.5 * G, 0.5 * G, 0.5 * G, 0},
         {1 * G, 3 * G, 0.5 * G, 2 * G},
         0.5 * G},
        {"one point: an edited span goes back to 0",
         0,
         6 * G,
         true,
         {1 * G, 3 * G, 2 * G, 2 * G},
         ESweepEdited::Span,
         {1 * G, 3 * G, 2 * G, 1 * G},
         {2 * G, 2 * G, 2 * G, 0},
         {1 * G, 3 * G, 2 * G, 0},
         2 * G},
        {"several points in the dialog: a centre near the minimum shrinks the span",
         0,
         6 * G,
         false,
         {1 * G, 3 * G, 2 * G, 2 * G},
         ESweepEdited::Centre,
         {1 * G, 3 * G, 0.6 * G, 2 * G},
         {0, 1.2 * G, 0.6 * G, 1.2 * G},
         {1 * G, 3 * G, 0.6 * G, 2 * G},
         1.2 * G},
    };
    for (const CoupleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // CoupleSweep updates the remembered values in place, so each row works on its own copy of
        // the constant table.
        std::array<double, 4> remembered = c.remembered;
        // No row expects -1, so a call that leaves the saved stop unwritten fails.
        double savedStop = -1;
        const SSweepRange got =
            CoupleSweep(c.edited, c.shown, remembered, c.min, c.max, c.onePoint, savedStop);
        // Compared within a few units in the last place, since products such as 2.3 * G and the
        // sums behind the result may round differently.
        EXPECT_DOUBLE_EQ(got.Start, c.want.Start);
        EXPECT_DOUBLE_EQ(got.Stop, c.want.Stop);
        EXPECT_DOUBLE_EQ(got.Centre, c.want.Centre);
        EXPECT_DOUBLE_EQ(got.Span, c.want.Span);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(remembered[k], c.wantRemembered[k]) << "remembered " << k;
        EXPECT_DOUBLE_EQ(savedStop, c.wantSavedStop);
    }
}

// The steps form one sequence, not independent cases: 201 points give None at the start but
// Restore after a collapse, so reordering the rows changes what they must return.
TEST(SweepCoupling, OnePointCollapsesTheRangeUntilAnotherCountComes) {
    const struct {
        // A double, because a count below 2 need not be whole: 1.7 collapses the range just as 1
        // does, while 2 does not.
        double points;
        ESinglePointStep want;
        bool single;
        // Counts the one-point steps in a row: 1 and then 1.7 give 1 and 2, and the 201 after them
        // sets it back to 0.
        int count;
    } steps[] = {
        {201, ESinglePointStep::None, false, 0},    {1, ESinglePointStep::Collapse, true, 1},
        {1.7, ESinglePointStep::Collapse, true, 2}, {201, ESinglePointStep::Restore, false, 0},
        {2, ESinglePointStep::None, false, 0},      {1, ESinglePointStep::Collapse, true, 1},
    };
    // Declared outside the loop because StepSinglePoint reads and changes both, and each step
    // starts from what the previous one left.
    bool single = false;
    int count = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.points);
        EXPECT_EQ(StepSinglePoint(s.points, single, count), s.want);
        EXPECT_EQ(single, s.single);
        EXPECT_EQ(count, s.count);
    }
}

} // namespace
} // namespace sweep_coupling_test
