// The command table of the simulated generator: every header the control
// program sends, with the limits and keyword sets the instrument enforces.
#include "Instrument.h"

#include <cmath>

namespace p9ksim {

namespace {

// Common start of the builders below: no value, no handler, and both the command and the query
// form accepted. Each builder then changes just what its kind of header needs.
CommandDef Def(const char* pattern) {
    return CommandDef{HeaderPattern(pattern), {}, {}, {}, true, true};
}

// Fills in a numeric setting and leaves the handler empty, so the generic behaviour serves it. For
// example SWEep:POINts with 1, 100001, 101 and true is a whole number from 1 to 100001 that
// defaults to 101.
CommandDef Num(const char* pattern, double min, double max, double def, bool integer = false) {
    CommandDef d = Def(pattern);
    d.value.type = ValueType::Number;
    d.value.min = min;
    d.value.max = max;
    d.value.def = def;
    d.value.integer = integer;
    return d;
}

// The state is kept as a number, 1 or 0, and code that writes such a setting through Stored() has
// to use the same two values.
CommandDef Bool(const char* pattern, bool def) {
    CommandDef d = Def(pattern);
    d.value.type = ValueType::Bool;
    d.value.def = def ? 1 : 0;
    return d;
}

// Keywords answer in their short upper-case form unless replies name another.
CommandDef Enum(const char* pattern, std::vector<std::string> options, int def = 0,
                std::vector<std::string> replies = {}) {
    // The def argument is a position in options counted from 0, and replies goes by the same
    // positions, so reordering the options means changing both with them.
    CommandDef d = Def(pattern);
    d.value.type = ValueType::Enum;
    d.value.options = std::move(options);
    d.value.replies = std::move(replies);
    d.value.def = def;
    return d;
}

// Takes no default. The limits are meant for each value of the list; maxCount bounds how many
// there are, unless the caller sets listPoints afterwards and the instrument's own maximum
// applies.
CommandDef List(const char* pattern, double min, double max, size_t maxCount, bool integer = false) {
    CommandDef d = Def(pattern);
    d.value.type = ValueType::NumberList;
    d.value.min = min;
    d.value.max = max;
    d.value.maxCount = maxCount;
    d.value.integer = integer;
    return d;
}

// A header with a command form and no query. Without a handler of its own it gets one that does
// nothing, so headers such as ABORt or *WAI are accepted and change no state.
CommandDef Event(
    const char* pattern, Handler h = [](Call&) {}) {
    CommandDef d = Def(pattern);
    d.handler = std::move(h);
    d.queryable = false;
    return d;
}

// A header with a query form alone, which is why the handlers passed here reply without looking at
// unit.query.
CommandDef Query(const char* pattern, Handler h) {
    CommandDef d = Def(pattern);
    d.handler = std::move(h);
    d.settable = false;
    return d;
}

// Both forms reach the same handler, so it must branch on unit.query itself, and it must do its
// own parameter checks because no value limits are recorded.
CommandDef Custom(const char* pattern, Handler h) {
    CommandDef d = Def(pattern);
    d.handler = std::move(h);
    return d;
}

// Checks the parameter count, both bounds included, and queues the error itself: -109 for too few,
// -108 for too many. A caller simply returns on false. It has to run before anything that indexes
// Params(), since those helpers don't check the index.
bool WantParams(Call& c, size_t min, size_t max) {
    if (c.Params().size() < min) {
        c.inst.PushError(-109);
        return false;
    }
    if (c.Params().size() > max) {
        c.inst.PushError(-108);
        return false;
    }
    return true;
}

// Reads parameter i, which must exist, as a whole number within min and max. On failure it queues
// -104 for something that is no number or -222 for one out of range, and leaves out untouched, so
// a caller's preset value survives.
bool IntParam(Call& c, size_t i, int64_t min, int64_t max, int64_t& out) {
    const Param& p = c.Params()[i];
    double v = 0;
    if (p.kind != Param::Kind::Text || !Instrument::ParseNumber(p.text, nullptr, v)) {
        c.inst.PushError(-104);
        return false;
    }
    if (v < static_cast<double>(min) || v > static_cast<double>(max)) {
        c.inst.PushError(-222);
        return false;
    }
    // Rounding comes after the range check, so the limits apply to the number as sent: with a
    // maximum of 255, 254.6 becomes 255 while 255.4 was already refused. As the limits are whole
    // numbers, rounding cannot carry a value past them.
    out = std::llround(v);
    return true;
}

// What a command accepts as a name. Waveform and Sequence also decide what a bare name means and
// refuse the other prefix; with Either a bare name means a waveform.
enum class NameKind { Waveform, Sequence, Either };

// A memory name: "WFM1:name" or "SEQ:name" (prefix in any case) or a bare name.
// Gives the bare name and whether it names a sequence.
bool MemoryName(Call& c, size_t i, NameKind want, std::string& name, bool& sequence) {
    // On failure the error is already queued and name is unchanged, but sequence may have been
    // written, so callers must not use it after a false return.
    const Param& p = c.Params()[i];
    if (p.kind == Param::Kind::Block) {
        c.inst.PushError(-104);
        return false;
    }
    std::string text = p.text;
    // Five characters cover the longer prefix. Only this copy is upper-cased, so the name keeps
    // its case: "wfm1:Tone" gives "Tone".
    const std::string upper = ToUpper(text.substr(0, 5));
    sequence = want == NameKind::Sequence;
    if (upper.rfind("WFM1:", 0) == 0) {
        text.erase(0, 5);
        sequence = false;
    } else if (upper.rfind("SEQ:", 0) == 0) {
        text.erase(0, 4);
        sequence = true;
    }
    // The length is measured after the prefix is gone, so "WFM1:" with nothing behind it is
    // refused as empty and the 256 bytes count the bare name alone.
    bool ok = !text.empty() && text.size() <= 256;
    // Names are put between double quotes in replies without any escaping, so a quote or a control
    // character inside one would break the reply line. The cast keeps bytes from 0x80 up from
    // counting as negative, and thus as control characters, where char is signed.
    for (char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == '"')
            ok = false;
    // A prefix that contradicts the wanted kind is an illegal value (-224), not a missing name
    // (-256), even if something is stored under that name.
    if ((want == NameKind::Waveform && sequence) || (want == NameKind::Sequence && !sequence))
        ok = false;
    if (!ok) {
        c.inst.PushError(-224);
        return false;
    }
    name = std::move(text);
    return true;
}

// Looks up the waveform that parameter i names. A null result means the error is already queued,
// -256 if the name was well formed but nothing is stored under it, so callers return without
// pushing another.
Waveform* ExistingWaveform(Call& c, size_t i) {
    std::string name;
    bool sequence = false;
    if (!MemoryName(c, i, NameKind::Waveform, name, sequence))
        return nullptr;
    Waveform* w = c.inst.Memory().Find(name);
    if (!w)
        c.inst.PushError(-256);
    return w;
}

// A number kept with each stored waveform: "<header> \"WFM1:name\",value" and
// "<header>? \"WFM1:name\"".
CommandDef HeaderValue(const char* pattern, double Waveform::*field, double min, double max) {
    // One handler serves several headers: the pointer to member picks which number of the waveform
    // it reads or writes. The captures are copies, because the handler lives on in the table after
    // this function has returned.
    return Custom(pattern, [field, min, max](Call& c) {
        if (c.unit.query) {
            if (!WantParams(c, 1, 1))
                return;
            if (Waveform* w = ExistingWaveform(c, 0))
                c.Reply(Instrument::FormatNumber(w->*field));
            return;
        }
        if (!WantParams(c, 2, 2))
            return;
        // The waveform is looked up before the number is parsed, so a line with both an unknown
        // name and a bad value reports -256 alone.
        Waveform* w = ExistingWaveform(c, 0);
        if (!w)
            return;
        double v = 0;
        if (c.Params()[1].kind != Param::Kind::Text ||
            !Instrument::ParseNumber(c.Params()[1].text, nullptr, v)) {
            c.inst.PushError(-104);
            return;
        }
        // Both limits are allowed values, and a refused value leaves the waveform's number as it
        // was.
        if (v < min || v > max) {
            c.inst.PushError(-222);
            return;
        }
        w->*field = v;
    });
}

// Builds a definite-length block: "#", the number of length digits, the length, then the raw
// bytes. 1000 bytes start with "#41000" and no bytes at all give "#10". The digit count is a
// single digit, so the form holds up to 999999999 bytes. The data may contain line feeds, so a
// reader must go by the length.
std::string Block(const std::string& data) {
    const std::string len = std::to_string(data.size());
    return "#" + std::to_string(len.size()) + len + data;
}

void AddCommon(std::vector<CommandDef>& t) {
    t.push_back(Query("*IDN", [](Call& c) {
        const Identity& id = c.inst.Id();
        c.Reply(id.maker + "," + id.model + "," + id.serial + "," + id.firmware);
    }));
    t.push_back(Event("*RST", [](Call& c) { c.inst.Reset(); }));
    t.push_back(Event("*CLS", [](Call& c) { c.inst.ClearStatus(); }));
    // Passing true clears the register with the read, so a second query shows just the events
    // latched since the first.
    t.push_back(Query("*ESR", [](Call& c) { c.Reply(std::to_string(c.inst.EventStatus(true))); }));
    // The mask is assigned once both checks have passed, so a wrong count or a value outside 0 to
    // 255 keeps the old one. WantParams stands first because IntParam relies on the parameter
    // being there.
    t.push_back(Custom("*ESE", [](Call& c) {
        int64_t v = 0;
        if (c.unit.query)
            c.Reply(std::to_string(c.inst.eventEnable));
        else if (WantParams(c, 1, 1) && IntParam(c, 0, 0, 255, v))
            c.inst.eventEnable = static_cast<int>(v);
    }));
    t.push_back(Custom("*SRE", [](Call& c) {
        int64_t v = 0;
        if (c.unit.query)
            c.Reply(std::to_string(c.inst.serviceEnable));
        else if (WantParams(c, 1, 1) && IntParam(c, 0, 0, 255, v))
            c.inst.serviceEnable = static_cast<int>(v);
    }));
    t.push_back(Query("*STB", [](Call& c) {
        // Bit value 4 says that the error queue holds something. 32 is added when an enabled event
        // is latched, and 64 sums up whether service is requested. With one queued error, no
        // enabled event and serviceEnable 4, the reply is 4 + 64 = 68.
        int stb = c.inst.Errors().empty() ? 0 : 4;
        // Reads the events without clearing them, so polling the status byte doesn't take them
        // away from a later *ESR?.
        if (c.inst.EventStatus(false) & c.inst.eventEnable)
            stb |= 32;
        // Has to come last, as it tests the bits gathered so far. Bit 64 is not set yet at this
        // point, so having it in the enable mask makes no difference.
        if (stb & c.inst.serviceEnable)
            stb |= 64;
        c.Reply(std::to_string(stb));
    }));
    // Every operation completes before the reply, so "*OPC?" answers at once.
    t.push_back(Custom("*OPC", [](Call& c) {
        // The command form sends no reply; it latches event bit 0, operation complete, which a
        // client then sees through *ESR? or *STB?.
        if (c.unit.query)
            c.Reply("+1");
        else
            c.inst.LatchEvent(1);
    }));
    t.push_back(Event("*WAI"));
    t.push_back(Event("*TRG"));
    t.push_back(Query("*TST", [](Call& c) { c.Reply("0"); }));

    // Each query hands out one entry. An empty queue answers code +0 rather than an error, which
    // lets a client read on until it sees 0.
    t.push_back(Query("SYSTem:ERRor:[NEXT]", [](Call& c) {
        ErrorEntry e;
        if (!c.inst.PopError(e)) {
            c.Reply("+0,\"No error\"");
            return;
        }
        c.Reply(std::to_string(e.code) + ",\"" + e.text + "\"");
    }));
    t.push_back(
        Query("SYSTem:ERRor:COUNt", [](Call& c) { c.Reply(std::to_string(c.inst.Errors().size())); }));
    // The session signature belongs to the instrument: every connection reads
    // what any connection last wrote.
    t.push_back(Custom("SYSTem:SIGNature", [](Call& c) {
        // The fault changes the reply and not the stored signature, so the right text comes back
        // as soon as the fault is switched off.
        if (c.unit.query) {
            if (WantParams(c, 0, 0))
                c.Reply(c.inst.Fault().wrongSignature ? "FOREIGN" + c.inst.Signature() : c.inst.Signature());
            return;
        }
        if (WantParams(c, 1, 1))
            c.inst.Signature() = c.Params()[0].text;
    }));
}

void AddCarrier(std::vector<CommandDef>& t) {
    t.push_back(Event("ABORt"));
    t.push_back(Bool("INITiate:CONTinuous:[ALL]", false));
    t.push_back(Event("INITiate:[IMMediate]:[ALL]"));
    t.push_back(Event("TRIGger:[SEQuence]:[IMMediate]"));
    t.push_back(Enum("TRIGger:[SEQuence]:SOURce", {"IMMediate", "EXTernal", "BUS", "KEY"}));
    t.push_back(Enum("TRIGger:[SEQuence]:SLOPe", {"POSitive", "NEGative"}));

    // Bracketed nodes may be left out by the client but stay in the canonical key: this setting is
    // stored as "SOURce:FREQuency:CW" and "freq" finds it too. The hook below attaches to
    // t.back(), so nothing may be pushed in between.
    t.push_back(Num("[SOURce]:FREQuency:[CW]", 100e3, 20e9, 1e9));
    // The frequency-offset fault: the instrument takes a slightly different value.
    t.back().after = [](Call& c) {
        // The offset goes onto the stored number, so queries show it: setting 1 GHz with an offset
        // of 10 Hz stores 1000000010. A frequency set before the fault was switched on stays as it
        // is until the next setting.
        if (!c.unit.query)
            c.inst.Stored(c.def.pattern.Key()).number += c.inst.Fault().cwFrequencyOffset;
    };
    t.push_back(Enum("[SOURce]:FREQuency:MODE", {"FIXed", "SWEep", "LIST"}));
    t.push_back(Num("[SOURce]:FREQuency:STARt", 100e3, 20e9, 1e9));
    t.push_back(Num("[SOURce]:FREQuency:STOP", 100e3, 20e9, 2e9));
    t.push_back(Num("[SOURce]:SWEep:POINts", 1, 100001, 101, true));
    t.push_back(Num("[SOURce]:SWEep:DWELl", 1e-6, 100, 2e-3));
    t.push_back(Enum("[SOURce]:SWEep:SPACing", {"LINear", "LOGarithmic"}));

    t.push_back(Num("[SOURce]:POWer:[LEVel]:[IMMediate]:[AMPLitude]", -130, 20, -10));
    t.push_back(Enum("[SOURce]:POWer:MODE", {"FIXed", "SWEep", "LIST"}));
    t.push_back(Num("[SOURce]:POWer:STARt", -130, 20, -20));
    t.push_back(Num("[SOURce]:POWer:STOP", -130, 20, 0));

    // A list with no point of its own goes out as one point at 0 Hz, which
    // the generator takes as its empty list.
    for (CommandDef list :
         {List("[SOURce]:LIST:FREQuency", 0, 20e9, 0), List("[SOURce]:LIST:POWer", -130, 20, 0)}) {
        // The table is built once for all instruments, while the list maximum can be changed on
        // each of them. The flag therefore stands in for a fixed maxCount, which is passed as 0
        // above. The loop variable is a copy because the elements of a braced list are const.
        list.value.listPoints = true;
        t.push_back(std::move(list));
    }
    for (const char* key : {"[SOURce]:LIST:FREQuency:POINts", "[SOURce]:LIST:POWer:POINts"}) {
        const std::string pattern = key;
        // Cuts off ":POINts", 7 characters, to get the list this query counts:
        // "[SOURce]:LIST:FREQuency:POINts" leads to the key "SOURce:LIST:FREQuency". The handler
        // captures that key by value.
        const std::string list = HeaderPattern(pattern.substr(0, pattern.size() - 7)).Key();
        t.push_back(Query(key, [list](Call& c) {
            if (!WantParams(c, 0, 1))
                return;
            // With a parameter the query asks for a limit instead of the current count: MAXimum
            // gives the instrument's list maximum, MINimum and DEFault both give 1, and any other
            // word is refused with -224.
            if (!c.Params().empty()) {
                const std::string& p = c.Params()[0].text;
                if (KeywordMatches("MAXimum", p))
                    c.Reply(std::to_string(c.inst.ListPoints()));
                else if (KeywordMatches("MINimum", p) || KeywordMatches("DEFault", p))
                    c.Reply("1");
                else
                    c.inst.PushError(-224);
                return;
            }
            c.Reply(std::to_string(c.inst.Stored(list).list.size()));
        }));
    }
    t.push_back(Enum("[SOURce]:LIST:MODE", {"AUTO", "MANual"}));

    // Sync outputs: the first counts sweep events, the second follows pulses and markers.
    t.push_back(Enum("TRIGger:AUXiliary:OPOLarity", {"POSitive", "NEGative"}));
    t.push_back(Enum("TRIGger:AUXiliary2:OPOLarity", {"POSitive", "NEGative"}));
    t.push_back(Bool("TRIGger:AUXiliary:OUTPut:ENABle", false));
    t.push_back(Bool("TRIGger:AUXiliary2:OUTPut:ENABle", false));
    t.push_back(Num("TRIGger:AUXiliary:DURation", 1e-7, 1, 1e-6));
    t.push_back(Enum("TRIGger:AUXiliary:INTerval", {"SWEep", "POINt", "ARB", "AUXiliary", "ON"}));
    // The third argument is the default's position, the last one the replies in the order of the
    // options: MARKer1, the fourth option, answers with the fourth reply, MARKER1.
    t.push_back(Enum("TRIGger:AUXiliary2:INTerval",
                     {"PULSe", "TRIGger", "RESTart", "MARKer1", "MARKer2", "ON"}, 0,
                     {"", "", "", "MARKER1", "MARKER2", ""}));
    t.push_back(Num("TRIGger:AUXiliary:PULSe:PERiod", 20e-9, 42, 1e-3));
    t.push_back(Num("TRIGger:AUXiliary:PULSe:WIDTh", 10e-9, 42, 1e-6));
}

void AddOutput(std::vector<CommandDef>& t) {
    // The hook that follows writes to the AUTO setting by its canonical key, with LEVel spelled
    // out although clients may omit it. If the AUTO pattern changes, that text must change with
    // it.
    t.push_back(Num("[SOURce]:POWer:[LEVel]:ATTenuation", 0, 70, 0, true));
    // A fixed attenuation ends the automatic one.
    t.back().after = [](Call& c) { c.inst.Stored("SOURce:POWer:LEVel:ATTenuation:AUTO").number = 0; };
    t.push_back(Bool("[SOURce]:POWer:[LEVel]:ATTenuation:AUTO", true));
    t.push_back(Enum("[SOURce]:POWer:[LEVel]:ATTenuation:MODE", {"DISTortion", "VSWR", "OPTimal", "SAVing"}));
    t.push_back(Enum("[SOURce]:ROSCillator:SOURce", {"INTernal", "EXTernal"}));
    t.push_back(Num("[SOURce]:ROSCillator:EXTernal:FREQuency", 1e6, 100e6, 10e6));
    t.push_back(Num("[SOURce]:ROSCillator:OVEN:TUNE", -32768, 32767, 0, true));
    t.push_back(Num("[SOURce]:PHASe:ADJust", -180, 180, 0));
    t.push_back(Enum("[SOURce]:POWer:CONTrol", {"INTernal", "EXTernal"}));
    t.push_back(Bool("OUTPut:[STATe]", false));
    t.push_back(Bool("[SOURce]:OUTPut:MODulation:[STATe]", true));
}

void AddModulation(std::vector<CommandDef>& t) {
    t.push_back(Bool("[SOURce]:[MODulation]:AM:STATe", false));
    t.push_back(Bool("[SOURce]:[MODulation]:FM:STATe", false));
    t.push_back(Bool("[SOURce]:[MODulation]:PM:STATe", false));
    t.push_back(Num("[SOURce]:[MODulation]:AM:DEPTh:[LINear]", 0, 100, 30));
    t.push_back(Num("[SOURce]:[MODulation]:FM:DEViation", 0, 40e6, 1e3));
    t.push_back(Num("[SOURce]:[MODulation]:PM:DEViation", 0, 100, 1));
    for (const char* kind : {"AM", "FM", "PM"}) {
        // Each kind of modulation gets the same four settings under its own root, for example
        // "[SOURce]:[MODulation]:AM:INTernal:FUNCtion:SHAPe". SHAPe is a setting itself and also
        // the parent of RAMP and PULSe:DUTY.
        const std::string root = std::string("[SOURce]:[MODulation]:") + kind + ":INTernal:FUNCtion:";
        // The table keeps the patterns' texts alive: HeaderPattern copies them.
        t.push_back(Enum((root + "SHAPe").c_str(), {"SINE", "TRIangle", "RAMP", "PULSe", "NOISe"}));
        t.push_back(Enum((root + "SHAPe:RAMP").c_str(), {"POSitive", "NEGative"}));
        t.push_back(Num((root + "FREQuency").c_str(), 0.1, 10e6, 1e3));
        t.push_back(Num((root + "SHAPe:PULSe:DUTY").c_str(), 0, 100, 50));
    }

    const std::string pulm = "[SOURce]:[MODulation]:PULM:";
    t.push_back(Bool((pulm + "STATe").c_str(), false));
    t.push_back(Enum((pulm + "SOURce").c_str(), {"INTernal", "EXTernal"}));
    t.push_back(Enum((pulm + "SOURce:INTernal").c_str(), {"FRUN", "PTRain", "TRIGgered"}));
    t.push_back(Num((pulm + "INTernal:PERiod").c_str(), 20e-9, 42, 10e-6));
    t.push_back(Num((pulm + "INTernal:PWIDth").c_str(), 10e-9, 42, 1e-6));
    t.push_back(Enum((pulm + "INTernal:VIDeo:POLarity").c_str(), {"NORMal", "INVerted"}));
    t.push_back(Enum((pulm + "EXTernal:POLarity").c_str(), {"NORMal", "INVerted"}));
    // The three train lists are separate settings with the same bound of 2047 values. An off time
    // may be 0, an on time may not go below 10 ns, and repetitions are whole numbers.
    t.push_back(List((pulm + "INTernal:TRAin:OFFTime").c_str(), 0, 42, 2047));
    t.push_back(List((pulm + "INTernal:TRAin:ONTime").c_str(), 10e-9, 42, 2047));
    t.push_back(List((pulm + "INTernal:TRAin:REPetition").c_str(), 1, 65535, 2047, true));
    t.push_back(Enum((pulm + "INTernal:TRAin:TRIGger").c_str(), {"FRUN", "TRIGgered"}));
}

void AddVector(std::vector<CommandDef>& t) {
    t.push_back(Bool("[SOURce]:DM:STATe", false));
    t.push_back(Enum("[SOURce]:DM:SOURce", {"INTernal", "EXTernal", "SUM"}));
    t.push_back(Enum("[SOURce]:DM:POLarity:[ALL]", {"NORMal", "INVert"}));
    t.push_back(Bool("[SOURce]:DM:IQADjustment:STATe", false));
    t.push_back(Num("[SOURce]:DM:IQADjustment:GAIN", -4, 4, 0));
    t.push_back(Num("[SOURce]:DM:IQADjustment:QSKew", -10, 10, 0));
    t.push_back(Num("[SOURce]:DM:IQADjustment:SKEW", -2e-9, 2e-9, 0));
    t.push_back(Num("[SOURce]:DM:IQADjustment:IOFFset", -50, 50, 0));
    t.push_back(Num("[SOURce]:DM:IQADjustment:QOFFset", -50, 50, 0));
    t.push_back(Num("[SOURce]:DM:IQADjustment:DELay", -1e-6, 1e-6, 0));
    t.push_back(Bool("[SOURce]:DM:EXTernal:OUTPut:STATe", false));
    t.push_back(Num("[SOURce]:DM:EXTernal:OUTPut:LEVel", 0, 1.5, 1));
    t.push_back(Num("[SOURce]:DM:IQADjustment:EXTernal:COFFset", -2.5, 2.5, 0));
    t.push_back(Num("[SOURce]:DM:IQADjustment:EXTernal:IOFFset", -1, 1, 0));
    t.push_back(Num("[SOURce]:DM:IQADjustment:EXTernal:QOFFset", -1, 1, 0));
    t.push_back(Num("[SOURce]:DM:EXTernal:CRESt", 0, 30, 0));
    t.push_back(Event("CALibration:IQ:DC"));

    t.push_back(Num("[SOURce]:RADio:ARB:BASeband:FREQuency:OFFSet", -50e6, 50e6, 0));
    t.push_back(Bool("[SOURce]:RADio:ARB:NOISe:STATe", false));
    t.push_back(Num("[SOURce]:RADio:ARB:NOISe:CN", -100, 100, 30));

    t.push_back(Bool("[SOURce]:POWer:ALC:AUTO", true));
    // The power search is a state and also runs once on "ONCE".
    t.push_back(Bool("[SOURce]:POWer:ALC:SEARch", false));
    t.back().handler = [](Call& c) {
        // ONCE is accepted and leaves the stored state alone. It is tested first because the path
        // below expects a boolean and would otherwise have to judge the word.
        if (!c.unit.query && c.Params().size() == 1 && c.Params()[0].kind == Param::Kind::Text &&
            KeywordMatches("ONCE", c.Params()[0].text))
            return;
        // The entry keeps its Bool value type although this handler replaces the generic
        // behaviour. That is what lets ReplyOf format the answer here and lets SIMulator:HOLD
        // accept the header.
        if (c.unit.query && WantParams(c, 0, 0))
            c.Reply(c.inst.ReplyOf(c.def));
        else if (!c.unit.query && WantParams(c, 1, 1)) {
            bool b = false;
            if (!Instrument::ParseBool(c.Params()[0].text, b))
                c.inst.PushError(-224);
            else
                c.inst.Stored(c.def.pattern.Key()).number = b ? 1 : 0;
        }
    };
    t.push_back(Enum("[SOURce]:POWer:ALC:SEARch:REFerence", {"FIXed", "RMS"}));
    t.push_back(Bool("[SOURce]:POWer:ALC:STATe", true));
    t.push_back(Bool("[SOURce]:POWer:ALC:BANDwidth:AUTO", true));
    t.push_back(Enum("[SOURce]:POWer:ALC:BANDwidth", {"NARRow", "MIDDle", "WIDE"}));
    t.push_back(Bool("[SOURce]:POWer:HARMonics:STATe", false));
    t.push_back(Bool("[SOURce]:POWer:NOISe:STATe", false));
}

void AddArb(std::vector<CommandDef>& t) {
    t.push_back(Bool("[SOURce]:RADio:ARB:STATe", false));
    t.push_back(Enum("[SOURce]:RADio:ARB:TRIGger:SOURce", {"BUS", "EXTernal", "KEY"}));
    // Default 2 counts from 0 and so means CONTinuous.
    t.push_back(Enum("[SOURce]:RADio:ARB:TRIGger:TYPE", {"SINGle", "SADVance", "CONTinuous", "GATE"}, 2));
    t.push_back(Enum("[SOURce]:RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", {"FREE", "TRIGger", "RESet"}));
    t.push_back(Enum("[SOURce]:RADio:ARB:TRIGger:TYPE:SADVance:TYPE", {"SINGle", "CONTinuous"}));
    t.push_back(Num("[SOURce]:RADio:ARB:SCLock:RATE", 1e3, 200e6, 100e6));

    t.push_back(Custom("[SOURce]:RADio:ARB:WAVeform", [](Call& c) {
        // The answer carries the prefix and the quotes; when nothing is selected it is just the
        // pair of quotes.
        if (c.unit.query) {
            if (WantParams(c, 0, 0))
                c.Reply("\"" + c.inst.SelectedWaveform() + "\"");
            return;
        }
        if (!WantParams(c, 1, 1))
            return;
        std::string name;
        bool sequence = false;
        if (!MemoryName(c, 0, NameKind::Either, name, sequence))
            return;
        // Waveforms and sequences are looked up separately, so the same bare name may exist as
        // both and the prefix decides which is meant.
        const bool exists =
            sequence ? c.inst.Memory().FindSequence(name) != nullptr : c.inst.Memory().Find(name) != nullptr;
        if (!exists) {
            c.inst.PushError(-256);
            return;
        }
        // Stored with an upper-case prefix however the name was sent: "tone" and "wfm1:tone" both
        // become "WFM1:tone". The delete commands compare against exactly this form.
        c.inst.SelectedWaveform() = (sequence ? "SEQ:" : "WFM1:") + name;
    }));
    t.push_back(HeaderValue("[SOURce]:RADio:ARB:HEADer:SCLock:RATE", &Waveform::clock, 0, 200e6));
    t.push_back(HeaderValue("[SOURce]:RADio:ARB:HEADer:RMS", &Waveform::rms, 0, 100));
    t.push_back(HeaderValue("[SOURce]:RADio:ARB:HEADer:SCALing", &Waveform::scaling, 0, 1000));
    t.push_back(Event("[SOURce]:RADio:ARB:MARKer:SET", [](Call& c) {
        if (!WantParams(c, 5, 5))
            return;
        Waveform* w = ExistingWaveform(c, 0);
        int64_t marker = 0, first = 0, last = 0, skip = 0;
        // The chain stops at the first failure, and each helper has queued its own error by then,
        // so one bad line yields one error. A missing waveform ends it before the numbers are
        // read.
        if (!w || !IntParam(c, 1, 1, 4, marker) || !IntParam(c, 2, 0, INT32_MAX, first) ||
            !IntParam(c, 3, 0, INT32_MAX, last) || !IntParam(c, 4, 0, INT32_MAX, skip))
            return;
        // A sample takes 4 bytes, and positions count from 0 with last included: 1000 bytes are
        // 250 samples, so last may be 249 at most.
        const int64_t samples = static_cast<int64_t>(w->data.size() / 4);
        if (first > last || last >= samples) {
            c.inst.PushError(-222);
            return;
        }
        // Appends a range and replaces none, so repeated commands for the same marker add up.
        w->markers.push_back({static_cast<int>(marker), first, last});
    }));
    t.push_back(Custom("[SOURce]:RADio:ARB:SEQuence:MWAVeform", [](Call& c) {
        std::string name;
        bool sequence = true;
        if (c.unit.query) {
            if (!WantParams(c, 1, 1) || !MemoryName(c, 0, NameKind::Sequence, name, sequence))
                return;
            const auto* entries = c.inst.Memory().FindSequence(name);
            if (!entries) {
                c.inst.PushError(-256);
                return;
            }
            // The reply has the layout the command form takes: the sequence name, then each
            // waveform with its count, such as "SEQ:s","WFM1:a",3.
            std::string out = "\"SEQ:" + name + "\"";
            for (const SequenceEntry& e : *entries)
                out += ",\"WFM1:" + e.waveform + "\"," + std::to_string(e.count);
            c.Reply(out);
            return;
        }
        // "SEQ:name" then pairs of a waveform and its repeat count.
        if (!WantParams(c, 3, 2 * 4096 + 1))
            return;
        // A name plus whole pairs makes an odd count. An even one, such as a name, a waveform, its
        // count and another waveform, lacks the last count and is reported as a missing parameter.
        if (c.Params().size() % 2 == 0) {
            c.inst.PushError(-109);
            return;
        }
        if (!MemoryName(c, 0, NameKind::Sequence, name, sequence))
            return;
        // The entries are gathered here and stored after the last one has passed, so an error
        // halfway through leaves the waveform memory untouched.
        std::vector<SequenceEntry> entries;
        for (size_t i = 1; i + 1 < c.Params().size(); i += 2) {
            SequenceEntry e;
            bool isSeq = false;
            int64_t count = 0;
            if (!MemoryName(c, i, NameKind::Waveform, e.waveform, isSeq) ||
                !IntParam(c, i + 1, 1, 65535, count))
                return;
            // Each waveform must already be in memory when the sequence is defined, so a client
            // has to send the waveforms first.
            if (!c.inst.Memory().Find(e.waveform)) {
                c.inst.PushError(-256);
                return;
            }
            e.count = static_cast<int>(count);
            entries.push_back(std::move(e));
        }
        c.inst.Memory().StoreSequence(name, std::move(entries));
    }));

    t.push_back(Custom("MEMory:DATA", [](Call& c) {
        std::string name;
        bool sequence = false;
        if (c.unit.query) {
            if (!WantParams(c, 1, 1) || !MemoryName(c, 0, NameKind::Waveform, name, sequence))
                return;
            if (const Waveform* w = c.inst.Memory().Find(name))
                c.Reply(Block(w->data));
            else
                c.inst.PushError(-256);
            return;
        }
        if (!WantParams(c, 2, 2) || !MemoryName(c, 0, NameKind::Waveform, name, sequence))
            return;
        const Param& data = c.Params()[1];
        if (data.kind != Param::Kind::Block || !data.block) {
            c.inst.PushError(-104);
            return;
        }
        // A block may be well formed and still hold nothing, as "#10" does. That is refused as
        // invalid block data before the memory is touched.
        if (data.block->empty()) {
            c.inst.PushError(-161);
            return;
        }
        // The block is not needed after this: moving it spares a copy of a
        // waveform that may be hundreds of megabytes.
        if (!c.inst.Memory().Store(name, std::move(*data.block)))
            c.inst.PushError(-225);
    }));
    t.push_back(Event("MEMory:DELete:NAME", [](Call& c) {
        std::string name;
        bool sequence = false;
        if (!WantParams(c, 1, 1) || !MemoryName(c, 0, NameKind::Either, name, sequence))
            return;
        WaveformMemory& m = c.inst.Memory();
        // Either lets a bare name through as a waveform, so deleting a sequence requires the
        // "SEQ:" prefix.
        const bool erased = sequence ? m.EraseSequence(name) : m.Erase(name);
        if (!erased) {
            c.inst.PushError(-256);
            return;
        }
        // Clears the selection if it pointed at what was just deleted. Comparing with the prefix
        // keeps a selected sequence when a waveform of the same name goes, and the other way
        // round.
        if (c.inst.SelectedWaveform() == (sequence ? "SEQ:" : "WFM1:") + name)
            c.inst.SelectedWaveform().clear();
    }));
    t.push_back(Event("MEMory:DELete:WFM", [](Call& c) {
        c.inst.Memory().EraseAllWaveforms();
        // A match at position 0 means the selection is a waveform; a selected sequence stays
        // selected.
        if (c.inst.SelectedWaveform().rfind("WFM1:", 0) == 0)
            c.inst.SelectedWaveform().clear();
    }));
    t.push_back(Event("MEMory:DELete:SEQ", [](Call& c) {
        c.inst.Memory().EraseAllSequences();
        if (c.inst.SelectedWaveform().rfind("SEQ:", 0) == 0)
            c.inst.SelectedWaveform().clear();
    }));
    t.push_back(Event("MEMory:DELete:ALL", [](Call& c) {
        c.inst.Memory().EraseAllWaveforms();
        c.inst.Memory().EraseAllSequences();
        c.inst.SelectedWaveform().clear();
    }));
    t.push_back(Query("MEMory:CATalog:WFM", [](Call& c) {
        if (WantParams(c, 0, 0))
            c.Reply(c.inst.Memory().Catalogue(true));
    }));
    t.push_back(Query("MEMory:CATalog:SEQ", [](Call& c) {
        if (WantParams(c, 0, 0))
            c.Reply(c.inst.Memory().Catalogue(false));
    }));
}

// Commands only the tests send, to inject faults out of process.
void AddSimulator(std::vector<CommandDef>& t) {
    // Shared by the counted faults: no parameter means 1, and 0 sets the counter to zero. A bad
    // parameter leaves the counter as it was. The handlers capture this helper by value because
    // they outlive the function.
    auto count = [](Call& c, int& field) {
        int64_t n = 1;
        if (WantParams(c, 0, 1) && (c.Params().empty() || IntParam(c, 0, 0, 1000000, n)))
            field = static_cast<int>(n);
    };
    t.push_back(Event("SIMulator:FAULt:ERRor", [](Call& c) {
        if (!WantParams(c, 1, 64))
            return;
        // The codes are all parsed before the first is queued, so one bad parameter injects none
        // of them and leaves just its own error.
        std::vector<int> codes;
        for (size_t i = 0; i < c.Params().size(); ++i) {
            int64_t code = 0;
            if (!IntParam(c, i, INT32_MIN, INT32_MAX, code))
                return;
            codes.push_back(static_cast<int>(code));
        }
        for (int code : codes)
            c.inst.PushError(code);
    }));
    t.push_back(Event("SIMulator:FAULt:STALl", [count](Call& c) { count(c, c.inst.Fault().stallReplies); }));
    t.push_back(
        Event("SIMulator:FAULt:GARBage", [count](Call& c) { count(c, c.inst.Fault().garbageReplies); }));
    t.push_back(
        Event("SIMulator:FAULt:DROP:NEXT", [count](Call& c) { count(c, c.inst.Fault().dropOnCommand); }));
    t.push_back(Event("SIMulator:FAULt:DROP", [](Call& c) {
        if (WantParams(c, 0, 0))
            c.inst.Fault().dropAll = true;
    }));
    t.push_back(Event("SIMulator:FAULt:DELay", [](Call& c) {
        int64_t ms = 0;
        if (WantParams(c, 1, 1) && IntParam(c, 0, 0, 600000, ms))
            c.inst.Fault().replyDelayMs = static_cast<int>(ms);
    }));
    const std::pair<const char*, bool Faults::*> switches[] = {
        {"SIMulator:FAULt:REFuse", &Faults::refuse}, {"SIMulator:FAULt:SIGNature", &Faults::wrongSignature}};
    t.push_back(Event("SIMulator:FAULt:PAUSe", [](Call& c) {
        int64_t bytes = 0, ms = 0;
        // Both numbers must be valid before either field is written, so a bad line cannot pair a
        // new byte count with an old pause.
        if (WantParams(c, 2, 2) && IntParam(c, 0, 0, INT32_MAX, bytes) && IntParam(c, 1, 0, 600000, ms)) {
            c.inst.Fault().pauseAfterBytes = bytes;
            c.inst.Fault().pauseMs = static_cast<int>(ms);
        }
    }));
    t.push_back(Event("SIMulator:FAULt:BLOCk", [](Call& c) {
        int64_t bytes = 0, ms = 0;
        if (WantParams(c, 2, 2) && IntParam(c, 0, 0, INT32_MAX, bytes) && IntParam(c, 1, 0, 600000, ms)) {
            c.inst.Fault().blockStallAfter = bytes;
            c.inst.Fault().blockStallMs = static_cast<int>(ms);
        }
    }));
    for (const auto& sw : switches) {
        // The member pointer is copied out of the array because the handler outlives it. One
        // handler body then serves both switches.
        bool Faults::*field = sw.second;
        t.push_back(Event(sw.first, [field](Call& c) {
            bool b = false;
            if (!WantParams(c, 1, 1))
                return;
            if (!Instrument::ParseBool(c.Params()[0].text, b))
                c.inst.PushError(-224);
            else
                c.inst.Fault().*field = b;
        }));
    }
    t.push_back(Event("SIMulator:FAULt:FREQuency:OFFSet", [](Call& c) {
        double hz = 0;
        if (!WantParams(c, 1, 1))
            return;
        // Anything that is no number, or lies more than 1 MHz to either side, is refused with
        // -224; exactly 1 MHz still passes.
        if (c.Params()[0].kind != Param::Kind::Text ||
            !Instrument::ParseNumber(c.Params()[0].text, nullptr, hz) || std::fabs(hz) > 1e6)
            c.inst.PushError(-224);
        else
            c.inst.Fault().cwFrequencyOffset = hz;
    }));
    // Puts every fault back to its default, refusals and canned answers included. Held replies
    // belong to the instrument and not to Faults, so they stay until SIMulator:HOLD:CLEar.
    t.push_back(Event("SIMulator:FAULt:CLEar", [](Call& c) { c.inst.Fault() = Faults(); }));
    // "SIMulator:HOLD \"<header>\",\"<reply>\"": the setting keeps answering the reply.
    t.push_back(Event("SIMulator:HOLD", [](Call& c) {
        if (!WantParams(c, 2, 2))
            return;
        std::vector<InputNode> nodes;
        bool common = false;
        const CommandDef* def = nullptr;
        if (c.Params()[0].kind != Param::Kind::Block && ParseHeader(c.Params()[0].text, nodes, common))
            def = c.inst.Find(nodes);
        // A header can be held if it has a value type. *IDN, for instance, is built by Query
        // without one and is refused with -224.
        if (!def || def->value.type == ValueType::None || c.Params()[1].kind == Param::Kind::Block) {
            c.inst.PushError(-224);
            return;
        }
        // Keyed by the canonical key, so any spelling of the header reaches the same entry, and
        // holding a setting again replaces its earlier reply.
        c.inst.Held()[def->pattern.Key()] = c.Params()[1].text;
    }));
    t.push_back(Event("SIMulator:HOLD:CLEar", [](Call& c) {
        if (WantParams(c, 0, 0))
            c.inst.Held().clear();
    }));
    // "SIMulator:REFuse:COMMand \"<header>\",<code>[,<times>]": the command form
    // is refused with the code and changes nothing, the next <times> times
    // (0 or none: every time); "...:CLEar" ends every such refusal.
    t.push_back(Event("SIMulator:REFuse:COMMand", [](Call& c) {
        if (!WantParams(c, 2, 3))
            return;
        // An omitted count leaves times at 0, which means every time. The numbers are checked
        // before the header, so a line with both wrong reports the number.
        int64_t code = 0, times = 0;
        if (!IntParam(c, 1, INT32_MIN, INT32_MAX, code) ||
            (c.Params().size() == 3 && !IntParam(c, 2, 0, 1000000, times)))
            return;
        if (c.Params()[0].kind == Param::Kind::Block ||
            !c.inst.Refuse(c.Params()[0].text, static_cast<int>(code), static_cast<int>(times)))
            c.inst.PushError(-224);
    }));
    t.push_back(Event("SIMulator:REFuse:COMMand:CLEar", [](Call& c) {
        // Drops the refusals and leaves the other faults running, unlike SIMulator:FAULt:CLEar.
        if (WantParams(c, 0, 0))
            c.inst.Fault().refusals.clear();
    }));
    // Lets a test read a setting by any spelling of its header, passed as the parameter. An
    // unknown header gives an empty reply line and no error.
    t.push_back(Query("SIMulator:STATe", [](Call& c) {
        if (WantParams(c, 1, 1))
            c.Reply(c.inst.Get(c.Params()[0].text));
    }));
}

} // namespace

// All instruments share one such table, so a handler must reach its instrument through the Call it
// is given and may capture only things that hold for every instrument, such as limits, keys and
// member pointers.
std::vector<CommandDef> BuildCommandTable() {
    std::vector<CommandDef> t;
    AddCommon(t);
    AddCarrier(t);
    AddOutput(t);
    AddModulation(t);
    AddVector(t);
    AddArb(t);
    AddSimulator(t);
    return t;
}

} // namespace p9ksim
