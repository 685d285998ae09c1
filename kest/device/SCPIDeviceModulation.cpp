// Analog and pulse modulation.
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"

#include <cmath>
#include <limits>

namespace {
const char* const kPulseSourceMessage = "Ошибка установки инвертирования импульсной модуляции";
const char* const kAnalogMessage = "Ошибка установки параметра аналоговой модуляции";

// The keyword answered is the one set, in its short or long form (in upper
// case): an answer naming another is a refusal, whose queued error the
// status poll tells.
bool AnsweredAs(const std::string& reply, const char* shortForm, const char* longForm) {
    const std::string answer = scpi::UpperAnsi(reply);
    return answer == shortForm || answer == longForm;
}
} // namespace

std::string CSCPIDevice::AnalogModulationRoot(int kind) {
    switch (kind) {
    case 0:
        return "SOURce:MODulation:AM:";
    case 1:
        return "SOURce:MODulation:FM:";
    case 2:
        return "SOURce:MODulation:PM:";
    default:
        return std::string();
    }
}

int CSCPIDevice::SetModulationEnabled(bool* on) {
    std::string reply;
    if (SetKeyword("SOURce:OUTPut:MODulation:STATe", *on ? "ON" : "OFF", reply,
                   "Ошибка включения модуляции") == -1)
        return -1;
    *on = scpi::IsOnUpper(reply);
    return FLastResult;
}

int CSCPIDevice::SetAnalogModulationEnabled(int kind, bool* on) {
    FLastResult = -1;
    const std::string root = AnalogModulationRoot(kind);
    if (root.empty())
        return -1;
    std::string reply;
    if (SetKeyword(root + "STATe", *on ? "ON" : "OFF", reply, "Ошибка включения аналоговой модуляции") == -1)
        return -1;
    *on = scpi::IsOnUpper(reply);
    return FLastResult;
}

int CSCPIDevice::SetAnalogModulationDepth(int kind, double* value) {
    FLastResult = -1;
    const std::string root = AnalogModulationRoot(kind);
    if (root.empty())
        return -1;
    const std::string full = root + (kind == 0 ? "DEPTh:LINear" : "DEViation");
    return SetNumber(full.c_str(), value, 3, "s", kAnalogMessage);
}

int CSCPIDevice::SetAnalogModulationFrequency(int kind, double* frequency) {
    FLastResult = -1;
    const std::string root = AnalogModulationRoot(kind);
    if (root.empty())
        return -1;
    const std::string full = root + "INTernal:FUNCtion:FREQuency";
    return SetNumber(full.c_str(), frequency, 2, "s", "Ошибка установки частота модулирующего сигнала");
}

int CSCPIDevice::SetAnalogModulationDutyCycle(int kind, double* dutyCycle) {
    FLastResult = -1;
    const std::string root = AnalogModulationRoot(kind);
    if (root.empty())
        return -1;
    const std::string full = root + "INTernal:FUNCtion:SHAPe:PULSe:DUTY";
    return SetNumber(full.c_str(), dutyCycle, 1, "s",
                     "Ошибка установки коэффициента заполнения аналоговой модуляции");
}

int CSCPIDevice::SetAnalogModulationShape(int kind, unsigned* shape) {
    FLastResult = -1;
    const std::string root = AnalogModulationRoot(kind);
    if (root.empty())
        return -1;
    static const char* const keywords[] = {"SINE", "TRIangle", "RAMP", "RAMP", "PULSe", "NOISe"};
    const std::string shapeRoot = root + "INTernal:FUNCtion:SHAPe";
    std::string reply;
    if (SetKeyword(shapeRoot, *shape <= 5 ? keywords[*shape] : "SINE", reply, kAnalogMessage) == -1)
        return -1;
    if (*shape == 2 || *shape == 3) {
        std::string rampReply;
        return SetKeyword(shapeRoot + ":RAMP", *shape == 2 ? "POSitive" : "NEGative", rampReply,
                          kAnalogMessage);
    }
    const std::string upper = scpi::UpperAnsi(reply);
    if (upper == "SINE")
        *shape = 0;
    else if (upper == "TRIANGLE" || upper == "TRI")
        *shape = 1;
    else if (upper == "RAMP")
        *shape = 2;
    else if (upper == "PULSE" || upper == "PULS")
        *shape = 4;
    return FLastResult;
}

int CSCPIDevice::DisablePulseModulation() {
    std::string reply;
    if (SetKeyword("SOURce:MODulation:PULM:STATe", "off", reply, "Ошибка включения импульсной модуляции") ==
        -1)
        return -1;
    // Pulses the generator answers on after the switch-off still play (its
    // queued error the status poll tells): the form stays as it was.
    if (scpi::IsOnUpper(reply))
        return FLastResult = -1;
    FPulseMode = 0;
    return FLastResult;
}

int CSCPIDevice::SetExternalPulseModulation(int mode) {
    if (mode != 1)
        return 0;
    FLastResult = -1;
    const char* const message = "Ошибка включения импульсной модуляции";
    std::string reply = "EXTernal";
    FLastResult = SetAndVerify("SOURce:MODulation:PULM:SOURce", reply);
    if (FLastResult == -1 && HasPendingError())
        return Report(message);
    // An answer naming another source is a refusal (the instrument queued
    // its error, which the status poll tells): the form stays as it was.
    const std::string source = scpi::UpperAnsi(reply);
    if (FLastResult != -1 && source != "EXT" && source != "EXTERNAL")
        return FLastResult = -1;
    reply = "ON";
    FLastResult = SetAndVerify("SOURce:MODulation:PULM:STATe", reply);
    if (FLastResult == -1 && HasPendingError())
        return Report(message);
    if (FLastResult != -1 && !scpi::IsOnUpper(reply))
        return FLastResult = -1;
    FPulseMode = 3;
    FLastResult = 0;
    return 0;
}

int CSCPIDevice::SetInternalPulsePolarity(bool normal) {
    std::string reply;
    return SetKeyword("SOURce:MODulation:PULM:INTernal:VIDeo:POLarity", normal ? "normal" : "inverted", reply,
                      "Ошибка установки инвертирования импульсной модуляции");
}

int CSCPIDevice::SetExternalPulsePolarity(bool normal) {
    std::string reply;
    return SetKeyword("SOURce:PULM:EXTernal:POLarity", normal ? "normal" : "inverted", reply,
                      "Ошибка установки инвертирования внешнего источника импульсной модуляции");
}

int CSCPIDevice::SetPeriodicPulse(double* width, double* period, double* ratio) {
    if (SetNumber(":SOURce:MODulation:PULM:INTernal:PERiod", period, kPulseDecimals, "S",
                  "Ошибка установки периода следования импульса периодической импульсной модуляции") == -1)
        return -1;
    if (SetNumber(":SOURce:MODulation:PULM:INTernal:PWIDth", width, kPulseDecimals, "S",
                  "Ошибка установки ширины импульса периодической импульсной модуляции") == -1)
        return -1;
    if (FPulseMode == 1)
        return FLastResult;
    std::string reply;
    if (SetKeyword(":SOURce:MODulation:PULM:SOURce:INTernal", "FRUN", reply, kPulseSourceMessage) == -1 ||
        SetKeyword(":SOURce:MODulation:PULM:SOURce", "INTernal", reply, kPulseSourceMessage) == -1 ||
        SetKeyword(":SOURce:MODulation:PULM:STATe", "ON", reply, kPulseSourceMessage) == -1)
        return -1;
    if (!scpi::IsOnUpper(reply))
        return PulsesRefused();
    // A width far below the period (a denormal read-back) must not give an infinite ratio.
    const double quotient = (*width > 0 && *width <= *period) ? *period / *width : -1;
    *ratio = std::isfinite(quotient) ? quotient : -1;
    FPulseMode = 1;
    return FLastResult;
}

int CSCPIDevice::SetPulseTrain(const std::vector<SPulse>& pulses, double period) {
    std::string reply;
    if (SetKeyword(":SOURce:MODulation:PULM:STATe", "OFF", reply, kPulseSourceMessage) == -1)
        return -1;
    std::string onTimes, offTimes, repetitions;
    double earlier = 0;
    for (size_t i = 0; i < pulses.size(); ++i) {
        const char* separator = i ? ", " : "";
        onTimes += separator + FormatSCPINumber(pulses[i].Tau, kPulseDecimals);
        const double off =
            i + 1 < pulses.size() ? pulses[i].Period - pulses[i].Tau : period - earlier - pulses[i].Tau;
        offTimes += separator + FormatSCPINumber(off, kPulseDecimals);
        repetitions += separator + std::string("1");
        earlier += pulses[i].Period;
    }
    // No list is asked back: one the generator refuses (a time out of its
    // range) is read from its error queue and told with the list's message.
    // The queue is empty after each check, so only the first sets aside.
    if (WriteRefusable(":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime " + offTimes,
                       "Ошибка установки скважности импульсов пакетной импульсной модуляции") == -1 ||
        WriteRefusable(":SOURce:MODulation:PULM:INTernal:TRAin:ONTime " + onTimes,
                       "Ошибка установки ширины импульсов пакетной импульсной модуляции", false) == -1 ||
        WriteRefusable(":SOURce:MODulation:PULM:INTernal:TRAin:REPetition " + repetitions,
                       "Ошибка установки количества повторений пачки импульсов пакетной импульсной модуляции",
                       false) == -1)
        return TrainNotTaken();
    if (FPulseMode != 2) {
        if (SetKeyword(":SOURce:MODulation:PULM:INTernal:TRAin:TRIGger", "FRUN", reply,
                       kPulseSourceMessage) == -1 ||
            SetKeyword(":SOURce:MODulation:PULM:SOURce:INTernal", "PTRain", reply, kPulseSourceMessage) == -1)
            return -1;
        bool trainSource = AnsweredAs(reply, "PTR", "PTRAIN");
        if (trainSource) {
            if (SetKeyword(":SOURce:MODulation:PULM:SOURce", "INTernal", reply, kPulseSourceMessage) == -1)
                return -1;
            trainSource = AnsweredAs(reply, "INT", "INTERNAL");
        }
        if (!trainSource)
            return TrainNotTaken(); // the source refused
        FPulseMode = 2;
    }
    if (SetKeyword(":SOURce:MODulation:PULM:STATe", "ON", reply, kPulseSourceMessage) == -1)
        return -1;
    if (!scpi::IsOnUpper(reply))
        return PulsesRefused();
    return FLastResult;
}

int CSCPIDevice::TrainNotTaken() {
    // The pulses were switched off for the train. A train held is left off:
    // its lists are no longer the ones it played, and the caller sends the
    // train it held again. Any other form plays again as it was.
    if (FPulseMode == 2) {
        FPulseMode = 0;
        return FLastResult = -1;
    }
    std::string reply;
    if (FPulseMode != 0 && IsConnected() && !IsConnectionLost()) {
        if (SetKeyword(":SOURce:MODulation:PULM:STATe", "ON", reply, kPulseSourceMessage) == -1)
            return -1;
        if (!scpi::IsOnUpper(reply))
            return PulsesRefused();
    }
    return FLastResult = -1;
}

int CSCPIDevice::PulsesRefused() {
    // The generator answered its pulses off: it plays none (its queued
    // error the status poll tells), and the form is not taken as sent.
    FPulseMode = 0;
    return FLastResult = -1;
}

int CSCPIDevice::SetSyncGenerator(double* width, double* period) {
    const char* const message = "Ошибка установки параметров синхрогенератора";
    FLastResult = -1;
    FSyncPeriodSet = std::numeric_limits<double>::quiet_NaN();
    std::string text = FormatSCPINumber(*period, kPulseDecimals);
    // Neither value is asked back: one the instrument refuses (out of its
    // range) is read from its error queue and told, and the values stay as
    // the caller gave them.
    if (WriteRefusable(":TRIGger:AUXiliary:PULSe:PERiod " + text, message) == -1)
        return -1;
    double value = scpi::ParseNumber(text, "S");
    if (!std::isnan(value))
        *period = value;
    FSyncPeriodSet = *period;
    text = FormatSCPINumber(*width, kPulseDecimals);
    if (WriteRefusable(":TRIGger:AUXiliary:PULSe:WIDTh " + text, message, false) == -1)
        return -1;
    value = scpi::ParseNumber(text, "S");
    if (!std::isnan(value))
        *width = value;
    return FLastResult;
}
