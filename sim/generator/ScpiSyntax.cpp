/*
 * Splits a program message into units at semicolons, parses each unit into a header path and typed
 * parameters, and matches header paths against command patterns. ForEachUnit drives the parsing:
 * it cuts the text, has ParseUnit fill a Unit, and hands that to a callback before parsing the
 * next one. Binary blocks travel outside the text: a kBlockMark character stands for each, and one
 * running index pairs marks with entries of the blocks vector, so marks must be consumed in
 * message order. Syntax problems are recorded in the unit as an error code and text. HeaderPattern
 * and KeywordMatches compare input with mnemonics that have a short and a long form.
 */
#include "ScpiSyntax.h"

#include "MessageFramer.h"

#include <cctype>

namespace p9ksim {

namespace {

bool IsAlpha(char c) {
    // The cast is needed because passing a negative char value to isalpha is undefined behaviour.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Letters then optional digits; false for anything else.
bool ParseNode(std::string_view word, InputNode& node) {
    size_t i = 0;
    while (i < word.size() && IsAlpha(word[i]))
        ++i;
    if (i == 0)
        return false;
    node.alpha = ToUpper(word.substr(0, i));
    // -1 means that no number was written, which NodeMatches later treats as 1.
    node.suffix = -1;
    if (i < word.size()) {
        // At most six digits are accepted, so value stays at or below 999999 and cannot overflow
        // an int.
        if (word.size() - i > 6)
            return false;
        int value = 0;
        for (size_t j = i; j < word.size(); ++j) {
            if (!IsDigit(word[j]))
                return false;
            value = value * 10 + (word[j] - '0');
        }
        node.suffix = value;
    }
    return true;
}

// Parses one unit such as "volt? 1,2": the header runs to the first blank, and the rest is split
// into parameters. Only the first error found among the parameters is kept, but parsing goes on so
// that blockIndex still advances for the units that follow.
void ParseUnit(std::string_view text, std::vector<std::string>& blocks, size_t& blockIndex, Unit& unit) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    size_t h = i;
    while (h < text.size() && !IsBlank(text[h]))
        ++h;
    std::string_view header = text.substr(i, h - i);
    // The question mark is removed before ParseHeader runs, since that accepts only letters,
    // digits and colons after the optional leading character.
    if (!header.empty() && header.back() == '?') {
        unit.query = true;
        header.remove_suffix(1);
    }
    unit.header = std::string(header);
    unit.absolute = !header.empty() && header.front() == ':';
    if (!ParseHeader(header, unit.nodes, unit.common)) {
        unit.error = -102;
        unit.errorText = "Syntax error";
        // Keep the block count in step with the message.
        for (char c : text)
            if (c == kBlockMark)
                ++blockIndex;
        return;
    }
    if (unit.common)
        unit.absolute = true;

    const std::string rest = Trim(text.substr(h));
    if (rest.empty())
        return;
    // Split the parameters at commas outside quotes.
    std::vector<std::string> pieces(1);
    // Holds the open quote character, or 0 outside a string. A doubled quote closes and at once
    // reopens the string, so a comma after it is still protected.
    char quote = 0;
    for (char c : rest) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            pieces.emplace_back();
            continue;
        }
        pieces.back() += c;
    }
    for (const std::string& raw : pieces) {
        const std::string piece = Trim(raw);
        Param p;
        // An empty piece adds no Param, so "1,,2" gives two params and error -109.
        if (piece.empty()) {
            if (unit.error == 0) {
                unit.error = -109;
                unit.errorText = "Missing parameter";
            }
            continue;
        }
        if (piece.size() == 1 && piece[0] == kBlockMark) {
            p.kind = Param::Kind::Block;
            // The pointer refers into the caller's vector, so blocks must outlive the unit and
            // must not be resized while it is in use.
            p.block = blockIndex < blocks.size() ? &blocks[blockIndex] : nullptr;
            ++blockIndex;
            if (!p.block && unit.error == 0) {
                unit.error = -161;
                unit.errorText = "Invalid block data";
            }
        } else if (piece[0] == '"' || piece[0] == '\'') {
            p.kind = Param::Kind::String;
            const char q = piece[0];
            // A lone quote character fails here, because the opening quote may not also count as
            // the closing one.
            bool ok = piece.size() >= 2 && piece.back() == q;
            for (size_t k = 1; ok && k + 1 < piece.size(); ++k) {
                if (piece[k] == q) {
                    // A quote inside a string is written twice.
                    if (k + 2 < piece.size() && piece[k + 1] == q)
                        ++k;
                    else
                        ok = false;
                }
                p.text += piece[k];
            }
            if (!ok && unit.error == 0) {
                unit.error = -151;
                unit.errorText = "Invalid string data";
            }
        } else {
            p.kind = Param::Kind::Text;
            p.text = piece;
            // A mark mixed with other characters is not a valid block parameter, yet it still uses
            // up its index.
            for (char c : piece) {
                if (c == kBlockMark) {
                    ++blockIndex;
                    if (unit.error == 0) {
                        unit.error = -161;
                        unit.errorText = "Invalid block data";
                    }
                }
            }
        }
        unit.params.push_back(std::move(p));
    }
}

} // namespace

std::string ToUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (IsBlank(s[b]) || s[b] == '\n'))
        ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\n'))
        --e;
    return std::string(s.substr(b, e - b));
}

// Splits a header into upper-case nodes with numeric suffixes: ":outp2:stat" gives OUTP with 2 and
// STAT with -1. An empty node, as in "A::B", fails in ParseNode. On failure, nodes may hold the
// part parsed so far.
bool ParseHeader(std::string_view header, std::vector<InputNode>& nodes, bool& common) {
    nodes.clear();
    common = false;
    if (header.empty())
        return false;
    if (header.front() == '*') {
        common = true;
        for (size_t i = 1; i < header.size(); ++i)
            if (!IsAlpha(header[i]))
                return false;
        if (header.size() < 2)
            return false;
        // The star stays in the name, as it does in ParseMnemonic, so the two compare equal.
        nodes.push_back({ToUpper(header), -1});
        return true;
    }
    if (header.front() == ':')
        header.remove_prefix(1);
    while (true) {
        const size_t colon = header.find(':');
        InputNode node;
        if (!ParseNode(header.substr(0, colon), node))
            return false;
        nodes.push_back(std::move(node));
        if (colon == std::string_view::npos)
            return true;
        header.remove_prefix(colon + 1);
    }
}

// Upper-case letters form the short form and all the letters the long form: "OUTPut2" gives OUTP,
// OUTPUT and suffix 2. A word without capitals uses its long form for both.
Mnemonic ParseMnemonic(std::string_view word) {
    Mnemonic m;
    size_t i = 0;
    if (!word.empty() && word[0] == '*') {
        m.shortForm = m.longForm = ToUpper(word);
        return m;
    }
    while (i < word.size() && IsAlpha(word[i])) {
        if (std::isupper(static_cast<unsigned char>(word[i])))
            m.shortForm += word[i];
        ++i;
    }
    m.longForm = ToUpper(word.substr(0, i));
    if (m.shortForm.empty())
        m.shortForm = m.longForm;
    if (i < word.size())
        m.suffix = std::stoi(std::string(word.substr(i)));
    return m;
}

bool NodeMatches(const Mnemonic& m, const InputNode& node) {
    if (node.alpha != m.shortForm && node.alpha != m.longForm)
        return false;
    // A missing suffix counts as 1 on either side, so OUTP matches OUTP1 but not OUTP2.
    const int a = m.suffix < 0 ? 1 : m.suffix;
    const int b = node.suffix < 0 ? 1 : node.suffix;
    return a == b;
}

bool KeywordMatches(std::string_view mnemonic, std::string_view text) {
    InputNode node;
    return ParseNode(text, node) && NodeMatches(ParseMnemonic(mnemonic), node);
}

HeaderPattern::HeaderPattern(std::string_view pattern) {
    if (!pattern.empty() && pattern.front() == ':')
        pattern.remove_prefix(1);
    while (!pattern.empty()) {
        const size_t colon = pattern.find(':');
        std::string_view word = pattern.substr(0, colon);
        Node node;
        // Brackets make a node optional only when they enclose the whole word between two colons.
        if (word.size() > 2 && word.front() == '[' && word.back() == ']') {
            node.optional = true;
            word = word.substr(1, word.size() - 2);
        }
        node.mnemonic = ParseMnemonic(word);
        if (!key_.empty())
            key_ += ':';
        // The key keeps the pattern's letter case but drops the brackets: "[SOURce]:VOLTage" gives
        // "SOURce:VOLTage".
        key_ += word;
        nodes_.push_back(std::move(node));
        if (colon == std::string_view::npos)
            break;
        pattern.remove_prefix(colon + 1);
    }
}

bool HeaderPattern::Matches(const std::vector<InputNode>& nodes) const {
    return MatchFrom(0, nodes, 0);
}

// Tries to consume an input node first, then to skip the pattern node if it is optional. With
// "[SOURce]:VOLTage" and input VOLT, the first node is skipped and the second matches. Both lists
// must end together.
bool HeaderPattern::MatchFrom(size_t pi, const std::vector<InputNode>& nodes, size_t ni) const {
    if (pi == nodes_.size())
        return ni == nodes.size();
    const Node& p = nodes_[pi];
    if (ni < nodes.size() && NodeMatches(p.mnemonic, nodes[ni]) && MatchFrom(pi + 1, nodes, ni + 1))
        return true;
    return p.optional && MatchFrom(pi + 1, nodes, ni);
}

std::vector<Unit> SplitUnits(const std::string& text, std::vector<std::string>& blocks) {
    std::vector<Unit> units;
    ForEachUnit(text, blocks, [&units](Unit& unit) {
        units.push_back(std::move(unit));
        return true;
    });
    return units;
}

void ForEachUnit(const std::string& text, std::vector<std::string>& blocks,
                 const std::function<bool(Unit&)>& fn) {
    // Shared by all units of the message, so a block in a later unit gets the right entry.
    size_t blockIndex = 0;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // A virtual semicolon past the end flushes the last unit, even when a quote is still open.
        const char c = i < text.size() ? text[i] : ';';
        if (quote) {
            if (c == quote)
                quote = 0;
            if (i < text.size())
                continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c != ';' && i < text.size())
            continue;
        const std::string_view piece(text.data() + start, i - start);
        start = i + 1;
        if (Trim(piece).empty()) {
            // An empty message is no command; an empty unit between ";" is.
            if (text.find_first_not_of(" \t\r") != std::string::npos) {
                Unit u;
                u.error = -102;
                u.errorText = "Syntax error";
                if (!fn(u))
                    return;
            }
            continue;
        }
        Unit unit;
        ParseUnit(piece, blocks, blockIndex, unit);
        // A false result from the callback stops the walk, leaving later units unparsed.
        if (!fn(unit))
            return;
    }
}

} // namespace p9ksim
