// Trace averaging, holds and statistics over repeated passes.
#include "PythonPeer.h"
#include "dsp/Accumulation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using p9ktest::TempFolder;

namespace {

constexpr int kAccPoints = 8;
constexpr int kAccPasses = 6;

// The fixed seed makes runs repeatable. The numbers themselves may differ between standard
// libraries, so the tests compute their expectations from the passes and never from literal
// values.
std::vector<std::vector<double>> AccPasses() {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> d(-5, 5);
    std::vector<std::vector<double>> passes(kAccPasses, std::vector<double>(kAccPoints));
    for (auto& p : passes)
        for (double& v : p)
            v = d(gen);
    return passes;
}

// Feeds one pass in chunks of the given size; returns what Process left in the values.
std::vector<double> FeedAccumulation(CAccumulation& acc, std::vector<double> values, int chunk,
                                     std::vector<double>* companions = nullptr) {
    // The last chunk may be shorter: with 8 points, size 3 gives chunks of 3, 3 and 2, and size 5
    // gives 5 and 3.
    for (int offset = 0; offset < kAccPoints; offset += chunk) {
        int at = offset;
        int count = std::min(chunk, kAccPoints - offset);
        // The pointers go to the first value of the chunk, not of the trace; the offset alone
        // tells Process where the chunk belongs. Results are written over the input, which is why
        // this function takes its values by copy.
        acc.Process(kAccPoints, at, count, values.data() + offset,
                    companions ? companions->data() + offset : nullptr);
        EXPECT_EQ(at, offset);
    }
    return values;
}

} // namespace

TEST(Accumulation, AveragingOverFactorPasses) {
    const auto passes = AccPasses();
    CAccumulation acc;
    EXPECT_EQ(acc.GetMode(), amAverage);
    acc.SetFactor(4);
    std::vector<double> expected(kAccPoints, 0);
    for (int p = 0; p < kAccPasses; ++p) {
        // Odd passes come in chunks of 3 and even ones whole, so the result must not depend on how
        // a pass is cut.
        const std::vector<double> got = FeedAccumulation(acc, passes[p], p % 2 ? 3 : kAccPoints);
        // The count grows with the passes and stops at the factor: 1, 2, 3, 4, 4, 4.
        EXPECT_EQ(acc.GetCyclesNumber(), static_cast<unsigned>(std::min(p + 1, 4))) << "pass " << p;
        for (int i = 0; i < kAccPoints; ++i) {
            if (p < 4) {
                // Until the factor is reached the average is the plain mean of the passes so far.
                double sum = 0;
                for (int q = 0; q <= p; ++q)
                    sum += passes[q][i];
                expected[i] = sum / (p + 1);
            } else {
                // From then on each new pass weighs one quarter against the held average: a held 2
                // and a new 6 give (3 * 2 + 6) / 4 = 3.
                expected[i] = (3 * expected[i] + passes[p][i]) / 4;
            }
            EXPECT_NEAR(got[i], expected[i], 1e-12) << "pass " << p << " point " << i;
            double value = 0, companion = 0;
            ASSERT_TRUE(acc.GetAccData(i, value, companion));
            EXPECT_EQ(value, got[i]);
        }
    }
    acc.SetFactor(2);
    // Lowering the factor cuts the count of passes already taken from 4 to 2.
    EXPECT_EQ(acc.GetCyclesNumber(), 2u);
    acc.SetFactor(0);
    // A factor of zero is raised to 1, the smallest one kept.
    EXPECT_EQ(acc.GetFactor(), 1u);
    // Factor 1: values pass through.
    std::vector<double> values = passes[0];
    int offset = 0, count = kAccPoints;
    acc.Process(kAccPoints, offset, count, values.data(), nullptr);
    EXPECT_EQ(values, passes[0]);
}

TEST(Accumulation, HoldsKeepTheCompanionOfTheirPass) {
    const auto passes = AccPasses();
    for (eAccMode mode : {amMinHold, amMaxHold}) {
        CAccumulation acc;
        acc.SetMode(mode);
        std::vector<double> best(kAccPoints), bestCompanion(kAccPoints);
        for (int p = 0; p < kAccPasses; ++p) {
            // The companion names its pass, 100 for the first up to 105 for the last, so a held
            // companion shows which pass its value came from.
            std::vector<double> companions(kAccPoints, 100.0 + p);
            const std::vector<double> got = FeedAccumulation(acc, passes[p], 5, &companions);
            for (int i = 0; i < kAccPoints; ++i) {
                // The first pass is taken whole. The comparison is strict, so in this model an
                // equal value would keep the earlier companion.
                if (p == 0 || (mode == amMinHold ? passes[p][i] < best[i] : passes[p][i] > best[i])) {
                    best[i] = passes[p][i];
                    bestCompanion[i] = 100.0 + p;
                }
                EXPECT_EQ(got[i], best[i]);
                // Process also writes the held companions back over the ones passed in.
                EXPECT_EQ(companions[i], bestCompanion[i]);
                double value = 0, companion = 0;
                ASSERT_TRUE(acc.GetAccData(i, value, companion));
                EXPECT_EQ(value, best[i]);
                EXPECT_EQ(companion, bestCompanion[i]);
            }
        }
    }
}

TEST(Accumulation, VarianceAndDeviationMatchNumpy) {
    const auto passes = AccPasses();
    TempFolder dir;
    std::string data;
    for (const auto& p : passes)
        for (double v : p)
            data += std::to_string(v) + "\n";
    // The statistics of the first k passes, k = 1 .. kAccPasses, as numpy sees them.
    std::vector<double> exact;
    // One number per line, pass after pass, so that reshape(6, 8) in the script gets the passes as
    // rows. Its literals must follow kAccPasses and kAccPoints.
    for (const auto& p : passes)
        for (double v : p)
            exact.push_back(v);
    p9ktest::WriteFile(dir.File("x.txt"), peer::Lines(exact));
    // For each k the script prints two rows, variance and then deviation. ddof=1 divides by k - 1,
    // which is undefined for a single pass, so zeros are printed there as the value expected of
    // the accumulation.
    const std::vector<double> ref = peer::Numbers(peer::RunPython(dir, R"PY(
import sys, numpy as np
x = np.loadtxt(sys.argv[1]).reshape(6, 8)
for k in range(1, 7):
    print(" ".join(repr(float(v)) for v in np.var(x[:k], axis=0, ddof=1)) if k > 1 else " ".join(["0.0"] * 8))
    print(" ".join(repr(float(v)) for v in np.std(x[:k], axis=0, ddof=1)) if k > 1 else " ".join(["0.0"] * 8))
)PY",
                                                                  p9ktest::ShellQuote(dir.File("x.txt"))));
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(2 * kAccPasses * kAccPoints));
    for (eAccMode mode : {amVariance, amDeviation}) {
        CAccumulation acc;
        acc.SetMode(mode);
        for (int p = 0; p < kAccPasses; ++p) {
            const std::vector<double> got = FeedAccumulation(acc, passes[p], 3);
            for (int i = 0; i < kAccPoints; ++i) {
                // Rows alternate, with variance of pass p at 2p and deviation at 2p + 1. Point 3
                // of the deviation for p = 2 is number (4 + 1) * 8 + 3 = 43.
                const double expected = ref[(2 * p + (mode == amDeviation)) * kAccPoints + i];
                // The tolerance is absolute up to 1 and relative above it.
                EXPECT_NEAR(got[i], expected, 1e-12 * std::max(1.0, expected))
                    << "pass " << p << " point " << i;
                double value = -1, companion = 77;
                ASSERT_TRUE(acc.GetAccData(i, value, companion));
                EXPECT_EQ(value, got[i]);
                // No companions were fed, so the caller's variable keeps its 77 although the call
                // succeeds.
                EXPECT_EQ(companion, 77);
            }
        }
    }
}

TEST(Accumulation, ChunkedFillingUntilThePassStartComesAgain) {
    CAccumulation acc;
    acc.SetMode(amMaxHold);
    std::vector<double> values(10, 1.0);
    int offset = 5, count = 5;
    acc.Process(10, offset, count, values.data() + 5, nullptr); // the pass starts at 5
    offset = 0;
    std::vector<double> low(5, -3.0);
    // The first pass began at 5, so it wraps round and covers points 0 to 4 here. Filling ends
    // only when a chunk starts at 5 again, not when offset 0 comes.
    acc.Process(10, offset, count, low.data(), nullptr); // still filling: copied
    EXPECT_EQ(low, std::vector<double>(5, -3.0));
    offset = 5;
    std::vector<double> second(5, 0.5);
    acc.Process(10, offset, count, second.data(), nullptr); // combining now
    // The held 1.0 beats the new 0.5 and replaces it in the caller's values.
    EXPECT_EQ(second, std::vector<double>(5, 1.0));
    double v = 0, c = 0;
    ASSERT_TRUE(acc.GetAccData(0, v, c));
    EXPECT_EQ(v, -3.0);
}

TEST(Accumulation, PointsWithoutAValueTakeTheNextOne) {
    for (eAccMode mode : {amMaxHold, amMinHold, amAverage}) {
        CAccumulation acc;
        acc.SetMode(mode);
        acc.SetFactor(4);
        std::vector<double> first(5, 2.0);
        int offset = 0, count = 5;
        acc.Process(10, offset, count, first.data(), nullptr); // only the first half was filled
        // A value far below any ordinary one: if points 5 to 9 were combined with a leftover zero,
        // the maximum would stay 0 and the average would be halved. The exact -1e300 shows that
        // the first value was simply taken.
        std::vector<double> whole(10, -1e300);
        whole[0] = 2.0;
        count = 10;
        // Offset 0 is where the first pass began, so this chunk ends the filling although half of
        // the trace never got a value.
        acc.Process(10, offset, count, whole.data(), nullptr);
        for (int i = 5; i < 10; ++i) {
            double v = 0, c = 0;
            ASSERT_TRUE(acc.GetAccData(i, v, c));
            EXPECT_EQ(v, -1e300) << "mode " << mode << " point " << i;
            EXPECT_EQ(whole[i], -1e300) << "mode " << mode << " point " << i;
        }
    }
}

TEST(Accumulation, ChunksOutsideTheTraceAndIndicesOutsideTheDataAreRefused) {
    CAccumulation acc;
    acc.SetMode(amMaxHold);
    std::vector<double> values(4, 1.0);
    int offset = 0, count = 4;
    acc.Process(4, offset, count, values.data(), nullptr);
    struct Chunk {
        int offset, count;
    };
    // A start before the trace, a negative count, an end at 5 in a trace of 4, and an offset whose
    // sum with the count overflows int, so a check on that sum could be fooled.
    for (const Chunk& c : {Chunk{-1, 2}, Chunk{0, -2}, Chunk{3, 2}, Chunk{2147483647, 2}}) {
        // 50 is above the held 1.0, so a maximum hold that accepted even part of a chunk would
        // show it in the check after the loop.
        std::vector<double> big(8, 50.0);
        int o = c.offset, n = c.count;
        acc.Process(4, o, n, big.data(), nullptr);
        EXPECT_EQ(big, std::vector<double>(8, 50.0)) << c.offset << "," << c.count;
        EXPECT_EQ(o, c.offset);
        EXPECT_EQ(n, c.count);
    }
    // The refused chunks changed nothing held.
    for (int i = 0; i < 4; ++i) {
        double v = 0, comp = 0;
        ASSERT_TRUE(acc.GetAccData(i, v, comp));
        EXPECT_EQ(v, 1.0);
    }
    double v = 9, comp = 9;
    EXPECT_FALSE(acc.GetAccData(4, v, comp));
    EXPECT_FALSE(acc.GetAccData(-1, v, comp));
    // A refused index leaves both output variables as they were.
    EXPECT_EQ(v, 9);
    EXPECT_EQ(comp, 9);
}

TEST(Accumulation, ModesAndReset) {
    CAccumulation acc;
    EXPECT_EQ(acc.GetFactor(), 1u);
    EXPECT_EQ(acc.GetCyclesNumber(), 1u);
    acc.SetMode(amMaxHold);
    std::vector<double> values(3, 1.0);
    int offset = 0, count = 3;
    acc.Process(3, offset, count, values.data(), nullptr);
    EXPECT_EQ(acc.GetAccDataSize(), 3);
    acc.SetMode(amMaxHold); // the same mode: a reset, the data stay
    EXPECT_EQ(acc.GetAccDataSize(), 3);
    std::vector<double> lower(3, 0.5);
    // The held maximum is still 1.0 in the kept data, yet 0.5 comes back: after a reset the first
    // pass overwrites and is not compared.
    acc.Process(3, offset, count, lower.data(), nullptr); // a reset pass fills
    EXPECT_EQ(lower, std::vector<double>(3, 0.5));
    acc.SetMode(amMinHold); // another mode forgets the data
    EXPECT_EQ(acc.GetAccDataSize(), 0);
    double v = 0, c = 0;
    EXPECT_FALSE(acc.GetAccData(0, v, c));
}
