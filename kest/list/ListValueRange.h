#pragma once
// The frequencies and powers a list read from a file may hold.

// By default the family's widest range, the limits the program holds before
// an instrument reports its own; with an instrument connected the caller
// gives the segment dialog's, so no list it cannot take is read.
struct SListValueRange {
    double MinFrequency = 0, MaxFrequency = 1.1e11; // Hz
    double MinPower = -130, MaxPower = 35;          // dBm
};
