#include "Instrument.h"

#include "MessageFramer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace p9ksim {

namespace {

constexpr size_t kErrorQueueSize = 20;
// Replies of a message beyond this size are dropped with error -223.
constexpr size_t kMaxReplyText = 1u << 20;

// IEEE 488.2 event status bits raised by an error of each class.
int ErrorClassBit(int code) {
    if (code <= -100 && code > -200)
        return 32; // command error
    if (code <= -200 && code > -300)
        return 16; // execution error
    if (code <= -400 && code > -500)
        return 4; // query error
    return 8;     // device-dependent error
}

bool InRange(double v, const ValueSpec& spec) {
    const double tol = 1e-9 * std::max(1.0, std::max(std::fabs(spec.min), std::fabs(spec.max)));
    return v >= spec.min - tol && v <= spec.max + tol;
}

double Clamp(double v, const ValueSpec& spec) {
    v = std::min(std::max(v, spec.min), spec.max);
    return spec.integer ? std::round(v) : v;
}

} // namespace

const std::vector<CommandDef>& CommandTable() {
    // Built once: the handlers keep no state of their own.
    static const std::vector<CommandDef> table = BuildCommandTable();
    return table;
}

std::string ErrorText(int code) {
    static const std::map<int, const char*> texts = {
        {-100, "Command error"},
        {-101, "Invalid character"},
        {-102, "Syntax error"},
        {-104, "Data type error"},
        {-108, "Parameter not allowed"},
        {-109, "Missing parameter"},
        {-113, "Undefined header"},
        {-151, "Invalid string data"},
        {-161, "Invalid block data"},
        {-200, "Execution error"},
        {-221, "Settings conflict"},
        {-222, "Data out of range"},
        {-223, "Too much data"},
        {-224, "Illegal parameter value"},
        {-225, "Out of memory"},
        {-256, "File name not found"},
        {-350, "Queue overflow"},
        {106, "Output level unleveled"},
        {307, "Synthesizer loop unlocked"},
        {308, "Reference loop unlocked"},
        {328, "Frequency unlocked"},
        {329, "Local oscillator unlocked"},
        {628, "DAC overloaded"},
        {-32740, "External reference lost"},
    };
    const auto it = texts.find(code);
    return it != texts.end() ? it->second : "Device-specific error";
}

Instrument::Instrument(uint64_t memoryBytes, Identity identity)
    : identity_(std::move(identity)), table_(CommandTable()), memory_(memoryBytes) {
    Reset();
}

Instrument::~Instrument() = default;

std::string Instrument::FormatNumber(double v) {
    if (v == 0 || !std::isfinite(v))
        return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

bool Instrument::ParseNumber(const std::string& text, const ValueSpec* spec, double& out) {
    if (spec) {
        if (KeywordMatches("MINimum", text)) {
            out = spec->min;
            return true;
        }
        if (KeywordMatches("MAXimum", text)) {
            out = spec->max;
            return true;
        }
        if (KeywordMatches("DEFault", text)) {
            out = spec->def;
            return true;
        }
    }
    // Decimal numbers only: sign, digits, point, exponent.
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exp = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    if (i != n)
        return false;
    out = std::strtod(text.c_str(), nullptr);
    return std::isfinite(out);
}

bool Instrument::ParseBool(const std::string& text, bool& out) {
    if (KeywordMatches("ON", text)) {
        out = true;
        return true;
    }
    if (KeywordMatches("OFF", text)) {
        out = false;
        return true;
    }
    double v = 0;
    if (!ParseNumber(text, nullptr, v))
        return false;
    out = std::lround(v) != 0;
    return true;
}

void Instrument::PushError(int code, std::string text) {
    if (text.empty())
        text = ErrorText(code);
    eventLatch_ |= ErrorClassBit(code);
    if (errors_.size() >= kErrorQueueSize) {
        errors_.back() = {-350, ErrorText(-350)};
        return;
    }
    errors_.push_back({code, std::move(text)});
}

bool Instrument::PopError(ErrorEntry& out) {
    if (errors_.empty())
        return false;
    out = std::move(errors_.front());
    errors_.pop_front();
    return true;
}

void Instrument::ClearStatus() {
    errors_.clear();
    eventLatch_ = 0;
}

void Instrument::LatchEvent(int bits) {
    eventLatch_ |= bits;
}

int Instrument::EventStatus(bool clear) {
    int bits = eventLatch_;
    for (const ErrorEntry& e : errors_)
        bits |= ErrorClassBit(e.code);
    // Bit 7 is this instrument's "RF output active".
    if (Stored("OUTPut:STATe").number != 0)
        bits |= 128;
    if (clear)
        eventLatch_ = 0;
    return bits;
}

void Instrument::Reset() {
    for (const CommandDef& def : table_) {
        if (def.value.type == ValueType::None)
            continue;
        Value v;
        v.number = def.value.def;
        values_[def.pattern.Key()] = v;
    }
}

Value& Instrument::Stored(const std::string& canonicalKey) {
    return values_[canonicalKey];
}

const CommandDef* Instrument::Find(const std::vector<InputNode>& nodes) const {
    for (const CommandDef& def : table_)
        if (def.pattern.Matches(nodes))
            return &def;
    return nullptr;
}

bool Instrument::Refuse(const std::string& header, int code, int times) {
    std::vector<InputNode> nodes;
    bool common = false;
    const CommandDef* def = ParseHeader(header, nodes, common) ? Find(nodes) : nullptr;
    if (!def || !def->settable || times < 0)
        return false;
    faults_.refusals[def->pattern.Key()] = {code, times};
    return true;
}

std::string Instrument::ReplyOf(const CommandDef& def) const {
    const auto it = values_.find(def.pattern.Key());
    const Value v = it == values_.end() ? Value() : it->second;
    switch (def.value.type) {
    case ValueType::Number:
        return FormatNumber(v.number);
    case ValueType::Bool:
        return v.number != 0 ? "1" : "0";
    case ValueType::Enum: {
        const size_t i = static_cast<size_t>(v.number);
        if (i < def.value.replies.size() && !def.value.replies[i].empty())
            return def.value.replies[i];
        return i < def.value.options.size() ? ParseMnemonic(def.value.options[i]).shortForm : "";
    }
    case ValueType::NumberList: {
        std::string out;
        for (double d : v.list) {
            if (!out.empty())
                out += ',';
            out += FormatNumber(d);
        }
        return out;
    }
    case ValueType::Text:
        return v.text;
    case ValueType::None:
        break;
    }
    return {};
}

std::string Instrument::Get(const std::string& key) const {
    std::vector<InputNode> nodes;
    bool common = false;
    std::string header = key;
    if (!header.empty() && header.back() == '?')
        header.pop_back();
    if (!ParseHeader(header, nodes, common))
        return {};
    const CommandDef* def = Find(nodes);
    return def ? ReplyOf(*def) : std::string();
}

void Instrument::RunGeneric(Call& call) {
    const ValueSpec& spec = call.def.value;
    const auto& params = call.Params();
    Value& stored = Stored(call.def.pattern.Key());
    if (call.unit.query) {
        if (params.empty()) {
            call.Reply(ReplyOf(call.def));
            return;
        }
        // "? max", "? min", "? def" ask a number setting for its limits.
        double v = 0;
        if (spec.type == ValueType::Number && params.size() == 1 && params[0].kind == Param::Kind::Text &&
            !std::isdigit(static_cast<unsigned char>(params[0].text[0])) &&
            ParseNumber(params[0].text, &spec, v)) {
            call.Reply(FormatNumber(v));
            return;
        }
        PushError(-108);
        return;
    }
    if (params.empty()) {
        PushError(-109);
        return;
    }
    if (spec.type != ValueType::NumberList && params.size() > 1) {
        PushError(-108);
        return;
    }
    for (const Param& p : params) {
        if (p.kind != Param::Kind::Text && spec.type != ValueType::Text) {
            PushError(-104);
            return;
        }
    }
    switch (spec.type) {
    case ValueType::Number: {
        double v = 0;
        if (!ParseNumber(params[0].text, &spec, v)) {
            PushError(-104);
            return;
        }
        if (!InRange(v, spec)) {
            PushError(-222);
            return;
        }
        stored.number = Clamp(v, spec);
        break;
    }
    case ValueType::Bool: {
        bool b = false;
        if (!ParseBool(params[0].text, b)) {
            PushError(-224);
            return;
        }
        stored.number = b ? 1 : 0;
        break;
    }
    case ValueType::Enum: {
        size_t i = 0;
        while (i < spec.options.size() && !KeywordMatches(spec.options[i], params[0].text))
            ++i;
        if (i == spec.options.size()) {
            PushError(-224);
            return;
        }
        stored.number = static_cast<double>(i);
        break;
    }
    case ValueType::NumberList: {
        if (params.size() > (spec.listPoints ? listPoints_ : spec.maxCount)) {
            PushError(-223);
            return;
        }
        std::vector<double> list;
        list.reserve(params.size());
        for (const Param& p : params) {
            double v = 0;
            if (!ParseNumber(p.text, nullptr, v)) {
                PushError(-104);
                return;
            }
            if (!InRange(v, spec)) {
                PushError(-222);
                return;
            }
            list.push_back(Clamp(v, spec));
        }
        stored.list = std::move(list);
        break;
    }
    case ValueType::Text:
        stored.text = params[0].text;
        break;
    case ValueType::None:
        PushError(-113);
        return;
    }
    if (call.def.after)
        call.def.after(call);
}

void Instrument::RunUnit(const Unit& unit, std::vector<InputNode>& lastPath, std::string& replies,
                         bool& anyReply) {
    if (unit.error != 0) {
        PushError(unit.error, unit.errorText);
        return;
    }
    const CommandDef* def = nullptr;
    std::vector<InputNode> path;
    // After ";" a header without a leading colon continues the previous one's path.
    if (!unit.absolute && lastPath.size() > 1) {
        path.assign(lastPath.begin(), lastPath.end() - 1);
        path.insert(path.end(), unit.nodes.begin(), unit.nodes.end());
        def = Find(path);
    }
    if (!def) {
        path = unit.nodes;
        def = Find(path);
    }
    if (!def || (unit.query && !def->queryable) || (!unit.query && !def->settable)) {
        PushError(-113);
        return;
    }
    if (!unit.common)
        lastPath = path;
    if (!unit.query) {
        const auto refusal = faults_.refusals.find(def->pattern.Key());
        if (refusal != faults_.refusals.end()) {
            const int code = refusal->second.code;
            if (refusal->second.times > 0 && --refusal->second.times == 0)
                faults_.refusals.erase(refusal);
            PushError(code);
            return;
        }
    }
    Call call{*this, unit, *def, {}, false};
    const auto held = held_.find(def->pattern.Key());
    if (held != held_.end()) {
        if (unit.query)
            call.Reply(held->second);
    } else if (def->handler) {
        def->handler(call);
    } else {
        RunGeneric(call);
    }
    if (unit.query && call.replied) {
        if (anyReply)
            replies += ';';
        replies += call.reply;
        anyReply = true;
    }
}

std::string Instrument::Execute(Message& message) {
    if (message.error != 0) {
        PushError(message.error, message.errorText);
        return {};
    }
    std::string replies;
    bool anyReply = false;
    bool tooLong = false;
    std::vector<InputNode> lastPath;
    // Units are parsed as they run, and the replies bounded: a message of
    // many thousand queries must not build a reply of many megabytes. One
    // reply may still be large (a waveform's block).
    ForEachUnit(message.text, message.blocks, [&](Unit& unit) {
        if (unit.query && replies.size() >= kMaxReplyText) {
            tooLong = true;
            return false;
        }
        RunUnit(unit, lastPath, replies, anyReply);
        return true;
    });
    if (tooLong) {
        PushError(-223);
        return {};
    }
    if (!anyReply)
        return {};
    replies += '\n';
    return replies;
}

std::string Instrument::ExecuteLine(const std::string& line) {
    Message m;
    m.text = line;
    return Execute(m);
}

} // namespace p9ksim
