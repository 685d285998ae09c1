// Expansion of list segments into frequency and power points.
#include "list/ListPoints.h"

#include "AddressSpaceLimit.h"
#include "ListTestSegments.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using KestList::BuildListPoints;
using KestList::ExpandListSegment;

// Checks how list segments become parallel frequency and power arrays, first one segment at a time
// and then as whole tables. A table of cases runs single segments through ExpandListSegment with
// an optional power clamp and compares the points one by one. Later tests fill the arrays up to a
// maximum, build lists from used and unused segments, and ask for totals beyond the int range. The
// output vectors are often reused between calls, so the results also show whether old points are
// replaced or kept.
struct ExpandCase {
    const char* name;
    SListPoint seg;
    double limit; // software power limit, NaN when off
    // Expected output after expansion; a count of zero or less still expects one point, at the
    // start values.
    std::vector<double> freqs, pows;
};

TEST(ListPoints, ExpandTable) {
    const double off = std::numeric_limits<double>::quiet_NaN();
    // The log decades case has a stop/start ratio of 1e4 over 4 intervals, so each step multiplies
    // by 10. The power limit case clamps point by point: the ramp keeps its 1 dB steps up to 5 and
    // then stays flat, where clamping the stop value first would give steps of 0.5.
    const ExpandCase cases[] = {
        {"one point", ListSeg(1, 5e6, 9e6, -3, 7), off, {5e6}, {-3}},
        {"zero points", ListSeg(0, 5e6, 9e6, -3, 7), off, {5e6}, {-3}},
        {"negative points", ListSeg(-3, 5e6, 9e6, -3, 7), off, {5e6}, {-3}},
        {"log from 0 Hz", ListSeg(4, 0, 3e9, 0, 0, 0), off, {0, 0, 0, 3e9}, {0, 0, 0, 0}},
        {"log decades", ListSeg(5, 1e6, 1e10, 0, 0, 0), off, {1e6, 1e7, 1e8, 1e9, 1e10}, {0, 0, 0, 0, 0}},
        {"log negative ratio", ListSeg(3, 1e6, -1e6, 0, 0, 0), off, {1e6, 0, -1e6}, {0, 0, 0}},
        {"power limit",
         ListSeg(11, 1e9, 1e9, 0, 10),
         5,
         {1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9},
         {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5}},
        {"linear", ListSeg(3, 1e9, 2e9, 0, -10), off, {1e9, 1.5e9, 2e9}, {0, -5, -10}},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double limit = c.limit;
        const KestList::PowerClamp clamp = [limit](double v) {
            return !std::isnan(limit) && v > limit ? limit : v;
        };
        // Stale values that the true argument must discard; if they were kept, the size checks
        // below would fail.
        std::vector<double> f{1, 2}, p{3, 4};
        ExpandListSegment(c.seg, true, 2501, clamp, f, p);
        ASSERT_EQ(f.size(), c.freqs.size());
        ASSERT_EQ(p.size(), c.pows.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            // The tolerance is relative, so an expected 0 Hz must be met exactly, and a NaN from a
            // logarithm fails too.
            EXPECT_NEAR(f[i], c.freqs[i], std::abs(c.freqs[i]) * 1e-12) << i;
            EXPECT_NEAR(p[i], c.pows[i], 1e-9) << i;
        }
        EXPECT_EQ(f.back(), c.freqs.back()); // the last point is the exact stop
    }
}

TEST(ListPoints, CutKeepsWholeRangeAndNeverExceedsMaximum) {
    std::vector<double> f(2000, 1.0), p(2000, 0.0);
    // Passing false appends: 2000 points are present, so 501 of the 1000 requested fit, and they
    // are spread from start to stop in steps of 1e9 / 500 = 2e6.
    ExpandListSegment(ListSeg(1000, 1e9, 2e9, 0, 0), false, 2501, nullptr, f, p);
    ASSERT_EQ(f.size(), 2501u);
    ASSERT_EQ(p.size(), 2501u);
    EXPECT_EQ(f[2000], 1e9);
    EXPECT_EQ(f[2500], 2e9);
    EXPECT_NEAR(f[2001], 1e9 + 2e6, 1e-3); // 500 intervals over the whole range
    // The arrays are already full, so this append adds nothing.
    ExpandListSegment(ListSeg(10, 1e9, 2e9, 0, 0), false, 2501, nullptr, f, p);
    EXPECT_EQ(f.size(), 2501u);
}

TEST(ListPoints, BuildReportsLimitedAndFillsEmptyList) {
    std::vector<SListPoint> table(2, ListSeg(2000, 1e9, 2e9, 0, 0));
    std::vector<double> f, p;
    // The two segments ask for 4000 points, more than 2501, hence true.
    EXPECT_TRUE(BuildListPoints(table, 2501, -130, nullptr, f, p));
    EXPECT_EQ(f.size(), 2501u);
    table[1].Used = 0;
    EXPECT_FALSE(BuildListPoints(table, 2501, -130, nullptr, f, p));
    EXPECT_EQ(f.size(), 2000u);
    table[0].Used = 2; // any non-zero value ticks the segment
    EXPECT_FALSE(BuildListPoints(table, 2501, -130, nullptr, f, p));
    EXPECT_EQ(f.size(), 2000u);
    table[0].Used = 0;
    EXPECT_FALSE(BuildListPoints(table, 2501, -130, nullptr, f, p));
    EXPECT_EQ(f, std::vector<double>{0});
    EXPECT_EQ(p, std::vector<double>{-130});
    // A maximum of 0 wins over the single filler point, and the old contents are still cleared.
    EXPECT_FALSE(BuildListPoints(table, 0, -130, nullptr, f, p));
    EXPECT_TRUE(f.empty());
    EXPECT_TRUE(p.empty());
}

TEST(ListPoints, RequestedTotalIn64Bits) {
    const std::vector<SListPoint> table(3, ListSeg(INT_MAX, 1e9, 2e9, 0, 0));
    // The total is 6442450941; widening one factor first keeps the expected product from
    // overflowing int.
    EXPECT_EQ(KestList::RequestedListPoints(table), 3 * std::int64_t(INT_MAX));
    std::vector<double> f, p;
    EXPECT_TRUE(BuildListPoints(table, 2501, -130, nullptr, f, p));
    EXPECT_EQ(f.size(), 2501u);
}

// However large a list the caller allows (an instrument may report any
// number), a list keeps at most the 100,001 points of a full table, and its
// arrays reserve no more.
TEST(ListPoints, AListKeepsNoMoreThanAFullTableWhateverItsMaximum) {
    // Set before any expansion: 1e9 doubles would take 8 GB per array.
    p9ktest::AddressSpaceLimit bounded;
    ASSERT_TRUE(bounded.Set());
    for (const double most : {1e9, 1e12, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(most);
        const std::vector<SListPoint> table{ListSeg(1000000000, 1e9, 2e9, -10, -10),
                                            ListSeg(INT_MAX, 3e9, 4e9, 0, 0)};
        std::vector<double> f, p;
        EXPECT_TRUE(BuildListPoints(table, most, -130, nullptr, f, p));
        EXPECT_EQ(f.size(), 100001u);
        EXPECT_EQ(p.size(), 100001u);
        EXPECT_LE(f.capacity(), 100001u);
        EXPECT_LE(p.capacity(), 100001u);
        // The first segment alone fills the list, so the last point is its stop and the second
        // segment adds nothing.
        EXPECT_EQ(f.back(), 2e9);
        ExpandListSegment(table[1], true, most, nullptr, f, p);
        EXPECT_EQ(f.size(), 100001u);
        EXPECT_EQ(f.back(), 4e9);
    }
}

TEST(ListPoints, DoubleToIntClamps) {
    // Fractions truncate toward zero; a plain cast of NaN or an out-of-range double would be
    // undefined behaviour.
    const std::pair<double, int> cases[] = {{2.9, 2},          {-2.9, -2},        {1e300, INT_MAX},
                                            {-1e300, INT_MIN}, {std::nan(""), 0}, {501, 501}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(KestList::ListDoubleToInt(in), out) << in;
}

} // namespace
