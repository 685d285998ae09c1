#pragma once
// Weighting windows over a block of points: rectangular, Hamming (divided by
// 0.54), Blackman-Nuttall (times 2.75) and a Kaiser window placed and sized
// inside the block.
#include <vector>

namespace WeightWindow {

enum ETypeWindow : int { etwNone = 0, etwHamming = 1, etwBlackmanNuttall = 2, etwKaiser = 3 };

// The modified Bessel function of order 0 (polynomial approximations
// 9.8.1 and 9.8.2 of Abramowitz and Stegun, relative error below 2e-7).
double BesselI0(double x);

class CWeightWindow {
public:
    // Computes the window for count points. Kaiser: beta, the centre point
    // and the width at half amplitude in points. With keepUnchanged a window
    // of the same type, count (and Kaiser parameters) is left as it is. Any
    // other type becomes etwNone. A one-point Hamming or Blackman-Nuttall
    // window is its centre value.
    void Prepare(ETypeWindow type, int count, double beta, double centre, double width, bool keepUnchanged);
    // The weight of point index: 1 for etwNone; 0 outside the prepared count.
    double Window(int index) const;

    ETypeWindow Type() const { return FType; }
    int Count() const { return static_cast<int>(FValues.size()); }
    double Beta() const { return FBeta; }
    double Centre() const { return FCentre; }
    double Width() const { return FWidth; }

private:
    ETypeWindow FType = etwNone;
    std::vector<double> FValues;
    double FBeta = 6.0;
    double FCentre = 6.0;
    double FWidth = 6.0;
};

} // namespace WeightWindow
