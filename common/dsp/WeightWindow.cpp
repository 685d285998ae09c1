/*
 * Computes a table of weights once, so that weighting a block later costs one lookup per point.
 * Prepare chooses the formula and stores the values, and Window reads them back, so its answers
 * follow the latest Prepare. The Kaiser branch uses BesselI0 both for the weights and to turn a
 * half-amplitude width into the window's own argument.
 */
#include "dsp/WeightWindow.h"

#include <cmath>
#include <numbers>

namespace WeightWindow {

double BesselI0(double x) {
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 +
               t * (3.5156229 +
                    t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 +
            t * (0.01328592 +
                 t * (0.00225319 +
                      t * (-0.00157565 +
                           t * (0.00916281 + t * (-0.02057706 +
                                                  t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

void CWeightWindow::Prepare(ETypeWindow type, int count, double beta, double centre, double width,
                            bool keepUnchanged) {
    // Needs no table: Window answers 1 from the type alone, while Count() drops to 0.
    if (type != etwHamming && type != etwBlackmanNuttall && type != etwKaiser) {
        FType = etwNone;
        FValues.clear();
        return;
    }
    if (count < 0)
        count = 0;
    if (keepUnchanged && static_cast<int>(FValues.size()) == count && FType == type &&
        (type != etwKaiser || (FBeta == beta && FCentre == centre && FWidth == width)))
        return;
    if (type == etwKaiser) {
        FBeta = beta;
        FCentre = centre;
        FWidth = width;
    }
    FType = type;
    FValues.assign(static_cast<std::size_t>(count), 0.0);
    const double pi = std::numbers::pi;
    const double g = count - 1;
    if (type == etwHamming) {
        // With 5 points g is 4: the cosine is -1 at point 0, giving about 0.148, and 1 at point 2,
        // giving about 1.852. A single point would divide 0 by 0, hence its separate value.
        for (int i = 0; i < count; ++i)
            FValues[i] = count == 1 ? 1.0 + 0.8518518518518519
                                    : 1.0 + 0.8518518518518519 * std::cos(2 * pi * (i - g / 2) / g);
    } else if (type == etwBlackmanNuttall) {
        for (int i = 0; i < count; ++i) {
            const double x = count == 1 ? 0.0 : std::fabs(i - g / 2) / g;
            FValues[i] = 2.75 * (0.3635819 + 0.4891775 * std::cos(2 * pi * x) +
                                 0.1365995 * std::cos(4 * pi * x) + 0.0106411 * std::cos(6 * pi * x));
        }
    } else {
        const double i0beta = BesselI0(FBeta);
        auto K = [&](double x) { return BesselI0(FBeta * std::sqrt(1 - x * x)) / i0beta; };
        // Regula falsi for the point where the window falls to one half.
        double lo = 0, klo = 1, hi = 1, khi = 1 / i0beta, x = 1;
        // K falls from 1 at 0 to 1/I0(beta) at 1. When beta is so small that even the edge keeps
        // one half or more, the loop is skipped and x stays 1.
        for (int step = 0; khi < 0.5 && step < 10; ++step) {
            x = lo + (hi - lo) * (klo - 0.5) / (klo - khi);
            const double kx = K(x);
            if (kx > 0.5) {
                lo = x;
                klo = kx;
            } else {
                hi = x;
                khi = kx;
            }
        }
        for (int i = 0; i < count; ++i) {
            // Half a width from the centre d equals x, where the weight is about one half: with
            // centre 6 and width 6, at point 9.
            const double d = (i - FCentre) * 2 * x / FWidth;
            const double u = d * d;
            // Beyond the edge the weight is 0, which also keeps the root's argument positive.
            FValues[i] = u >= 1 ? 0.0 : BesselI0(FBeta * std::sqrt(1 - u)) / i0beta;
        }
    }
}

double CWeightWindow::Window(int index) const {
    if (FType == etwNone)
        return 1.0;
    if (index < 0 || static_cast<std::size_t>(index) >= FValues.size())
        return 0.0;
    return FValues[static_cast<std::size_t>(index)];
}

} // namespace WeightWindow
