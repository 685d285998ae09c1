/*
 * Splits XML text held in m_text into tokens and checks that its tags balance, without building a
 * tree. TokenEnd finds where the token at m_at ends, or gives npos while the text does not yet
 * hold all of it; m_resume and m_quote carry the search over to the next call. Tag then reads that
 * token, given its end, and matches it against the open elements. DropBefore discards text already
 * passed and shifts the offsets, so earlier Begin and End values no longer apply.
 */
#include "xml/XmlTagWalker.h"

#include <cstring>

namespace VQCore {

namespace {

bool XmlNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// Names are compared as held: the first bytes and the length, so a hostile
// name of megabytes is not copied for every element.
constexpr size_t kKeptName = 256;

bool SameName(const std::string& kept, std::string_view name) {
    return kept.size() == std::min(name.size(), kKeptName + 1) &&
           std::memcmp(kept.data(), name.data(), std::min(name.size(), kKeptName)) == 0 &&
           (name.size() <= kKeptName || kept.back() == '\x01');
}

std::string KeptName(std::string_view name) {
    if (name.size() <= kKeptName)
        return std::string(name);
    // The marker byte keeps a cut name apart from one of exactly 256 bytes: a 300-byte name is
    // held as 257 bytes.
    return std::string(name.substr(0, kKeptName)) + '\x01';
}

} // namespace

size_t CXmlTagWalker::TokenEnd() {
    const std::string_view t(m_text);
    const size_t n = t.size();
    // Enough of the token to know its kind.
    const auto startsWith = [&](std::string_view s) { return t.compare(m_at, s.size(), s) == 0; };
    const auto terminated = [&](size_t from, std::string_view close) {
        const size_t at = t.find(close, std::max(from, m_resume));
        if (at == std::string_view::npos) {
            // The last bytes are searched again next time, as the closing mark may be split
            // between two pieces: with 100 bytes and "-->" the search resumes at 98.
            m_resume = n >= close.size() ? std::max(from, n - close.size() + 1) : from;
            return std::string_view::npos;
        }
        return at + close.size();
    };
    if (n - m_at < 2)
        return std::string_view::npos;
    if (startsWith("<?"))
        return terminated(m_at + 2, "?>");
    if (startsWith("<!")) {
        constexpr std::string_view cdata = "<![CDATA[";
        // Too few bytes to tell the kinds apart: "<!-" or "<![CD" may still become a comment or a
        // CDATA section, so nothing is decided yet.
        if (n - m_at < 4 || (n - m_at < cdata.size() && cdata.substr(0, n - m_at) == t.substr(m_at)))
            return std::string_view::npos;
        if (startsWith("<!--"))
            return terminated(m_at + 4, "-->");
        if (startsWith(cdata))
            return terminated(m_at + cdata.size(), "]]>");
        // A document type: its internal subset in brackets may hold '>'.
        size_t i = std::max(m_at + 2, m_resume);
        int depth = 0;
        for (; i < n; ++i) {
            const char c = t[i];
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                return i + 1;
            }
        }
        // Walked again from the token's start: a document type is short.
        m_resume = m_at;
        m_quote = 0;
        return std::string_view::npos;
    }
    // A start or end tag: '>' outside a quoted value.
    size_t i = std::max(m_at + 1, m_resume);
    while (i < n) {
        if (m_quote) {
            const void* q = std::memchr(t.data() + i, m_quote, n - i);
            if (!q) {
                i = n;
                break;
            }
            i = size_t(static_cast<const char*>(q) - t.data()) + 1;
            m_quote = 0;
            continue;
        }
        const char c = t[i];
        if (c == '>')
            return i + 1;
        if (c == '"' || c == '\'')
            m_quote = c;
        ++i;
    }
    // m_quote keeps its value here, so a quoted value cut off by the end of the text is continued
    // as one, and a '>' in it does not end the tag.
    m_resume = i;
    return std::string_view::npos;
}

bool CXmlTagWalker::Tag(size_t end, STag& tag) {
    const std::string_view t(m_text);
    if (t.compare(m_at, 2, "<!") == 0 || t.compare(m_at, 2, "<?") == 0)
        return false;
    tag.Begin = m_at;
    tag.End = end;
    const bool closing = t.compare(m_at, 2, "</") == 0;
    size_t from = m_at + (closing ? 2 : 1), to = from;
    while (to < end && !XmlNameEnd(t[to]))
        ++to;
    tag.Name = t.substr(from, to - from);
    if (closing) {
        // Levels past m_maxDepth have no kept name, so their end tags are only counted. False
        // means a fault only when m_fault is set; comments and the like also return false.
        if (Depth() == 0 || (m_unnamed == 0 && !SameName(m_open.back(), tag.Name))) {
            m_fault = EResult::Unbalanced;
            return false;
        }
        tag.Depth = Depth();
        tag.Parent = m_unnamed == 0 && m_open.size() >= 2 ? std::string_view(m_open[m_open.size() - 2])
                                                          : std::string_view();
        return true;
    }
    tag.Start = true;
    // In a tag ending b="/"> the byte before '>' is the quote, so a slash inside a value does not
    // count.
    tag.Empty = end >= 2 && t[end - 2] == '/';
    tag.Depth = Depth() + 1;
    tag.Parent = m_unnamed == 0 && !m_open.empty() ? std::string_view(m_open.back()) : std::string_view();
    if (tag.Depth == 1)
        m_rootSeen = true;
    if (!tag.Empty) {
        // Once one level is unnamed, all deeper ones must be too, or m_open would no longer hold
        // the outermost levels in order. With a limit of 256, 300 open elements are 256 names and
        // a count of 44.
        if (m_unnamed > 0 || m_open.size() >= m_maxDepth)
            ++m_unnamed;
        else
            m_open.push_back(KeptName(tag.Name));
    }
    if (tag.Depth > m_maxDepth)
        m_tooDeep = true;
    return true;
}

void CXmlTagWalker::DropBefore(size_t offset) {
    offset = std::min(offset, m_at);
    m_text.erase(0, offset);
    m_at -= offset;
    // Held at zero because the offset is unsigned; a resume point before the token is harmless, as
    // TokenEnd takes the later of the two.
    m_resume -= std::min(m_resume, offset);
}

} // namespace VQCore
