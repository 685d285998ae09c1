// Weighting windows against numpy and scipy.
#include "PythonPeer.h"
#include "dsp/WeightWindow.h"

#include <cmath>
#include <gtest/gtest.h>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace weight_window_test {
using namespace WeightWindow;
using p9ktest::TempFolder;

TEST(WeightWindow, HammingAndNuttallMatchNumpyAndScipy) {
    // Covers the single point, where a division by n - 1 would fail, and both odd and even counts.
    const int counts[] = {1, 2, 3, 5, 16, 101, 1000};
    TempFolder dir;
    std::string script = "import numpy as np\nfrom scipy.signal import windows\n";
    // The peer prints the Hamming window and then the Nuttall window for each count, the order in
    // which the loops below read them. numpy's Hamming is divided by 0.54 and scipy's Nuttall has
    // its peak raised from 1 to 2.75, the scales expected of this class.
    for (int n : counts)
        script += "print(' '.join(repr(float(v)) for v in np.hamming(" + std::to_string(n) +
                  ") / 0.54))\nprint(' '.join(repr(float(v)) for v in 2.75 * windows.nuttall(" +
                  std::to_string(n) + ")))\n";
    const std::vector<double> ref = peer::Numbers(peer::RunPython(dir, script));
    std::size_t at = 0;
    CWeightWindow w;
    for (int n : counts) {
        for (ETypeWindow type : {etwHamming, etwBlackmanNuttall}) {
            w.Prepare(type, n, 0, 0, 0, false);
            ASSERT_EQ(w.Count(), n);
            for (int i = 0; i < n; ++i, ++at) {
                ASSERT_LT(at, ref.size());
                EXPECT_NEAR(w.Window(i), ref[at], 1e-12) << "type " << type << " n " << n << " i " << i;
            }
        }
    }
    EXPECT_EQ(at, ref.size());
}

TEST(WeightWindow, SmallWindowsOfTheRules) {
    CWeightWindow w;
    w.Prepare(etwHamming, 5, 0, 0, 0, false);
    // 0.46 / 0.54 = 23 / 27, the Hamming cosine's share once the constant term is 1. Five points
    // take the cosine through a full period, giving 0.148, 1, 1.852, 1, 0.148.
    const double h = 23.0 / 27;
    const double hamming[5] = {1 - h, 1, 1 + h, 1, 1 - h};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(w.Window(i), hamming[i], 1e-15);
    w.Prepare(etwBlackmanNuttall, 3, 0, 0, 0, false);
    // The four Nuttall terms nearly cancel at the edge: 0.3635819 - 0.4891775 + 0.1365995 -
    // 0.0106411 = 0.0003628.
    EXPECT_NEAR(w.Window(0), 2.75 * 0.0003628, 1e-10);
    EXPECT_NEAR(w.Window(2), 2.75 * 0.0003628, 1e-10);
    EXPECT_NEAR(w.Window(1), 2.75, 1e-12);
    // A single point counts as the centre of the window, not as its edge: 1 + 23 / 27 = 1.852.
    w.Prepare(etwHamming, 1, 0, 0, 0, false);
    EXPECT_NEAR(w.Window(0), 1 + h, 1e-15);
    w.Prepare(etwBlackmanNuttall, 1, 0, 0, 0, false);
    EXPECT_NEAR(w.Window(0), 2.75, 1e-12);
}

TEST(WeightWindow, KaiserPlacedAndSized) {
    CWeightWindow w;
    EXPECT_EQ(w.Beta(), 6.0);
    EXPECT_EQ(w.Centre(), 6.0);
    EXPECT_EQ(w.Width(), 6.0);
    // Beta 6, centre 50, width 20. The width is measured at half height, so the value is 0.5 at 40
    // and 60. The window still holds 0.0215 at 20 points from the centre and is 0 from 21 points
    // on.
    w.Prepare(etwKaiser, 101, 6, 50, 20, false);
    EXPECT_NEAR(w.Window(50), 1, 1e-15);
    EXPECT_NEAR(w.Window(40), 0.5, 1e-9);
    EXPECT_NEAR(w.Window(60), 0.5, 1e-9);
    EXPECT_NEAR(w.Window(30), 0.0215, 5e-5);
    EXPECT_NEAR(w.Window(70), 0.0215, 5e-5);
    EXPECT_GT(w.Window(31), w.Window(30));
    EXPECT_EQ(w.Window(29), 0);
    EXPECT_EQ(w.Window(71), 0);
    EXPECT_EQ(w.Window(0), 0);
    EXPECT_EQ(w.Centre(), 50);
}

TEST(WeightWindow, OutsideTheCountAndUnchangedWindows) {
    CWeightWindow w;
    // Before Prepare the window weighs each index with 1, which leaves data unchanged. Once a
    // window is prepared, an index outside its count gives 0 instead.
    for (int i : {-1, 0, 5, 1000})
        EXPECT_EQ(w.Window(i), 1.0) << i;
    w.Prepare(etwHamming, 4, 0, 0, 0, false);
    EXPECT_EQ(w.Window(4), 0.0);
    EXPECT_EQ(w.Window(-1), 0.0);
    // A type value that is none of the known ones clears the window and brings back the weight 1.
    w.Prepare(static_cast<ETypeWindow>(9), 4, 0, 0, 0, false);
    EXPECT_EQ(w.Type(), etwNone);
    EXPECT_EQ(w.Count(), 0);
    EXPECT_EQ(w.Window(7), 1.0);
    // Keeping: a Kaiser window with the same parameters is not recomputed,
    // one with another parameter is.
    w.Prepare(etwKaiser, 101, 6, 50, 20, false);
    const double before = w.Window(45);
    w.Prepare(etwKaiser, 101, 6, 50, 20, true);
    EXPECT_EQ(w.Window(45), before);
    // The last argument permits keeping the window, but the centre has moved to 45, so it is
    // computed again and point 45 becomes the peak.
    w.Prepare(etwKaiser, 101, 6, 45, 20, true);
    EXPECT_EQ(w.Window(45), 1.0);
    w.Prepare(etwHamming, 101, 0, 0, 0, true);
    EXPECT_EQ(w.Type(), etwHamming);
    EXPECT_EQ(w.Centre(), 45); // only a Kaiser window stores its parameters
}

TEST(BesselI0, MatchesScipyWithin2e7) {
    std::vector<double> xs;
    for (double x = -30; x <= 30; x += 0.125)
        xs.push_back(x);
    // Points just below, at and just above 3.75 would show a jump there, and 1e-9 tries the
    // neighbourhood of zero.
    for (double x : {3.7499999, 3.75, 3.7500001, 1e-9})
        xs.push_back(x);
    TempFolder dir;
    p9ktest::WriteFile(dir.File("x.txt"), peer::Lines(xs));
    const std::vector<double> ref = peer::Numbers(peer::RunPython(dir, R"PY(
import sys, numpy as np
from scipy.special import i0
print(" ".join(repr(float(v)) for v in i0(np.loadtxt(sys.argv[1]))))
)PY",
                                                                  p9ktest::ShellQuote(dir.File("x.txt"))));
    ASSERT_EQ(ref.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(BesselI0(xs[i]) / ref[i], 1.0, 2e-7) << xs[i];
}
} // namespace weight_window_test
