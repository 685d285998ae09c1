/*
 * Writes numbers into spreadsheet workbooks held in memory, either by changing cells of an
 * existing archive or by building a new one-sheet archive from a matrix. An edit opens the zip
 * directory, follows relationships from the package to the workbook and on to its first worksheet,
 * changes the parsed XML trees and writes the archive again, copying untouched parts in compressed
 * form. A new workbook is streamed out part by part, with the sheet's text passing through a
 * buffer. Both paths share minizip, loaded at run time, and the callbacks that let it work on a
 * std::string. MinizipAvailable() has to be asked before an archive class is constructed, as both
 * public writers do.
 */
#include "matrix/XlsxWorkbook.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <type_traits>
#include <pugixml.hpp>
#include <unzip.h>
#include <zip.h>

namespace {

// minizip's calls, loaded as the first workbook is read or written: only the
// export and the workbook editor use them, and each library loaded with the
// program delays its first window.
struct SMinizipCalls {
    // The type of each pointer is taken from minizip's own declaration. decltype does not evaluate
    // its operand, so naming a function here makes no link-time reference to the library, while a
    // call through the pointer is still checked against the header's signature. A call added here
    // also needs its Load line in MinizipAvailable().
    decltype(&::unzOpen2_64) unzOpen2_64 = nullptr;
    decltype(&::unzClose) unzClose = nullptr;
    decltype(&::unzGoToFirstFile) unzGoToFirstFile = nullptr;
    decltype(&::unzGoToNextFile) unzGoToNextFile = nullptr;
    decltype(&::unzGetCurrentFileInfo64) unzGetCurrentFileInfo64 = nullptr;
    decltype(&::unzGetFilePos64) unzGetFilePos64 = nullptr;
    decltype(&::unzGoToFilePos64) unzGoToFilePos64 = nullptr;
    decltype(&::unzOpenCurrentFile) unzOpenCurrentFile = nullptr;
    decltype(&::unzOpenCurrentFile2) unzOpenCurrentFile2 = nullptr;
    decltype(&::unzReadCurrentFile) unzReadCurrentFile = nullptr;
    decltype(&::unzCloseCurrentFile) unzCloseCurrentFile = nullptr;
    decltype(&::zipOpen2_64) zipOpen2_64 = nullptr;
    decltype(&::zipClose) zipClose = nullptr;
    decltype(&::zipOpenNewFileInZip64) zipOpenNewFileInZip64 = nullptr;
    decltype(&::zipOpenNewFileInZip2_64) zipOpenNewFileInZip2_64 = nullptr;
    decltype(&::zipWriteInFileInZip) zipWriteInFileInZip = nullptr;
    decltype(&::zipCloseFileInZip) zipCloseFileInZip = nullptr;
    decltype(&::zipCloseFileInZipRaw64) zipCloseFileInZipRaw64 = nullptr;
};

// The library's name, the calls found in it, and whether it was looked for:
// it is looked for once, as the first workbook is read or written, and again
// only when a test names another library.
struct SMinizipBinding {
    // Held while the library is looked for and while its name is read or changed, so two threads
    // with their first workbook at the same time load it once.
    std::mutex lock;
    std::string name = kXlsxZipLibrary;
    // Set before the outcome is known, so a failed search is remembered as well: later calls
    // return available without trying to load again.
    bool tried = false;
    bool available = false;
    SMinizipCalls calls;
};

// A local static is built on the first call, and the language makes that construction happen once
// even with several threads. The loader, the call table and the two library-name functions at the
// end all work on this one object.
SMinizipBinding& MinizipBinding() {
    static SMinizipBinding binding;
    return binding;
}

// Loads the library on first use: false when it or one of its calls is
// missing, and then every archive fails to open (the openers give null).
bool MinizipAvailable() {
    // The lock covers the whole search. A second caller waits until the table is filled and then
    // returns the stored answer.
    SMinizipBinding& b = MinizipBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.tried)
        return b.available;
    b.tried = true;
    SMinizipCalls& c = b.calls;
    // The table may hold pointers from a library named earlier, so it is emptied before the new
    // search fills it.
    c = SMinizipCalls{};
    // Kept loaded for the rest of the program, as a linked library is.
    void* module = dlopen(b.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Stays true only if the library opened and each of the names below was found in it; Load
    // clears it at the first null pointer, and nothing sets it again.
    bool all = module != nullptr;
    // The pointer type comes from the table's field, so each line below names a call twice, as
    // field and as exported symbol. The two have to agree: the cast would accept the address of
    // any other function.
    auto Load = [&](auto& call, const char* name) {
        call =
            module ? reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(module, name)) : nullptr;
        all = all && call;
    };
    Load(c.unzOpen2_64, "unzOpen2_64");
    Load(c.unzClose, "unzClose");
    Load(c.unzGoToFirstFile, "unzGoToFirstFile");
    Load(c.unzGoToNextFile, "unzGoToNextFile");
    Load(c.unzGetCurrentFileInfo64, "unzGetCurrentFileInfo64");
    Load(c.unzGetFilePos64, "unzGetFilePos64");
    Load(c.unzGoToFilePos64, "unzGoToFilePos64");
    Load(c.unzOpenCurrentFile, "unzOpenCurrentFile");
    Load(c.unzOpenCurrentFile2, "unzOpenCurrentFile2");
    Load(c.unzReadCurrentFile, "unzReadCurrentFile");
    Load(c.unzCloseCurrentFile, "unzCloseCurrentFile");
    Load(c.zipOpen2_64, "zipOpen2_64");
    Load(c.zipClose, "zipClose");
    Load(c.zipOpenNewFileInZip64, "zipOpenNewFileInZip64");
    Load(c.zipOpenNewFileInZip2_64, "zipOpenNewFileInZip2_64");
    Load(c.zipWriteInFileInZip, "zipWriteInFileInZip");
    Load(c.zipCloseFileInZip, "zipCloseFileInZip");
    Load(c.zipCloseFileInZipRaw64, "zipCloseFileInZipRaw64");
    // A library with only some of the calls counts as unavailable. The table is then emptied
    // except for the two openers, which give null; the archive classes test that null handle
    // before going further, so the empty entries are not called.
    if (!all) {
        c = SMinizipCalls{};
        c.unzOpen2_64 = [](const void*, zlib_filefunc64_def*) -> unzFile { return nullptr; };
        c.zipOpen2_64 = [](const void*, int, zipcharpc*, zlib_filefunc64_def*) -> zipFile { return nullptr; };
    }
    b.available = all;
    return all;
}

// The calls; used only after MinizipAvailable() has been asked.
const SMinizipCalls& Minizip() {
    // Takes no lock and does not load anything: before MinizipAvailable() has run, the pointers in
    // the table are null.
    return MinizipBinding().calls;
}

} // namespace

namespace {

// Parts are parsed to be written out again, so what the parser's defaults would drop is kept: the
// declaration, comments, processing instructions and text of blanks only. Without parse_ws_pcdata
// a cell text that is a single blank would come back empty.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata |
                                   pugi::parse_comments | pugi::parse_pi;

// ---- a zip archive in memory, through minizip's file functions ----

// The archive read from `in` or written to `out`; one of the two is set.
struct SMemoryStream {
    // Not owned. The string has to outlive the stream and the archive opened over it.
    const std::string* in = nullptr;
    std::string* out = nullptr;
    // The next byte to read or write. MemSeek keeps it at or below Size(), which the pointer
    // arithmetic in MemRead and MemWrite counts on.
    std::size_t pos = 0;
    std::size_t Size() const { return in ? in->size() : out->size(); }
};

// minizip passes back the opaque pointer set in MemoryFunctions(), and that stream is the file.
// The name and mode are ignored, so the "workbook" given to the openers is only a placeholder;
// opening puts the position back to the start.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) {
    auto* s = static_cast<SMemoryStream*>(opaque);
    s->pos = 0;
    return s;
}

// Gives what is left when less than size remains: at position 90 of 100 bytes a request for 20
// returns 10, and the next one 0. The output string can be read back too, when the stream is one
// being written.
uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<SMemoryStream*>(stream);
    const std::string& data = s->in ? *s->in : *s->out;
    const std::size_t n = s->pos < data.size() ? std::min<std::size_t>(size, data.size() - s->pos) : 0;
    std::memcpy(buf, data.data() + s->pos, n);
    s->pos += n;
    return static_cast<uLong>(n);
}

// Overwrites in place and grows the string only past its end. With 100 bytes held, 20 bytes
// written at 90 make it 110 long, while 4 bytes at 10 leave its length alone. minizip needs the
// second case: it goes back to an entry's header to fill in the CRC and sizes once the data is
// written.
uLong ZCALLBACK MemWrite(voidpf, voidpf stream, const void* buf, uLong size) {
    auto* s = static_cast<SMemoryStream*>(stream);
    // A stream opened for reading takes nothing; the count of 0 tells minizip that the write
    // failed.
    if (!s->out)
        return 0;
    if (s->pos + size > s->out->size())
        s->out->resize(s->pos + size);
    std::memcpy(s->out->data() + s->pos, buf, size);
    s->pos += size;
    return size;
}

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) {
    return static_cast<SMemoryStream*>(stream)->pos;
}

// The offset is unsigned, so positions are reached forwards from the base only, and none past the
// end is accepted. From SEEK_END just offset 0 passes, which is how the size is found with a tell
// after it.
long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<SMemoryStream*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = s->pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = s->Size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // The offset is compared alone first: a huge one could wrap around when added to base and then
    // look like a position inside the data.
    if (offset > s->Size() || base + offset > s->Size())
        return -1;
    s->pos = static_cast<std::size_t>(base + offset);
    return 0;
}

// Nothing to release: the string and the stream belong to the code that opened the archive.
int ZCALLBACK MemClose(voidpf, voidpf) {
    return 0;
}

// No error state is kept. A failure shows in the short count of a read or write or in the -1 of a
// seek.
int ZCALLBACK MemError(voidpf, voidpf) {
    return 0;
}

// The stream's address goes in as opaque and comes back in MemOpen, so the stream must stay where
// it is for as long as the archive is open. The classes that hold one as a member forbid copying
// for that reason.
zlib_filefunc64_def MemoryFunctions(SMemoryStream* s) {
    zlib_filefunc64_def f{};
    f.zopen64_file = &MemOpen;
    f.zread_file = &MemRead;
    f.zwrite_file = &MemWrite;
    f.ztell64_file = &MemTell;
    f.zseek64_file = &MemSeek;
    f.zclose_file = &MemClose;
    f.zerror_file = &MemError;
    f.opaque = s;
    return f;
}

// One entry of the archive with its state. A part that is only read keeps its directory data and
// position and no bytes; Parse() fills data for a short while, Replace() and Add() fill it for
// good. Write() looks at changed alone to choose between compressing data and copying the stored
// bytes.
struct SZipPart {
    std::string name;
    // The directory entry as read. For a part made here it is zero except for the fields its maker
    // sets, such as the date.
    unz_file_info64 info{};
    unz64_file_pos pos{}; // where the part is in the read archive
    bool stored = true;   // from the read archive, not made here
    bool loaded = false;  // data holds the inflated part
    bool changed = false; // data replaces the stored part
    std::string data;
};

// The parts of a workbook's archive. Every part is checked against its CRC
// by inflating it in pieces, nothing kept; a part is inflated into memory
// only to be parsed, and a part left unchanged is copied into the new
// archive as it was compressed. Declared sizes are checked against the caps
// before anything is inflated, and an inflation stops at its cap whatever
// the archive declares, so a small archive cannot buy much memory or time.
class CZipPackage {
public:
    // Keeps a pointer to bytes, so the string must live and stay unchanged as long as the package.
    // A string that is no archive leaves m_zip null, which Open() reports.
    explicit CZipPackage(const std::string& bytes) : m_stream{&bytes, nullptr, 0} {
        zlib_filefunc64_def functions = MemoryFunctions(&m_stream);
        m_zip = Minizip().unzOpen2_64("workbook", &functions);
    }
    ~CZipPackage() {
        if (m_zip)
            Minizip().unzClose(m_zip);
    }
    CZipPackage(const CZipPackage&) = delete;
    CZipPackage& operator=(const CZipPackage&) = delete;

    // True once a cap, not damage, was what refused the workbook.
    bool OverCap() const { return m_overCap; }

    // Reads the directory and checks every part: false with the reason.
    bool Open(std::string& reason) {
        // Two passes over the archive. The first reads directory entries and adds up the declared
        // sizes, so a workbook over the caps is refused before anything is inflated; the second
        // inflates each part to check it. The part list is complete only when this returns true.
        if (!m_zip) {
            reason = "not a zip archive";
            return false;
        }
        unsigned long long declared = 0;
        int rc = Minizip().unzGoToFirstFile(m_zip);
        for (; rc == UNZ_OK; rc = Minizip().unzGoToNextFile(m_zip)) {
            // Tested before the entry is read, so the list never grows past kXlsxMaxParts.
            if (m_parts.size() >= kXlsxMaxParts)
                return OverCap(reason, "too many parts");
            SZipPart part;
            // A name that does not fit would be cut off and could then match the wrong part, so an
            // entry whose name needs 1024 bytes or more is refused below. That also leaves room
            // for the terminating NUL.
            char name[1024];
            if (Minizip().unzGetCurrentFileInfo64(m_zip, &part.info, name, sizeof name, nullptr, 0, nullptr,
                                                  0) != UNZ_OK ||
                part.info.size_filename >= sizeof name ||
                Minizip().unzGetFilePos64(m_zip, &part.pos) != UNZ_OK) {
                reason = "unreadable directory entry";
                return false;
            }
            // Taken by its declared length and not up to the first NUL.
            part.name.assign(name, part.info.size_filename);
            // Bit 0 of the zip flags marks an encrypted entry. No password is asked for anywhere
            // here, so the workbook is refused.
            if (part.info.flag & 1u) {
                reason = "encrypted part";
                return false;
            }
            // The sum is compared with the cap after each entry. The entry's own size is compared
            // too, so one enormous value cannot pass by wrapping the sum around.
            declared += part.info.uncompressed_size;
            if (part.info.uncompressed_size > kXlsxMaxTotalBytes || declared > kXlsxMaxTotalBytes)
                return OverCap(reason, "parts too large: " + part.name);
            m_parts.push_back(std::move(part));
        }
        // The walk has to end with minizip's end-of-list code. Any other code means the directory
        // broke off, and the parts found so far are not taken for the whole workbook.
        if (rc != UNZ_END_OF_LIST_OF_FILE) {
            reason = "damaged directory";
            return false;
        }
        if (m_parts.empty()) {
            reason = "empty archive";
            return false;
        }
        // Inflated with no destination: only the CRC and the real size matter here. It costs one
        // extra inflation for the parts parsed later, but damage is found in parts that would
        // otherwise be copied unread.
        for (SZipPart& part : m_parts)
            if (!Inflate(part, nullptr, kXlsxMaxTotalBytes, reason))
                return false;
        return true;
    }

    // Compares names exactly, case included, and gives the first match or null. The pointer goes
    // into m_parts, so it is good until Add() lengthens that vector.
    SZipPart* Find(const std::string& name) {
        for (SZipPart& p : m_parts)
            if (p.name == name)
                return &p;
        return nullptr;
    }

    // The part parsed into `doc`: false when it is over the caps of a parsed
    // part or not a document.
    bool Parse(SZipPart* part, pugi::xml_document& doc, std::string& reason) {
        // A null part fails without a reason, as does text that is no XML; the caller then reports
        // its own wording.
        if (!part)
            return false;
        if (!part->loaded) {
            // The declared size is refused first, as Inflate() reserves that much memory. The same
            // cap is passed on to stop a part that inflates to more than it declared.
            if (part->info.uncompressed_size > kXlsxMaxParsedPartBytes)
                return OverCap(reason, "part too large: " + part->name);
            if (!Inflate(*part, &part->data, kXlsxMaxParsedPartBytes, reason))
                return false;
            part->loaded = true;
        }
        // Every element or attribute costs a node: counted before they are made.
        if (static_cast<std::size_t>(std::count(part->data.begin(), part->data.end(), '<')) +
                static_cast<std::size_t>(std::count(part->data.begin(), part->data.end(), '=')) >
            kXlsxMaxPartNodes)
            return OverCap(reason, "part holds too many elements: " + part->name);
        // load_buffer copies the text, so data can be freed below while the tree lives on. A
        // document without a root element also counts as not parsed.
        const bool parsed =
            doc.load_buffer(part->data.data(), part->data.size(), kParseOptions, pugi::encoding_auto) &&
            doc.document_element();
        // The tree holds its own copy; an unchanged part is written from the archive.
        std::string().swap(part->data);
        // The part is back to having no text in memory. Parse() therefore has to come before
        // Replace() for the same part: afterwards it would empty the data that Write() is to
        // compress.
        part->loaded = false;
        return parsed;
    }

    // From here on Write() takes data in place of the archive's bytes. The name, date and
    // attributes of the old entry stay.
    void Replace(SZipPart* part, std::string data) {
        part->data = std::move(data);
        part->loaded = part->changed = true;
    }

    // Lengthens m_parts, which may move its elements: pointers got from Find() earlier must not be
    // used after it. WriteCellsIntoXlsx() adds its one new part last for that reason.
    void Add(SZipPart part) {
        part.stored = false;
        part.loaded = part.changed = true;
        m_parts.push_back(std::move(part));
    }

    // The archive again: changed and new parts compressed afresh, every other
    // part copied as it was stored.
    bool Write(std::string& out) {
        // The parts go out in the order of m_parts, so the stored order is kept and new parts come
        // at the end. The source archive has to be open still, since CopyStored() reads from it.
        out.clear();
        SMemoryStream stream{nullptr, &out, 0};
        zlib_filefunc64_def functions = MemoryFunctions(&stream);
        zipFile zip = Minizip().zipOpen2_64("workbook", APPEND_STATUS_CREATE, nullptr, &functions);
        if (!zip)
            return false;
        bool ok = true;
        // Stops at the first part that fails; ok holds the result of the last one tried.
        for (const SZipPart& part : m_parts)
            if (!(ok = part.changed ? WriteNew(zip, part) : CopyStored(zip, part)))
                break;
        // Closed after a failure as well, since closing frees what minizip holds for the archive.
        // It also writes the zip directory, so an error here spoils an archive whose parts all
        // went well.
        if (Minizip().zipClose(zip, nullptr) != ZIP_OK)
            ok = false;
        return ok;
    }

private:
    // Always returns false, so a caller can record the cap, give the reason and fail in one
    // return. The flag stays set and later makes the result TooLarge in place of NotAWorkbook.
    bool OverCap(std::string& reason, const std::string& text) {
        m_overCap = true;
        reason = text;
        return false;
    }

    // Inflates the part in pieces, into `into` when given, and checks its CRC.
    bool Inflate(SZipPart& part, std::string* into, std::size_t cap, std::string& reason) {
        // Jumps to the position kept by Open(), so parts can be inflated in any order. minizip has
        // one current entry for each archive, so one part has to be closed before the next is
        // opened.
        if (Minizip().unzGoToFilePos64(m_zip, &part.pos) != UNZ_OK ||
            Minizip().unzOpenCurrentFile(m_zip) != UNZ_OK) {
            reason = "part cannot be opened: " + part.name;
            return false;
        }
        // Allocates what the entry declares, so the caller has compared that size with its cap
        // before.
        if (into)
            into->reserve(static_cast<std::size_t>(part.info.uncompressed_size));
        char buffer[65536];
        std::size_t total = 0;
        bool ok = true;
        // Reads until minizip gives 0 for the end of the entry; a negative count is damaged data.
        // The total counts the bytes that really came out, so the cap holds even when the declared
        // size was too small.
        for (;;) {
            const int n = Minizip().unzReadCurrentFile(m_zip, buffer, sizeof buffer);
            if (n < 0) {
                reason = "damaged part: " + part.name;
                ok = false;
                break;
            }
            if (n == 0)
                break;
            total += static_cast<std::size_t>(n);
            if (total > cap) {
                ok = OverCap(reason, "part too large: " + part.name);
                break;
            }
            if (into)
                into->append(buffer, static_cast<std::size_t>(n));
        }
        // minizip compares the CRC when a fully read entry is closed, so the result of the close
        // is part of the check. An earlier failure keeps its own reason: after a stop part-way,
        // the close has nothing to add.
        if (Minizip().unzCloseCurrentFile(m_zip) != UNZ_OK && ok) {
            reason = "damaged part (CRC): " + part.name;
            ok = false;
        }
        // A failed inflation leaves no half-read text behind; swapping with an empty string also
        // gives the memory back, which clear() need not do.
        if (!ok && into)
            std::string().swap(*into);
        return ok;
    }

    // Carries the date and file attributes over to the new entry, so a rewritten part differs from
    // the old one in its contents only.
    static zip_fileinfo InfoOf(const SZipPart& part) {
        zip_fileinfo info{};
        info.dosDate = part.info.dosDate;
        info.internal_fa = part.info.internal_fa;
        info.external_fa = part.info.external_fa;
        return info;
    }

    static bool WriteNew(zipFile zip, const SZipPart& part) {
        const zip_fileinfo info = InfoOf(part);
        // A part that was stored uncompressed in the archive stays so, and everything else is
        // deflated. For a part made here stored is false, which gives deflate whatever its info
        // says.
        const int method = part.stored && part.info.compression_method == 0 ? 0 : Z_DEFLATED;
        // Sizes from 0xFFFFFFFF up do not fit the 32-bit fields of a plain zip entry, so minizip
        // is told beforehand to use the zip64 form.
        const int zip64 = part.data.size() >= 0xFFFFFFFFull ? 1 : 0;
        return Minizip().zipOpenNewFileInZip64(zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                               method, Z_DEFAULT_COMPRESSION, zip64) == ZIP_OK &&
               (part.data.empty() ||
                Minizip().zipWriteInFileInZip(zip, part.data.data(),
                                              static_cast<unsigned>(part.data.size())) == ZIP_OK) &&
               Minizip().zipCloseFileInZip(zip) == ZIP_OK;
    }

    // The part's compressed bytes, with its CRC and size, as they were.
    bool CopyStored(zipFile zip, const SZipPart& part) {
        // The 1 passed to both archives asks for raw access: reading gives the compressed bytes
        // and writing takes them as they are. Method and level are handed from one to the other so
        // that the new entry describes those bytes correctly.
        int method = 0, level = 0;
        if (Minizip().unzGoToFilePos64(m_zip, &part.pos) != UNZ_OK ||
            Minizip().unzOpenCurrentFile2(m_zip, &method, &level, 1) != UNZ_OK)
            return false;
        const zip_fileinfo info = InfoOf(part);
        const int zip64 = part.info.uncompressed_size >= 0xFFFFFFFFull ? 1 : 0;
        bool ok = Minizip().zipOpenNewFileInZip2_64(zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                                    nullptr, method, level, 1, zip64) == ZIP_OK;
        char buffer[65536];
        // Ends with ok true when the part has been read to its end, and false on a read or write
        // error.
        while (ok) {
            const int n = Minizip().unzReadCurrentFile(m_zip, buffer, sizeof buffer);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            ok = Minizip().zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n)) == ZIP_OK;
        }
        // The result is not needed: a raw read has nothing inflated to check, and Open() has
        // checked this part already.
        Minizip().unzCloseCurrentFile(m_zip);
        // In raw mode minizip cannot work out the uncompressed size and the CRC, so they come from
        // the directory entry that was read. The entry is closed first and ok is looked at last,
        // so the close happens after a failed copy too.
        return Minizip().zipCloseFileInZipRaw64(zip, part.info.uncompressed_size, part.info.crc) == ZIP_OK &&
               ok;
    }

    // Used by the open archive through its address, so it has to live until the destructor has
    // closed m_zip.
    SMemoryStream m_stream;
    unzFile m_zip = nullptr;
    std::vector<SZipPart> m_parts;
    bool m_overCap = false;
};

// ---- the package's parts and relationships ----

// The element's name without its namespace prefix.
std::string_view LocalName(const pugi::xml_node& n) {
    // Workbooks may write their elements with or without a namespace prefix: "x:row" and "row"
    // both give "row". The view points into the node's own name, so it is good only while the tree
    // is.
    const std::string_view name = n.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The prefix with its colon, "x:" for "x:row", or empty. New elements are named by putting it in
// front, so they land in the same namespace as those around them.
std::string PrefixOf(const pugi::xml_node& n) {
    const std::string_view name = n.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

// The first child element with that local name, or a null node. pugixml's null nodes answer
// further calls with more null nodes or empty text, so callers test only where absence matters.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == local)
            return c;
    return {};
}

// Written without indentation, as blanks added between elements would become text in the part.
// pugixml puts a declaration of its own before a document that has none, so that is switched off
// when the part had none. The output is UTF-8 whatever encoding was read.
std::string SaveXml(const pugi::xml_document& doc) {
    struct Writer : pugi::xml_writer {
        std::string out;
        void write(const void* data, std::size_t size) override {
            out.append(static_cast<const char*>(data), size);
        }
    } writer;
    const bool declared = doc.first_child().type() == pugi::node_declaration;
    doc.save(writer, "", pugi::format_raw | (declared ? 0u : pugi::format_no_declaration),
             pugi::encoding_utf8);
    return writer.out;
}

// The part a relationship's target names, from the folder of its source.
std::string ResolveTarget(const std::string& sourceFolder, const std::string& target) {
    // A leading slash means the target is counted from the package's root, without the source
    // folder. From "xl/", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
    // "/xl/styles.xml" gives "xl/styles.xml" and "../docs/a.xml" gives "docs/a.xml".
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : sourceFolder + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last piece has no slash after it, so slash is then the length of the path, and start,
    // one past that, ends the loop.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            // More ".." than folders stays at the root, so the result does not climb out of the
            // package.
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// Keeps the trailing slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a part at the root gives an empty string.
std::string FolderOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The relationships of a part lie in a "_rels" folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
std::string RelsOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// Used on relationship types, where only the last word is compared: the long text before it
// differs between the variants of the format.
bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// ---- cells ----

std::string ColumnName(unsigned column) {
    // Column numbers have digits from 1 to 26 and no zero, hence the minus one in both places. For
    // 28: 27 % 26 is 1, so "B", then 27 / 26 is 1, so "A" goes in front and the result is "AB".
    // Column 16384 gives "XFD", and 0 an empty name.
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// "B12" -> column 2, row 12; false for anything else.
bool ParseCellRef(std::string_view ref, unsigned& column, unsigned& row) {
    // Takes "$" before either half and letters of either case: "$AB$12" is column 1 * 26 + 2 = 28,
    // row 12. At most three letters and seven digits are read and anything left over fails, so the
    // numbers cannot overflow; they may still lie outside the sheet. On false, column and row keep
    // their old values.
    std::size_t i = 0;
    unsigned long c = 0, r = 0;
    while (i < ref.size() && ref[i] == '$')
        ++i;
    const std::size_t letters = i;
    for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && i - letters < 3; ++i)
        c = c * 26 + static_cast<unsigned long>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (i == letters)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    const std::size_t digits = i;
    for (; i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i])) && i - digits < 7; ++i)
        r = r * 10 + static_cast<unsigned long>(ref[i] - '0');
    if (i == digits || i != ref.size() || c == 0 || r == 0)
        return false;
    column = static_cast<unsigned>(c);
    row = static_cast<unsigned>(r);
    return true;
}

// The whole text has to be digits that fit: an absent attribute, "12a", "-3" and an overflowing
// number all give 0. For rows, cells and ids, 0 thus serves as "no valid number".
unsigned ParseUnsigned(const char* text) {
    unsigned v = 0;
    const std::string_view s = text;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// to_chars gives the shortest digits that read back as the same double, with a point whatever the
// locale: 0.1 becomes "0.1". Callers handle infinities and NaN before, since a cell's number
// cannot hold them.
std::string NumberText(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// The style sheet's number formats and cell formats, extended on demand.
class CXlsxStyles {
public:
    // Keeps nodes of doc, which therefore has to outlive this object. An empty document is
    // accepted here, and Valid() then says false.
    explicit CXlsxStyles(pugi::xml_document& doc) {
        m_root = doc.document_element();
        m_prefix = PrefixOf(m_root);
    }
    bool Valid() const { return m_root && LocalName(m_root) == "styleSheet"; }
    bool Changed() const { return m_changed; }

    // The cell format that is `style` with the number format `code`.
    unsigned StyleWithFormat(unsigned style, const std::string& code) {
        // Cell formats are shared by index, so the one in use is never altered: a copy with the
        // new number format is appended and the cell pointed to it. The copy keeps the font, fill
        // and border of the old one. Answers are remembered by old style and format number, so a
        // thousand cells of one style add one entry.
        const unsigned fmt = FormatId(code);
        const auto key = std::make_pair(style, fmt);
        if (const auto it = m_made.find(key); it != m_made.end())
            return it->second;
        // The names list the elements that have to come before cellXfs, as the format fixes the
        // order of the style sheet's children.
        pugi::xml_node xfs =
            Element(m_root, "cellXfs", {"numFmts", "fonts", "fills", "borders", "cellStyleXfs"});
        std::vector<pugi::xml_node> list;
        for (pugi::xml_node xf = xfs.first_child(); xf; xf = xf.next_sibling())
            if (xf.type() == pugi::node_element && LocalName(xf) == "xf")
                list.push_back(xf);
        pugi::xml_node made;
        // A style number past the end of the list falls back on the first cell format, the default
        // one.
        if (style < list.size()) {
            made = xfs.append_copy(list[style]);
        } else if (!list.empty()) {
            made = xfs.append_copy(list[0]);
        } else {
            made = xfs.append_child((m_prefix + "xf").c_str());
            for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
                made.append_attribute(a) = "0";
        }
        // applyNumberFormat goes with the number: it says that this format's own numFmtId is to be
        // used.
        Attr(made, "numFmtId").set_value(fmt);
        Attr(made, "applyNumberFormat").set_value("1");
        // The appended entry's position from zero: with 3 formats there before, it is 3 and the
        // count becomes 4. With none, a default is put in front, so the new one is 1 and the count
        // 2; index 0 has to stay the plain format, because cells without a style use it.
        const auto index = static_cast<unsigned>(list.size() + (list.empty() ? 1 : 0));
        if (list.empty()) {
            // The default format comes first; the made one is second.
            pugi::xml_node first = xfs.prepend_child((m_prefix + "xf").c_str());
            for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
                first.append_attribute(a) = "0";
        }
        Attr(xfs, "count").set_value(static_cast<unsigned>(list.size() + (list.empty() ? 2 : 1)));
        m_made.emplace(key, index);
        m_changed = true;
        return index;
    }

private:
    unsigned FormatId(const std::string& code) {
        // "0" and "0.00" have the fixed numbers 1 and 2 in the format and need no entry. Other
        // codes are looked for among the workbook's own formats and reused; a new one gets the
        // number after the highest.
        if (code == "0")
            return 1; // built-in formats
        if (code == "0.00")
            return 2;
        pugi::xml_node fmts = Child(m_root, "numFmts");
        // Custom numbers start at 164, so the first one made in a sheet without any is 163 + 1.
        // With 164 and 170 in use, the next is 171.
        unsigned highest = 163;
        if (fmts)
            for (pugi::xml_node f = fmts.first_child(); f; f = f.next_sibling()) {
                if (f.type() != pugi::node_element || LocalName(f) != "numFmt")
                    continue;
                const unsigned id = ParseUnsigned(f.attribute("numFmtId").value());
                if (code == f.attribute("formatCode").value() && f.attribute("numFmtId"))
                    return id;
                highest = std::max(highest, id);
            }
        // numFmts is the first child the format allows in a style sheet, so it is made in front.
        if (!fmts)
            fmts = m_root.prepend_child((m_prefix + "numFmts").c_str());
        pugi::xml_node f = fmts.append_child((m_prefix + "numFmt").c_str());
        f.append_attribute("numFmtId") = highest + 1;
        f.append_attribute("formatCode") = code.c_str();
        // Counted anew from the elements there, so a wrong count in the file is not carried on.
        unsigned n = 0;
        for (pugi::xml_node c = fmts.first_child(); c; c = c.next_sibling())
            n += c.type() == pugi::node_element ? 1 : 0;
        Attr(fmts, "count").set_value(n);
        m_changed = true;
        return highest + 1;
    }

    // The child `local`, made after the last of `before` present when missing.
    pugi::xml_node Element(pugi::xml_node parent, const char* local,
                           std::initializer_list<const char*> before) {
        // The names in before are listed in the order of the format, so the last one found is the
        // right neighbour. With none of them present the new element goes first.
        if (pugi::xml_node n = Child(parent, local))
            return n;
        pugi::xml_node after;
        for (const char* b : before)
            if (pugi::xml_node n = Child(parent, b))
                after = n;
        const std::string name = m_prefix + local;
        return after ? parent.insert_child_after(name.c_str(), after) : parent.prepend_child(name.c_str());
    }

    // The existing attribute, or a new empty one: setting through it cannot leave two attributes
    // of the same name.
    static pugi::xml_attribute Attr(pugi::xml_node n, const char* name) {
        pugi::xml_attribute a = n.attribute(name);
        return a ? a : n.append_attribute(name);
    }

    pugi::xml_node m_root;
    std::string m_prefix;
    // From the pair of old style and number format to the index of the cell format made for it.
    std::map<std::pair<unsigned, unsigned>, unsigned> m_made;
    bool m_changed = false;
};

// The least a style sheet holds here: one font, two fills, one border and the default cell format
// at index 0. The first format that StyleWithFormat() adds to it gets index 1.
constexpr const char* kMinimalStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

constexpr const char* kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// The rows and cells of a sheet by number, for finding and making cells in
// their place. Rows and cells without their number take the one after
// their predecessor's; the number is written on them.
class CSheetCells {
public:
    // Only the rows are indexed here; the cells of a row are indexed when Cell() first needs them,
    // so a large sheet with few cells changed costs one map entry for each row. The numbers must
    // rise from row to row, because new rows are inserted by looking up the next higher number.
    CSheetCells(pugi::xml_node sheetData, std::string prefix)
        : m_data(sheetData), m_prefix(std::move(prefix)) {
        unsigned last = 0;
        for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element || LocalName(row) != "row")
                continue;
            unsigned n = last + 1;
            if (row.attribute("r")) {
                n = ParseUnsigned(row.attribute("r").value());
                // A number that cannot be read comes back as 0 and fails n > last, so it needs no
                // test of its own.
                m_sound = m_sound && n > last && n <= 1048576;
            } else {
                row.append_attribute("r") = n;
            }
            last = n;
            m_rows.emplace(n, SRow{row, {}, false});
        }
    }

    // False once rows or cells were found out of order or misnamed.
    bool Sound() const { return m_sound; }

    // Finds the cell or makes it in its place. Nodes are handles into the tree, so what the caller
    // sets on the result lands in the sheet. As the row is indexed here, Sound() may turn false
    // during this call and has to be asked after it.
    pugi::xml_node Cell(unsigned r, unsigned column) {
        SRow& row = Row(r);
        if (!row.indexed) {
            unsigned last = 0;
            for (pugi::xml_node c = row.node.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || LocalName(c) != "c")
                    continue;
                // Without a reference of its own a cell lies one right of its predecessor, as the
                // format has it: after C5 comes D5. With one, the column has to rise and the row
                // be that of the row element.
                unsigned col = last + 1, rr = r;
                if (c.attribute("r")) {
                    m_sound =
                        m_sound && ParseCellRef(c.attribute("r").value(), col, rr) && col > last && rr == r;
                } else {
                    c.append_attribute("r") = (ColumnName(col) + std::to_string(r)).c_str();
                }
                last = col;
                row.cells.emplace(col, c);
            }
            row.indexed = true;
        }
        if (const auto it = row.cells.find(column); it != row.cells.end())
            return it->second;
        // Cells have to stand in column order in their row, so the new one goes before the first
        // with a higher column: B5 lands between A5 and D5.
        const auto after = row.cells.upper_bound(column);
        const std::string name = m_prefix + "c";
        pugi::xml_node made = after == row.cells.end()
                                  ? row.node.append_child(name.c_str())
                                  : row.node.insert_child_before(name.c_str(), after->second);
        made.append_attribute("r") = (ColumnName(column) + std::to_string(r)).c_str();
        row.cells.emplace(column, made);
        return made;
    }

private:
    struct SRow {
        // A row's element, its cells by column, and whether that map has been filled from the
        // element yet.
        pugi::xml_node node;
        std::map<unsigned, pugi::xml_node> cells;
        bool indexed;
    };

    // Finds or makes the row, in the same way as Cell(). A made row has no cells, so it counts as
    // indexed at once. References into a std::map stay good when others are added, so Cell() may
    // keep the one it gets.
    SRow& Row(unsigned r) {
        if (const auto it = m_rows.find(r); it != m_rows.end())
            return it->second;
        const auto after = m_rows.upper_bound(r);
        const std::string name = m_prefix + "row";
        pugi::xml_node made = after == m_rows.end()
                                  ? m_data.append_child(name.c_str())
                                  : m_data.insert_child_before(name.c_str(), after->second.node);
        made.append_attribute("r") = r;
        return m_rows.emplace(r, SRow{made, {}, true}).first->second;
    }

public:
    // Gives the row's element for changes to its attributes, and makes the row when the sheet has
    // none with that number.
    pugi::xml_node RowNode(unsigned r) { return Row(r).node; }

private:
    pugi::xml_node m_data;
    std::string m_prefix;
    std::map<unsigned, SRow> m_rows;
    bool m_sound = true;
};

// Drops the calculation-chain entries of cells whose formula was replaced.
void DropFromCalcChain(pugi::xml_document& chain, unsigned sheetId,
                       const std::vector<std::pair<unsigned, unsigned>>& cells) {
    // An entry without a sheet number "i" belongs to the same sheet as the entry before it, so the
    // number has to be tracked through the whole list, including entries that stay.
    unsigned current = 0;
    pugi::xml_node root = chain.document_element();
    for (pugi::xml_node c = root.first_child(); c;) {
        // Fetched before the entry may be removed, as a removed node has no next sibling to ask
        // for.
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_element && LocalName(c) == "c") {
            if (c.attribute("i"))
                current = ParseUnsigned(c.attribute("i").value());
            unsigned col = 0, row = 0;
            if (current == sheetId && ParseCellRef(c.attribute("r").value(), col, row) &&
                std::find(cells.begin(), cells.end(), std::make_pair(col, row)) != cells.end()) {
                // The sheet number carries over to the entries after it.
                pugi::xml_node following = next;
                while (following && following.type() != pugi::node_element)
                    following = following.next_sibling();
                // Dropping A1 with i="1" from A1, B1, C1 would leave B1 without a sheet, so B1
                // gets the number first. An entry with a number of its own needs nothing.
                if (c.attribute("i") && following && !following.attribute("i"))
                    following.append_attribute("i") = current;
                root.remove_child(c);
            }
        }
        c = next;
    }
}

} // namespace

// Parses the parts on the way to the first worksheet, writes the cells into its tree, then brings
// the calculation chain and style sheet into line and writes the archive. out must be another
// string than workbook, as it is emptied first, and it stays empty unless Written is returned. If
// a cell is listed twice, the later value stands.
EXlsxWrite WriteCellsIntoXlsx(const std::string& workbook, const std::vector<SXlsxCell>& cells,
                              std::string& out, std::string* reason) {
    out.clear();
    // Without the library no workbook can be read: that is told as such, not
    // as a file that is no workbook.
    if (!MinizipAvailable()) {
        if (reason)
            *reason = "cannot load " + XlsxZipLibraryName();
        return EXlsxWrite::NoLibrary;
    }
    std::string why;
    CZipPackage parts(workbook);
    // Every failure from here on goes through this. A reason set inside the package is more exact
    // than the caller's text and is preferred; the result tells a workbook over the caps from one
    // that cannot be read.
    auto fail = [&](const std::string& text) {
        if (reason)
            *reason = why.empty() ? text : why;
        out.clear();
        return parts.OverCap() ? EXlsxWrite::TooLarge : EXlsxWrite::NotAWorkbook;
    };
    const auto parse = [&](SZipPart* part, pugi::xml_document& doc) { return parts.Parse(part, doc, why); };
    // Checked before the archive is read. The limits are those of the sheet: 1048576 rows and
    // 16384 columns, XFD being the last.
    for (const SXlsxCell& c : cells)
        if (c.Row < 1 || c.Row > 1048576 || c.Column < 1 || c.Column > 16384)
            return fail("cell outside the sheet");
    if (!parts.Open(why))
        return fail(why);

    // The workbook part, from the package's relationships.
    SZipPart* packageRels = parts.Find("_rels/.rels");
    pugi::xml_document rels;
    if (!packageRels || !parse(packageRels, rels))
        return fail("no package relationships");
    std::string bookName;
    for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling())
        if (LocalName(r) == "Relationship" && EndsWith(r.attribute("Type").value(), "/officeDocument")) {
            bookName = ResolveTarget(std::string(), r.attribute("Target").value());
            break;
        }
    SZipPart* bookPart = parts.Find(bookName);
    pugi::xml_document book;
    if (!bookPart || !parse(bookPart, book) || LocalName(book.document_element()) != "workbook")
        return fail("no workbook part");
    const std::string bookRelsName = RelsOf(bookName);
    SZipPart* bookRelsPart = parts.Find(bookRelsName);
    pugi::xml_document bookRels;
    if (!bookRelsPart || !parse(bookRelsPart, bookRels))
        return fail("no workbook relationships");
    const std::string bookFolder = FolderOf(bookName);
    // Sheets name their part by relationship id only, so all internal relationships are collected
    // first; the calculation chain and the choice of a new id use the same map.
    std::map<std::string, std::pair<std::string, std::string>> byId; // id -> type, part
    std::string stylesName;
    for (pugi::xml_node r = bookRels.document_element().first_child(); r; r = r.next_sibling()) {
        // An external target is an address outside the archive and names no part.
        if (LocalName(r) != "Relationship" ||
            std::string_view(r.attribute("TargetMode").value()) == "External")
            continue;
        const std::string part = ResolveTarget(bookFolder, r.attribute("Target").value());
        byId[r.attribute("Id").value()] = {r.attribute("Type").value(), part};
        if (EndsWith(r.attribute("Type").value(), "/styles") && stylesName.empty())
            stylesName = part;
    }
    // The first worksheet in the workbook's order (chart sheets are no worksheets).
    std::string sheetName;
    unsigned sheetId = 0;
    if (pugi::xml_node sheets = Child(book.document_element(), "sheets"))
        for (pugi::xml_node s = sheets.first_child(); s && sheetName.empty(); s = s.next_sibling()) {
            if (s.type() != pugi::node_element || LocalName(s) != "sheet")
                continue;
            for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
                const std::string_view n = a.name();
                // The prefix of the relationship id is the file's choice, "r:id" as a rule, so any
                // prefix is accepted. "sheetId" does not match, as it has no colon.
                if (n.size() > 3 && n.substr(n.size() - 3) == ":id") {
                    const auto it = byId.find(a.value());
                    if (it != byId.end() && EndsWith(it->second.first, "/worksheet")) {
                        sheetName = it->second.second;
                        // The calculation chain names sheets by this number and not by their
                        // position or part.
                        sheetId = ParseUnsigned(s.attribute("sheetId").value());
                    }
                }
            }
        }
    SZipPart* sheetPart = parts.Find(sheetName);
    pugi::xml_document sheet;
    if (!sheetPart || !parse(sheetPart, sheet) || LocalName(sheet.document_element()) != "worksheet")
        return fail("no worksheet");
    pugi::xml_node worksheet = sheet.document_element();
    const std::string prefix = PrefixOf(worksheet);
    pugi::xml_node sheetData = Child(worksheet, "sheetData");
    if (!sheetData)
        return fail("worksheet without cell data");

    // The style sheet, made when a format is asked for and the workbook has none.
    const bool needStyles =
        std::any_of(cells.begin(), cells.end(), [](const SXlsxCell& c) { return !c.Format.empty(); });
    pugi::xml_document styles;
    SZipPart* stylesPart = stylesName.empty() ? nullptr : parts.Find(stylesName);
    bool newStyles = false;
    // A style sheet that is there is parsed even when no format is wanted, and a damaged one
    // refuses the workbook.
    if (stylesPart) {
        if (!parse(stylesPart, styles))
            return fail("damaged style sheet");
    } else if (needStyles) {
        newStyles = true;
        styles.load_string(kMinimalStyles, kParseOptions);
    }
    CXlsxStyles styleSheet(styles);
    if (needStyles && !styleSheet.Valid())
        return fail("damaged style sheet");

    // Start values that any cell replaces: the smallest begin at the largest unsigned number, the
    // largest at 0.
    unsigned minRow = ~0u, minCol = ~0u, maxRow = 0, maxCol = 0;
    std::vector<std::pair<unsigned, unsigned>> replacedFormulas;
    // Asked before CSheetCells adds rows of its own, as the dimension below needs to know how the
    // sheet was when read.
    const bool hadCells =
        sheetData.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    CSheetCells sheetCells(sheetData, prefix);
    for (const SXlsxCell& c : cells) {
        sheetCells.RowNode(c.Row).remove_attribute("spans"); // a hint the new cell may fall outside
        pugi::xml_node cell = sheetCells.Cell(c.Row, c.Column);
        // Takes out the old formula, value and inline text; other children of the cell stay. The
        // next sibling is fetched first, as the child may be removed.
        for (pugi::xml_node child = cell.first_child(); child;) {
            pugi::xml_node next = child.next_sibling();
            const std::string_view local = LocalName(child);
            if (local == "f")
                replacedFormulas.emplace_back(c.Column, c.Row);
            if (local == "f" || local == "v" || local == "is")
                cell.remove_child(child);
            child = next;
        }
        // The type goes because a leftover "s" would make the new number an index into the shared
        // strings. "cm" and "vm" tie the cell to metadata of its old contents.
        for (const char* a : {"t", "cm", "vm"})
            cell.remove_attribute(a);
        // A number in a cell has to be finite, so the others are written as the texts "nan", "inf"
        // and "-inf", held in the cell itself without touching the shared strings.
        if (std::isfinite(c.Value)) {
            cell.append_child((prefix + "v").c_str()).text().set(NumberText(c.Value).c_str());
        } else {
            cell.append_attribute("t") = "inlineStr";
            cell.append_child((prefix + "is").c_str())
                .append_child((prefix + "t").c_str())
                .text()
                .set(std::isnan(c.Value) ? "nan"
                     : c.Value > 0       ? "inf"
                                         : "-inf");
        }
        // An empty format leaves the cell's style alone. A cell without "s" reads as style 0, the
        // default, and the format made is then based on that.
        if (!c.Format.empty()) {
            const unsigned style = ParseUnsigned(cell.attribute("s").value());
            const unsigned made = styleSheet.StyleWithFormat(style, c.Format);
            (cell.attribute("s") ? cell.attribute("s") : cell.append_attribute("s")).set_value(made);
        }
        // Asked after each cell, since a row's cells are checked only when the row is first used.
        if (!sheetCells.Sound())
            return fail("rows or cells out of order");
        minRow = std::min(minRow, c.Row);
        maxRow = std::max(maxRow, c.Row);
        minCol = std::min(minCol, c.Column);
        maxCol = std::max(maxCol, c.Column);
    }
    // Widens the sheet's stated range to take in the new cells: "A1:C5" with D10 written becomes
    // "A1:D10". A range that cannot be read is replaced by that of the written cells alone.
    if (pugi::xml_node dimension = Child(worksheet, "dimension"); dimension && !cells.empty()) {
        const std::string ref = dimension.attribute("ref").value();
        const std::size_t colon = ref.find(':');
        unsigned c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        const bool first = ParseCellRef(ref.substr(0, colon), c1, r1);
        // A single reference such as "B2" is both corners of its range.
        const bool second = colon == std::string::npos ? (c2 = c1, r2 = r1, first)
                                                       : ParseCellRef(ref.substr(colon + 1), c2, r2);
        // "A1" alone also stands for an empty sheet: the written cells set it then.
        if (first && second && hadCells) {
            minRow = std::min(minRow, r1);
            minCol = std::min(minCol, c1);
            maxRow = std::max(maxRow, r2);
            maxCol = std::max(maxCol, c2);
        }
        const std::string made =
            ColumnName(minCol) + std::to_string(minRow) + ":" + ColumnName(maxCol) + std::to_string(maxRow);
        (dimension.attribute("ref") ? dimension.attribute("ref") : dimension.append_attribute("ref"))
            .set_value(made.c_str());
    }
    parts.Replace(sheetPart, SaveXml(sheet));
    // Kept for a style sheet made below, which has no date of its own to take.
    const uLong sheetDate = sheetPart->info.dosDate;
    sheet.reset(); // the sheet's tree is the largest: gone before the archive is made

    // The chain lists the cells that hold formulas, so an entry for a cell that now holds a plain
    // number has to go.
    if (!replacedFormulas.empty())
        for (const auto& [id, target] : byId)
            if (EndsWith(target.first, "/calcChain"))
                if (SZipPart* chainPart = parts.Find(target.second)) {
                    pugi::xml_document chain;
                    if (!parse(chainPart, chain))
                        return fail("damaged calculation chain");
                    DropFromCalcChain(chain, sheetId, replacedFormulas);
                    parts.Replace(chainPart, SaveXml(chain));
                }

    if (styleSheet.Changed()) {
        if (newStyles) {
            // A new part: named, related to the workbook and given its type.
            std::string name = bookFolder + "styles.xml";
            // Tries "styles.xml", then "styles2.xml" and so on, so no part of the archive is
            // overwritten. The relationship id below is chosen in the same way.
            for (int i = 2; parts.Find(name); ++i)
                name = bookFolder + "styles" + std::to_string(i) + ".xml";
            std::string id = "rIdStyles";
            for (int i = 2; byId.count(id); ++i)
                id = "rIdStyles" + std::to_string(i);
            pugi::xml_node rel = bookRels.document_element().append_child(
                (PrefixOf(bookRels.document_element()) + "Relationship").c_str());
            rel.append_attribute("Id") = id.c_str();
            rel.append_attribute("Type") = kStylesType;
            // Relative to the workbook's folder, as the relationship belongs to the workbook:
            // "xl/styles.xml" is written as "styles.xml".
            rel.append_attribute("Target") = name.substr(bookFolder.size()).c_str();
            parts.Replace(bookRelsPart, SaveXml(bookRels));
            SZipPart* typesPart = parts.Find("[Content_Types].xml");
            pugi::xml_document types;
            if (!typesPart || !parse(typesPart, types))
                return fail("no content types");
            // An override gives this one part its type; the archive's default for "xml" would not
            // mark it as a style sheet.
            pugi::xml_node o = types.document_element().append_child(
                (PrefixOf(types.document_element()) + "Override").c_str());
            o.append_attribute("PartName") = ("/" + name).c_str();
            o.append_attribute("ContentType") = kStylesContentType;
            parts.Replace(typesPart, SaveXml(types));
            SZipPart part;
            part.name = name;
            part.info.compression_method = Z_DEFLATED;
            part.info.dosDate = sheetDate;
            part.data = SaveXml(styles);
            parts.Add(std::move(part));
        } else {
            parts.Replace(stylesPart, SaveXml(styles));
        }
    }
    if (!parts.Write(out))
        return fail("the workbook could not be written");
    return EXlsxWrite::Written;
}

// ---- a new workbook ----

namespace {

// Gives the type of each part of a new workbook. The part names here, in the two relationship
// texts and in the Part() calls of WriteNewXlsx() have to agree.
constexpr const char* kNewContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

// The way in for a reader: the relationship that leads from the package to the workbook part.
constexpr const char* kNewPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// The sheet's "rId1" is the worksheet's id in kNewWorkbookRels, and the two have to be changed
// together.
constexpr const char* kNewWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<bookViews><workbookView/></bookViews>"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";

constexpr const char* kNewWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

// The style sheet of a new workbook: the minimal one with a cell format for
// each distinct number format code; style[i] is the cell format of column i
// (0: none). Codes Excel knows by number keep it ("0" is 1, "0.00" 2);
// the others are numbered from 164, as custom formats are.
std::string NewStyles(const std::vector<std::string>& formats, std::vector<unsigned>& style) {
    // codes and ids run side by side, one entry for each distinct format. For "0.00", empty,
    // "0.000", "0.00" they end as "0.00", "0.000" and 2, 164, and style becomes 1, 0, 2, 1.
    std::vector<std::string> codes;
    std::vector<unsigned> ids;
    style.assign(formats.size(), 0);
    unsigned custom = 164;
    std::string numFmts;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (formats[i].empty())
            continue;
        const auto known = std::find(codes.begin(), codes.end(), formats[i]);
        if (known != codes.end()) {
            // One more than the position in codes, because the default format takes index 0 in
            // cellXfs.
            style[i] = static_cast<unsigned>(known - codes.begin()) + 1;
            continue;
        }
        unsigned id = formats[i] == "0" ? 1 : formats[i] == "0.00" ? 2 : 0;
        if (id == 0) {
            id = custom++;
            // The codes are made of digits and points only: nothing to escape.
            numFmts += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + formats[i] + "\"/>";
        }
        codes.push_back(formats[i]);
        ids.push_back(id);
        style[i] = static_cast<unsigned>(codes.size());
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // The list is left out when no custom number was given; the count is how far custom has moved
    // from 164.
    if (custom > 164)
        xml += "<numFmts count=\"" + std::to_string(custom - 164) + "\">" + numFmts + "</numFmts>";
    xml += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"" +
           std::to_string(ids.size() + 1) +
           "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    // In the order of ids, so the entry at position k here is cell format k + 1, the number that
    // style holds.
    for (const unsigned id : ids)
        xml += "<xf numFmtId=\"" + std::to_string(id) +
               "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    xml += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
           "builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
    return xml;
}

// The parts of a new archive, each written as it is made; the worksheet in
// pieces, so its whole text is never held.
class CNewZip {
public:
    // Opens an archive over out, which has to outlive this object. All parts share the time taken
    // here. minizip wants the full year, hence the 1900 added to what localtime_r gives, and the
    // month from 0, as it comes.
    explicit CNewZip(std::string& out) : m_stream{nullptr, &out, 0} {
        out.clear();
        zlib_filefunc64_def functions = MemoryFunctions(&m_stream);
        m_zip = Minizip().zipOpen2_64("workbook", APPEND_STATUS_CREATE, nullptr, &functions);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local)) {
            m_info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
            m_info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
            m_info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
            m_info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
            m_info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
            m_info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
        }
    }
    // Closes an archive that Finish() has not closed, for a writer that is left early.
    ~CNewZip() {
        if (m_zip)
            Minizip().zipClose(m_zip, nullptr);
    }
    CNewZip(const CNewZip&) = delete;
    CNewZip& operator=(const CNewZip&) = delete;

    // Begins a part. The order is Open, any number of Write calls, Close, with one part open at a
    // time. The last argument of 0 keeps the plain 32-bit size fields.
    bool Open(const char* name) {
        // The fastest deflate: the worksheet's text is most of the work, and
        // the default level took three times as long for a file a sixth
        // smaller.
        return m_zip && Minizip().zipOpenNewFileInZip64(m_zip, name, &m_info, nullptr, 0, nullptr, 0, nullptr,
                                                        Z_DEFLATED, Z_BEST_SPEED, 0) == ZIP_OK;
    }
    // Nothing to write counts as done, so an empty last piece is no failure.
    bool Write(const char* data, std::size_t size) {
        return size == 0 || Minizip().zipWriteInFileInZip(m_zip, data, static_cast<unsigned>(size)) == ZIP_OK;
    }
    bool Close() { return Minizip().zipCloseFileInZip(m_zip) == ZIP_OK; }
    bool Part(const char* name, const std::string& text) {
        return Open(name) && Write(text.data(), text.size()) && Close();
    }
    // Writes the zip directory, without which the parts cannot be found. The handle is cleared
    // whatever the result, so the destructor does not close it a second time.
    bool Finish() {
        const bool ok = Minizip().zipClose(m_zip, nullptr) == ZIP_OK;
        m_zip = nullptr;
        return ok;
    }

private:
    SMemoryStream m_stream;
    zipFile m_zip = nullptr;
    zip_fileinfo m_info{};
};

// The worksheet's text, written into the archive a piece at a time.
class CSheetText {
public:
    // The reserve leaves 4096 bytes above the mark at which a piece goes out, so the short texts
    // added here do not make the buffer grow. Nothing is flushed on destruction: the writer has to
    // call Flush() at the end.
    explicit CSheetText(CNewZip& zip) : m_zip(zip) { m_text.reserve(kPiece + 4096); }
    void Add(std::string_view s) {
        m_text.append(s);
        if (m_text.size() >= kPiece)
            Flush();
    }
    // Does not test the size: the text added next does that, and a number is at most 20 digits
    // long.
    void Add(unsigned long v) {
        char buffer[24];
        m_text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    }
    void AddNumber(double v) {
        char buffer[64];
        m_text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    }
    // A failed write is remembered and later pieces are dropped, so callers can add text without
    // checking and look at the result of the last Flush().
    bool Flush() {
        m_ok = m_ok && m_zip.Write(m_text.data(), m_text.size());
        m_text.clear();
        return m_ok;
    }

private:
    static constexpr std::size_t kPiece = 256 * 1024;
    CNewZip& m_zip;
    std::string m_text;
    bool m_ok = true;
};

} // namespace

// Makes a workbook of one sheet with the matrix's first cell at firstRow and firstColumn, both
// counted from 1. The small parts are written first and the sheet is then streamed, row by row. An
// empty matrix gives a valid workbook with no cells; out is empty unless Written is returned.
EXlsxWrite WriteNewXlsx(const ICustomMatrix<double>& matrix, long long firstRow, long long firstColumn,
                        const std::vector<std::string>& formats, std::string& out) {
    out.clear();
    const unsigned rows = matrix.Rows(), cols = matrix.Cols();
    // 3 rows from row 5 end at row 7. Worked out in long long, so a large start cannot wrap around
    // into the permitted range. An empty matrix has no last cell, and its start is not checked.
    const long long lastRow = firstRow + static_cast<long long>(rows) - 1;
    const long long lastColumn = firstColumn + static_cast<long long>(cols) - 1;
    if (rows > 0 && cols > 0 && (firstRow < 1 || lastRow > 1048576 || firstColumn < 1 || lastColumn > 16384))
        return EXlsxWrite::NotAWorkbook;
    if (!MinizipAvailable())
        return EXlsxWrite::NoLibrary;
    // Brought to one format for each column: surplus ones are dropped, and columns without one get
    // the empty code, which means no format.
    std::vector<std::string> columnFormats(formats);
    columnFormats.resize(cols);
    std::vector<unsigned> style;
    const std::string styles = NewStyles(columnFormats, style);
    // Each column's name and the attribute that gives its cells their format.
    std::vector<std::string> cellStart(cols), cellStyle(cols);
    // Made once for each column, as they repeat in every row. cellStart stops inside the quotes of
    // the reference, so the row number follows it directly; cellStyle closes those quotes and
    // opens its own. The text added after them closes whichever is open, so a column without a
    // style needs no special case.
    for (unsigned i = 0; i < cols; ++i) {
        cellStart[i] = "<c r=\"" + ColumnName(static_cast<unsigned>(firstColumn) + i);
        if (style[i] != 0)
            cellStyle[i] = "\" s=\"" + std::to_string(style[i]);
    }
    CNewZip zip(out);
    // Each step runs only if the one before went well, and the sheet's part is left open for the
    // text that follows.
    bool ok = zip.Part("[Content_Types].xml", kNewContentTypes) && zip.Part("_rels/.rels", kNewPackageRels) &&
              zip.Part("xl/workbook.xml", kNewWorkbook) &&
              zip.Part("xl/_rels/workbook.xml.rels", kNewWorkbookRels) && zip.Part("xl/styles.xml", styles) &&
              zip.Open("xl/worksheets/sheet1.xml");
    if (ok) {
        CSheetText sheet(zip);
        sheet.Add("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                  "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
        // 3 rows and 2 columns from row 5, column 2 give "B5:C7". An empty sheet is stated as
        // "A1".
        const std::string dimension =
            rows > 0 && cols > 0
                ? ColumnName(static_cast<unsigned>(firstColumn)) + std::to_string(firstRow) + ":" +
                      ColumnName(static_cast<unsigned>(lastColumn)) + std::to_string(lastRow)
                : std::string("A1");
        sheet.Add("<dimension ref=\"" + dimension +
                  "\"/><sheetViews><sheetView tabSelected=\"1\" "
                  "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><sheetData>");
        // Begins with the quote that closes the row's number. It is the same for each row, as they
        // all cover the same columns.
        const std::string spans =
            "\" spans=\"" + std::to_string(firstColumn) + ":" + std::to_string(lastColumn) + "\">";
        for (unsigned j = 0; j < rows && cols > 0; ++j) {
            const unsigned long row = static_cast<unsigned long>(firstRow) + j;
            sheet.Add("<row r=\"");
            sheet.Add(row);
            sheet.Add(spans);
            for (unsigned i = 0; i < cols; ++i) {
                // The matrix takes the column first and counts from 0, while row and the column
                // names already include the start.
                const double v = matrix.GetValue(i, j);
                sheet.Add(cellStart[i]);
                sheet.Add(row);
                sheet.Add(cellStyle[i]);
                if (std::isfinite(v)) {
                    sheet.Add("\"><v>");
                    sheet.AddNumber(v);
                    sheet.Add("</v></c>");
                } else {
                    // The same texts for values that are not finite as WriteCellsIntoXlsx()
                    // writes.
                    sheet.Add("\" t=\"inlineStr\"><is><t>");
                    sheet.Add(std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
                    sheet.Add("</t></is></c>");
                }
            }
            sheet.Add("</row>");
        }
        sheet.Add("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                  "header=\"0.3\" footer=\"0.3\"/></worksheet>");
        // What is left in the buffer has to reach the part before it is closed; this Flush() also
        // reports a failure of any earlier piece.
        ok = sheet.Flush() && zip.Close();
    }
    // Finish() stands first so that the archive is closed even when a part has failed.
    ok = zip.Finish() && ok;
    if (!ok) {
        out.clear();
        return EXlsxWrite::TooLarge;
    }
    return EXlsxWrite::Written;
}

// Returns a copy made under the lock, so the caller's text does not change when another name is
// set.
std::string XlsxZipLibraryName() {
    SMinizipBinding& b = MinizipBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.name;
}

// Clearing tried makes the next MinizipAvailable() search again under the new name. The call table
// keeps its old pointers until then, so no archive should be in use across this call.
void SetXlsxZipLibraryForTest(const char* name) {
    SMinizipBinding& b = MinizipBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    b.name = name ? name : "";
    b.tried = false;
    b.available = false;
}
