#pragma once
// The frequencies and powers a list read from a file may hold.

// By default the family's widest range, the limits the program holds before
// an instrument reports its own; the caller widens it by the connected
// instrument's, so any list its segment dialog takes reads back.
struct SListValueRange {
    double MinFrequency = 0, MaxFrequency = 1.1e11; // Hz
    double MinPower = -130, MaxPower = 35;          // dBm
};
