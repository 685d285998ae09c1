#pragma once
// Records exchanged with the instrument layer.
#include <QString>

// One entry of the instrument's error queue.
struct SSCPIError {
    QString Text; // the message between the quotes
    int Code = 0; // the number before the first comma
};

// One message text.
struct SError {
    QString Text;
};

// One pulse of a pulse train as the pulse-packet editor fills it. The train
// operation reads Width (on time, s) and Period (start of this pulse to the
// start of the next, s).
struct SPulse {
    double Width = 0;
    double Period = 0;
    double Reserved1 = 0;
    double Reserved2 = 0;
};
