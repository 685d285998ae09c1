// Vector modulation: digital modulation, I/Q adjustment, noise and levelling.
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"

// This switch and the two after it hand their command, the caller's flag and the operator's
// message to SetOnOff and return its result as it is.
int CSCPIDevice::SetDigitalModulationEnabled(bool* on) {
    return SetOnOff("SOURce:DM:STATe", on, "Ошибка включения цифровой коррекции");
}

int CSCPIDevice::SetIQAdjustmentEnabled(bool* on) {
    return SetOnOff("SOURce:DM:IQADjustment:STATe", on, "Ошибка включения коррекции сигнала");
}

int CSCPIDevice::SetNoiseEnabled(bool* on) {
    return SetOnOff("SOURce:RADio:ARB:NOISe:STATe", on,
                    "Ошибка включения генерации белого шума генератора сигналов");
}

// From here to SetNoiseCarrierToNoise the numeric setters differ only in the arguments given to
// SetNumber, so a change to how numbers are handled belongs there and not in one of them.
int CSCPIDevice::SetIQGainBalance(double* value) {
    return SetNumber("SOURce:DM:IQADjustment:GAIN", value, 3, "dB",
                     "Ошибка установки значения рассогласования коэффициента усиления между I и Q каналами");
}

int CSCPIDevice::SetIQQuadratureSkew(double* value) {
    return SetNumber("SOURce:DM:IQADjustment:QSKew", value, 2, "",
                     "Ошибка установки значения рассогласования фазы между I и Q каналами");
}

int CSCPIDevice::SetIQSkew(double* value) {
    return SetNumber("SOURce:DM:IQADjustment:SKEW", value, 12, "s",
                     "Ошибка установки значения задержки между I и Q каналами");
}

int CSCPIDevice::SetIQIOffset(double* value) {
    return SetNumber("SOURce:DM:IQADjustment:IOFFset", value, 3, "%",
                     "Ошибка установки постоянного смещения в I канале");
}

int CSCPIDevice::SetIQQOffset(double* value) {
    return SetNumber("SOURce:DM:IQADjustment:QOFFset", value, 3, "%",
                     "Ошибка установки постоянного смещения в Q канале");
}

int CSCPIDevice::SetIQDelay(double* value) {
    return SetNumber("SOURce:DM:IQADjustment:DELay", value, 12, "s",
                     "Ошибка установки задержки формируемого сигнала");
}

int CSCPIDevice::SetBasebandFrequencyOffset(double* offset) {
    return SetNumber("SOURce:RADio:ARB:BASeband:FREQuency:OFFSet", offset, 4, "Hz",
                     "Ошибка установки смещения I/Q каналов по частоте относительно несущего сигнала");
}

int CSCPIDevice::SetNoiseCarrierToNoise(double* ratio) {
    return SetNumber("SOURce:RADio:ARB:NOISe:CN", ratio, 1, "dB",
                     "Ошибка установки отношения сигнал/шум для белого шума");
}

// The flag is read for the command and, on success, overwritten from the reply, so it must point
// to a valid bool. When SetKeyword fails it keeps the caller's value.
int CSCPIDevice::SetIQPolarity(bool* inverted) {
    std::string reply;
    if (SetKeyword("SOURce:DM:POLarity:ALL", *inverted ? "INVert" : "NORMal", reply,
                   "Ошибка включения инверсии в Q канале") == -1)
        return -1;
    // The reply may hold the long or the short form of the keyword, so both are compared after
    // upper-casing: "inv" and "INVert" give true. Other text, "NORM" included, gives false.
    const std::string upper = scpi::UpperAnsi(reply);
    *inverted = upper == "INVERT" || upper == "INV";
    return FLastResult;
}

// No CompletionCheck follows the write, as one does in UploadSequence, so the result is that of
// WriteOrReport alone.
int CSCPIDevice::CalibrateIQ() {
    return WriteOrReport("CALibration:IQ:DC", "Ошибка запуска I/Q калибровки");
}

int CSCPIDevice::SearchPowerOnce() {
    return WriteOrReport("SOURce:POWer:ALC:SEARch ONCE", "Ошибка поиска мощности");
}

int CSCPIDevice::SetALCMode(int mode) {
    struct SRow {
        const char* Auto;
        const char* Search;
        const char* Reference;
        const char* State;
    };
    // The row index is the mode. Rows 0 and 1 keep STATe ON and differ in AUTO alone; rows 2 and 3
    // turn the search ON with STATe OFF and differ in the reference alone.
    static const SRow rows[] = {{"ON", "OFF", "FIXed", "ON"},
                                {"OFF", "OFF", "FIXed", "ON"},
                                {"OFF", "ON", "FIXed", "OFF"},
                                {"OFF", "ON", "RMS", "OFF"}};
    // A mode outside 0 to 3 takes row 1 instead of reading past the table: mode 7 sends AUTO OFF,
    // SEARch OFF, REFerence FIXed, STATe ON.
    const SRow& row = rows[(mode >= 0 && mode <= 3) ? mode : 1];
    const char* const message = "Ошибка установки режима работы АРМ";
    std::string reply;
    // The chain sends the settings in this order and stops at the first failure. Nothing is rolled
    // back, so the settings before it may already be in force.
    if (SetKeyword("SOURce:POWer:ALC:AUTO", row.Auto, reply, message) == -1 ||
        SetKeyword("SOURce:POWer:ALC:SEARch", row.Search, reply, message) == -1 ||
        SetKeyword("SOURce:POWer:ALC:SEARch:REFerence", row.Reference, reply, message) == -1 ||
        SetKeyword("SOURce:POWer:ALC:STATe", row.State, reply, message) == -1)
        return -1;
    return FLastResult;
}

int CSCPIDevice::SetALCOptimization(int mode) {
    const char* const message = "Ошибка установки режима оптимизации АРМ";
    std::string reply;
    // Both optimizations are sent OFF before one is sent ON, so going from harmonics to noise does
    // not ask for the two together.
    if (SetKeyword("SOURce:POWer:HARMonics:STATe", "OFF", reply, message) == -1 ||
        SetKeyword("SOURce:POWer:NOISe:STATe", "OFF", reply, message) == -1)
        return -1;
    if (mode == 1)
        return SetKeyword("SOURce:POWer:HARMonics:STATe", "ON", reply, message);
    if (mode == 2)
        return SetKeyword("SOURce:POWer:NOISe:STATe", "ON", reply, message);
    // A mode other than 1 or 2 ends here with both left OFF.
    return FLastResult;
}

int CSCPIDevice::SetALCBandwidth(int* bandwidth) {
    // Entry 0 repeats NARRow because the automatic mode still sends a bandwidth keyword after AUTO
    // ON.
    static const char* const keywords[] = {"NARRow", "NARRow", "MIDDle", "WIDE"};
    const int row = (*bandwidth >= 0 && *bandwidth <= 3) ? *bandwidth : 1;
    const char* const message = "Ошибка установки полосы АРМ";
    std::string autoReply, reply;
    if (SetKeyword("SOURce:POWer:ALC:BANDwidth:AUTO", row == 0 ? "ON" : "OFF", autoReply, message) == -1 ||
        SetKeyword("SOURce:POWer:ALC:BANDwidth", keywords[row], reply, message) == -1)
        return -1;
    const std::string upperAuto = scpi::UpperAnsi(autoReply);
    const std::string upper = scpi::UpperAnsi(reply);
    // The automatic answer outranks the keyword: an AUTO reply of "1" gives 0 whatever bandwidth
    // came back, while "0" with "MIDD" gives 2. An unknown bandwidth keyword leaves the caller's
    // number unchanged.
    if (upperAuto == "ON" || upperAuto == "1")
        *bandwidth = 0;
    else if (upper == "NARR" || upper == "NARROW")
        *bandwidth = 1;
    else if (upper == "MIDD" || upper == "MIDDLE")
        *bandwidth = 2;
    else if (upper == "WIDE")
        *bandwidth = 3;
    return FLastResult;
}
