// Frequency, power, sweep, list, trigger and sync-output settings.
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"
#include "core/Translate.h"

#include <cmath>

namespace {
// Modes are 0 fixed, 1 frequency sweep, 2 power sweep, 3 both, 4 list. This gives the frequency
// half of the pair SetSweepMode sends; a mode outside 1, 3 and 4 leaves the frequency fixed.
const char* SweepFrequencyKeyword(int mode) {
    return (mode == 1 || mode == 3 || mode == 4) ? (mode == 4 ? "LIST" : "SWEep") : "FIXed";
}
// The power half of the same pair: mode 1 gives FIXed here and SWEep for frequency, mode 2 the
// reverse. Mode 4 gives LIST in both.
const char* SweepPowerKeyword(int mode) {
    return (mode == 2 || mode == 3 || mode == 4) ? (mode == 4 ? "LIST" : "SWEep") : "FIXed";
}

// The sweep form a mode reply names: 'F' fixed, 'S' sweep, 'L' list, '?'
// none known.
char SweepForm(const std::string& reply) {
    // Folding the case lets one function read both the keyword sent and the reply to it, so that
    // SetSweepMode can compare them. FIX and SWE are matched as prefixes to take the short and the
    // long form alike: "SWE" and "SWEep" both give 'S'. LIST has to match whole.
    const std::string upper = scpi::UpperAnsi(reply);
    if (upper.rfind("FIX", 0) == 0 || upper == "CW")
        return 'F';
    if (upper.rfind("SWE", 0) == 0)
        return 'S';
    return upper == "LIST" ? 'L' : '?';
}

// The mode the two forms the instrument answered make, or -1 when they make
// none (a list on one root only, or a form not known).
int SweepModeOfForms(char frequency, char power) {
    // The list is settled first because it counts only when both roots have it: 'L' with 'F', 'S'
    // or '?' makes no mode.
    if (frequency == 'L' || power == 'L')
        return frequency == power ? 4 : -1;
    if (frequency == '?' || power == '?')
        return -1;
    // Frequency adds 1 and power adds 2, which is how modes 0 to 3 are numbered: 'F' with 'S'
    // gives 2, 'S' with 'S' gives 3.
    return (frequency == 'S' ? 1 : 0) + (power == 'S' ? 2 : 0);
}

// Shared by the trigger slope and the sync-output polarity. A reply that is neither form of the
// word counts as positive.
bool IsNegativeReply(const std::string& reply) {
    const std::string upper = scpi::UpperAnsi(reply);
    return upper == "NEGATIVE" || upper == "NEG";
}
} // namespace

// There is no reply to read, so only the write can fail here. The failure box is raised just when
// an error is pending, but the caller gets -1 either way.
int CSCPIDevice::TriggerImmediate() {
    const int result = WriteCommand("TRIGger:SEQuence:IMMediate");
    if (result == -1 && HasPendingError())
        Report("Ошибка однократного запуска");
    return result;
}

// Has to come before SetFrequency and SetPower, since FSweepMode decides which commands those
// send. Asking for the mode already stored sends nothing and returns 0, with FModeChanged false.
int CSCPIDevice::SetSweepMode(int mode) {
    FModeChanged = mode != FSweepMode;
    FSweepMode = mode;
    FLastResult = -1;
    if (!FModeChanged)
        return 0;
    bool paused = false;
    if (!PauseSweep(&paused))
        return -1;
    // SetAndVerify replaces the text with the instrument's answer. The strings are therefore
    // replies by the time the forms are compared, and the sent keywords are looked up afresh from
    // the mode.
    std::string frequency = SweepFrequencyKeyword(mode);
    FLastResult = SetAndVerify("SOURce:FREQuency:MODE", frequency);
    if (FLastResult == -1)
        return Report("Ошибка установки режима сканирования");
    std::string power = SweepPowerKeyword(mode);
    FLastResult = SetAndVerify("SOURce:POWer:MODE", power);
    if (FLastResult == -1)
        return Report("Ошибка установки режима сканирования");
    // A mode the instrument did not take (it keeps its own and queues the
    // error) is the mode stored: the window shows what the sweep does.
    const char sentFrequency = SweepForm(SweepFrequencyKeyword(mode));
    const char sentPower = SweepForm(SweepPowerKeyword(mode));
    // For example, mode 3 sends SWEep on both roots; if power answers FIX, the forms are 'S' and
    // 'F', held is 1 and FSweepMode becomes 1. Answers that make no mode give -1 and leave the
    // requested mode stored.
    const int held = SweepModeOfForms(SweepForm(frequency), SweepForm(power));
    if (held >= 0 && (SweepForm(frequency) != sentFrequency || SweepForm(power) != sentPower))
        FSweepMode = held;
    ResumeSweep(paused);
    return FLastResult;
}

// The caller's number indexes the table, so the order of the keywords is part of the interface.
// The answer is not handed back.
int CSCPIDevice::SetTriggerSource(int source) {
    static const char* const keywords[] = {"IMMediate", "EXTernal", "BUS"};
    std::string reply;
    return SetKeyword("TRIGger:SEQuence:Source", (source >= 0 && source <= 2) ? keywords[source] : "", reply,
                      "Ошибка установки режима запуска", true);
}

// Mode 1 is manual and any other value asks for AUTO. *mode changes only on a reply that is
// recognised; otherwise it keeps what the caller asked for.
int CSCPIDevice::SetListMode(int* mode) {
    std::string reply;
    if (SetKeyword("SOURce:LIST:MODE", *mode == 1 ? "MANual" : "AUTO", reply,
                   "Ошибка установки момента запуска", true) == -1)
        return -1;
    const std::string upper = scpi::UpperAnsi(reply);
    if (upper == "AUTO")
        *mode = 0;
    else if (upper == "MANUAL" || upper == "MAN")
        *mode = 1;
    return FLastResult;
}

int CSCPIDevice::SetSweepSpacing(int spacing) {
    std::string reply;
    const char* keyword = spacing == 0 ? "LINear" : spacing == 1 ? "LOGarithmic" : "";
    return SetKeyword("SOURce:SWEep:SPACing", keyword, reply, "Ошибка установки типа развертки по частоте",
                      true);
}

// *negative comes back as the slope the instrument answered, which may differ from the one asked
// for.
int CSCPIDevice::SetTriggerSlope(bool* negative) {
    std::string reply;
    if (SetKeyword("TRIGger:SEQuence:SLOPe", *negative ? "NEGative" : "POSitive", reply,
                   "Ошибка установки инверсии сигнала синхровхода", true) == -1)
        return -1;
    *negative = IsNegativeReply(reply);
    return FLastResult;
}

int CSCPIDevice::SetDwellTime(double* dwell) {
    return SetNumber("SOURce:SWEep:DWELl", dwell, 6, "s", "Ошибка установки времени удержания", true);
}

// The arguments mean different things by FSweepMode. In modes 0 and 2 the frequency is fixed and
// only *first is used; in 1 and 3 they are start, stop and number of points. Each value is
// replaced by the one read back.
int CSCPIDevice::SetFrequency(double* first, double* second, double* third) {
    FLastResult = -1;
    if (FSweepMode == 0 || FSweepMode == 2) {
        // Taken before the exchange, so that a count that differs afterwards shows the transport
        // broke during this call.
        const unsigned breaks = FTransportBreaks;
        const double value = ExchangeNumber("SOURce:FREQuency:CW", *first, kFrequencyDecimals, "hz");
        if (std::isnan(value)) {
            // An exchange the transport broke off is a failure whatever the
            // error queue says: the session behind it may be a new
            // connection, whose queue holds nothing.
            if (HasPendingError() || FTransportBreaks != breaks)
                Report("Ошибка установки фиксированной частоты");
            return -1;
        }
        *first = value;
        // Holds the value the instrument answered, not the one asked for.
        FFixedFrequencyHeld = value;
        return FLastResult;
    }
    // In list mode the frequencies come from SetListFrequencies, so nothing is sent and the call
    // fails without a message.
    if (FSweepMode != 1 && FSweepMode != 3)
        return -1;
    // A sweep needs at least one point, so a count of zero is sent as 1, and the caller sees the
    // change.
    if (*third == 0)
        *third = 1;
    *first = static_cast<double>(RoundToInteger(*first));
    *second = static_cast<double>(RoundToInteger(*second));
    bool paused = false;
    if (!PauseSweep(&paused))
        return -1;
    struct SStep {
        const char* Root;
        double* Value;
    };
    // Start goes out before stop. Pairing each root with its caller's pointer lets one loop send
    // the value and store the answer.
    for (const SStep& step :
         {SStep{"SOURce:FREQuency:STARt", first}, SStep{"SOURce:FREQuency:STOP", second}}) {
        const double value = ExchangeNumber(step.Root, *step.Value, kFrequencyDecimals, "Hz");
        if (std::isnan(value)) {
            // Only a pending error ends the call. An exchange that failed without one leaves the
            // caller's rounded value in place and the loop goes on to the next limit.
            if (HasPendingError())
                return Report("Ошибка установки диапазона частот");
            continue;
        }
        *step.Value = value;
    }
    // Zero decimals and no unit, since this is a count. Unlike the limits above, a failure here is
    // reported whether or not an error is pending.
    const double points = ExchangeNumber("SOURce:SWEep:POINts", *third, 0, "");
    if (std::isnan(points)) {
        return Report("Ошибка установки диапазона частот");
    }
    *third = points;
    ResumeSweep(paused);
    return FLastResult;
}

// The counterpart of SetFrequency: power is fixed in modes 0 and 1, where only *first is used, and
// swept in 2 and 3. List mode sends nothing and returns -1.
int CSCPIDevice::SetPower(double* first, double* second, double* third) {
    FLastResult = -1;
    if (FSweepMode == 0 || FSweepMode == 1) {
        // The caller's level becomes the one the instrument answered: a level
        // it refused (keeping its own) is not shown as set.
        std::string text = FormatSCPINumber(*first, 3);
        FLastResult = SetAndVerify("SOURce:POWer:LEVel", text);
        if (FLastResult == -1)
            return Report("Ошибка установки уровня мощности");
        // The text now holds the answer, not the number sent. If it does not read as a finite
        // level, *first stays as the caller gave it, while FFixedLevelHeld still takes the result
        // and so no longer holds a usable level.
        const double taken = scpi::ParseNumber(text, "dBm");
        if (std::isfinite(taken))
            *first = taken;
        FFixedLevelHeld = taken;
        return FLastResult;
    }
    if (FSweepMode != 2 && FSweepMode != 3)
        return -1;
    if (*third == 0)
        *third = 1;
    bool paused = false;
    if (!PauseSweep(&paused))
        return -1;
    // Start and stop must both be answered here: a failed exchange on either ends the call with
    // the failure box, pending error or not.
    for (const auto& [root, value] :
         {std::pair{"SOURce:POWer:STARt", first}, std::pair{"SOURce:POWer:STOP", second}}) {
        const double readBack = ExchangeNumber(root, *value, 3, "dBm");
        if (std::isnan(readBack)) {
            return Report("Ошибка установки диапазона мощности");
        }
        *value = readBack;
    }
    // Frequency and power share one point count. In mode 3 SetFrequency sends it, so it is sent
    // from here only when power alone is swept.
    if (FSweepMode == 2) {
        const double points = ExchangeNumber("SOURce:SWEep:POINts", *third, 0, "");
        if (std::isnan(points)) {
            if (HasPendingError())
                return Report("Ошибка установки диапазона частот");
        } else {
            *third = points;
        }
    }
    ResumeSweep(paused);
    return FLastResult;
}

// Sets a fixed frequency and level without looking at FSweepMode. The frequency comes back as
// answered; the level is passed by value, so the caller does not learn what was taken.
int CSCPIDevice::SetCWFrequencyAndPower(double* frequency, double power) {
    FLastResult = -1;
    bool paused = false;
    if (!PauseSweep(&paused))
        return -1;
    // The level goes out twice, the second time unanswered.
    FFixedLevelHeld = std::numeric_limits<double>::quiet_NaN();
    // FFixedLevelHeld was made NaN just before this and stays so, because the last level sent is
    // not read back. The frequency is read back, so its held value can be kept.
    const double value = ExchangeNumber("SOURce:FREQuency:CW", *frequency, kFrequencyDecimals, "Hz");
    if (std::isnan(value))
        return Report("Ошибка установки фиксированной частоты и мощности");
    *frequency = value;
    FFixedFrequencyHeld = value;
    // The first sending is rounded to three decimals and checked against the reply; the one
    // further down carries up to 15 significant digits. A level of -10.12345 goes out with three
    // decimals first, then as -10.12345.
    std::string text = FormatSCPINumber(power, 3);
    FLastResult = SetAndVerify("SOURce:POWer:LEVel", text);
    if (FLastResult == -1) {
        // Without a pending error there is no box to show, so the sweep is resumed and the failure
        // is told by the return value alone.
        if (HasPendingError())
            return Report("Ошибка установки фиксированной частоты и мощности");
        ResumeSweep(paused);
        return -1;
    }
    char general[64];
    // snprintf follows the C locale and may write a decimal comma, which SCPI reads as a separator
    // between parameters. The loop below turns "-3,5" into "-3.5". The buffer has ample room for
    // 15 digits with sign, point and exponent.
    std::snprintf(general, sizeof general, "%.15g", power);
    std::string powerText = general;
    for (char& c : powerText)
        if (c == ',')
            c = '.';
    FLastResult = WriteCommand("SOURce:POWer:LEVel " + powerText);
    if (FLastResult == -1 && HasPendingError())
        return Report("Ошибка установки фиксированной частоты и мощности");
    ResumeSweep(paused);
    return FLastResult;
}

// Shared by the frequency and power lists: joins the values into one command, so the whole list is
// taken or refused together. The command passed in must end with a space, as nothing is added
// between it and the first value.
int CSCPIDevice::SetList(const char* command, const std::vector<double>& values, unsigned decimals,
                         const char* message, bool setAside) {
    // The instrument's own limit decides; a longer list is refused with the
    // failure box rather than cut short without a word.
    const double limit =
        std::isfinite(FListPointsMax) && FListPointsMax >= 1 ? FListPointsMax : kDefaultMaxListPoints;
    // The limit is the instrument's own when that is finite and at least 1, else
    // kDefaultMaxListPoints. A list of exactly the limit is still sent.
    if (static_cast<double>(values.size()) > limit) {
        FLastResult = -1;
        return Report(message);
    }
    std::string text = command;
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator goes before each value but the first, giving "a, b, c" with no trailing
        // comma.
        if (i)
            text += ", ";
        text += FormatSCPINumber(values[i], decimals);
    }
    // No reply tells of a list the instrument refuses (a point outside its
    // range): it keeps its own and queues an error, which is asked for as a
    // memory command's is, and told with the list's failure message.
    return WriteRefusable(text, message, setAside);
}

int CSCPIDevice::SetListFrequencies(std::vector<double> frequencies) {
    return SetList("SOURce:LIST:FREQuency ", frequencies, kFrequencyDecimals,
                   "Ошибка установки списка частот");
}

// A power list sent by itself passes setAside as true, unlike the one LoadList sends through
// SetPowerList.
int CSCPIDevice::SetListPowers(std::vector<double> powers) {
    return SetPowerList(powers, true);
}

// Exists so that LoadList can choose setAside while the root, decimals and message stay in one
// place.
int CSCPIDevice::SetPowerList(const std::vector<double>& powers, bool setAside) {
    return SetList("SOURce:LIST:POWer ", powers, 3, "Ошибка установки списка мощности", setAside);
}

// Sends both lists within a single pause of the sweep, frequencies first. If those are refused the
// powers are not sent. Once the powers have gone out the sweep is resumed whatever their result,
// which is kept aside to be returned.
int CSCPIDevice::LoadList(const std::vector<double>& frequencies, const std::vector<double>& powers) {
    bool paused = false;
    if (!PauseSweep(&paused))
        return -1;
    if (SetListFrequencies(frequencies) < 0)
        return -1;
    // The frequencies' check left the queue empty.
    const int result = SetPowerList(powers, false);
    ResumeSweep(paused);
    return result;
}

// Picks the root and the message for the output and rejects any number but 0 and 1 with nothing
// sent and no message. The setters below rely on this check and do not repeat it.
int CSCPIDevice::SetSyncOutKeyword(int output, const char* root0, const char* root1, const char* keyword,
                                   std::string& reply, const char* message0, const char* message1) {
    if (output != 0 && output != 1) {
        FLastResult = -1;
        return -1;
    }
    return SetKeyword(output == 0 ? root0 : root1, keyword, reply, output == 0 ? message0 : message1);
}

// The polarity handed back is the one read from the reply, so an instrument that kept its own is
// shown as it is.
int CSCPIDevice::SetSyncOutPolarity(bool* negative, int output) {
    std::string reply;
    if (SetSyncOutKeyword(output, "TRIGger:AUXiliary:OPOLarity", "TRIGger:AUXiliary2:OPOLarity",
                          *negative ? "NEGative" : "POSitive", reply,
                          "Ошибка установки инверсии сигнала синхровыхода",
                          "Ошибка установки инверсии сигнала дополнительного синхровыхода") == -1)
        return -1;
    *negative = IsNegativeReply(reply);
    return FLastResult;
}

// On success *enabled is the state answered; on failure it keeps the state asked for.
int CSCPIDevice::SetSyncOutEnabled(bool* enabled, int output) {
    std::string reply;
    if (SetSyncOutKeyword(output, "TRIGger:AUXiliary:OUTPut:ENABle", "TRIGger:AUXiliary2:OUTPut:ENABle",
                          *enabled ? "ON" : "OFF", reply, "Ошибка включения синхровыхода",
                          "Ошибка включения дополнительного синхровыхода") == -1)
        return -1;
    *enabled = scpi::IsOnUpper(reply);
    return FLastResult;
}

// Takes no output number: only the first output's duration is set here. Seven decimals of a second
// is a step of 0.1 microseconds.
int CSCPIDevice::SetSyncOutDuration(double* duration) {
    return SetNumber("TRIGger:AUXiliary:DURation", duration, 7, "s",
                     "Ошибка установки длительности сигнала синхровыхода");
}

// The mode is a 1-based row of the output's table. For output 0, mode 2 sends POINt, and a reply
// of "POIN" or "POINT" gives 2 again. Mode 0, or one past the table's end, sends ON instead.
int CSCPIDevice::SetSyncOutMode(unsigned* mode, int output) {
    // Long and Short are compared with the reply after it has been put in upper case, so they must
    // be written in capitals or they will not match.
    struct SKeyword {
        const char* Sent;
        const char* Long;
        const char* Short;
    };
    static const SKeyword output0[] = {{"SWEep", "SWEEP", "SWE"},
                                       {"POINt", "POINT", "POIN"},
                                       {"ARB", "ARB", "ARB"},
                                       {"AUXiliary", "AUXILIARY", "AUX"}};
    static const SKeyword output1[] = {{"PULSe", "PULSE", "PULS"},
                                       {"TRIGger", "TRIGGER", "TRIG"},
                                       {"RESTart", "RESTART", "REST"},
                                       {"MARKer1", "MARKER1", "MARKER1"},
                                       {"MARKer2", "MARKER2", "MARKER2"}};
    // An output other than 0 or 1 also lands on the second table, but SetSyncOutKeyword refuses it
    // before anything is sent.
    const SKeyword* table = output == 0 ? output0 : output1;
    // These counts must follow the tables' lengths, since they bound both the lookup of the
    // keyword and the search through the replies.
    const unsigned count = output == 0 ? 4 : 5;
    const char* keyword = (*mode >= 1 && *mode <= count) ? table[*mode - 1].Sent : "ON";
    std::string reply;
    if (SetSyncOutKeyword(output, "TRIGger:AUXiliary:INTerval", "TRIGger:AUXiliary2:INTerval", keyword, reply,
                          "Ошибка установки режима синхровыхода",
                          "Ошибка установки режима дополнительного синхровыхода") == -1)
        return -1;
    const std::string upper = scpi::UpperAnsi(reply);
    // The rows share no words, so at most one matches. With no match *mode keeps the value the
    // caller passed.
    for (unsigned i = 0; i < count; ++i)
        if (upper == table[i].Long || upper == table[i].Short)
            *mode = i + 1;
    return FLastResult;
}

// A failed query leaves its entry to be taken here, and the caller gets only -1. The reply is read
// in hertz.
int CSCPIDevice::GetCWFrequency(double* frequency) {
    const int result = QueryNumber("SOURce:FREQuency:CW", frequency, "hz", 0);
    if (result == -1)
        TakeFailureEntry();
    return result;
}

int CSCPIDevice::GetPowerLevel(double* level) {
    const int result = QueryNumber("SOURce:POWer:LEVel", level, "dBm", 0);
    if (result == -1)
        TakeFailureEntry();
    return result;
}

// Reads the greatest and least pulse period, then the same for the width. It stops at the first
// failure, so limits read before that point have already been stored and the caller must not use
// any of the four on -1.
int CSCPIDevice::GetPulseLimits(double* periodMax, double* periodMin, double* widthMax, double* widthMin) {
    using scpi::ENumberRange;
    struct SPair {
        const char* Root;
        double* Max;
        double* Min;
    };
    for (const SPair& pair : {SPair{":SOURce:MODulation:PULM:INTernal:PERiod", periodMax, periodMin},
                              SPair{":SOURce:MODulation:PULM:INTernal:PWIDth", widthMax, widthMin}}) {
        // The greatest is asked for first and must be above zero, while the least may be zero.
        // Both must be in hand before they can be compared below; equal limits pass.
        if (QueryNumber(pair.Root, pair.Max, "S", 1, ENumberRange::Positive, kPulseDecimals) == -1 ||
            QueryNumber(pair.Root, pair.Min, "S", 2, ENumberRange::NotNegative) == -1)
            return -1;
        // A least duration above the greatest is no instrument's: refused as
        // a limit out of its range is.
        if (*pair.Min > *pair.Max) {
            TakeRefusalOfNumber();
            return -1;
        }
    }
    return 0;
}
