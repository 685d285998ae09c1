#include "xml/XMLDocument.h"

#include "core/AtomicFile.h"
#include "core/Assert.h"
#include "text/FormatString.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "xml/XMLNode.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace VQCore {

const std::array<char, 4> CXMLDocument::kDefaultSignature = {'V', 'Q', 'Z', '\x01'};

namespace {

constexpr unsigned kChunk = 16384;
constexpr unsigned kParseOptions = pugi::parse_full & ~pugi::parse_ws_pcdata;

class StringWriter : public pugi::xml_writer {
public:
    std::string& out;
    explicit StringWriter(std::string& o) : out(o) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

class CountingWriter : public pugi::xml_writer {
public:
    size_t size = 0;
    void write(const void*, size_t n) override { size += n; }
};

// Every top-level node as pugixml writes it without indentation, one a line.
// Measured first and made in one piece of its size: a large text grown as it
// came was copied over at every doubling, a second of a save's time.
std::string SerializeDocument(const pugi::xml_document& doc) {
    CountingWriter counted;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        n.print(counted, "", pugi::format_raw, pugi::encoding_utf8);
    std::string out;
    out.reserve(counted.size + 64);
    StringWriter w(out);
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
        out += '\n';
    }
    return out;
}

} // namespace

size_t CountUpTo(std::string_view text, char c, size_t most) {
    size_t n = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (n <= most && at < end) {
        at = static_cast<const char*>(std::memchr(at, c, size_t(end - at)));
        if (!at)
            break;
        ++n;
        ++at;
    }
    return n;
}

namespace {

// Deflates in onto the end of out, given room for the whole stream first: a
// large text's packed bytes are neither copied over as they grow nor copied
// again behind a signature.
int DeflateOnto(const std::string& in, std::string& out, int level) {
    z_stream z{};
    int rc = deflateInit(&z, level);
    if (rc != Z_OK)
        return rc;
    const size_t start = out.size();
    out.reserve(start + deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    size_t left = in.size();
    unsigned char buf[kChunk];
    do {
        // Feed at most 1 GiB at a time: avail_in is 32 bits.
        const uInt feed = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
        z.avail_in = feed;
        left -= feed;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buf;
            z.avail_out = kChunk;
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&z);
                out.resize(start);
                return rc;
            }
            out.append(reinterpret_cast<char*>(buf), kChunk - z.avail_out);
        } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    return Z_OK;
}

} // namespace

int DeflateBytes(const std::string& in, std::string& out, int level) {
    out.clear();
    return DeflateOnto(in, out, level);
}

namespace {

// Inflates one zlib stream, its bytes given by feed (next piece, a size of
// 0 at the end), handing each piece inflated to take, which returns false to
// stop there; bytes after its end are ignored. Z_OK, Z_DATA_ERROR for corrupt
// or truncated data, Z_MEM_ERROR when more than limit bytes come out,
// Z_BUF_ERROR when take stopped it.
template <class Feed, class Take> int InflateStream(Feed feed, size_t limit, Take take) {
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK)
        return rc;
    bool ended = false;
    size_t total = 0;
    unsigned char buf[kChunk];
    for (;;) {
        if (z.avail_in == 0 && !ended) {
            const char* piece = nullptr;
            const size_t n = feed(piece);
            ended = n == 0;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece));
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = buf;
        z.avail_out = kChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
            rc = Z_DATA_ERROR;
        if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR) {
            inflateEnd(&z);
            return rc;
        }
        const size_t produced = kChunk - z.avail_out;
        total += produced;
        if (total > limit) {
            // A damaged or hostile stream must not fill memory or disk.
            inflateEnd(&z);
            return Z_MEM_ERROR;
        }
        if (!take(reinterpret_cast<const char*>(buf), produced)) {
            inflateEnd(&z);
            return Z_BUF_ERROR;
        }
        if (rc == Z_STREAM_END)
            break;
        // All input taken and room left over: the stream is cut short.
        if (z.avail_in == 0 && ended && z.avail_out != 0)
            break;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

// InflateStream of bytes in memory, fed at most 1 GiB at a time (avail_in
// is 32 bits).
template <class Take> int InflatePieces(const char* data, size_t size, size_t limit, Take take) {
    return InflateStream(
        [&data, &size](const char*& piece) {
            const size_t n = std::min<size_t>(size, 1u << 30);
            piece = data;
            data += n;
            size -= n;
            return n;
        },
        limit, take);
}

// Stopped at the first piece that differs: a changed list is told without
// inflating the rest of the file.
template <class Feed> bool InflatesToText(Feed feed, std::string_view text) {
    size_t at = 0;
    const int rc = InflateStream(feed, text.size(), [&](const char* piece, size_t n) {
        if (std::memcmp(piece, text.data() + at, n) != 0)
            return false;
        at += n;
        return true;
    });
    return rc == Z_OK && at == text.size();
}

// The pieces of a file read from where it stands, for InflateStream's feed:
// a piece at a time (empty at the end); Failed when a read failed.
class FdPieces {
public:
    explicit FdPieces(int fd) : m_fd(fd), m_buf(new char[kSize]) {}
    size_t operator()(const char*& piece) {
        ssize_t n;
        do
            n = ::read(m_fd, m_buf.get(), kSize);
        while (n < 0 && errno == EINTR);
        m_failed = m_failed || n < 0;
        piece = m_buf.get();
        return n > 0 ? size_t(n) : size_t(0);
    }
    bool Failed() const { return m_failed; }

private:
    static constexpr size_t kSize = 1 << 16;
    int m_fd;
    std::unique_ptr<char[]> m_buf;
    bool m_failed = false;
};

} // namespace

int InflateBytes(const char* data, size_t size, std::string& out, size_t limit) {
    out.clear();
    // Measured first, nothing kept: a stream that inflates past the limit
    // costs no memory, and a large text is made in one piece of its size
    // (grown as it came, it had been copied over and over and, at its last
    // doubling, held half again over).
    size_t total = 0;
    int rc = InflatePieces(data, size, limit, [&total](const char*, size_t n) {
        total += n;
        return true;
    });
    if (rc != Z_OK)
        return rc;
    out.reserve(total);
    rc = InflatePieces(data, size, limit, [&out](const char* piece, size_t n) {
        out.append(piece, n);
        return true;
    });
    if (rc != Z_OK)
        out.clear();
    return rc;
}

bool InflatesTo(int fd, std::string_view text) {
    // Read a piece at a time as it inflates: a file that differs early is
    // neither read whole nor given memory of its size.
    FdPieces pieces(fd);
    const bool same = InflatesToText(std::ref(pieces), text);
    return same && !pieces.Failed();
}

namespace {
// Why a packed file whose bytes could all be read does not open: its deflated
// stream is damaged or ends before its end (a copy or a save cut short).
QString DamagedPackReason() {
    return _("Сжатые данные файла повреждены или обрезаны.");
}

// Why a text walked in pieces is no document, where no byte is known to
// point at: no element at all, or markup that does not close or parse.
QString WalkedMarkupReason(bool rootSeen) {
    return rootSeen ? _("Разметка XML в файле нарушена.") : _("В файле нет корневого элемента XML.");
}
} // namespace

CXMLDocument::CXMLDocument(bool showMessages)
    : m_showMessages(showMessages), m_signature(kDefaultSignature) {}

CXMLDocument::~CXMLDocument() {
    Close();
}

int CXMLDocument::Close() {
    m_fileName.clear();
    std::string().swap(m_text);
    if (m_walkFd >= 0)
        ::close(m_walkFd);
    m_walkFd = -1;
    m_walkPacked = m_walkWhole = false;
    if (!m_doc)
        return 2;
    delete m_doc;
    m_doc = nullptr;
    return 0;
}

int CXMLDocument::SetSignature(const char* signature) {
    if (!signature || std::strlen(signature) > 4)
        return -1;
    m_signature.fill('\0');
    std::memcpy(m_signature.data(), signature, std::strlen(signature));
    return 0;
}

void CXMLDocument::ShowRefusal(const QString& path, bool compressed, const QString& why) const {
    const QString text = compressed ? _("Невозможно открыть файл \"") + path + QStringLiteral("\".")
                                    : FormatString(_("Ошибка при открытии файла \"%0\""), path);
    m_lastRefusal = why.isEmpty() ? text : text + QLatin1Char('\n') + why;
    m_lastReason = why.isEmpty() ? m_markupReason : why;
    ShowError(m_lastRefusal);
}

QString CXMLDocument::LastRefusalWithReason() const {
    if (m_lastReason.isEmpty() || m_lastRefusal.endsWith(m_lastReason))
        return m_lastRefusal;
    return m_lastRefusal + QLatin1Char('\n') + m_lastReason;
}

void CXMLDocument::ShowError(const QString& text) const {
    if (m_showMessages)
        KelMessageBox(nullptr, text, _("Ошибка"), MB_OK | MB_ICONERROR);
}

int CXMLDocument::LoadBuffer(std::string&& bytes, QString& why) {
    why.clear();
    if (m_maxMarkup != 0 && CountUpTo(bytes, '<', m_maxMarkup) > m_maxMarkup) {
        why = FormatString(_("В файле больше %0 элементов разметки."), QString::number(m_maxMarkup));
        return 1;
    }
    if (m_maxAttributes != 0 && CountUpTo(bytes, '=', m_maxAttributes) > m_maxAttributes) {
        why = FormatString(_("В файле больше %0 атрибутов."), QString::number(m_maxAttributes));
        return 1;
    }
    // Parsed where it lies, the text kept while the document lives: a large
    // document is not held twice over.
    m_text = std::move(bytes);
    m_doc = new pugi::xml_document;
    pugi::xml_parse_result r =
        m_doc->load_buffer_inplace(m_text.data(), m_text.size(), kParseOptions, pugi::encoding_auto);
    const bool loaded = r && m_doc->document_element();
    if (!loaded || NestingDepth(*m_doc) > kMaxDepth) {
        // Where the text stops being XML is kept for a caller that tells the
        // operator more (the form's own box stays as it is, walked or whole).
        if (r.status == pugi::status_no_document_element || (r && !loaded))
            m_markupReason = _("В файле нет корневого элемента XML.");
        else if (!r)
            m_markupReason =
                FormatString(_("Разметка XML в файле нарушена (байт %0)."), QString::number(r.offset + 1));
        else
            why = FormatString(_("Вложенность элементов в файле больше %0."), QString::number(kMaxDepth));
        Close();
        return 1;
    }
    return 0;
}

int CXMLDocument::Open(const QString& path) {
    Close();
    m_lastRefusal.clear();
    m_lastReason.clear();
    m_markupReason.clear();
    if (path.isEmpty()) {
        m_doc = new pugi::xml_document;
        pugi::xml_node decl = m_doc->append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "utf-8";
        return 0;
    }
    // The form's message naming the file (a compressed file's, or a text's
    // that does not load), and the cap it passes where one refused it.
    const auto refused = [this, &path](bool compressed, const QString& why) {
        ShowRefusal(path, compressed, why);
    };
    std::string bytes;
    const int read = Torvel::ReadWholeFile(path, bytes, m_maxText);
    const int err = errno;
    if (read == Torvel::kFileTooLarge) {
        // Larger than any document the reader takes: refused by its size,
        // before a byte of it is read.
        refused(m_compression, Torvel::FileReadFailureText(read, EFBIG, path, m_maxText));
        return m_compression ? -4 : 1;
    }
    const bool readable = read == 0;
    if (m_compression) {
        // A missing file is no error here (the caller falls back); one that
        // is there and cannot be read (a FIFO, a folder, a device) is said,
        // with why.
        if (!readable) {
            if (err != ENOENT)
                refused(true, Torvel::FileFailureReason(err, path));
            return -1;
        }
        const bool signed_ =
            bytes.size() >= 4 && (std::memcmp(bytes.data(), m_signature.data(), 4) == 0 ||
                                  std::memcmp(bytes.data(), kDefaultSignature.data(), 4) == 0);
        if (signed_) {
            std::string xml;
            int result = InflateBytes(bytes.data() + 4, bytes.size() - 4, xml, m_maxText);
            // The packed bytes are done with: a large text is not held twice over.
            std::string().swap(bytes);
            // A damaged or cut-short file is the operator's input, not a fault
            // of the program: it gets the same message as text that does not load.
            QString why;
            if (result == Z_MEM_ERROR)
                why = FormatString(_("Файл после распаковки больше %0 байт."), QString::number(m_maxText));
            else if (result != Z_OK)
                why = DamagedPackReason();
            if (result != 0 || LoadBuffer(std::move(xml), why) != 0) {
                refused(true, why);
                return result != 0 ? result : 1;
            }
            m_fileName = path;
            return 0;
        }
    }
    // A plain document that is not there is said to be missing too: a link
    // to nothing names a file that looks present.
    QString why;
    if (!readable)
        why = Torvel::FileFailureReason(err, path);
    if (!readable || LoadBuffer(std::move(bytes), why) != 0) {
        refused(false, why);
        return 1;
    }
    m_fileName = path;
    return 0;
}

namespace {

// The text of the file open at fd from its start, inflated when packed (the
// signature skipped), handed to take a piece at a time: 0; Z_DATA_ERROR for
// a corrupt or cut-short stream, Z_MEM_ERROR past limit bytes, Z_BUF_ERROR
// when take stopped, Z_ERRNO when the file cannot be read.
template <class Take> int ReadText(int fd, bool packed, size_t limit, Take take) {
    if (::lseek(fd, packed ? 4 : 0, SEEK_SET) < 0)
        return Z_ERRNO;
    FdPieces read(fd);
    if (packed) {
        const int rc = InflateStream(std::ref(read), limit, take);
        return read.Failed() ? Z_ERRNO : rc;
    }
    size_t total = 0;
    for (;;) {
        const char* piece = nullptr;
        const size_t n = read(piece);
        if (read.Failed())
            return Z_ERRNO;
        if (n == 0)
            return Z_OK;
        total += n;
        if (total > limit)
            return Z_MEM_ERROR;
        if (!take(piece, n))
            return Z_BUF_ERROR;
    }
}

// True when a text starting so is UTF-8 to pugixml: no byte-order mark or
// zero bytes of another encoding, and no declaration of Latin-1.
bool ReadAsUtf8(std::string_view start) {
    if (start.size() >= 2 &&
        (static_cast<unsigned char>(start[0]) == 0xFE || static_cast<unsigned char>(start[0]) == 0xFF ||
         start[0] == '\0' || start[1] == '\0'))
        return false;
    const size_t decl = start.find("?>");
    std::string head(start.substr(0, decl == std::string_view::npos ? start.size() : decl));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head.find("latin1") == std::string::npos && head.find("iso-8859-1") == std::string::npos &&
           head.find("iso_8859-1") == std::string::npos;
}

} // namespace

int CXMLDocument::OpenWalked(const QString& path,
                             const std::function<void(const CXmlTagWalker::STag&)>& seen) {
    Close();
    m_lastRefusal.clear();
    m_lastReason.clear();
    m_markupReason.clear();
    const auto whole = [&] {
        const int rc = Open(path);
        if (rc != 0 || !m_doc)
            return rc;
        // Told from the document, for the caller's counts.
        std::vector<pugi::xml_node> open{m_doc->document_element()};
        std::vector<size_t> depth{1};
        while (!open.empty()) {
            const pugi::xml_node n = open.back();
            const size_t d = depth.back();
            open.pop_back();
            depth.pop_back();
            CXmlTagWalker::STag tag;
            tag.Depth = d;
            tag.Name = n.name();
            tag.Parent = n.parent().type() == pugi::node_element ? n.parent().name() : "";
            tag.Start = true;
            tag.Empty = !n.first_child();
            seen(tag);
            for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
                if (c.type() == pugi::node_element) {
                    open.push_back(c);
                    depth.push_back(d + 1);
                }
        }
        m_walkWhole = true;
        return 0;
    };
    if (path.isEmpty())
        return Open(path);
    const auto refused = [this, &path](bool compressed, const QString& why) {
        ShowRefusal(path, compressed, why);
    };
    const int fd = Torvel::OpenRegularFile(path);
    const int err = errno;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_size < 0 || size_t(st.st_size) > m_maxText)) {
        ::close(fd);
        refused(m_compression, Torvel::FileReadFailureText(Torvel::kFileTooLarge, EFBIG, path, m_maxText));
        return m_compression ? -4 : 1;
    }
    if (fd < 0) {
        if (m_compression) {
            if (err != ENOENT)
                refused(true, Torvel::FileFailureReason(err, path));
            return -1;
        }
        refused(false, Torvel::FileFailureReason(err, path));
        return 1;
    }
    std::array<char, 4> signature{};
    const bool packed = m_compression && ::pread(fd, signature.data(), 4, 0) == 4 &&
                        (signature == m_signature || signature == kDefaultSignature);
    m_walkFd = fd;
    m_walkPacked = packed;
    // Walked as it comes, only the token under way held; the caps counted
    // to the end, so a file over several is told by the same cap as Open
    // tells it.
    CXmlTagWalker walker(kMaxDepth);
    size_t markup = 0, attributes = 0;
    bool walking = true, utf8 = true, first = true;
    std::string rootTag;
    // A packed text is measured first, nothing kept: the walk holds the token
    // under way, so a small file inflating to one endless attribute past the
    // cap had cost one and a half times the cap before its refusal.
    int rc = packed ? ReadText(fd, true, m_maxText, [](const char*, size_t) { return true; }) : Z_OK;
    if (rc != Z_MEM_ERROR)
        rc = ReadText(fd, packed, m_maxText, [&](const char* piece, size_t n) {
            const std::string_view p(piece, n);
            if (first && !(utf8 = ReadAsUtf8(p)))
                return false;
            first = false;
            if (m_maxMarkup != 0 && markup <= m_maxMarkup)
                markup += CountUpTo(p, '<', m_maxMarkup - markup);
            if (m_maxAttributes != 0 && attributes <= m_maxAttributes)
                attributes += CountUpTo(p, '=', m_maxAttributes - attributes);
            walking = walking && (m_maxMarkup == 0 || markup <= m_maxMarkup) &&
                      (m_maxAttributes == 0 || attributes <= m_maxAttributes);
            if (walking) {
                const auto result = walker.Feed(p, false, [&](const CXmlTagWalker::STag& tag) {
                    if (tag.Depth == 1 && tag.Start && rootTag.empty())
                        rootTag.assign(walker.Text().substr(tag.Begin, tag.End - tag.Begin));
                    seen(tag);
                });
                walking = result == CXmlTagWalker::EResult::Ok;
                walker.DropBefore(SIZE_MAX);
            }
            return true;
        });
    if (!utf8) {
        Close();
        return whole();
    }
    QString why;
    int result = rc == Z_OK ? 0 : rc == Z_MEM_ERROR ? Z_MEM_ERROR : rc == Z_ERRNO ? -1 : Z_DATA_ERROR;
    if (rc == Z_MEM_ERROR)
        why = packed ? FormatString(_("Файл после распаковки больше %0 байт."), QString::number(m_maxText))
                     : Torvel::FileReadFailureText(Torvel::kFileTooLarge, EFBIG, path, m_maxText);
    else if (rc == Z_ERRNO)
        why = Torvel::FileFailureReason(errno, path);
    else if (m_maxMarkup != 0 && markup > m_maxMarkup)
        why = FormatString(_("В файле больше %0 элементов разметки."), QString::number(m_maxMarkup));
    else if (m_maxAttributes != 0 && attributes > m_maxAttributes)
        why = FormatString(_("В файле больше %0 атрибутов."), QString::number(m_maxAttributes));
    else if (rc != Z_OK)
        why = DamagedPackReason();
    if (result == 0 && why.isEmpty()) {
        const bool balanced =
            walker.Feed({}, true, [&](const CXmlTagWalker::STag&) {}) == CXmlTagWalker::EResult::Ok &&
            walker.RootSeen();
        if (!balanced) {
            m_markupReason = WalkedMarkupReason(walker.RootSeen());
            result = 1;
        } else if (walker.TooDeep()) {
            why = FormatString(_("Вложенность элементов в файле больше %0."), QString::number(kMaxDepth));
            result = 1;
        }
    } else if (result == 0) {
        result = 1;
    }
    if (result == 0) {
        // The root alone, its attributes read as the whole document reads them.
        if (!rootTag.empty() && rootTag[rootTag.size() - 2] != '/')
            rootTag.insert(rootTag.size() - 1, "/");
        m_doc = new pugi::xml_document;
        if (!m_doc->load_buffer(rootTag.data(), rootTag.size(), kParseOptions, pugi::encoding_utf8) ||
            !m_doc->document_element())
            result = 1;
    }
    if (result != 0) {
        refused(packed, why);
        const bool plainUnread = !packed && result == -1;
        Close();
        return plainUnread ? 1 : result;
    }
    m_fileName = path;
    return 0;
}

int CXMLDocument::ForEachChild(const std::function<bool(pugi::xml_node)>& take) {
    if (m_walkWhole) {
        const pugi::xml_node root = m_doc ? m_doc->document_element() : pugi::xml_node();
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && !take(c))
                break;
        return 0;
    }
    if (m_walkFd < 0)
        return 1;
    CXmlTagWalker walker(kMaxDepth);
    size_t childBegin = SIZE_MAX;
    std::vector<std::pair<size_t, size_t>> children;
    bool stopped = false, failed = false;
    const int rc = ReadText(m_walkFd, m_walkPacked, m_maxText, [&](const char* piece, size_t n) {
        const auto result =
            walker.Feed(std::string_view(piece, n), false, [&](const CXmlTagWalker::STag& tag) {
                if (tag.Depth != 2)
                    return;
                if (tag.Start && !tag.Empty) {
                    childBegin = tag.Begin;
                } else {
                    children.emplace_back(tag.Start ? tag.Begin : childBegin, tag.End);
                    if (!tag.Start)
                        childBegin = SIZE_MAX;
                }
            });
        if (result != CXmlTagWalker::EResult::Ok) {
            failed = true;
            return false;
        }
        // Each child whole is parsed where it lies, then dropped.
        for (const auto& [from, to] : children) {
            pugi::xml_document child;
            if (!child.load_buffer_inplace(walker.TextData() + from, to - from, kParseOptions,
                                           pugi::encoding_utf8) ||
                !child.document_element()) {
                failed = true;
                return false;
            }
            if (!take(child.document_element())) {
                stopped = true;
                return false;
            }
        }
        children.clear();
        const size_t keep = childBegin == SIZE_MAX ? SIZE_MAX : childBegin;
        const size_t before = walker.Text().size();
        walker.DropBefore(keep);
        if (childBegin != SIZE_MAX)
            childBegin -= before - walker.Text().size();
        return true;
    });
    if (stopped || (rc == Z_OK && !failed))
        return 0;
    if (failed)
        m_markupReason = WalkedMarkupReason(true);
    ShowRefusal(m_fileName, m_walkPacked, rc == Z_DATA_ERROR ? DamagedPackReason() : QString());
    return 1;
}

std::string CXMLDocument::Serialize(int* result) {
    int rc = 0;
    std::string out;
    if (!m_doc) {
        if (result)
            *result = -1;
        return out;
    }
    if (m_compression) {
        rc = Pack(SerializeDocument(*m_doc), out);
    } else {
        pugi::xml_node root = m_doc->document_element();
        if (!root) {
            rc = 1;
            AssertFunction(__DATE__, __FILE__, "CXMLDocument::Save", __LINE__, QStringLiteral("result == 0"));
        } else {
            FormatNode(root, QString(), QStringLiteral("\t"));
        }
        out = SerializeDocument(*m_doc);
    }
    if (result)
        *result = rc;
    return out;
}

int CXMLDocument::Pack(const std::string& text, std::string& out) const {
    out.assign(m_signature.data(), 4);
    const int rc = DeflateOnto(text, out, m_packLevel);
    if (rc != 0)
        out.clear();
    return rc;
}

int CXMLDocument::Save(const QString& path, QString* failedPath) {
    if (!path.isEmpty())
        m_fileName = path;
    if (!m_doc || m_fileName.isEmpty())
        return -1;
    int result = 0;
    const std::string bytes = Serialize(&result);
    if (m_compression && result != 0)
        return result; // nothing written: the target stays as it was
    if (Torvel::WriteFileAtomic(m_fileName, bytes, {}, failedPath) != 0)
        return -1;
    return result;
}

int CXMLDocument::SaveSerialized(const std::string& text, const QString& path, QString* failedPath) {
    if (!path.isEmpty())
        m_fileName = path;
    if (!m_doc || m_fileName.isEmpty())
        return -1;
    std::string packed;
    const int result = m_compression ? Pack(text, packed) : 0;
    if (result != 0)
        return result; // nothing written: the target stays as it was
    if (Torvel::WriteFileAtomic(m_fileName, m_compression ? packed : text, {}, failedPath) != 0)
        return -1;
    return 0;
}

} // namespace VQCore
