#include "FindPattern.h"

#include "VisaText.h"

#include <bitset>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qevisa {

namespace {

// Longer patterns, and deeper nesting, are refused: no resource string
// comes near them, and a caller told "nothing found" would not know that
// the expression itself was the reason.
constexpr std::size_t kMaxPattern = 1024;
constexpr int kMaxDepth = 64;

unsigned char Fold(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// One state of the pattern's automaton: it takes a character of its set,
// or moves on without taking one (to one or two next states), or matches.
struct State {
    enum Kind { Take, Pass, Fork, Match } kind = Pass;
    std::bitset<256> set;
    int out = -1;
    int out1 = -1;
};

// A piece of the automaton: where it starts and the exits still to be
// joined to what follows (state index, second exit or not).
struct Piece {
    int start = -1;
    std::vector<std::pair<int, bool>> exits;
};

class CPatternCompiler {
public:
    explicit CPatternCompiler(std::string_view pattern) : m_p(pattern) {}

    bool Compile() {
        Piece whole;
        if (!Alternatives(whole, 0) || m_pos != m_p.size())
            return false;
        const int match = Add(State{State::Match, {}, -1, -1});
        Join(whole, match);
        m_start = whole.start;
        return true;
    }
    const std::vector<State>& States() const { return m_states; }
    int Start() const { return m_start; }

private:
    int Add(const State& s) {
        m_states.push_back(s);
        return static_cast<int>(m_states.size()) - 1;
    }
    void Join(const Piece& piece, int to) {
        for (const auto& [state, second] : piece.exits)
            (second ? m_states[static_cast<std::size_t>(state)].out1
                    : m_states[static_cast<std::size_t>(state)].out) = to;
    }
    bool More() const { return m_pos < m_p.size(); }
    char Peek() const { return m_p[m_pos]; }

    bool Alternatives(Piece& out, int depth) {
        if (!Sequence(out, depth))
            return false;
        while (More() && Peek() == '|') {
            ++m_pos;
            Piece other;
            if (!Sequence(other, depth))
                return false;
            const int fork = Add(State{State::Fork, {}, out.start, other.start});
            out.start = fork;
            out.exits.insert(out.exits.end(), other.exits.begin(), other.exits.end());
        }
        return true;
    }

    bool Sequence(Piece& out, int depth) {
        const int pass = Add(State{});
        out = Piece{pass, {{pass, false}}};
        while (More() && Peek() != '|' && Peek() != ')') {
            Piece next;
            if (!Repeated(next, depth))
                return false;
            Join(out, next.start);
            out.exits = std::move(next.exits);
        }
        return true;
    }

    bool Repeated(Piece& out, int depth) {
        if (!Atom(out, depth))
            return false;
        while (More() && (Peek() == '*' || Peek() == '+')) {
            const bool none = Peek() == '*';
            ++m_pos;
            const int fork = Add(State{State::Fork, {}, out.start, -1});
            Join(out, fork);
            out = Piece{none ? fork : out.start, {{fork, true}}};
        }
        return true;
    }

    static void AddFolded(std::bitset<256>& set, unsigned char c) {
        set.set(c);
        set.set(Fold(c));
        if (c >= 'A' && c <= 'Z')
            set.set(static_cast<unsigned char>(c - 'A' + 'a'));
    }

    bool Atom(Piece& out, int depth) {
        const auto c = static_cast<unsigned char>(Peek());
        ++m_pos;
        State take{State::Take, {}, -1, -1};
        switch (c) {
        case '(': {
            if (depth + 1 > kMaxDepth || !Alternatives(out, depth + 1) || !More() || Peek() != ')')
                return false;
            ++m_pos;
            return true;
        }
        case '[':
            if (!List(take.set))
                return false;
            break;
        case '?':
            take.set.set();
            break;
        case '}':
            // A condition's braces are cut off before the pattern is read: a
            // "}" left is a typing mistake, not a character to look for.
            return false;
        case '\\':
            if (!More())
                return false;
            AddFolded(take.set, static_cast<unsigned char>(Peek()));
            ++m_pos;
            break;
        default:
            // "*" or "+" with nothing before them stand for themselves.
            AddFolded(take.set, c);
            break;
        }
        const int state = Add(take);
        out = Piece{state, {{state, false}}};
        return true;
    }

    // The characters of "[...]" or "[^...]" after the "[": single
    // characters and ranges "a-z", "\" taking the next one literally.
    bool List(std::bitset<256>& set) {
        const bool negated = More() && Peek() == '^';
        if (negated)
            ++m_pos;
        bool first = true;
        while (More() && (Peek() != ']' || first)) {
            first = false;
            auto low = static_cast<unsigned char>(Peek());
            ++m_pos;
            if (low == '\\') {
                if (!More())
                    return false;
                low = static_cast<unsigned char>(Peek());
                ++m_pos;
            }
            unsigned char high = low;
            if (m_pos + 1 < m_p.size() && Peek() == '-' && m_p[m_pos + 1] != ']') {
                high = static_cast<unsigned char>(m_p[m_pos + 1]);
                m_pos += 2;
                if (high == '\\') {
                    if (!More())
                        return false;
                    high = static_cast<unsigned char>(Peek());
                    ++m_pos;
                }
            }
            for (unsigned v = low; v <= high; ++v)
                AddFolded(set, static_cast<unsigned char>(v));
        }
        if (!More())
            return false;
        ++m_pos; // the "]"
        // Both cases were added, so "[^a]" takes neither "a" nor "A".
        if (negated)
            set.flip();
        return true;
    }

    std::string_view m_p;
    std::size_t m_pos = 0;
    std::vector<State> m_states;
    int m_start = -1;
};

// The pattern without a condition on attributes behind it. A character list
// is passed over as the compiler reads it: a "]" right after "[" or "[^" is
// one of its characters, so a "{" behind it is one too.
std::string_view WithoutCondition(std::string_view expression) {
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            std::size_t j = i + 1;
            if (j < expression.size() && expression[j] == '^')
                ++j;
            if (j < expression.size() && expression[j] == ']')
                ++j;
            while (j < expression.size() && expression[j] != ']')
                j += expression[j] == '\\' ? 2 : 1;
            // An unclosed list holds the rest: the compiler refuses it.
            if (j >= expression.size())
                return expression;
            i = j;
        } else if (c == '{') {
            return expression.substr(0, i);
        }
    }
    return expression;
}

// Adds the state and every state reachable from it without taking a character.
void Enter(const std::vector<State>& states, int start, std::vector<unsigned>& seen, unsigned round,
           std::vector<int>& list) {
    std::vector<int> todo{start};
    while (!todo.empty()) {
        const int s = todo.back();
        todo.pop_back();
        if (s < 0 || seen[static_cast<std::size_t>(s)] == round)
            continue;
        seen[static_cast<std::size_t>(s)] = round;
        const State& state = states[static_cast<std::size_t>(s)];
        if (state.kind == State::Pass || state.kind == State::Fork) {
            todo.push_back(state.out1);
            todo.push_back(state.out);
        } else {
            list.push_back(s);
        }
    }
}

} // namespace

bool IsFindPattern(std::string_view expression) {
    return expression.find_first_of("?*[{|\\") != std::string_view::npos;
}

namespace {

// A whole resource string as the transports list them: an interface they
// know with its number, its parts, and a resource class at the end.
bool IsResourceString(std::string_view text) {
    const std::string upper = UpperFold(Trim(text));
    for (const std::string_view intf : {"TCPIP", "ASRL", "GPIB", "USB"}) {
        if (!upper.starts_with(intf))
            continue;
        std::size_t at = intf.size();
        while (at < upper.size() && upper[at] >= '0' && upper[at] <= '9')
            ++at;
        if (upper.compare(at, 2, "::") != 0)
            continue;
        const std::string_view rest = std::string_view(upper).substr(at);
        for (const std::string_view cls : {"::INSTR", "::SOCKET", "::RAW"}) {
            // A serial port's string has nothing between its number and
            // its class ("ASRL1::INSTR").
            if (rest.ends_with(cls))
                return true;
        }
    }
    return false;
}

} // namespace

bool IsNameList(std::string_view expression) {
    if (expression.find('|') == std::string_view::npos ||
        expression.find_first_of("?*[{\\") != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = expression.find('|', start);
        if (IsResourceString(expression.substr(start, bar == std::string_view::npos ? bar : bar - start)))
            return false;
        if (bar == std::string_view::npos)
            return true;
        start = bar + 1;
    }
}

bool HasFindCondition(std::string_view expression) {
    return WithoutCondition(expression).size() != expression.size();
}

namespace {

// True when every ")" closes a "(" before it and every "(" is closed.
bool ParenthesesBalance(std::string_view text) {
    std::size_t open = 0;
    for (const char c : text) {
        if (c == '(') {
            ++open;
        } else if (c == ')') {
            if (open == 0)
                return false;
            --open;
        }
    }
    return open == 0;
}

} // namespace

bool IsValidFindPattern(std::string_view expression) {
    // A "}" without its "{", or a parenthesis without its pair, is a typing
    // mistake in plain names as much as in a pattern: no resource, host or
    // serial holds one.
    if (!IsFindPattern(expression) || IsNameList(expression))
        return expression.find('}') == std::string_view::npos && ParenthesesBalance(expression);
    const std::string_view pattern = WithoutCondition(expression);
    return pattern.size() <= kMaxPattern && CPatternCompiler(pattern).Compile();
}

bool MatchesFindPattern(std::string_view pattern, std::string_view resource) {
    pattern = WithoutCondition(pattern);
    if (pattern.size() > kMaxPattern)
        return false;
    CPatternCompiler compiler(pattern);
    if (!compiler.Compile())
        return false;
    const std::vector<State>& states = compiler.States();
    std::vector<unsigned> seen(states.size(), 0);
    unsigned round = 1;
    std::vector<int> current, next;
    Enter(states, compiler.Start(), seen, round, current);
    for (const char ch : resource) {
        ++round;
        next.clear();
        const unsigned char c = Fold(static_cast<unsigned char>(ch));
        for (const int s : current) {
            const State& state = states[static_cast<std::size_t>(s)];
            if (state.kind == State::Take && state.set.test(c))
                Enter(states, state.out, seen, round, next);
        }
        current.swap(next);
        if (current.empty())
            return false;
    }
    for (const int s : current) {
        if (states[static_cast<std::size_t>(s)].kind == State::Match)
            return true;
    }
    return false;
}

} // namespace qevisa
