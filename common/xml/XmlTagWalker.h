#pragma once
// The tags of an XML text given in pieces, found without a document built:
// each element's start and end with its depth and where it lies in the text
// held, comments, processing instructions, CDATA and the document type
// skipped as whole tokens, quoted attribute values read past. Made for a
// large document read a part at a time: only the token under way is held.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace VQCore {

class CXmlTagWalker {
public:
    // One element tag. Offsets are into Text() as it is at the call.
    struct STag {
        // Depth of the element: 1 the root.
        size_t Depth = 0;
        std::string_view Name;
        // The name of the element it lies in (empty for the root).
        std::string_view Parent;
        // A start tag (Empty: also its end, "<a/>"), or an end tag.
        bool Start = false, Empty = false;
        // Where the tag begins and ends (one past its '>').
        size_t Begin = 0, End = 0;
    };
    enum class EResult { Ok, Unbalanced };

    // maxDepth: deeper elements are walked, their names not kept, and told
    // by TooDeep.
    explicit CXmlTagWalker(size_t maxDepth) : m_maxDepth(maxDepth) {
        // Names of open elements stay where they are: a tag's Parent points
        // into them.
        m_open.reserve(maxDepth);
    }

    // Appends a piece of the text and walks every whole token in it, handing
    // each element tag to seen (void(const STag&)). final: no more text comes.
    // Ok, or Unbalanced: an end tag that closes no open element or another
    // than the last opened, or an element or markup left open at the end
    // (final). The walk stops there.
    template <class Seen> EResult Feed(std::string_view piece, bool final, Seen&& seen);
    // The text held: from the oldest byte not yet dropped.
    std::string_view Text() const { return m_text; }
    // The same, to be parsed in place: only text before the token under way
    // may be changed.
    char* TextData() { return m_text.data(); }
    // Drops the text before offset (no further than the token under way);
    // later offsets count from the new start.
    void DropBefore(size_t offset);
    // Depth of open elements.
    size_t Depth() const { return m_open.size() + m_unnamed; }
    // True once a root element has been started.
    bool RootSeen() const { return m_rootSeen; }
    // True when an element lay deeper than maxDepth.
    bool TooDeep() const { return m_tooDeep; }

private:
    // The end of the token starting at m_at, or npos when the text held
    // does not finish it yet.
    size_t TokenEnd();
    // The tag [m_at, end) told to seen; false on a fault (m_fault set).
    [[nodiscard]] bool Tag(size_t end, STag& tag);

    std::string m_text;
    size_t m_at = 0;     // start of the token under way
    size_t m_resume = 0; // where the search for its end goes on
    char m_quote = 0;    // the quote open in a start tag, at m_resume
    size_t m_maxDepth;
    std::vector<std::string> m_open; // names of the open elements
    size_t m_unnamed = 0;            // open elements past maxDepth
    bool m_rootSeen = false;
    bool m_tooDeep = false;
    EResult m_fault = EResult::Ok;
};

template <class Seen>
CXmlTagWalker::EResult CXmlTagWalker::Feed(std::string_view piece, bool final, Seen&& seen) {
    if (m_fault != EResult::Ok)
        return m_fault;
    m_text.append(piece);
    for (;;) {
        if (m_at >= m_text.size())
            break;
        if (m_text[m_at] != '<') {
            // Text: up to the next markup.
            const size_t lt = m_text.find('<', m_at);
            m_at = lt == std::string::npos ? m_text.size() : lt;
            m_resume = m_at;
            continue;
        }
        const size_t end = TokenEnd();
        if (end == std::string::npos)
            break;
        STag tag;
        const bool isTag = Tag(end, tag);
        if (m_fault != EResult::Ok)
            return m_fault;
        if (isTag)
            seen(tag);
        if (isTag && !tag.Start) {
            if (m_unnamed > 0)
                --m_unnamed;
            else
                m_open.pop_back();
        }
        m_at = end;
        m_resume = end;
        m_quote = 0;
    }
    // An element left open, or markup cut off.
    if (final && (Depth() != 0 || m_at < m_text.size()))
        m_fault = EResult::Unbalanced;
    return m_fault;
}

} // namespace VQCore
