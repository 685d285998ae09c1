#pragma once
// One pulse of a test packet: duration and period in seconds, their ratio,
// on or off.
#include "device/DeviceRecords.h"

inline SPulse PacketTestPulse(double tau, double period, bool on = true) {
    SPulse p;
    p.Tau = tau;
    p.Period = period;
    p.Q = period / tau;
    p.Enabled = on;
    return p;
}
