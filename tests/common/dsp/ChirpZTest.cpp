// Chirp-Z transforms against scipy.signal.czt.
#include "PythonPeer.h"
#include "dsp/ChirpZ.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

using Fourier::CChirpZTransform;
using Fourier::complex_vector;
using p9ktest::TempFolder;

namespace {

// One chirp-Z call: N input values, M output values, a the first frequency and b the step between
// outputs, both in cycles per sample. Output k lies at a + k * b, so {64, 10, 0.1, 0.01} reads
// 0.10, 0.11 ... 0.19.
struct CztCase {
    int N, M;
    double a, b;
};

// The first case walks the whole circle in N steps, which makes it a plain DFT. The others take a
// negative start, far more outputs than inputs (7 in, 300 out, running past 0.5), a single value
// in and out, and a single output from 33 inputs.
const CztCase kCztCases[] = {{16, 16, 0.0, 1.0 / 16}, {64, 10, 0.1, 0.01}, {100, 37, -0.2, 0.0123},
                             {7, 300, 0.45, 0.001},   {1, 1, 0.3, 0.1},    {33, 1, 0.25, 0.5}};

// scipy's czt(x, m=M, w=exp(-+2j pi b), a=exp(+-2j pi a))/N for every case
// and both directions, in the order of the cases, forward first.
std::vector<double> ScipyReference(const std::vector<complex_vector>& inputs) {
    TempFolder dir;
    std::string script = "import numpy as np\nfrom scipy.signal import czt\ncases = [\n";
    char line[200];
    for (std::size_t i = 0; i < std::size(kCztCases); ++i) {
        script += " (np.array([";
        for (const auto& v : inputs[i]) {
            // 17 significant digits bring a double back exactly, so both sides transform the same
            // input bits. Two such numbers with their text stay far below the 200 characters of
            // the buffer.
            std::snprintf(line, sizeof line, "complex(%.17g, %.17g),", v.real(), v.imag());
            script += line;
        }
        // N is not handed over: the script takes it from x.size when it divides.
        std::snprintf(line, sizeof line, "]), %d, %.17g, %.17g),\n", kCztCases[i].M, kCztCases[i].a,
                      kCztCases[i].b);
        script += line;
    }
    // With s = -1 the term for x[n] is exp(-2j pi n (a + k b)), the forward sign; s = 1 gives the
    // inverse. Each output prints as its real and then its imaginary part. The M of the cases add
    // up to 365, so the peer prints 365 * 2 directions * 2 = 1460 numbers.
    script += R"PY(]
for x, m, a, b in cases:
    for s in (-1, 1):
        y = czt(x, m=m, w=np.exp(2j * s * np.pi * b), a=np.exp(-2j * s * np.pi * a)) / x.size
        print(" ".join("%r %r" % (float(v.real), float(v.imag)) for v in y))
)PY";
    return peer::Numbers(peer::RunPython(dir, script));
}

} // namespace

TEST(ChirpZTransform, MatchesScipyInBothDirections) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<complex_vector> inputs;
    for (const CztCase& c : kCztCases) {
        complex_vector x(static_cast<std::size_t>(c.N));
        for (auto& v : x)
            v = {d(gen), d(gen)};
        inputs.push_back(x);
    }
    const std::vector<double> ref = ScipyReference(inputs);
    // Runs through the reference without a reset between cases or directions. The loops below must
    // therefore keep the order of the script: case, direction, k.
    std::size_t at = 0;
    CChirpZTransform czt; // one object: the tables must follow every change, the direction included
    for (std::size_t i = 0; i < std::size(kCztCases); ++i) {
        const CztCase& c = kCztCases[i];
        for (bool inverse : {false, true}) {
            std::vector<double> re(static_cast<std::size_t>(c.M)), im(static_cast<std::size_t>(c.M));
            EXPECT_EQ(
                czt.Transform(c.a, c.b, inputs[i], static_cast<unsigned>(c.M), re.data(), im.data(), inverse),
                0);
            for (int k = 0; k < c.M; ++k, at += 2) {
                // Ends the test before a read past the end, for instance when the peer failed and
                // printed too little.
                ASSERT_LT(at + 1, ref.size());
                EXPECT_NEAR(re[k], ref[at], 1e-10) << "case " << i << " inverse " << inverse << " k " << k;
                EXPECT_NEAR(im[k], ref[at + 1], 1e-10)
                    << "case " << i << " inverse " << inverse << " k " << k;
            }
            // The real overload: 2|X[k]|/N of the real parts.
            std::vector<double> real(static_cast<std::size_t>(c.N)),
                amplitudes(static_cast<std::size_t>(c.M));
            for (int n = 0; n < c.N; ++n)
                real[n] = inputs[i][n].real();
            // The same real values with zero imaginary parts. Their complex transform is the
            // yardstick for the real overload; the factor 2 makes up for a real wave sharing its
            // amplitude between +f and -f.
            complex_vector realInput(real.begin(), real.end());
            std::vector<double> re2(static_cast<std::size_t>(c.M)), im2(static_cast<std::size_t>(c.M));
            czt.Transform(c.a, c.b, realInput, static_cast<unsigned>(c.M), re2.data(), im2.data(), inverse);
            czt.Transform(c.a, c.b, static_cast<unsigned>(c.N), real.data(), static_cast<unsigned>(c.M),
                          amplitudes.data(), inverse);
            for (int k = 0; k < c.M; ++k)
                EXPECT_NEAR(amplitudes[k], 2 * std::hypot(re2[k], im2[k]), 1e-12);
        }
    }
    // Numbers left over would mean that the script and the loops disagree about the output counts.
    EXPECT_EQ(at, ref.size());
}

TEST(ChirpZTransform, WholeCircleIsTheDftOverN) {
    const int N = 16;
    complex_vector x(N);
    for (int n = 0; n < N; ++n)
        x[n] = {std::cos(0.3 * n * n), std::sin(1.7 * n)};
    std::vector<double> re(N), im(N);
    CChirpZTransform czt;
    // Start 0 and step 1/N put output k at k/N, the frequency of DFT bin k. The sum below is
    // undivided, hence the division by N in the comparison.
    czt.Transform(0.0, 1.0 / N, x, N, re.data(), im.data(), false);
    for (int k = 0; k < N; ++k) {
        std::complex<double> dft = 0;
        for (int n = 0; n < N; ++n)
            dft += x[n] * std::polar(1.0, -2 * std::numbers::pi * n * k / N);
        EXPECT_NEAR(re[k], dft.real() / N, 1e-12);
        EXPECT_NEAR(im[k], dft.imag() / N, 1e-12);
    }
}

TEST(ChirpZTransform, CosineOfAmplitudeOneReadsOneAtItsFrequency) {
    // The outputs lie at 0.10 + 0.01 k, so the wave's frequency 0.13 is met exactly at k = 3.
    std::vector<double> x(64);
    for (int n = 0; n < 64; ++n)
        x[n] = std::cos(2 * std::numbers::pi * 0.13 * n);
    std::vector<double> amplitudes(10, -1);
    CChirpZTransform czt;
    EXPECT_EQ(czt.Transform(0.1, 0.01, 64, x.data(), 10, amplitudes.data(), false), 0);
    // Not exactly 1: 64 samples hold no whole number of periods of 0.13, so the wave's part at
    // -0.13 leaks in. It adds about 0.0071 - 0.018j to 1, whose magnitude is 1.0073.
    EXPECT_NEAR(amplitudes[3], 1.007, 5e-4);
    EXPECT_EQ(*std::max_element(amplitudes.begin(), amplitudes.end()), amplitudes[3]);
}

TEST(ChirpZTransform, PreparedTransformsUseTheLastTables) {
    const int N = 20, M = 12;
    std::vector<double> x(N);
    complex_vector cx(N);
    for (int n = 0; n < N; ++n) {
        x[n] = std::sin(0.7 * n) + 0.1 * n;
        cx[n] = x[n];
    }
    CChirpZTransform czt;
    std::vector<double> re(M), im(M);
    czt.Transform(0.05, 0.02, cx, M, re.data(), im.data(), true);
    // Same parameters as the call before, but with M ahead of N in the argument list. The two
    // short Transform calls below take no parameters and rely on these tables.
    EXPECT_EQ(czt.PrepareIfNeed(0.05, 0.02, M, N, true), 0);
    // 32 is the first power of two that is not below N + M - 1 = 31, the length a convolution of
    // this size needs to avoid wrapping round.
    EXPECT_EQ(czt.L(), 32);
    complex_vector fromReal, fromComplex;
    EXPECT_EQ(czt.Transform(x, fromReal), 0);
    EXPECT_EQ(czt.Transform(cx, fromComplex), 0);
    ASSERT_EQ(fromReal.size(), static_cast<std::size_t>(M));
    // The prepared transforms do not return values divided by N. Multiplying by sqrt(32) / 20,
    // about 0.283, brings them to the scale of the full call.
    const double toN = std::sqrt(32.0) / N;
    for (int k = 0; k < M; ++k) {
        EXPECT_NEAR(fromReal[k].real() * toN, re[k], 1e-12);
        EXPECT_NEAR(fromReal[k].imag() * toN, im[k], 1e-12);
        EXPECT_EQ(fromReal[k], fromComplex[k]);
    }
    // Nothing to transform: nothing is touched.
    double untouched = 5;
    EXPECT_EQ(czt.Transform(0.1, 0.1, 0, x.data(), 1, &untouched, false), 0);
    EXPECT_EQ(czt.Transform(0.1, 0.1, complex_vector(), 1, &untouched, &untouched, false), 0);
    EXPECT_EQ(untouched, 5);
}
