// The simulated generator's instrument state and command execution: settings
// with their limits, identity and session signature, the error queue and event
// status register, the waveform memory, and the faults the tests ask for.
// Not thread-safe by itself: SimServer serialises every call.
#pragma once

#include "ScpiSyntax.h"
#include "WaveformMemory.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace p9ksim {

struct Message;
class Instrument;
struct CommandDef;

// What a peer that has stopped answering what it is asked sends instead.
enum class GarbageShape {
    Hostile,   // control bytes, quotes and a command of its own
    Empty,     // a line feed alone
    Nuls,      // a line of 100 NULs
    OverCap,   // a quoted line of 1 MiB and 100 bytes
    NoErrorAll // an error-queue entry saying no error, whatever the query
};

// Faults that the tests switch on, through the API or "SIMulator:FAULt:...".
// The connection faults spare a connection that sent "SIMulator:..." lines.
// A command form the instrument refuses: the setting keeps its value and the
// code goes to the error queue, as an instrument that turns a value down does.
struct Refusal {
    int code = -221;
    int times = 0; // refusals left; 0: every time
};

struct Faults {
    int stallReplies = 0;   // the next N replies are never sent
    int garbageReplies = 0; // the next N replies are replaced by garbage
    int replyDelayMs = 0;   // every reply waits this long
    int silentAfter = -1;   // after N more replies none is ever sent (-1: never silent)
    int garbageAfter = -1;  // after N more replies every one is garbage (-1: never)
    GarbageShape garbageShape = GarbageShape::Hostile; // ...of this shape
    int dropOnCommand = 0;       // the N-th next command line closes its connection unanswered
    int64_t pauseAfterBytes = 0; // a slow reader: after this many more received bytes...
    int pauseMs = 0;             // ...reading stops this long, once
    int64_t blockStallAfter = 0; // a stall inside a block: once this many bytes of a block's data
    int blockStallMs = 0;        // have arrived, reading stops this long with a small receive buffer
    int threadFailAt = 0;        // the N-th next connection thread cannot start...
    int threadFailCount = 0;     // ...nor this many after it, counting that one
    bool dropAll = false;        // close every connection once the current message is done
    bool refuse = false;         // refuse new connections
    bool wrongSignature = false;
    double cwFrequencyOffset = 0; // added to every fixed frequency the instrument takes
    // Command lines, as logged, answered with a reply line of the test's own
    // (without its line feed) in place of the instrument's.
    std::map<std::string, std::string> answers;
    // Refused command forms by the setting's canonical key (queries are answered).
    std::map<std::string, Refusal> refusals;
    // Command lines, as logged, answered with a line that never ends: bytes
    // without a line feed until the client goes away (64 MiB at most).
    std::set<std::string> endless;
    // Command lines, as logged, answered with a line that never ends, 100
    // bytes every 50 ms (well within a read's time-out) until the client
    // goes away (10 minutes at most).
    std::set<std::string> trickled;
};

struct ErrorEntry {
    int code = 0;
    std::string text;
};

struct Identity {
    std::string maker = "Torvel";
    std::string model = "P9K";
    std::string serial = "100234";
    std::string firmware = "1.0.3";
};

// What one executed unit gets and gives.
struct Call {
    Instrument& inst;
    const Unit& unit;
    const CommandDef& def;
    std::string reply; // a query's answer, without the line feed
    bool replied = false;

    const std::vector<Param>& Params() const { return unit.params; }
    void Reply(std::string text) {
        reply = std::move(text);
        replied = true;
    }
};

using Handler = std::function<void(Call&)>;

enum class ValueType { None, Number, Bool, Enum, NumberList, Text };

struct ValueSpec {
    ValueType type = ValueType::None;
    double min = 0;
    double max = 0;
    double def = 0;
    bool integer = false;
    std::vector<std::string> options; // Enum: mnemonics, e.g. "FIXed"
    std::vector<std::string> replies; // Enum: the reply of each option; empty -> short form
    size_t maxCount = 0;              // NumberList: most values
    bool listPoints = false;          // NumberList: the most values is the instrument's list maximum
};

struct CommandDef {
    HeaderPattern pattern;
    ValueSpec value;
    Handler handler;      // the whole behaviour, when the generic one does not fit
    Handler after;        // runs after a generic setting was taken
    bool settable = true; // accepts the command form
    bool queryable = true;
};

struct Value {
    double number = 0;
    std::vector<double> list;
    std::string text;
};

class Instrument {
public:
    explicit Instrument(uint64_t memoryBytes = 64ull << 20, Identity identity = {});
    ~Instrument();

    // Runs one framed message; returns the reply line (with its line feed) or
    // an empty text when the message asked nothing. A stored block is moved
    // out of the message into the waveform memory.
    std::string Execute(Message& message);
    // Convenience for tests: runs one text line without blocks.
    std::string ExecuteLine(const std::string& line);

    // The value of a setting as a query would answer it; the key is any
    // spelling of its header ("SOURce:FREQuency:CW", "freq"). Empty when unknown.
    std::string Get(const std::string& key) const;

    void PushError(int code, std::string text = {});
    const std::deque<ErrorEntry>& Errors() const { return errors_; }
    void ClearStatus();
    void LatchEvent(int bits);
    void Reset();
    int EventStatus(bool clear);

    const Identity& Id() const { return identity_; }
    std::string& Signature() { return signature_; }
    const std::string& Signature() const { return signature_; }
    bool PopError(ErrorEntry& out);
    Faults& Fault() { return faults_; }
    WaveformMemory& Memory() { return memory_; }
    // The most points a frequency or power list takes (and reports as its maximum).
    size_t ListPoints() const { return listPoints_; }
    void SetListPoints(size_t points) { listPoints_ = points; }
    const WaveformMemory& Memory() const { return memory_; }
    // Settings held by the tests: writes are taken silently and queries
    // answer the held reply, as an instrument that coerces a value does.
    // Keyed by the setting's canonical key.
    std::map<std::string, std::string>& Held() { return held_; }
    // Refuses the command form of a header (any spelling; queries still
    // answer) with the code, the next `times` times or, with 0, every time.
    // False when the header names no command the instrument takes.
    bool Refuse(const std::string& header, int code, int times);
    std::string& SelectedWaveform() { return selected_; }
    const std::string& SelectedWaveform() const { return selected_; }

    // Settings by canonical key (e.g. "SOURce:FREQuency:CW").
    Value& Stored(const std::string& canonicalKey);
    const CommandDef* Find(const std::vector<InputNode>& nodes) const;

    // Number text of a reply: plain decimal where it fits, no unit.
    static std::string FormatNumber(double v);
    // SCPI numeric parameter; MIN/MAX/DEF take the value's own limits. False when no number.
    static bool ParseNumber(const std::string& text, const ValueSpec* spec, double& out);
    static bool ParseBool(const std::string& text, bool& out);

    std::string ReplyOf(const CommandDef& def) const;

    int eventEnable = 0;
    int serviceEnable = 0;

private:
    void RunUnit(const Unit& unit, std::vector<InputNode>& lastPath, std::string& replies, bool& anyReply);
    void RunGeneric(Call& call);

    Identity identity_;
    const std::vector<CommandDef>& table_;
    std::map<std::string, Value> values_;
    std::deque<ErrorEntry> errors_;
    int eventLatch_ = 0;
    std::string signature_;
    std::string selected_;
    std::map<std::string, std::string> held_;
    size_t listPoints_ = 2501;
    Faults faults_;
    WaveformMemory memory_;
};

// Builds the command table (ScpiCommands.cpp).
std::vector<CommandDef> BuildCommandTable();
// The one table every instrument shares.
const std::vector<CommandDef>& CommandTable();

// Standard texts of the error codes the simulator raises or injects.
std::string ErrorText(int code);

} // namespace p9ksim
