#pragma once
// Records exchanged with the instrument layer.
#include <QString>

// The most list-sweep points until an instrument reports its own.
constexpr double kDefaultMaxListPoints = 2501;

// One entry of the instrument's error queue.
struct SSCPIError {
    QString Text; // the message between the quotes
    int Code = 0; // the number before the first comma
};

// One message text.
struct SError {
    QString Text;
};

// One pulse of a pulse packet. The train operation reads Tau (on time, s)
// and Period (start of this pulse to the start of the next, s); Q is the
// ratio period / duration as entered, never recomputed from the other two;
// only enabled pulses belong to the packet's duration.
struct SPulse {
    double Tau = 1e-6;
    double Period = 1e-5;
    double Q = 10;
    bool Enabled = true;
};
