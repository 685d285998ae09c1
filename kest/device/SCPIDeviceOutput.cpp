// Attenuator, reference oscillator, power control and RF output.
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"

#include <cmath>

namespace {
// Each setter here sends a value, asks for it back and overwrites the caller's variable with what
// the instrument answered, so the caller ends up with the setting in force. Most go through
// SetKeyword or SetNumber, which show the given message on failure and leave the outcome in
// FLastResult. The reference source and RF output methods talk to the transport directly, show no
// message and leave FLastResult alone.
const char* const kAttenuatorMessage = "Ошибка установки значения аттенюатора";

} // namespace

// A negative value asks for automatic mode and a value from 0 up for a fixed level: 20 sends AUTO
// OFF, then the level 20, and returns the whole part of the read-back.
int CSCPIDevice::SetAttenuator(int* attenuation) {
    FLastResult = -1;
    std::string reply;
    if (SetKeyword("SOURce:POWer:LEVel:ATTenuation:AUTO", *attenuation < 0 ? "ON" : "OFF", reply,
                   kAttenuatorMessage) == -1)
        return -1;
    const bool automatic = scpi::IsOnUpper(reply);
    // The instrument stayed automatic although a fixed level was asked for. The caller gets a
    // negative value, which stands for automatic here, and no level is sent.
    if (automatic && *attenuation >= 0) {
        *attenuation = -10;
        // SetKeyword left a byte count here, which would read as success.
        FLastResult = -1;
        return Report(kAttenuatorMessage);
    }
    if (*attenuation < 0)
        return FLastResult;
    double value = *attenuation;
    if (SetNumber("SOURce:POWer:LEVel:ATTenuation", &value, 0, "db", kAttenuatorMessage) == -1)
        return -1;
    *attenuation = scpi::IntegerPart(value);
    return FLastResult;
}

int CSCPIDevice::SetAttenuatorStrategy(int* strategy) {
    static const char* const keywords[] = {"DISTortion", "VSWR", "OPTimal", "SAVing"};
    const char* const message = "Ошибка установки стратегии управления аттенюатором";
    std::string reply;
    // An index outside 0 to 3 goes out as DISTortion instead of reading past the table.
    if (SetKeyword("SOURce:POWer:ATTenuation:MODE",
                   (*strategy >= 0 && *strategy <= 3) ? keywords[*strategy] : keywords[0], reply,
                   message) == -1)
        return -1;
    *strategy = 0;
    // The reply may be the long or the short form: "OPT" and "OPTIMAL" both give 2.
    const std::string upper = scpi::UpperAnsi(reply);
    if (upper == "DISTORTION" || upper == "DIST")
        *strategy = 0;
    else if (upper == "VSWR")
        *strategy = 1;
    else if (upper == "OPTIMAL" || upper == "OPT")
        *strategy = 2;
    else if (upper == "SAVING" || upper == "SAV")
        *strategy = 3;
    else {
        FLastResult = -1;
        return Report(message);
    }
    return FLastResult;
}

int CSCPIDevice::SetExternalReferenceFrequency(double* frequency) {
    if (SetNumber("SOURce:ROSCillator:EXTernal:FREQuency", frequency, 2, "Hz",
                  "Ошибка установки частоты опорного генератора") == -1)
        return -1;
    return 0;
}

int CSCPIDevice::SetOvenTune(int* value) {
    double number = *value;
    if (SetNumber("SOURce:ROSCillator:OVEN:TUNE", &number, 0, "",
                  "Ошибка установки значения подстройки внутреннего опорного генератора") == -1)
        return -1;
    *value = scpi::IntegerPart(number);
    return 0;
}

int CSCPIDevice::SetPhaseAdjust(int* value) {
    double number = *value;
    // Trailing zeros are stripped, so 5 goes out as "5", not "5.0".
    if (SetNumber("SOURce:PHASe:ADJust", &number, 1, "",
                  "Ошибка установки смещения фазы выходного сигнала") == -1)
        return -1;
    *value = scpi::IntegerPart(number);
    return FLastResult;
}

int CSCPIDevice::SetPowerControl(bool* external) {
    std::string reply;
    if (SetKeyword("SOURce:POWer:CONTrol", *external ? "EXTernal" : "INTernal", reply,
                   "Ошибка включения внешнего управления мощностью") == -1)
        return -1;
    const std::string upper = scpi::UpperAnsi(reply);
    *external = upper == "EXT" || upper == "EXTERNAL";
    return FLastResult;
}

int CSCPIDevice::SetReferenceSource(bool* external) {
    // The query is sent only if the setting went out whole.
    const bool written =
        WriteCommand(*external ? "ROSCillator:SOURce EXTernal" : "ROSCillator:SOURce INTernal") != -1 &&
        WriteCommand("ROSCillator:SOURce?") != -1;
    if (!written) {
        // A write that failed is a failure whatever the error queue says.
        TakeFailureEntry();
        return -1;
    }
    std::string reply;
    if (ReadResponse(reply) == -1)
        return -1;
    // A reply matching neither source leaves the requested value standing and still returns 0.
    const std::string upper = scpi::UpperAnsi(reply);
    if (upper == "EXTERNAL" || upper == "EXT")
        *external = true;
    else if (upper == "INTERNAL" || upper == "INT")
        *external = false;
    return 0;
}

int CSCPIDevice::SetRFOutput(bool* on) {
    std::string reply;
    if (WriteCommand(*on ? "OUTPut:STATe ON" : "OUTPut:STATe OFF") == -1 ||
        WriteCommand("OUTPut:STATe?") == -1 || ReadResponse(reply) == -1) {
        TakeFailureEntry();
        return -1;
    }
    *on = scpi::IsOnUpper(reply);
    // Updated only after a successful read-back; a failure leaves both FRFOn and *on as they were.
    FRFOn = *on;
    return 0;
}

bool CSCPIDevice::GetRFOutputState() {
    std::string reply;
    if (WriteCommand("OUTPut:STATe?") == -1 || ReadResponse(reply) == -1) {
        TakeFailureEntry();
        // An unanswered query counts as output on, while FRFOn keeps its last known state.
        return true;
    }
    FRFOn = scpi::IsOnUpper(reply);
    return FRFOn;
}
