/*
 * Turns sitemap markup into a tree of entries in one forward pass, tolerating malformed input
 * rather than reporting it. ParseHelpSitemap finds each tag and has ReadSitemapTag split it into a
 * lower-case name and decoded attributes. An object tag starts an entry, its param tags fill it,
 * and the end tag appends it to the innermost open list. The ul tags alone decide the nesting.
 * Text between tags is ignored.
 */
#include "help/HelpSitemap.h"

#include <QByteArray>
#include <cctype>

namespace {

std::string SitemapLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The character references a sitemap writer uses.
std::string SitemapDecodeEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const std::size_t semi = s.find(';', i);
        // A semicolon more than 10 characters on is taken as unrelated text, which leaves at most
        // 9 characters for the name and so at most 8 digits.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        const std::string name = SitemapLower(s.substr(i + 1, semi - i - 1));
        unsigned long code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // The name is already in lower case, so &#X41; works like &#x41;: the digits "41" read
            // as hex give 65, an A.
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            if (!digits.empty() &&
                digits.find_first_not_of(hex ? "0123456789abcdef" : "0123456789") == std::string::npos)
                code = std::stoul(digits.substr(0, 8), nullptr, hex ? 16 : 10);
        }
        // Zero covers unknown names as well as a literal &#0;. Surrogates and values past the
        // Unicode range are refused too. Only the ampersand is copied then, so the rest, such as
        // nbsp; follows unchanged as plain text.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += s[i];
            continue;
        }
        const char32_t c = static_cast<char32_t>(code);
        out += QString::fromUcs4(&c, 1).toStdString();
        i = semi;
    }
    return out;
}

QString SitemapText(const std::string& bytes) {
    const QByteArray data = QByteArray::fromStdString(bytes);
    const QString utf8 = QString::fromUtf8(data);
    // Bytes that are not valid UTF-8 decode with replacement characters; Latin-1 then takes over,
    // since it maps every byte to some character.
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(data) : utf8;
}

struct SSitemapTag {
    std::string name;                                            // lower case, "/ul" for an end tag
    std::vector<std::pair<std::string, std::string>> attributes; // names in lower case
};

// The tag that starts at text[at] == '<'; `end` is set past its '>'.
SSitemapTag ReadSitemapTag(std::string_view text, std::size_t at, std::size_t& end) {
    SSitemapTag tag;
    std::size_t i = at + 1;
    auto skipBlanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    auto isNameChar = [&](char c) {
        return !std::isspace(static_cast<unsigned char>(c)) && c != '>' && c != '=' && c != '/' && c != '<';
    };
    const std::size_t nameStart = i;
    // The slash stays part of the name, which is how </UL> becomes "/ul".
    if (i < text.size() && text[i] == '/')
        ++i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    tag.name = SitemapLower(text.substr(nameStart, i - nameStart));
    for (;;) {
        skipBlanks();
        // A '<' also ends the tag, so one that lacks its '>' does not swallow the next tag.
        if (i >= text.size() || text[i] == '>' || text[i] == '<')
            break;
        if (text[i] == '/') {
            ++i;
            continue;
        }
        const std::size_t attrStart = i;
        while (i < text.size() && isNameChar(text[i]))
            ++i;
        std::string name = SitemapLower(text.substr(attrStart, i - attrStart));
        std::string value;
        skipBlanks();
        if (i < text.size() && text[i] == '=') {
            ++i;
            skipBlanks();
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                const std::size_t close = text.find(quote, i);
                // With no closing quote the value runs to the end of the text, and parsing ends
                // with this tag.
                const std::size_t stop = close == std::string_view::npos ? text.size() : close;
                value = SitemapDecodeEntities(text.substr(i, stop - i));
                i = close == std::string_view::npos ? text.size() : close + 1;
            } else {
                // Unlike a name, an unquoted value may contain slashes, so value=html/a.htm is
                // read whole.
                const std::size_t valueStart = i;
                while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
                       text[i] != '>')
                    ++i;
                value = SitemapDecodeEntities(text.substr(valueStart, i - valueStart));
            }
        }
        if (name.empty()) {
            ++i; // a stray character
            continue;
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    // Only a '>' is stepped over. A '<' is left in place for the caller to find as the next tag.
    end = i < text.size() && text[i] == '>' ? i + 1 : i;
    return tag;
}

std::string SitemapAttribute(const SSitemapTag& tag, const char* name) {
    // The first attribute of that name wins; a missing one reads the same as an empty one.
    for (const auto& [n, v] : tag.attributes)
        if (n == name)
            return v;
    return {};
}

} // namespace

std::vector<SHelpSitemapEntry> ParseHelpSitemap(std::string_view text) {
    std::vector<SHelpSitemapEntry> root;
    // The lists open now, outermost first, with their depth; a new <UL>
    // nests under the last entry of the innermost one.
    struct SOpenList {
        std::vector<SHelpSitemapEntry>* entries;
        int depth;
    };
    // The root is the bottom element and is never popped, so back() is valid throughout. The
    // pointers into Children hold because only the innermost list grows: an entry whose children
    // are open is not moved until they are closed.
    std::vector<SOpenList> lists{{&root, 1}};
    std::size_t count = 0;
    bool inObject = false;
    SHelpSitemapEntry entry;
    std::size_t i = 0;
    while (i < text.size() && count < kMaxSitemapEntries) {
        const std::size_t open = text.find('<', i);
        if (open == std::string_view::npos)
            break;
        if (text.compare(open, 4, "<!--") == 0) {
            // An unterminated comment discards the rest of the text.
            const std::size_t close = text.find("-->", open + 4);
            i = close == std::string_view::npos ? text.size() : close + 3;
            continue;
        }
        std::size_t end = open + 1;
        const SSitemapTag tag = ReadSitemapTag(text, open, end);
        i = end > open ? end : open + 1;
        if (tag.name == "ul") {
            const SOpenList current = lists.back();
            // The first <UL> finds the root empty and stays at depth 1. After entry A, the next
            // <UL> opens A's Children at depth 2. At the depth limit further lists add to the
            // current level, so their entries are flattened, not lost.
            if (current.depth < kMaxSitemapDepth && !current.entries->empty())
                lists.push_back({&current.entries->back().Children, current.depth + 1});
            else
                lists.push_back(current); // nothing to nest under: the same level
        } else if (tag.name == "/ul") {
            // Each <UL> pushed one element even when it did not nest, so one pop matches it;
            // surplus end tags are ignored.
            if (lists.size() > 1)
                lists.pop_back();
        } else if (tag.name == "object") {
            // An object of another type turns this off, so its params are skipped. An entry still
            // unfinished from an unclosed object is dropped here.
            inObject = SitemapLower(SitemapAttribute(tag, "type")) == "text/sitemap";
            entry = SHelpSitemapEntry();
        } else if (tag.name == "param" && inObject) {
            const std::string name = SitemapLower(SitemapAttribute(tag, "name"));
            // The first non-empty name and local are kept and later ones ignored. Name is
            // converted to text, while Local stays as bytes.
            if (name == "name" && entry.Name.isEmpty())
                entry.Name = SitemapText(SitemapAttribute(tag, "value"));
            else if (name == "local" && entry.Local.empty())
                entry.Local = SitemapAttribute(tag, "value");
        } else if (tag.name == "/object" && inObject) {
            inObject = false;
            // An object with neither a name nor a local adds nothing and does not count towards
            // the entry limit.
            if (!entry.Name.isEmpty() || !entry.Local.empty()) {
                lists.back().entries->push_back(std::move(entry));
                ++count;
            }
            entry = SHelpSitemapEntry();
        }
    }
    return root;
}
