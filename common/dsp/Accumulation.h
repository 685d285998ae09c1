#pragma once
// Combines repeated passes of a trace point by point: minimum or maximum
// hold with a companion value per point (its frequency, say), averaging over
// a number of passes, variance or standard deviation. A pass may arrive in
// chunks; a pass begins again when a chunk starts at the offset with which
// the current run of passes began.
#include "gui/StatStorage.h"

#include <vector>

enum eAccMode : int { amMinHold = 0, amMaxHold = 1, amAverage = 2, amVariance = 3, amDeviation = 4 };

class CAccumulation {
public:
    CAccumulation();

    // The same mode again resets; another mode forgets the held values.
    void SetMode(eAccMode mode);
    eAccMode GetMode() const { return FMode; }
    // Passes the average works over, 1 to 4294967294 (0 counts as 1).
    void SetFactor(unsigned factor);
    unsigned GetFactor() const { return FFactor; }
    unsigned GetCyclesNumber() const { return FCycles; }
    int GetAccDataSize() const { return FSize; }
    // The next pass starts afresh.
    void Reset();
    // Holds size points, none of them with a value yet.
    void Resize(int size);
    // Feeds count points of a trace of size points from point offset; values
    // (and companions, may be null) become the accumulated results. A chunk
    // outside the trace (negative offset or count, or past size) is ignored.
    void Process(unsigned size, int& offset, int& count, double* values, double* companions);
    // The accumulated value and companion of a point; false (outputs left
    // alone) for an index outside the held points.
    [[nodiscard]] bool GetAccData(int index, double& value, double& companion) const;

private:
    double Statistic(const CStatStorage& stat) const;

    unsigned FFactor = 1;
    unsigned FCycles = 1;
    int FSize = 0;
    eAccMode FMode = amAverage;
    bool FFilling = true;
    bool FFirst = true;
    int FPassStart = 0;
    // NaN marks a point that has no value yet: the next value is taken as it is.
    std::vector<double> FValues;
    std::vector<double> FCompanions;
    std::vector<CStatStorage> FStats;
};
