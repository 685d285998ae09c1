// Arbitrary-waveform player settings and the waveform memory.
#include "device/SCPIDevice.h"
#include "device/SCPIReply.h"

#include <cmath>

namespace {
// Failure texts that more than one call passes on; a text with a single caller stands in that
// method. kArbEnableMessage serves both SetArbEnabled and SetVectorModulationSource, so a change
// of wording shows in both.
const char* const kArbEnableMessage = "Ошибка включения генератора сигналов";
const char* const kArbTriggerMessage = "Ошибка включения режима генератора сигналов";
const char* const kExtOutputMessage = "Ошибка включения внешнего выхода генератора сигналов";
} // namespace

// Builds the quoted memory argument that SelectWaveform and DeleteWaveform append to their
// commands. A quote inside the name is not escaped here, which is why both run IsSafeMemoryName
// first.
std::string CSCPIDevice::MemoryName(const QString& name) {
    // The catalogue names its entries with their memory prefix, since it
    // alone knows which entry is a sequence; a bare name is guessed from it.
    if (name.startsWith(QStringLiteral("SEQ:")) || name.startsWith(QStringLiteral("WFM1:")))
        return "\"" + scpi::ToAnsi(name) + "\"";
    // The search is case-sensitive and looks anywhere in the name: "burst.seq" becomes
    // "SEQ:burst.seq", while "tone" and "BURST.SEQ" get the WFM1: prefix.
    const bool sequence = name.contains(QStringLiteral(".seq"));
    return std::string("\"") + (sequence ? "SEQ:" : "WFM1:") + scpi::ToAnsi(name) + "\"";
}

// Takes the wanted state in *on and leaves there the state the instrument answered. The order
// depends on the direction: switching off, modulation stops before the player does; switching on,
// the player must have answered before modulation starts.
int CSCPIDevice::SetArbEnabled(bool* on) {
    FLastResult = -1;
    if (!*on && WriteOrReport("SOURce:DM:STATe OFF", kArbEnableMessage) == -1)
        return -1;
    std::string reply;
    if (SetKeyword("RADio:ARB:STATe", *on ? "ON" : "OFF", reply, kArbEnableMessage) == -1)
        return -1;
    *on = scpi::IsOnExact(reply);
    FArbOn = *on;
    // Follows the answer, not the request: a player that was asked to start but reads back as off
    // gets no modulation command. The reply can be sent on as it is because IsOnExact has just
    // accepted it as an "on" word.
    if (*on && WriteOrReport("SOURce:DM:STATe " + reply, kArbEnableMessage) == -1)
        return -1;
    return FLastResult;
}

// Sources are 0 off, 1 internal, 2 external and 3 sum. The two tables are read by the same row:
// the player runs for 1 and 3 and is stopped for 0 and 2. Modulation is switched off before the
// player for source 0, and on after it for the others.
int CSCPIDevice::SetVectorModulationSource(int* source) {
    FLastResult = -1;
    static const char* const states[] = {"OFF", "ON", "OFF", "ON"};
    static const char* const keywords[] = {"INTernal", "INTernal", "EXTernal", "SUM"};
    const int row = (*source >= 0 && *source <= 3) ? *source : 0;
    if (*source == 0 && WriteOrReport("SOURce:DM:STATe OFF", kArbEnableMessage) == -1)
        return -1;
    std::string reply;
    if (SetKeyword("RADio:ARB:STATe", states[row], reply, kArbEnableMessage) == -1)
        return -1;
    FArbOn = scpi::IsOnExact(reply);
    if (*source != 0 && WriteOrReport("SOURce:DM:STATe ON", kArbEnableMessage) == -1)
        return -1;
    if (SetKeyword("SOURce:DM:SOURce", keywords[row], reply,
                   "Ошибка установки источника модулированного сигнала") == -1)
        return -1;
    // Sources 0 and 1 both send INTernal, so the keyword read back cannot tell them apart; FArbOn,
    // taken from the player's reply above, does. Asked for 1 with a player that stayed off, an INT
    // reply gives 0. A reply outside the known words gives 0 too.
    const std::string upper = scpi::UpperAnsi(reply);
    if ((upper == "INTERNAL" || upper == "INT") && FArbOn)
        *source = 1;
    else if (upper == "EXTERNAL" || upper == "EXT")
        *source = 2;
    else if (upper == "SUM")
        *source = 3;
    else
        *source = 0;
    return FLastResult;
}

// Source 0 runs freely, 1 waits for the external input and 2 for the bus. The two tables give the
// trigger source and the continuous type for each, and the replies to both are needed to work out
// the value handed back.
int CSCPIDevice::SetArbTriggerSource(int* source) {
    FLastResult = -1;
    static const char* const sources[] = {"BUS", "EXTernal", "BUS"};
    static const char* const types[] = {"FREE", "TRIGger", "TRIGger"};
    // Refused before anything is sent, and before the value can index the tables.
    if (*source < 0 || *source > 2)
        return Report(kArbTriggerMessage);
    // Kept because the first reply overwrites *source, while the type sent further down must still
    // be the one asked for.
    const int requested = *source;
    std::string reply;
    if (SetKeyword("RADio:ARB:TRIGger:SOURce", sources[requested], reply, kArbTriggerMessage) == -1)
        return -1;
    if (reply == "EXT" || scpi::UpperAnsi(reply) == "EXTERNAL")
        *source = 1;
    else if (reply == "BUS")
        *source = 2;
    if (*source == 0 && SetKeyword("RADio:ARB:TRIGger:TYPE", "CONTinuous", reply, kArbTriggerMessage) == -1)
        return -1;
    if (SetKeyword("RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", types[requested], reply, kArbTriggerMessage) ==
        -1)
        return -1;
    // Source 0 sends BUS as source 2 does, so a "BUS" reply has already turned *source into 2. The
    // FREE type is what sets it back to 0.
    if (reply == "free" || scpi::UpperAnsi(reply) == "FREE")
        *source = 0;
    return FLastResult;
}

// Modes 1 and 2 share the type SADVance and differ in its subtype, so they need a second command;
// mode 3 needs one as well, to make the continuous run wait for a trigger. Mode 0, and any mode
// out of range, sends SINGle alone. If the second command fails, the first has already taken
// effect.
int CSCPIDevice::SetArbRunMode(int mode) {
    const char* const message = "Ошибка включения режима запуска генератора сигналов";
    static const char* const types[] = {"SINGle", "SADVance", "SADVance", "CONTinuous"};
    const int row = (mode >= 0 && mode <= 3) ? mode : 0;
    std::string reply;
    if (SetKeyword("RADio:ARB:TRIGger:TYPE", types[row], reply, message) == -1)
        return -1;
    if (row == 1 || row == 2)
        return SetKeyword("RADio:ARB:TRIGger:TYPE:SADVance:TYPE", row == 1 ? "SINGle" : "CONTinuous", reply,
                          message);
    if (row == 3)
        return SetKeyword("RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", "TRIGger", reply, message);
    return FLastResult;
}

int CSCPIDevice::SetArbSampleRate(double* rate) {
    return SetNumber("RADio:ARB:SCLock:RATE", rate, kArbRateDecimals, "Hz",
                     "Ошибка установки частоты дискретизации генератора сигналов");
}

// Asks for the greatest rate the instrument allows, not the one set. *rate is written only once
// the reply has passed the number check, so a failure leaves the caller's value alone.
int CSCPIDevice::GetArbMaxSampleRate(double* rate) {
    FLastResult = -1;
    if (WriteCommand("RADio:ARB:SCLock:RATE? MAXimum ") == -1) {
        TakeFailureEntry();
        return -1;
    }
    std::string reply;
    FLastResult = ReadResponse(reply);
    if (FLastResult == -1)
        return -1;
    const double value = ReplyNumber(reply, "Hz", scpi::ENumberRange::Positive, kArbRateDecimals);
    // NaN marks a reply refused as a positive number in Hz. ReadResponse has left FLastResult at
    // success by now, so it has to be put back to -1 here.
    if (std::isnan(value))
        return FLastResult = -1;
    *rate = value;
    return FLastResult;
}

// The external output and the modulator are kept in opposite states. The second command goes by
// the state read back: if the output was asked on but stayed off, modulation is switched on.
int CSCPIDevice::SetExtIQOutputEnabled(bool* on) {
    std::string reply;
    if (SetKeyword("SOURce:DM:EXTernal:OUTPut:STATe", *on ? "ON" : "OFF", reply, kExtOutputMessage) == -1)
        return -1;
    *on = scpi::IsOnExact(reply);
    return SetKeyword("SOURce:DM:STATe", *on ? "OFF" : "ON", reply, kExtOutputMessage);
}

int CSCPIDevice::SetExtIQOutputLevel(double* level) {
    return SetNumber("SOURce:DM:EXTernal:OUTPut:LEVel", level, 3, "Vpp",
                     "Ошибка установки уровня сигнала на дифференциальных выходах");
}

int CSCPIDevice::SetExtIQCommonOffset(double* offset) {
    return SetNumber("SOURce:DM:IQADjustment:EXTernal:COFFset", offset, 3, "V",
                     "Ошибка установки постоянного смещения на выходе для генератора сигнала");
}

int CSCPIDevice::SetExtIQIOffset(double* offset) {
    return SetNumber("SOURce:DM:IQADjustment:EXTernal:IOFFset", offset, 4, "V",
                     "Ошибка установки постоянного смещения в I канале для генератора сигнала");
}

int CSCPIDevice::SetExtIQQOffset(double* offset) {
    return SetNumber("SOURce:DM:IQADjustment:EXTernal:QOFFset", offset, 4, "V",
                     "Ошибка установки постоянного смещения в Q канале для генератора сигнала");
}

int CSCPIDevice::SetExtIQCrestFactor(double* crestFactor) {
    return SetNumber("SOURce:DM:EXTernal:CRESt", crestFactor, 2, "DB",
                     "Ошибка установки значения Пик-фактора для генератора сигнала");
}

// The name becomes part of the command text, so it is checked before MemoryName puts it in quotes.
int CSCPIDevice::SelectWaveform(QString name) {
    FLastResult = -1;
    const char* const message = "Ошибка выбора файла генерации";
    if (!scpi::IsSafeMemoryName(name))
        return RefuseUnsafeName(message, name, name);
    return WriteMemoryCommand("SOURce:RADio:ARB:WAVeform " + MemoryName(name), message);
}

// The memory erased from is the one MemoryName picks. A sequence whose bare name lacks ".seq" has
// to be passed with its SEQ: prefix, or the command names WFM1: instead.
int CSCPIDevice::DeleteWaveform(QString name) {
    FLastResult = -1;
    const char* const message = "Ошибка удаления файла генерации";
    if (!scpi::IsSafeMemoryName(name))
        return RefuseUnsafeName(message, name, name);
    return WriteMemoryCommand("MEMory:DELete:NAME " + MemoryName(name), message);
}

// The player is stopped before its memory is erased. The chain ends at the first failure, so a
// refused waveform erase leaves the sequences untouched.
int CSCPIDevice::DeleteAllWaveforms() {
    const char* const message = "Ошибка удаления файла генератора сигналов";
    // The instrument refuses an erase only through its error queue: each step
    // is checked there, so an erase it did not do is told, not taken as done.
    if (WriteMemoryCommand("RADio:ARB:STATe OFF", "Ошибка выключения генератора сигналов") == -1 ||
        WriteMemoryCommand("MEMory:DELete:WFM", message, false) == -1 ||
        WriteMemoryCommand("MEMory:DELete:SEQ", message, false) == -1)
        return -1;
    return 0;
}

// Hands over the reply unparsed. Each failure clears *catalog, so the caller cannot go on showing
// an earlier list.
int CSCPIDevice::GetWaveformCatalog(QString* catalog) {
    std::string reply;
    FLastResult = Query("MEMory:CATalog:WFM", reply);
    if (FLastResult == -1) {
        // A reply that never came is a link gone silent: the error query
        // would wait as long again before the failure is told.
        if (!FReplyMissed)
            TakeFailureEntry();
        catalog->clear();
        return -1;
    }
    // Before a first connect is through, a reply that does not open with
    // the memory's used and free bytes is no catalogue: whatever answered
    // it is no instrument we can speak to.
    if (FFirstConnect && !scpi::IsWaveMemoryCatalogueReply(reply)) {
        // The query itself succeeded, so FLastResult has to be turned into a failure here once the
        // reply has been ended.
        EndReply(reply);
        catalog->clear();
        return FLastResult = -1;
    }
    *catalog = scpi::ToWide(reply);
    return 0;
}
