// Fourier transforms against numpy, on FFTW and on the own code.
#include "PythonPeer.h"
#include "core/KelMessageBox.h"
#include "PromptScript.h"
#include "dsp/FFTLibrary.h"
#include "dsp/Fourier.h"

#include <QString>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

using Fourier::CFourierTransform;
using Fourier::complex_vector;
using p9ktest::TempFolder;
using Torvel::PromptScript;

namespace {

// Chooses the library the transform objects made while it lives load.
class FFTLibraryChoice {
public:
    // The name is refused while a transform object holds the library, as
    // ObjectsShareOneCountedBinding shows. Declare the choice before the transforms it is meant
    // for, and only when earlier ones are gone.
    explicit FFTLibraryChoice(const char* name) { EXPECT_TRUE(Fourier::SetFFTLibraryName(name)); }
    // Locals die in reverse order, so transforms declared after the choice are already destroyed
    // here and the change is accepted. It goes back to the FFTW name, not to whatever was set
    // before, so choices do not nest.
    ~FFTLibraryChoice() { EXPECT_TRUE(Fourier::SetFFTLibraryName("libfftw3.so.3")); }
};

// Plain 8-byte doubles in the machine's own byte order without a header, as numpy's fromfile and
// tofile use them. Real and imaginary parts in turn read as complex128.
void WriteRawDoubles(const std::string& path, const std::vector<double>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 8));
}

// Stops at the first incomplete value. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<double> ReadRawDoubles(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<double> values;
    double v;
    while (in.read(reinterpret_cast<char*>(&v), 8))
        values.push_back(v);
    return values;
}

// 2^16, so the sizes 1, 2, 4 ... 65536 make 17 lengths.
constexpr int kLargestFFT = 65536;

// numpy's orthonormal fft and ifft of the first n values of the input, for
// every power of two n up to kLargestFFT, forward then inverse for each n.
struct NumpyFFTReference {
    // re and im are the input, kept apart as the transforms take them; out holds numpy's results
    // with real and imaginary parts in turn. The sizes add up to 131071, so out has 131071 * 2
    // directions * 2 = 524284 values.
    std::vector<double> re, im, out;
    NumpyFFTReference() {
        TempFolder dir;
        std::mt19937 gen(33);
        std::uniform_real_distribution<double> d(-1, 1);
        std::vector<double> interleaved;
        for (int i = 0; i < kLargestFFT; ++i) {
            re.push_back(d(gen));
            im.push_back(d(gen));
            interleaved.push_back(re.back());
            interleaved.push_back(im.back());
        }
        // The values travel as binary files because half a million numbers as text would be slow
        // to print and parse.
        WriteRawDoubles(dir.File("in.bin"), interleaved);
        peer::RunPython(dir, R"PY(
import sys, numpy as np
x = np.fromfile(sys.argv[1], dtype=np.complex128)
parts = []
n = 1
while n <= x.size:
    parts.append(np.fft.fft(x[:n], norm="ortho"))
    parts.append(np.fft.ifft(x[:n], norm="ortho"))
    n *= 2
np.concatenate(parts).astype(np.complex128).tofile(sys.argv[2])
)PY",
                        p9ktest::ShellQuote(dir.File("in.bin")) + " " +
                            p9ktest::ShellQuote(dir.File("out.bin")));
        out = ReadRawDoubles(dir.File("out.bin"));
    }
};

const NumpyFFTReference& FFTReference() {
    // Built on the first call and kept to the end of the process, so Python runs once however many
    // tests compare with it.
    static const NumpyFFTReference reference;
    return reference;
}

// Largest deviation of the transforms of every size up to largest from numpy's.
double FFTDeviation(CFourierTransform& ft, int largest = kLargestFFT) {
    const NumpyFFTReference& ref = FFTReference();
    double worst = 0;
    // Position in the reference, two doubles per output. Sizes rise from 1 in both places, so a
    // run with a smaller largest compares with the leading part of the same data.
    std::size_t at = 0;
    std::vector<double> outRe(kLargestFFT), outIm(kLargestFFT);
    for (int n = 1; n <= largest; n *= 2) {
        for (bool inverse : {false, true}) {
            ft.Transform(n, ref.re.data(), ref.im.data(), outRe.data(), outIm.data(), inverse);
            for (int k = 0; k < n; ++k, at += 2)
                worst = std::max(
                    {worst, std::fabs(outRe[k] - ref.out[at]), std::fabs(outIm[k] - ref.out[at + 1])});
        }
    }
    // Only the full range uses up the reference; a shorter run stops within it.
    if (largest == kLargestFFT) {
        EXPECT_EQ(at, ref.out.size());
    }
    return worst;
}

// Sets after how long a size gets a measured plan while it lives.
class FFTMeasureAfterChoice {
public:
    // The setting belongs to the process, not to one transform object, so it has to be put back
    // when the test is over.
    explicit FFTMeasureAfterChoice(double seconds) { Fourier::SetFFTMeasureAfter(seconds); }
    ~FFTMeasureAfterChoice() { Fourier::SetFFTMeasureAfter(1.0); }
};

} // namespace

TEST(FourierTransform, MatchesNumpyOnTheLibrary) {
    CFourierTransform ft;
    // Without the library the object would compute with the own code, and the comparison would
    // pass without having tried FFTW.
    ASSERT_TRUE(ft.UsesLibrary());
    EXPECT_LT(FFTDeviation(ft), 1e-12);
}

TEST(FourierTransform, MatchesNumpyOnMeasuredPlans) {
    // A limit of zero seconds is reached by the first transform of a size, so the comparison runs
    // on measured plans.
    FFTMeasureAfterChoice atOnce(0.0);
    CFourierTransform ft;
    ASSERT_TRUE(ft.UsesLibrary());
    // Measuring a size takes a tenth of a second and more from 2^9 up.
    EXPECT_LT(FFTDeviation(ft, 256), 1e-12);
    EXPECT_TRUE(ft.UsesMeasuredPlan());
}

// A size starts on an estimated plan and is measured once its transforms
// have taken the time set; from then on every object's plan of that size
// and direction is measured from its first transform, the other direction
// keeping its own count.
TEST(FourierTransform, ASizeIsMeasuredOnceItsTransformsTookTheirTime) {
    // Two milliseconds: longer than the first transform of 256 values should take, yet reached
    // after a short run of repeats.
    FFTMeasureAfterChoice after(0.002);
    const int n = 256;
    std::vector<double> re(n, 1.0), im(n, 0.0), outRe(n), outIm(n);
    {
        CFourierTransform first;
        ASSERT_TRUE(first.UsesLibrary());
        first.Transform(n, re.data(), im.data(), outRe.data(), outIm.data(), false);
        EXPECT_FALSE(first.UsesMeasuredPlan());
        int transforms = 1;
        // The bound ends the loop if the switch never comes; the expectation after it then fails
        // and prints the count.
        while (!first.UsesMeasuredPlan() && transforms < 1000000) {
            first.Transform(n, re.data(), im.data(), outRe.data(), outIm.data(), false);
            ++transforms;
        }
        EXPECT_TRUE(first.UsesMeasuredPlan()) << transforms;
        // A constant gives its sum / sqrt(n) at 0 and nothing elsewhere.
        EXPECT_NEAR(outRe[0], n / std::sqrt(double(n)), 1e-12);
        EXPECT_NEAR(outRe[1], 0.0, 1e-12);

        // A new object while first is still alive: what was measured for the size and direction is
        // shared, not kept per object.
        CFourierTransform second;
        second.Transform(n, re.data(), im.data(), outRe.data(), outIm.data(), false);
        EXPECT_TRUE(second.UsesMeasuredPlan());
        second.Transform(n, re.data(), im.data(), outRe.data(), outIm.data(), true);
        EXPECT_FALSE(second.UsesMeasuredPlan());
        // Size 512 has used up no time of its own, so it starts on an estimated plan although 256
        // is measured.
        std::vector<double> wide(2 * n, 1.0), magnitudes(2 * n);
        second.Transform(2 * n, wide.data(), magnitudes.data(), false);
        EXPECT_FALSE(second.UsesMeasuredPlan());
    }
    // The name can change only when no object holds the library, which is why first and second
    // live in the block above.
    FFTLibraryChoice none(nullptr);
    CFourierTransform own;
    own.Transform(n, re.data(), im.data(), outRe.data(), outIm.data(), false);
    EXPECT_FALSE(own.UsesMeasuredPlan());
}

TEST(FourierTransform, MatchesNumpyOnTheOwnCode) {
    FFTLibraryChoice none(nullptr);
    CFourierTransform ft;
    // Guards the comparison: a transform still bound to FFTW would match numpy without running the
    // own code.
    ASSERT_FALSE(ft.UsesLibrary());
    EXPECT_LT(FFTDeviation(ft), 1e-12);
}

TEST(FourierTransform, MatchesNumpyOnTheOwnCodeWithNarrowVectors) {
    FFTLibraryChoice none(nullptr);
    // A setting for the whole process. It is turned on again before the result is judged, so later
    // tests run with wide vectors whatever the outcome.
    Fourier::SetFFTWideVectors(false);
    CFourierTransform ft;
    const double deviation = FFTDeviation(ft);
    Fourier::SetFFTWideVectors(true);
    EXPECT_LT(deviation, 1e-12);
}

TEST(FourierTransform, LibraryAndOwnCodeAgreeInEveryOverload) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> d(-10, 10);
    const int n = 1024;
    std::vector<double> re(n), im(n);
    complex_vector c(n);
    for (int i = 0; i < n; ++i) {
        re[i] = d(gen);
        im[i] = d(gen);
        c[i] = {re[i], im[i]};
    }
    // One set of results per overload: magnitudes of a real input, separate real and imaginary
    // parts, magnitudes of a complex input, and a complex vector. The last starts empty and is
    // sized by the transform itself.
    struct Outputs {
        std::vector<double> magReal, outRe, outIm, magComplex;
        complex_vector complex;
    };
    auto run = [&](CFourierTransform& ft, bool inverse) {
        Outputs o{std::vector<double>(n),
                  std::vector<double>(n),
                  std::vector<double>(n),
                  std::vector<double>(n),
                  {}};
        ft.Transform(n, re.data(), o.magReal.data(), inverse);
        ft.Transform(n, re.data(), im.data(), o.outRe.data(), o.outIm.data(), inverse);
        ft.Transform(n, re.data(), im.data(), o.magComplex.data(), inverse);
        ft.Transform(n, c, o.complex, inverse);
        return o;
    };
    for (bool inverse : {false, true}) {
        Outputs a, b;
        {
            CFourierTransform library;
            ASSERT_TRUE(library.UsesLibrary());
            a = run(library, inverse);
        }
        {
            // Declared before the transform so that the transform is built on the own code and
            // destroyed before the name is put back.
            FFTLibraryChoice none(nullptr);
            CFourierTransform own;
            b = run(own, inverse);
        }
        ASSERT_EQ(a.complex.size(), static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            // The inputs reach 10 and an orthonormal transform can raise them by sqrt(n), so the
            // tolerance grows alike: 1e-12 * 10 * 32 = 3.2e-10 for n = 1024.
            EXPECT_NEAR(a.magReal[k], b.magReal[k], 1e-12 * 10 * std::sqrt(n));
            EXPECT_NEAR(a.outRe[k], b.outRe[k], 1e-12 * 10 * std::sqrt(n));
            EXPECT_NEAR(a.outIm[k], b.outIm[k], 1e-12 * 10 * std::sqrt(n));
            EXPECT_NEAR(a.magComplex[k], std::hypot(a.outRe[k], a.outIm[k]), 1e-12 * 10 * std::sqrt(n));
            EXPECT_NEAR(std::abs(a.complex[k] - b.complex[k]), 0, 1e-12 * 10 * std::sqrt(n));
            // Exact, since both overloads ran on the same object with the same input: they may
            // differ only in how the values are packed.
            EXPECT_EQ(a.complex[k], std::complex<double>(a.outRe[k], a.outIm[k]));
        }
    }
}

// The copies to and from the library's buffer run four values a step on
// wide vectors where the processor has them: they must give the bits of the
// plain copies, for any alignment of the caller's arrays, in both
// directions, also when the output overwrites the input.
TEST(FourierTransform, LibraryCopiesGiveTheSameBitsWithAndWithoutWideVectors) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> d(-5, 5);
    struct CopyResult {
        std::vector<double> re, im, magnitudes, inPlaceRe, inPlaceIm;
    };
    auto run = [&](int n, int offset, bool inverse, bool wide, const std::vector<double>& re,
                   const std::vector<double>& im) {
        // Set before the transform object is made, so that its copies run in the chosen way from
        // the start.
        Fourier::SetFFTWideVectors(wide);
        CFourierTransform ft;
        EXPECT_TRUE(ft.UsesLibrary());
        // Arrays starting offset values past a fresh allocation.
        std::vector<double> inRe(re), inIm(im), outRe(n + offset, -1), outIm(n + offset, -1),
            magnitudes(n + offset, -1);
        // Padding in front moves the data by offset * 8 bytes: 8 bytes for offset 1 and 24 for
        // offset 3. The pointers passed below skip it again.
        inRe.insert(inRe.begin(), offset, 0.0);
        inIm.insert(inIm.begin(), offset, 0.0);
        ft.Transform(n, inRe.data() + offset, inIm.data() + offset, outRe.data() + offset,
                     outIm.data() + offset, inverse);
        ft.Transform(n, inRe.data() + offset, magnitudes.data() + offset, inverse);
        // This call writes over its own inputs, so it must come last; the two calls before still
        // need them unchanged.
        ft.Transform(n, inRe.data() + offset, inIm.data() + offset, inRe.data() + offset,
                     inIm.data() + offset, inverse);
        Fourier::SetFFTWideVectors(true);
        return CopyResult{std::vector<double>(outRe.begin() + offset, outRe.end()),
                          std::vector<double>(outIm.begin() + offset, outIm.end()),
                          std::vector<double>(magnitudes.begin() + offset, magnitudes.end()),
                          std::vector<double>(inRe.begin() + offset, inRe.end()),
                          std::vector<double>(inIm.begin() + offset, inIm.end())};
    };
    // Holds one reference throughout. Otherwise the count would drop to zero after each run, and
    // the next run would have to bind the library anew.
    CFourierTransform keepsTheLibraryLoaded;
    // Compares bytes, not values: +0 and -0 count as different here, though == calls them equal.
    auto sameBits = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    // Sizes 1 and 2 are shorter than one step of four values, 4 is exactly one step, and the
    // larger ones take many.
    for (int n : {1, 2, 4, 8, 16, 64, 1024, 4096}) {
        std::vector<double> re(n), im(n);
        for (int i = 0; i < n; ++i) {
            re[i] = d(gen);
            im[i] = d(gen);
        }
        for (int offset : {0, 1, 3})
            for (bool inverse : {false, true}) {
                const CopyResult wide = run(n, offset, inverse, true, re, im);
                const CopyResult narrow = run(n, offset, inverse, false, re, im);
                const std::string where = "n " + std::to_string(n) + ", offset " + std::to_string(offset) +
                                          (inverse ? ", inverse" : ", forward");
                EXPECT_TRUE(sameBits(wide.re, narrow.re)) << where;
                EXPECT_TRUE(sameBits(wide.im, narrow.im)) << where;
                EXPECT_TRUE(sameBits(wide.magnitudes, narrow.magnitudes)) << where;
                EXPECT_TRUE(sameBits(wide.inPlaceRe, wide.re)) << where;
                EXPECT_TRUE(sameBits(wide.inPlaceIm, wide.im)) << where;
                EXPECT_TRUE(sameBits(narrow.inPlaceRe, narrow.re)) << where;
                // Guards against an empty pass: two outputs that were never written would both
                // still be -1 and compare as equal.
                EXPECT_NE(wide.re, std::vector<double>(n, -1.0)) << where;
            }
    }
}

TEST(FourierTransform, SmallCasesOnBothPaths) {
    // The cast gives both list entries the type const char*; with a bare nullptr the type of the
    // list could not be deduced.
    for (const char* library : {"libfftw3.so.3", static_cast<const char*>(nullptr)}) {
        FFTLibraryChoice choice(library);
        CFourierTransform ft;
        const double ones[4] = {1, 1, 1, 1};
        double mag[4] = {-1, -1, -1, -1};
        // Four ones add up to 4, and the orthonormal scale 1 / sqrt(4) makes that 2 at k = 0. In
        // the other outputs the terms cancel.
        ft.Transform(4, ones, mag, false);
        EXPECT_NEAR(mag[0], 2, 1e-15);
        for (int k = 1; k < 4; ++k)
            EXPECT_NEAR(mag[k], 0, 1e-15);
        double outRe = 0, outIm = 0;
        const double re = -2.5, im = 0.75;
        // One value is its own transform with scale 1, so the result must be exact and not merely
        // close.
        ft.Transform(1, &re, &im, &outRe, &outIm, true);
        EXPECT_EQ(outRe, -2.5);
        EXPECT_EQ(outIm, 0.75);
        // Forward then inverse gives the input back.
        complex_vector x = {{1, 2}, {-3, 0.5}, {4, -1}, {0, 0}, {7, 7}, {-1, -2}, {0.25, 3}, {9, -9}};
        complex_vector spectrum, back;
        ft.Transform(8, x, spectrum, false);
        // Both directions scale by 1 / sqrt(n), so the round trip needs no further factor.
        ft.Transform(8, spectrum, back, true);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(std::abs(back[k] - x[k]), 0, 1e-14);
        // Size 0 touches nothing.
        double untouched = 42;
        ft.Transform(0, ones, &untouched, false);
        complex_vector empty;
        ft.Transform(0, empty, empty, false);
        EXPECT_EQ(untouched, 42);
        EXPECT_TRUE(empty.empty());
    }
}

TEST(FourierTransform, SizeThatIsNoPowerOfTwoIsReportedAndTouchesNothing) {
    for (const char* library : {"libfftw3.so.3", static_cast<const char*>(nullptr)}) {
        FFTLibraryChoice choice(library);
        CFourierTransform ft;
        EXPECT_EQ(ft.UsesLibrary(), library != nullptr);
        // The arrays hold 16 values, more than the 12 asked for, and start at 42, so a write
        // anywhere in them shows up below.
        std::vector<double> in(16, 1.0), out(16, 42.0), outIm(16, 42.0);
        complex_vector cout(16, {42, 42});
        PromptScript script;
        // One IDNO for each of the four transforms below: each reports the bad size in a message
        // box, which the script answers in place of a user.
        for (int i = 0; i < 4; ++i)
            script.Reply(IDNO);
        ft.Transform(12, in.data(), out.data(), false);
        ft.Transform(12, in.data(), in.data(), out.data(), outIm.data(), true);
        ft.Transform(12, in.data(), in.data(), out.data(), false);
        ft.Transform(12, complex_vector(12, {1, 0}), cout, false);
        ASSERT_EQ(script.Count(), 4);
        for (const auto& r : script.Requests()) {
            EXPECT_TRUE(r.text.contains(QStringLiteral("IsPowerOf2(size)"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("CFourierTransform::Transform")))
                << r.text.toStdString();
        }
        EXPECT_EQ(out, std::vector<double>(16, 42.0));
        EXPECT_EQ(outIm, std::vector<double>(16, 42.0));
        EXPECT_EQ(cout, complex_vector(16, {42, 42}));
    }
    // A fresh script for the free function cFFT, which makes the check itself and names src.size()
    // in its message instead of size.
    PromptScript script;
    script.Reply(IDNO);
    complex_vector twiddles, out(12, {42, 42});
    Fourier::MakeTwiddles(twiddles, 6);
    Fourier::cFFT(complex_vector(12, {1, 0}), twiddles, out, false);
    ASSERT_EQ(script.Count(), 1);
    EXPECT_TRUE(script.Last().text.contains(QStringLiteral("IsPowerOf2(src.size())")));
    EXPECT_EQ(out, complex_vector(12, {42, 42}));
}

TEST(FourierTransform, MissingLibraryIsReportedOncePerProcessAndTheOwnCodeServes) {
    // The choice accepts a name that cannot be loaded; the failure shows only when a transform
    // object is made.
    FFTLibraryChoice bogus("libp9k-no-such-fft.so.3");
    PromptScript script;
    {
        CFourierTransform a;
        CFourierTransform b;
        EXPECT_FALSE(a.UsesLibrary());
        EXPECT_FALSE(b.UsesLibrary());
        const double ones[2] = {1, 1};
        double mag[2] = {0, 0};
        b.Transform(2, ones, mag, false);
        // Two ones give 2 / sqrt(2), so the object works on the own code although the load failed.
        EXPECT_NEAR(mag[0], std::sqrt(2.0), 1e-15);
    }
    // Made after a and b are gone. The count is still 1 below, so neither a second object nor a
    // later one repeats the message.
    CFourierTransform later;
    ASSERT_EQ(script.Count(), 1);
    EXPECT_EQ(script.Last().text, QStringLiteral("Ошибка загрузки библиотеки FFT.dll"));
    EXPECT_EQ(script.Last().caption, QStringLiteral("Run-time library error"));
    EXPECT_EQ(script.Last().icon, Torvel::PromptIcon::Error);
    EXPECT_TRUE(Fourier::FFTLibraryFailed());
    // The object named later is still alive, so a transform on the own code counts as no
    // reference.
    EXPECT_EQ(Fourier::FFTLibraryReferences(), 0);
}

TEST(FourierTransform, ObjectsShareOneCountedBinding) {
    // Compared relative to the start, so the test does not depend on the count being zero here.
    const int before = Fourier::FFTLibraryReferences();
    {
        CFourierTransform a;
        EXPECT_EQ(Fourier::FFTLibraryReferences(), before + 1);
        {
            CFourierTransform b;
            EXPECT_EQ(Fourier::FFTLibraryReferences(), before + 2);
            // Refused while objects are bound. The choice is left as it was, so nothing has to be
            // put back.
            EXPECT_FALSE(Fourier::SetFFTLibraryName(nullptr));
        }
        EXPECT_EQ(Fourier::FFTLibraryReferences(), before + 1);
    }
    EXPECT_EQ(Fourier::FFTLibraryReferences(), before);
}
