// The grammar of one program message: units separated by ";", each a header
// (optionally a query) and parameters separated by ","; and the matching of
// headers and keyword parameters against mnemonics such as "FREQuency".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace p9ksim {

// One node of a received header: the letters in upper case and a numeric
// suffix (-1 when there is none), e.g. "aux2" -> {"AUX", 2}.
struct InputNode {
    std::string alpha;
    int suffix = -1;
};

struct Param {
    enum class Kind { Text, String, Block };
    Kind kind = Kind::Text;
    std::string text;             // Text: as received, trimmed; String: without quotes
    std::string* block = nullptr; // Block: the block's bytes (a handler may take them)
};

struct Unit {
    std::string header;           // as received, without "?"
    std::vector<InputNode> nodes; // header nodes
    bool common = false;          // "*IDN" and the like
    bool absolute = false;        // began with ":" (or is a common command)
    bool query = false;
    std::vector<Param> params;
    int error = 0; // syntax error code, 0 when the unit parsed
    const char* errorText = "";
};

// Parses the units of message text (blocks marked as in MessageFramer) one
// at a time, handing each to fn until fn returns false.
void ForEachUnit(const std::string& text, std::vector<std::string>& blocks,
                 const std::function<bool(Unit&)>& fn);
// Splits message text into its units.
std::vector<Unit> SplitUnits(const std::string& text, std::vector<std::string>& blocks);

// Parses a header such as ":SOUR:FREQ:CW" into nodes; false on bad syntax.
bool ParseHeader(std::string_view header, std::vector<InputNode>& nodes, bool& common);

// Splits "MARKer1" into its short form "MARK", long form "MARKER" and suffix 1.
struct Mnemonic {
    std::string shortForm;
    std::string longForm;
    int suffix = -1;
};
Mnemonic ParseMnemonic(std::string_view word);

// True when a received node names the mnemonic: short or long form, any case,
// with the same numeric suffix (no suffix and suffix 1 are the same).
bool NodeMatches(const Mnemonic& m, const InputNode& node);

// The same test for a keyword parameter such as "neg" against "NEGative".
bool KeywordMatches(std::string_view mnemonic, std::string_view text);

// A command header pattern: nodes separated by ":", optional nodes in
// brackets, e.g. "[SOURce]:FREQuency:[CW]" or "*IDN".
class HeaderPattern {
public:
    explicit HeaderPattern(std::string_view pattern);
    bool Matches(const std::vector<InputNode>& nodes) const;
    const std::string& Key() const { return key_; }

private:
    struct Node {
        Mnemonic mnemonic;
        bool optional = false;
    };
    bool MatchFrom(size_t pi, const std::vector<InputNode>& nodes, size_t ni) const;

    std::vector<Node> nodes_;
    std::string key_; // every node in its mixed-case form, e.g. "SOURce:FREQuency:CW"
};

std::string ToUpper(std::string_view s);
std::string Trim(std::string_view s);

} // namespace p9ksim
