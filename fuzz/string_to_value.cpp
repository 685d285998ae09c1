// Number texts from outside (instrument replies, typed and pasted values):
// StringToValue with a random unit and default power, and the separator and
// decimal-mark readers, must never crash or misbehave on any text.
#include "text/NumberText.h"
#include "units/Units.h"

#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // Byte 0: default power; then "text\0units" as UTF-8.
    const int power = static_cast<int8_t>(data[0]);
    const char* p = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    size_t split = 0;
    while (split < n && p[split] != '\0')
        ++split;
    const QString text = QString::fromUtf8(p, static_cast<qsizetype>(split));
    const QString units =
        split < n ? QString::fromUtf8(p + split + 1, static_cast<qsizetype>(n - split - 1)) : QString();

    const long double v = StringToValue(text, units, power);
    if (v == 0 && std::signbit(static_cast<double>(v)))
        __builtin_trap(); // a zero reading is always +0
    (void)KelFactorBySubMultiplyUnit(units);

    const double d = StrToDouble(text);
    (void)RemoveSep(AddSep(text, (data[0] & 1) != 0));
    (void)DoubleToText(d);
    (void)AddSep(d);
    return 0;
}
