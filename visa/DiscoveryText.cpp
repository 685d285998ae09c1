/*
 * Turns a search expression into items that are matched against discovery records, and checks text
 * received from the network before it becomes part of a record. FilterItems prepares the list that
 * MatchesFilter takes. RawSocketRecord cuts a datagram at its tabs, refuses it unless address and
 * port pass their checks, and builds a record whose fields are separated by newlines. Nothing is
 * kept between calls.
 */
#include "DiscoveryText.h"

#include "VisaText.h"

namespace qevisa {

namespace {

// The text up to the first tab, removed with that tab; all of it when there
// is no tab, removing nothing (the next part then starts from the same text).
std::string TakePart(std::string& text) {
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return text;
    std::string part = text.substr(0, tab);
    text.erase(0, tab + 1);
    return part;
}

// Empty text fails, so callers that go on to convert the number have at least one digit.
bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> FilterItems(std::string_view expression) {
    std::vector<std::string> items;
    std::string current;
    for (char c : expression) {
        if (c == ';' || c == ',' || c == '|') {
            items.push_back(current);
            current.clear();
        } else if (c != ' ' && c != '\t') {
            current.push_back(c);
        }
    }
    // The last item has no separator behind it. An empty expression thus still gives one empty
    // item, and so does the gap in "A;;B".
    items.push_back(current);
    for (auto& item : items) {
        if (item == "TCPIP" || item == "TCPIP?*")
            item.clear();
    }
    return items;
}

bool MatchesFilter(std::string_view record, const std::vector<std::string>& items) {
    // Resource names are not case-sensitive, and neither are the other
    // fields a text may name.
    const std::string folded = UpperFold(record);
    for (const auto& item : items) {
        if (item.empty() || folded.find(UpperFold(item)) != std::string::npos)
            return true;
    }
    return false;
}

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return out;
}

bool IsDottedIPv4(std::string_view text) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // The digit and length tests come first, so stoi sees one to three digits and cannot
        // throw. "0" passes, "01" and "256" do not, and a dot at the end leaves an empty part that
        // fails.
        if (!AllDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

bool IsPlainHostName(std::string_view text) {
    if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-')
        return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::string RawSocketRecord(std::string_view datagram, int interfaceIndex, std::string_view sender) {
    std::string text = UpperFold(Trim(datagram));
    const std::string address = TakePart(text);
    const std::string port = TakePart(text);
    const std::string state = TakePart(text);
    // Only the first blank divides: "AB12 77 X" gives model "AB12" and serial "77 X". Without a
    // blank, both are the whole text.
    const std::size_t blank = text.find(' ');
    const std::string model = text.substr(0, blank);
    const std::string serial = blank == std::string::npos ? text : text.substr(blank + 1);
    // Only the instrument itself may name its address: an answer naming
    // another host would send the operator there.
    if (!IsDottedIPv4(address) || address != sender)
        return {};
    // Five digits at most keep stol within its range. Converting again below drops leading zeros,
    // so "00080" is written as 80.
    if (!AllDigits(port) || port.size() > 5 || std::stol(port) < 1 || std::stol(port) > 65535)
        return {};
    return "TCPIP" + std::to_string(interfaceIndex) + "::" + address +
           "::" + std::to_string(std::stol(port)) + "::SOCKET\nVendor\n" + Printable(model) + "\n" +
           Printable(serial) + "\n" + Printable(state) + "\n" + address;
}

} // namespace qevisa
