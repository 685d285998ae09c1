#pragma once
// One XML document (pugixml DOM) read from and written to a file in one of
// two forms: plain XML indented with tabs, or compressed: a 4-byte signature
// followed by one zlib stream of the serialised document.
#include "xml/XmlTagWalker.h"

#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace VQCore {

class CXMLDocument {
public:
    explicit CXMLDocument(bool showMessages = true);
    ~CXMLDocument();
    CXMLDocument(const CXMLDocument&) = delete;
    CXMLDocument& operator=(const CXMLDocument&) = delete;

    // Closes what was open, then loads path (plain, or inflated when
    // compression is on and the file starts with the document's or the
    // default signature) or, for an empty path, starts a document holding
    // only the XML declaration. 0 success; 1 the text does not load, nests
    // deeper than kMaxDepth, or (compression off) the file is larger than
    // the text cap (box when messages are on); -1 compression on and the file
    // cannot be read; a zlib code (-3 corrupt or truncated, -4 too large or
    // out of memory) when a compressed file does not inflate or (compression
    // on) is larger than the text cap (box when messages are on). A file
    // refused by a cap (its size, its inflated size, its markup, attributes
    // or depth) has the cap said under the box's first line.
    [[nodiscard]] int Open(const QString& path);
    // Open for a document too large to hold parsed whole, whose root's
    // children are then read one at a time by ForEachChild. The file is
    // walked once as it is read, none of it kept: held to the caps as Open
    // holds it (the same results and messages), its tags balanced, and every
    // element tag given to seen (depth 1 the root) for the caller's own
    // counts before anything is built. Doc() then holds the root with its
    // attributes and no children. A text not in UTF-8 is opened whole, as by
    // Open, its tags given to seen from the document.
    [[nodiscard]] int OpenWalked(const QString& path,
                                 const std::function<void(const CXmlTagWalker::STag&)>& seen);
    // The element children of the root OpenWalked opened, in order, each
    // parsed alone and handed to take until it returns false: 0 when all were
    // taken or take stopped; 1 (the box when messages are on) when the file
    // no longer reads as it did or a child does not load.
    [[nodiscard]] int ForEachChild(const std::function<bool(pugi::xml_node)>& take);
    // Writes the document (path empty: the stored file name) through a
    // temporary file in the target's folder renamed over the target. 0
    // success; -1 nothing to write or the file cannot be written (the target
    // is then untouched); a zlib code when compression fails; 1 for a plain
    // document without a root element (written all the same). When the file
    // cannot be written, errno says why and failedPath (may be null) names
    // the file, folder or lock file it concerns.
    [[nodiscard]] int Save(const QString& path = QString(), QString* failedPath = nullptr);
    // Save for text, the document as Serialize gave it with compression off
    // (compressed here when compression is on): a caller that has looked at
    // the text does not have the document serialised again.
    [[nodiscard]] int SaveSerialized(const std::string& text, const QString& path = QString(),
                                     QString* failedPath = nullptr);
    // 2 when nothing was open, else 0.
    int Close();

    void SetCompression(bool on) { m_compression = on; }
    bool GetCompression() const { return m_compression; }
    // zlib's level for the compressed form: 1 (fastest) to 9 (smallest), -1
    // (unless set) zlib's default. Every level inflates alike.
    void SetPackLevel(int level) { m_packLevel = level; }
    // Up to 4 bytes, padded with zero bytes; -1 (unchanged) for null or longer text.
    [[nodiscard]] int SetSignature(const char* signature);
    void SetShowMessages(bool on) { m_showMessages = on; }
    // The most '<' the text may hold (0: no cap), counted before it is
    // parsed: a file of tiny elements would cost ten times its size parsed.
    // Over it, Open fails as for text that does not load.
    void SetMaxMarkup(size_t most) { m_maxMarkup = most; }
    // The most '=' likewise: each attribute costs a node of its own, and a
    // file of elements full of empty attributes costs as much again.
    void SetMaxAttributes(size_t most) { m_maxAttributes = most; }
    // The largest text Open takes (kMaxInflatedSize unless set), inflated or
    // plain; the file itself is held to the same size. A kind of document
    // whose largest legitimate text is larger sets its own.
    void SetMaxTextSize(size_t most) { m_maxText = most; }
    bool IsOpen() const { return m_doc != nullptr; }
    // The message of the last Open or OpenWalked that refused its file (the
    // file named, then why where known), whether it was shown or not; empty
    // after one that opened. A caller that tells the operator more about the
    // file (where it was kept) shows it in its own box.
    const QString& LastRefusal() const { return m_lastRefusal; }
    // Why that Open or OpenWalked refused its file, without the line naming
    // the file: the cap it passed as the box says it, or where its markup
    // breaks (which the box leaves out); empty after one that opened, or
    // where no reason is known.
    const QString& LastRefusalReason() const { return m_lastReason; }
    // The message with the reason under it where the box leaves it out: all
    // a caller that tells the operator in a box of its own says.
    QString LastRefusalWithReason() const;
    QString GetFileName() const { return m_fileName; }
    // The open document; null while none is open. Valid until Close, the next
    // Open or destruction.
    pugi::xml_document* Doc() const { return m_doc; }
    operator pugi::xml_document*() const { return m_doc; }

    // The bytes Save writes, without touching a file (compressed or plain by
    // the switch); empty when nothing is open.
    std::string Serialize(int* result = nullptr);

    // Largest inflated document accepted by Open, unless SetMaxTextSize says.
    static constexpr size_t kMaxInflatedSize = 64u << 20;
    // Largest file Open reads, plain or compressed, likewise: none larger
    // holds a document it would accept.
    static constexpr size_t kMaxFileSize = kMaxInflatedSize;
    // Deepest nesting of elements Open accepts: the indented form costs the
    // square of the depth, and no file of the system nests beyond a few levels.
    static constexpr size_t kMaxDepth = 256;
    static const std::array<char, 4> kDefaultSignature;

private:
    // why: the cap a text over one passes, said; empty for a text that
    // does not parse.
    // The document parsed in place in bytes, which it keeps.
    [[nodiscard]] int LoadBuffer(std::string&& bytes, QString& why);
    void ShowError(const QString& text) const;
    // The box of a file that does not open: the form's message naming it
    // (a compressed file's, or a text's), then why when a cap refused it.
    void ShowRefusal(const QString& path, bool compressed, const QString& why) const;
    // The signature and the deflated text (0), or a zlib code and nothing.
    [[nodiscard]] int Pack(const std::string& text, std::string& out) const;

    bool m_compression = false;
    bool m_showMessages = true;
    int m_packLevel = -1;
    size_t m_maxMarkup = 0;
    size_t m_maxAttributes = 0;
    size_t m_maxText = kMaxInflatedSize;
    QString m_fileName;
    mutable QString m_lastRefusal;
    mutable QString m_lastReason;
    QString m_markupReason;
    std::array<char, 4> m_signature;
    // The text the open document was parsed from, in place.
    std::string m_text;
    pugi::xml_document* m_doc = nullptr;
    // The file OpenWalked opened, read again by ForEachChild; whether it is
    // packed, and whether it was opened whole instead.
    int m_walkFd = -1;
    bool m_walkPacked = false;
    bool m_walkWhole = false;
};

// How often c occurs in text, counted no further than most + 1: the markup
// and attribute caps of a text.
size_t CountUpTo(std::string_view text, char c, size_t most);

// zlib helpers of the compressed form (0 or a zlib code).
[[nodiscard]] int DeflateBytes(const std::string& in, std::string& out, int level = -1);
// Inflates one zlib stream; bytes after its end are ignored. -3 for corrupt
// or truncated data, -4 when the result would exceed limit.
[[nodiscard]] int InflateBytes(const char* data, size_t size, std::string& out, size_t limit);
// True when the rest of the file open at fd is one zlib stream that
// inflates to exactly text, compared as it comes: read a piece at a time,
// no further than the first difference, nothing of it kept, and no more
// inflated than text holds.
bool InflatesTo(int fd, std::string_view text);

} // namespace VQCore
