/*
 * Checks running statistics over samples fed one at a time: extremes, mean, sample variance,
 * deviation and a smoothed interval between samples. The fixture replaces the clock with a counter
 * that the tests move by hand, so the expected intervals are known in advance. Each test feeds a
 * CStatStorage and compares the snapshot it returns, where figures that lack enough samples must
 * be NaN.
 */
#include "gui/StatStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace {

std::uint32_t g_tick = 0;
std::uint32_t FakeTicks() {
    return g_tick;
}

class StatStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tick = 0;
        CStatStorage::SetTickSource(&FakeTicks);
    }
    // Takes the fake away again, so that later tests in the process do not run on g_tick.
    void TearDown() override { CStatStorage::SetTickSource(nullptr); }
};

void ExpectEmpty(const SStatInfo& s) {
    for (double v : {s.Min, s.Max, s.Mean, s.Variance, s.Deviation, s.Interval})
        EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(s.Count, 0);
}

TEST_F(StatStorageTest, EmptyOneAndSeveralSamples) {
    CStatStorage st;
    ExpectEmpty(st.GetStatInfo());

    st.AddValue(5);
    SStatInfo s = st.GetStatInfo();
    EXPECT_EQ(s.Min, 5);
    EXPECT_EQ(s.Max, 5);
    EXPECT_EQ(s.Mean, 5);
    // One sample has variance 0 but no deviation, and no interval exists before a second sample.
    EXPECT_EQ(s.Variance, 0);
    EXPECT_TRUE(std::isnan(s.Deviation));
    EXPECT_TRUE(std::isnan(s.Interval));
    EXPECT_EQ(s.Count, 1);

    st.Reset();
    ExpectEmpty(st.GetStatInfo());
    for (double v : {1.0, 0.0, 2.0})
        st.AddValue(v);
    s = st.GetStatInfo();
    EXPECT_EQ(s.Min, 0);
    EXPECT_EQ(s.Max, 2);
    EXPECT_DOUBLE_EQ(s.Mean, 1);
    EXPECT_DOUBLE_EQ(s.Variance, 1);
    EXPECT_DOUBLE_EQ(s.Deviation, 1);
    EXPECT_EQ(s.Count, 3);
}

TEST_F(StatStorageTest, NaNSamplesChangeNothing) {
    CStatStorage st;
    st.AddValue(NAN);
    ExpectEmpty(st.GetStatInfo());
    st.AddValue(3);
    st.AddValue(NAN);
    st.AddValue(5);
    const SStatInfo s = st.GetStatInfo();
    EXPECT_EQ(s.Count, 2);
    EXPECT_DOUBLE_EQ(s.Mean, 4);
    EXPECT_DOUBLE_EQ(s.Variance, 2);
}

TEST_F(StatStorageTest, LargeCloseValuesKeepTheirSpread) {
    CStatStorage st;
    // Distances of 1.5 and 0.5 on both sides of the mean give 5 / 3 with the divisor n - 1.
    // Squares near 1e18 are 128 apart in a double, so subtracting sums of squares would lose this
    // spread.
    for (double v : {1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4})
        st.AddValue(v);
    const SStatInfo s = st.GetStatInfo();
    EXPECT_DOUBLE_EQ(s.Mean, 1e9 + 2.5);
    EXPECT_NEAR(s.Variance, 5.0 / 3.0, 1e-12);
    // Equal values give exactly zero spread.
    CStatStorage same;
    for (int i = 0; i < 10; ++i)
        same.AddValue(0.1);
    EXPECT_EQ(same.GetStatInfo().Variance, 0);
    EXPECT_EQ(same.GetStatInfo().Deviation, 0);
}

TEST_F(StatStorageTest, MeanIntervalStartsAtZeroAndSurvivesTheTickWrap) {
    CStatStorage st;
    g_tick = 0xFFFFFF00u; // 256 ms before the counter wraps
    st.AddValue(1);
    g_tick += 100;
    st.AddValue(2); // interval (0 + 100) / 2
    EXPECT_DOUBLE_EQ(st.GetStatInfo().Interval, 0.05);
    // 156 ms are left before the wrap, so the counter ends at 144.
    g_tick += 300;  // across the wrap
    st.AddValue(3); // (50 + 300) / 2
    EXPECT_DOUBLE_EQ(st.GetStatInfo().Interval, 0.175);
    st.Reset();
    st.AddValue(1);
    g_tick += 40;
    st.AddValue(1);
    EXPECT_DOUBLE_EQ(st.GetStatInfo().Interval, 0.02);
}

} // namespace
