/*
 * Reads and changes XML trees in memory through pugixml handles. Each typed reader gets its raw
 * UTF-8 text from SelectValue, which runs the name as an XPath expression, and falls back to the
 * caller's default when that fails. The attribute writers turn their value into text and end in
 * the QString overload of AddAttribute, the one place that touches the attribute. The element
 * functions add, find, copy or rename nodes, while FormatNode and NestingDepth walk whole trees
 * without recursion. No state is kept between calls; the tree belongs to the caller's document.
 */
#include "xml/XMLNode.h"

#include "core/Assert.h"
#include "text/TextFunctions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <utility>

namespace {

// The value of the selected node, or false when nothing with a value is selected.
bool SelectValue(pugi::xml_node node, const XmlName& name, std::string& value) {
    if (!node)
        return false;
    // pugixml throws for an expression it cannot parse; catching that here turns a bad expression
    // into an absent value. On false, value is left as it was.
    try {
        pugi::xpath_node x = node.select_node(name.c_str());
        // An attribute that is present but empty counts as found, so text readers give an empty
        // string for it and not their default.
        if (x.attribute()) {
            value = x.attribute().value();
            return true;
        }
        switch (x.node().type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
            value = x.node().value();
            return true;
        default:
            return false;
        }
    } catch (const pugi::xpath_exception&) {
        return false;
    }
}

// Each backslash followed by a small n becomes a line feed.
void ExpandLineFeeds(std::string& s) {
    size_t pos = 0;
    while ((pos = s.find("\\n", pos)) != std::string::npos) {
        s.replace(pos, 2, "\n");
        // Steps past the line feed just written, so the search goes on in unread text and ends
        // when no pair is left.
        ++pos;
    }
}

// Accepts the whole trimmed text or nothing, and sets out only on success. The grammar is checked
// by hand first because from_chars stops quietly at the first foreign character and also takes
// words such as "inf" in any letter case.
bool ParseXmlFloat(std::string s, double& out) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return false;
    // A non-blank character is known to exist, so the last one is found too: "  1.5 " has b = 2
    // and its last at 4, giving 3 characters.
    s = s.substr(b, s.find_last_not_of(ws) - b + 1);
    if (s == "INF" || s == "+INF") {
        out = HUGE_VAL;
        return true;
    }
    if (s == "-INF") {
        out = -HUGE_VAL;
        return true;
    }
    if (s == "NaN") {
        out = std::nan("");
        return true;
    }
    // [sign] digits [. digits] [e [sign] digits], at least one digit before the exponent
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const size_t mantissa = i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" do not.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exp = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    if (i != s.size())
        return false;
    // The sign is cut off because from_chars refuses a leading '+'; it is put back when out is
    // set.
    std::string body = s.substr(mantissa);
    // from_chars knows no '+' after the exponent's letter either way; it reads "1e+5".
    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        v = std::strtod(body.c_str(), nullptr); // huge or tiny: the limit value
    else if (r.ec != std::errc() || r.ptr != body.data() + body.size())
        return false;
    out = s[0] == '-' ? -v : v;
    return true;
}

} // namespace

std::string GetNodeStringValue(pugi::xml_node node, const XmlName& name, const char* def) {
    std::string v;
    if (!SelectValue(node, name, v))
        return def ? std::string(def) : std::string();
    // The value is converted from UTF-8 first and its line feeds expanded afterwards. The default
    // takes neither step: it is returned as given, or as an empty string when null.
    std::string narrow = UtoA(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())));
    ExpandLineFeeds(narrow);
    return narrow;
}

QString GetNodeWideStringValue(pugi::xml_node node, const XmlName& name, const QString& def) {
    std::string v;
    if (!SelectValue(node, name, v))
        return def;
    return XmlWideText(std::move(v));
}

QString XmlWideText(std::string value) {
    ExpandLineFeeds(value);
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

int GetNodeIntValue(pugi::xml_node node, const XmlName& name, int def) {
    std::string v;
    if (!SelectValue(node, name, v) || v.empty())
        return def;
    // atol: leading white space, optional sign, digits up to the first other character.
    long long n = std::strtoll(v.c_str(), nullptr, 10);
    // strtoll itself stops at the limits of long long, so clamping afterwards covers any length of
    // number: "3000000000" gives 2147483647. Text without leading digits, such as "abc", gives 0
    // and not the default.
    if (n > INT_MAX)
        n = INT_MAX;
    if (n < INT_MIN)
        n = INT_MIN;
    return static_cast<int>(n);
}

double GetNodeDoubleValue(pugi::xml_node node, const XmlName& name, double def) {
    std::string v;
    double d = 0;
    if (!SelectValue(node, name, v) || !ParseXmlFloat(v, d))
        return def;
    return d;
}

bool GetNodeBoolValue(pugi::xml_node node, const XmlName& name, bool def) {
    std::string v;
    if (!SelectValue(node, name, v))
        return def;
    for (char& c : v)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The text is compared without trimming, so " true" and "1" both give the default.
    if (v == "false")
        return false;
    if (v == "true")
        return true;
    return def;
}

std::vector<double> GetNodeDoubleList(pugi::xml_node node, const XmlName& name) {
    std::vector<double> out;
    std::string v;
    if (!SelectValue(node, name, v))
        return out;
    std::istringstream in(v);
    // The classic locale fixes the point as decimal sign whatever the program's global locale is.
    // "1.5 2 x 3" gives 1.5 and 2, as the failed read of x ends the loop.
    in.imbue(std::locale::classic());
    double d;
    while (in >> d)
        out.push_back(d);
    return out;
}

int AddAttribute(pugi::xml_node element, const XmlName& name, bool value) {
    // The literals arrive as const char*, which matches that overload exactly; without it the
    // pointer would convert to bool and come back here endlessly.
    return AddAttribute(element, name, value ? "true" : "false");
}

int AddAttribute(pugi::xml_node element, const XmlName& name, const char* value) {
    // A null text sets an empty attribute; it does not remove an existing one.
    return AddAttribute(element, name, AtoU(value ? value : ""));
}

int AddAttribute(pugi::xml_node element, const XmlName& name, const wchar_t* value) {
    return AddAttribute(element, name, value ? QString::fromWCharArray(value) : QString());
}

int AddAttribute(pugi::xml_node element, const XmlName& name, const QString& value) {
    // A null handle or a node of another kind is left alone, and the result is 0 all the same.
    if (element.type() != pugi::node_element)
        return 0;
    pugi::xml_attribute a = element.attribute(name.c_str());
    if (!a)
        a = element.append_attribute(name.c_str());
    // pugixml copies the value into the document, so the temporary UTF-8 string need not outlive
    // the call.
    a.set_value(value.toStdString().c_str());
    return 0;
}

int AddAttribute(pugi::xml_node element, const XmlName& name, int value) {
    return AddAttribute(element, name, QString::number(value));
}

int AddAttribute(pugi::xml_node element, const XmlName& name, double value) {
    // Shortest text that reads back exactly, with a decimal point in any locale.
    std::string text;
    if (std::isnan(value))
        text = "NaN";
    else if (std::isinf(value))
        text = value > 0 ? "INF" : "-INF";
    else {
        // The shortest exact form of a double takes at most 24 characters, so the buffer cannot
        // run out. The shorter of fixed and exponent form is chosen: 100000 is written "1e+05",
        // which GetNodeDoubleValue reads back.
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, value);
        text.assign(buf, r.ptr);
    }
    return AddAttribute(element, name, QString::fromStdString(text));
}

pugi::xml_node AddElement(pugi::xml_node parent, const XmlName& tag, const char* text) {
    return AddElement(parent, tag, text && *text ? AtoU(text) : QString());
}

pugi::xml_node AddElement(pugi::xml_node parent, const XmlName& tag, const QString& text) {
    pugi::xml_node e = parent.append_child(tag.c_str());
    // Without text the element gets no text child at all. The test of e covers a parent that
    // cannot take children, where append_child gives a null node.
    if (e && !text.isEmpty())
        e.text().set(text.toStdString().c_str());
    return e;
}

pugi::xml_node GetElement(pugi::xml_node node, const XmlName& name) {
    if (!node)
        return pugi::xml_node();
    try {
        // An expression that selects an attribute has a null node here, so it ends as a null
        // result like any non-element.
        pugi::xml_node n = node.select_node(name.c_str()).node();
        return n.type() == pugi::node_element ? n : pugi::xml_node();
    } catch (const pugi::xpath_exception&) {
        return pugi::xml_node();
    }
}

pugi::xml_node GetElement(pugi::xml_node node) {
    return node.type() == pugi::node_element ? node : pugi::xml_node();
}

pugi::xml_node GetElementOrCreate(pugi::xml_node node, const XmlName& name) {
    pugi::xml_node e = GetElement(node, name);
    // The name serves first as an XPath expression and then literally as the new tag, so it has to
    // be a plain tag name wherever the element may be absent.
    if (!e)
        e = node.append_child(name.c_str());
    return e;
}

pugi::xml_node copyElementToName(pugi::xml_node element, const XmlName& name) {
    // The copy becomes a sibling, so the element needs a parent to hold both.
    if (!element || element.type() != pugi::node_element || !element.parent()) {
        AssertFunction(__DATE__, "XMLLibrary", "copyElementToName", __LINE__, QStringLiteral("element"));
        return pugi::xml_node();
    }
    pugi::xml_node copy = element.parent().insert_copy_after(element, element);
    copy.set_name(name.c_str());
    return copy;
}

int renameElementToName(pugi::xml_node& element, const XmlName& name) {
    pugi::xml_node copy = copyElementToName(element, name);
    if (copy) {
        // The copy is made first, while the old element still marks the place. Removing the old
        // one destroys its subtree, so other handles into it must not be used afterwards; when no
        // copy was made, element stays as it was.
        element.parent().remove_child(element);
        element = copy;
    }
    return 0;
}

namespace {

bool IsFormattingText(pugi::xml_node n) {
    if (n.type() != pugi::node_pcdata)
        return false;
    const char* v = n.value();
    // White space without a line feed is taken for content and kept, so a lone space between two
    // elements survives formatting.
    if (!std::strchr(v, '\n'))
        return false;
    for (; *v; ++v)
        if (!std::isspace(static_cast<unsigned char>(*v)))
            return false;
    return true;
}

// The formatting of one node's own children; deeper levels are done by the caller.
void FormatLevel(pugi::xml_node node, const std::string& indent, const std::string& step) {
    for (pugi::xml_node c = node.first_child(); c;) {
        // The next sibling is fetched before c may be removed, since a removed node's links can no
        // longer be followed.
        pugi::xml_node next = c.next_sibling();
        if (IsFormattingText(c))
            node.remove_child(c);
        c = next;
    }
    const std::string inner = "\n" + indent + step;
    // Breaks go only beside elements, so text in mixed content is not altered. With an empty
    // indent and a tab step, a node holding b and c gets "\n\t" before each of them and "\n"
    // before its own end tag.
    if (node.first_child().type() == pugi::node_element)
        node.insert_child_before(pugi::node_pcdata, node.first_child()).set_value(inner.c_str());
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && c.next_sibling().type() == pugi::node_element)
            node.insert_child_after(pugi::node_pcdata, c).set_value(inner.c_str());
    if (node.last_child().type() == pugi::node_element)
        node.append_child(pugi::node_pcdata).set_value(("\n" + indent).c_str());
}

} // namespace

pugi::xml_node FormatNode(pugi::xml_node node, const QString& indentation, const QString& step) {
    if (!node)
        return node;
    const std::string s = step.isEmpty() ? std::string("\t") : step.toStdString();
    // Iterative, so deeply nested documents cannot exhaust the stack.
    std::vector<std::pair<pugi::xml_node, std::string>> work{{node, indentation.toStdString()}};
    while (!work.empty()) {
        // The entry is moved out before pop_back destroys it. Children are queued only after their
        // level is formatted, and each level changes nothing but its own child list, so the order
        // of work does not matter.
        auto [n, indent] = std::move(work.back());
        work.pop_back();
        FormatLevel(n, indent, s);
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                work.emplace_back(c, indent + s);
    }
    return node;
}

size_t NestingDepth(pugi::xml_node node) {
    // Iterative: a hostile document must not exhaust the stack. level is the
    // depth of n below node.
    size_t level = 1, deepest = 0;
    pugi::xml_node n = node.first_child();
    while (n && n != node) {
        if (n.type() == pugi::node_element) {
            deepest = std::max(deepest, level);
            if (n.first_child()) {
                n = n.first_child();
                ++level;
                continue;
            }
        }
        // Climbs until an ancestor has an unvisited sibling, stopping at node so that node's own
        // siblings are never entered. For a holding b, followed by c, the levels seen are 1, 2 and
        // 1, and the result is 2.
        while (n != node && !n.next_sibling()) {
            n = n.parent();
            --level;
        }
        if (n != node)
            n = n.next_sibling();
    }
    return deepest;
}
