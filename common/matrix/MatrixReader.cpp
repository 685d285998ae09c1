// The matrix file reader: decoding, then two passes over the text (count,
// validate and verify; then store and collect the header).
#include "core/Translate.h"
#include "matrix/LineValues.h"
#include "matrix/MatrixDigest.h"
#include "matrix/MatrixFile.h"
#include "text/TextFunctions.h"
#include "core/AtomicFile.h"
#include "core/LargeBlockAllocator.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

bool IsMatrixMarker(QStringView line) {
    const QChar c = line.front();
    return c == u'!' || c == u'#' || c == u'[';
}
bool IsMatrixMarker(std::string_view line) {
    const char c = line.front();
    return c == '!' || c == '#' || c == '[';
}

// Whether an ENR table's header leaves the marker line out.
bool EnrHeaderSkips(QStringView line) {
    return line.contains(QLatin1String("[Version")) || line.contains(QLatin1String("[Filetype")) ||
           line.startsWith(u'!') || line.startsWith(u'#');
}
bool EnrHeaderSkips(std::string_view line) {
    return line.find("[Version") != std::string_view::npos ||
           line.find("[Filetype") != std::string_view::npos || line.starts_with('!') || line.starts_with('#');
}

// The LF-separated lines of a matrix text (a last line without LF counts),
// each with its code page 1251 bytes for the digest. Read from decoded text
// or straight from a file's bytes: a file's lines are then never decoded
// (only its header, into the header text), and their bytes are their own
// encoding (every byte decodes to its own character and back). Nothing is
// allocated per line.
class CMatrixLines {
public:
    explicit CMatrixLines(QStringView text) : FText(text) {}
    explicit CMatrixLines(std::string_view bytes) : FBytes(bytes), FFromBytes(true) {}

    // Moves to the next line; false past the last one.
    bool Next() {
        const qsizetype size = FFromBytes ? static_cast<qsizetype>(FBytes.size()) : FText.size();
        if (FNext >= size)
            return false;
        FStart = FNext;
        qsizetype end;
        if (FFromBytes) {
            const std::size_t lf = FBytes.find('\n', static_cast<std::size_t>(FStart));
            end = lf == std::string_view::npos ? size : static_cast<qsizetype>(lf);
        } else {
            end = FText.indexOf(u'\n', FStart);
            if (end < 0)
                end = size;
            FLine = FText.mid(FStart, end - FStart);
        }
        FEnd = end;
        FNext = end + 1;
        return true;
    }
    // Back before the first line.
    void Rewind() { FNext = 0; }
    // Before the line that starts at start (a Start() given before).
    void MoveTo(qsizetype start) { FNext = start; }
    // The length of the whole text.
    std::size_t Size() const { return FFromBytes ? FBytes.size() : static_cast<std::size_t>(FText.size()); }
    // Where the current line starts in the text.
    qsizetype Start() const { return FStart; }
    // The current line of a text handed over decoded (a file's lines are
    // read as TrimmedBytes).
    QStringView Line() const { return FLine; }
    // The current line of a text read from bytes, blanks trimmed: its code
    // page 1251 bytes, which are as many as its characters (each byte is one
    // character), so a marker line is looked at and kept without being
    // decoded. False for a text handed over decoded.
    bool TrimmedBytes(std::string_view& bytes) const {
        if (!FFromBytes)
            return false;
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        const char* b = FBytes.data() + FStart;
        const char* e = FBytes.data() + FEnd;
        while (b < e && blank(*b))
            ++b;
        while (e > b && blank(e[-1]))
            --e;
        bytes = std::string_view(b, static_cast<std::size_t>(e - b));
        return true;
    }
    // A line read from bytes that is all ASCII and, blanks trimmed, holds
    // data as it stands (no marker, no comma): its trimmed bytes in data,
    // which are its text and its digest bytes alike. The common data line
    // is then read without being decoded.
    bool PlainData(std::string_view& data) const {
        std::string_view line;
        if (!TrimmedBytes(line) || line.empty() || IsMatrixMarker(line))
            return false;
        const char* b = line.data();
        const char* e = b + line.size();
        // Eight bytes at a time: a byte with its top bit set, or a comma.
        const char* p = b;
        for (; e - p >= 8; p += 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            const std::uint64_t comma = w ^ 0x2C2C2C2C2C2C2C2Cull;
            if (((w | ((comma - 0x0101010101010101ull) & ~comma)) & 0x8080808080808080ull) != 0)
                return false;
        }
        for (; p < e; ++p)
            if ((*p & 0x80) != 0 || *p == ',')
                return false;
        data = std::string_view(b, static_cast<std::size_t>(e - b));
        return true;
    }
    // When the current line, blanks trimmed, is the "#CRC" line: true, and in
    // digits the checksum it gives (its code page 1251 bytes after "#CRC"
    // and one more character, blanks trimmed). A checksum of another length
    // than a digest's cannot match one and is neither decoded nor copied:
    // digits stays empty, as for "#CRC" alone, and a line of a hundred
    // megabytes costs nothing beyond the file's bytes.
    // length gets the length of the checksum given, whatever it is.
    bool ChecksumLine(std::string& digits, std::size_t& length) {
        digits.clear();
        length = 0;
        if (FFromBytes) {
            const auto trim = [](std::string_view text) {
                const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
                while (!text.empty() && blank(text.front()))
                    text.remove_prefix(1);
                while (!text.empty() && blank(text.back()))
                    text.remove_suffix(1);
                return text;
            };
            const std::string_view line = trim(
                FBytes.substr(static_cast<std::size_t>(FStart), static_cast<std::size_t>(FEnd - FStart)));
            if (line.substr(0, 4) != "#CRC")
                return false;
            if (line.size() > 5)
                if (const std::string_view d = trim(line.substr(5));
                    (length = d.size()) == CMatrixDigest::kHexDigits)
                    digits.assign(d);
            return true;
        }
        const QStringView line = TrimBlanks(Line());
        if (!line.startsWith(QLatin1String("#CRC")))
            return false;
        if (line.size() > 5)
            if (const QStringView d = TrimBlanks(line.mid(5));
                (length = static_cast<std::size_t>(d.size())) == CMatrixDigest::kHexDigits)
                digits = UtoA(d);
        return true;
    }
    // The code page 1251 bytes of part, a piece of Line(); valid until the next call.
    std::string_view Bytes(QStringView part) {
        FEncoded.clear();
        for (const QChar c : part) {
            if (c.unicode() >= 0x80) {
                FEncoded = UtoA(part);
                break;
            }
            FEncoded.push_back(static_cast<char>(c.unicode()));
        }
        return FEncoded;
    }

private:
    QStringView FText;
    std::string_view FBytes;
    bool FFromBytes = false;
    qsizetype FStart = 0, FEnd = 0, FNext = 0;
    QStringView FLine;
    std::string FEncoded;
};

// The "#CRC" digest fed in large pieces: the lines' bytes follow each other.
// The pieces of a large file are hashed on a thread of their own while the
// lines are counted and converted (the hash takes longer than the rest of
// the first pass); a small file's never leave this thread. At most a few
// pieces wait, so the copies stay small whatever the file.
class CMatrixLineDigest {
public:
    explicit CMatrixLineDigest(bool wanted) : FDigest(wanted) {}
    ~CMatrixLineDigest() { Join(); }
    CMatrixLineDigest(const CMatrixLineDigest&) = delete;
    CMatrixLineDigest& operator=(const CMatrixLineDigest&) = delete;

    void Add(std::string_view bytes) {
        // A line of a piece or more (no row is that long; a header line may
        // be most of the file) is hashed here, in its place, once the pieces
        // before it are: it is not copied.
        if (bytes.size() >= kPiece) {
            Join();
            FDigest.Add(FPending.data(), FPending.size());
            FPending.clear();
            FDigest.Add(bytes.data(), bytes.size());
            return;
        }
        FPending.append(bytes);
        if (FPending.size() >= kPiece)
            Hand();
    }
    std::string Hex() {
        Join();
        FDigest.Add(FPending.data(), FPending.size());
        FPending.clear();
        return FDigest.Hex();
    }

private:
    static constexpr std::size_t kPiece = 1 << 16;
    static constexpr std::size_t kMaxWaiting = 8;

    // The pending piece to the hashing thread (started with the first one),
    // or hashed here when no thread can be had.
    void Hand() {
        if (!FWorker.joinable() && !FNoWorker) {
            // Room for every piece there can be (waiting, hashed, pending):
            // the hashing thread never allocates.
            FSpare.reserve(kMaxWaiting + 4);
            FDone = false;
            try {
                FWorker = std::thread([this] { HashPieces(); });
            } catch (const std::system_error&) {
                FNoWorker = true;
            }
        }
        if (FNoWorker) {
            FDigest.Add(FPending.data(), FPending.size());
            FPending.clear();
            return;
        }
        std::string next;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FRoom.wait(lock, [this] { return FWaiting.size() < kMaxWaiting; });
            FWaiting.push_back(std::move(FPending));
            if (!FSpare.empty()) {
                next = std::move(FSpare.back());
                FSpare.pop_back();
            }
        }
        FWork.notify_one();
        next.clear();
        FPending = std::move(next);
    }

    void HashPieces() {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            FWork.wait(lock, [this] { return !FWaiting.empty() || FDone; });
            if (FWaiting.empty())
                return;
            std::string piece = std::move(FWaiting.front());
            FWaiting.pop_front();
            lock.unlock();
            FRoom.notify_one();
            FDigest.Add(piece.data(), piece.size());
            lock.lock();
            FSpare.push_back(std::move(piece));
        }
    }

    // Waits until every piece handed over is hashed.
    void Join() {
        if (!FWorker.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWork.notify_one();
        FWorker.join();
    }

    CMatrixDigest FDigest;
    std::string FPending;
    std::thread FWorker;
    bool FNoWorker = false;
    std::mutex FLock;
    std::condition_variable FWork, FRoom;
    std::deque<std::string> FWaiting; // handed over, in order
    std::vector<std::string> FSpare;  // hashed pieces, their room kept
    bool FDone = false;
};

// A data line ready for counting and storing: commas become separators or
// decimal points, and the units an ENR table of version 1.0 may carry go
// (first: every unit; else: the first unit found among GHz, MHz, kHz, whose
// factor to MHz goes to scale, or " Hz"). Lines needing no change are used
// as they are; the others are rebuilt in scratch.
QStringView PrepareMatrixDataLine(QStringView line, unsigned flags, bool enrUnits, bool firstPass,
                                  QString& scratch, double& scale) {
    if (!enrUnits && !line.contains(u','))
        return line;
    scratch.truncate(0);
    scratch.append(line);
    if (enrUnits && firstPass) {
        for (const char* unit : {" Hz", " kHz", " MHz", " GHz"})
            scratch.remove(QLatin1String(unit));
    } else if (enrUnits) {
        const std::pair<const char*, double> units[] = {{" GHz", 1000.0}, {" MHz", 1.0}, {" kHz", 0.001}};
        bool found = false;
        for (const auto& [unit, factor] : units) {
            if (scratch.contains(QLatin1String(unit))) {
                scale = factor;
                scratch.remove(QLatin1String(unit));
                found = true;
                break;
            }
        }
        if (!found)
            scratch.remove(QLatin1String(" Hz"));
    }
    scratch.replace(QLatin1Char(','), (flags & mfComma) ? QLatin1Char('\t') : QLatin1Char('.'));
    return scratch;
}

// The same over a line's code page 1251 bytes: the units and the commas are
// ASCII, so the bytes change as the decoded characters would, and the values
// are read from the bytes as they are from the characters. A line is never
// decoded, and at most one copy of it is made (a line may be most of the file).
std::string_view PrepareMatrixDataBytes(std::string_view line, unsigned flags, bool enrUnits, bool firstPass,
                                        std::string& scratch, double& scale) {
    if (!enrUnits && line.find(',') == std::string_view::npos)
        return line;
    scratch.assign(line);
    // Every occurrence, from the left, in one pass.
    const auto removeAll = [&scratch](std::string_view unit) {
        std::size_t kept = 0, from = 0;
        for (std::size_t hit; (hit = scratch.find(unit, from)) != std::string::npos;
             from = hit + unit.size()) {
            std::memmove(scratch.data() + kept, scratch.data() + from, hit - from);
            kept += hit - from;
        }
        std::memmove(scratch.data() + kept, scratch.data() + from, scratch.size() - from);
        scratch.resize(kept + scratch.size() - from);
    };
    if (enrUnits && firstPass) {
        for (const char* unit : {" Hz", " kHz", " MHz", " GHz"})
            removeAll(unit);
    } else if (enrUnits) {
        const std::pair<const char*, double> units[] = {{" GHz", 1000.0}, {" MHz", 1.0}, {" kHz", 0.001}};
        bool found = false;
        for (const auto& [unit, factor] : units) {
            if (scratch.find(unit) != std::string::npos) {
                scale = factor;
                removeAll(unit);
                found = true;
                break;
            }
        }
        if (!found)
            removeAll(" Hz");
    }
    std::replace(scratch.begin(), scratch.end(), ',', (flags & mfComma) ? '\t' : '.');
    return scratch;
}

// The values of the first plain data lines, converted while they are
// counted and stored from here, so a common file's numbers are converted
// once; with the start of each line that gave them. Bounded, since the
// matrix comes to hold as many again.
constexpr std::size_t kMaxKeptValues = std::size_t(1) << 22;
struct CKeptRows {
    std::vector<double, Torvel::CLargeBlockAllocator<double>> Values;
    std::vector<qsizetype, Torvel::CLargeBlockAllocator<qsizetype>> Lines;
    // Where the marker lines start, the checksum line's last, while there
    // are no more than a header has: when every row was kept, the second
    // pass reads these lines alone.
    std::vector<qsizetype> Markers;
    bool AllMarkers = true;

    void AddMarker(qsizetype start) {
        if (Markers.size() < kMaxMarkers)
            Markers.push_back(start);
        else
            AllMarkers = false;
    }

private:
    static constexpr std::size_t kMaxMarkers = 4096;
};

// Counts a line of count values (none: no row) against the caps and the
// columns of the rows before: mfrOK, or the reader's result for the file.
int CountMatrixRow(unsigned count, unsigned& cols, unsigned& rows) {
    if (count == 0)
        return mfrOK;
    if (count > kMaxMatrixCols)
        return mfrCannotOpen;
    if (cols == 0)
        cols = count;
    if (count != cols)
        return mfrColumnCount;
    if (++rows > kMaxMatrixRows)
        return mfrCannotOpen;
    return mfrOK;
}

// The two passes over the lines (count, validate and verify; then store and
// collect the header).
int ReadMatrixLines(ICustomMatrix<double>* matrix, CMatrixLines& lines, QString* header, unsigned flags,
                    bool acceptBadChecksum) {
    const bool enrTable = (flags & mfNoBlankLine) != 0;
    const bool crc = (flags & mfCRC) != 0;
    unsigned cols = 0, rows = 0;
    CKeptRows kept;
    // Reserved, not touched: a value takes two characters at least.
    if (matrix) {
        kept.Values.reserve(std::min(kMaxKeptValues, lines.Size() / 2 + 1));
        kept.Lines.reserve(kept.Values.capacity());
    }
    bool enrSeen = false;
    QString version, scratch;
    std::string byteScratch;
    std::string checksum;
    int result = mfrOK;
    {
        CMatrixLineDigest digest(crc);
        while (lines.Next()) {
            const bool enrUnits = enrTable && version == QLatin1String("1.0");
            // Counted against the caps before anything is sized or kept.
            const auto countOnly = [](unsigned, double) {};
            std::string_view plain;
            if (!enrUnits && lines.PlainData(plain)) {
                if (crc)
                    digest.Add(plain);
                unsigned count;
                if (matrix && kept.Values.size() + kMaxMatrixCols < kMaxKeptValues) {
                    count = Torvel::LineValues::ForEach(
                        plain, true, [&](unsigned, double v) { kept.Values.push_back(v); },
                        kMaxMatrixCols + 1);
                    if (count > 0)
                        kept.Lines.push_back(lines.Start());
                } else {
                    count = Torvel::LineValues::Count(plain, true, kMaxMatrixCols + 1);
                }
                const int counted = CountMatrixRow(count, cols, rows);
                if (counted != mfrOK)
                    return counted;
                continue;
            }
            // The checksum line is looked at before it is decoded: "#CRC"
            // alone gives no checksum. Read without the check, the line
            // would be decoded and kept with the header (a detector table's
            // first read, which finds its version): one whose checksum is
            // longer than a digest's cannot be one, and is refused as over
            // the caps before it costs its size several times over.
            if (std::size_t given = 0; lines.ChecksumLine(checksum, given)) {
                if (crc) {
                    kept.AddMarker(lines.Start());
                    break;
                }
                if (given > CMatrixDigest::kHexDigits)
                    return mfrCannotOpen;
                checksum.clear();
            }
            // A line read from bytes is hashed, looked at and counted
            // without being decoded: it may be most of the file.
            if (std::string_view bytes; lines.TrimmedBytes(bytes)) {
                if (bytes.empty())
                    continue;
                if (crc)
                    digest.Add(bytes);
                if (IsMatrixMarker(bytes)) {
                    kept.AddMarker(lines.Start());
                    if (enrTable && !enrSeen && bytes == "[Filetype ENR]")
                        enrSeen = true;
                    else if (enrSeen && bytes.size() >= 13 && bytes.starts_with("[Version"))
                        version = AtoU(bytes.substr(9, 3));
                    continue;
                }
                double scale = 1.0;
                const std::string_view data =
                    PrepareMatrixDataBytes(bytes, flags, enrUnits, true, byteScratch, scale);
                const int counted =
                    CountMatrixRow(Torvel::LineValues::Count(data, true, kMaxMatrixCols + 1), cols, rows);
                if (counted != mfrOK)
                    return counted;
                continue;
            }
            const QStringView line = TrimBlanks(lines.Line());
            if (line.isEmpty())
                continue;
            if (crc)
                digest.Add(lines.Bytes(line));
            if (IsMatrixMarker(line)) {
                kept.AddMarker(lines.Start());
                if (enrTable && !enrSeen && line == QLatin1String("[Filetype ENR]"))
                    enrSeen = true;
                else if (enrSeen && line.size() >= 13 && line.startsWith(QLatin1String("[Version")))
                    version = line.mid(9, 3).toString();
                continue;
            }
            double scale = 1.0;
            const QStringView data = PrepareMatrixDataLine(line, flags, enrUnits, true, scratch, scale);
            const int counted = CountMatrixRow(
                Torvel::LineValues::ForEach(data, true, countOnly, kMaxMatrixCols + 1), cols, rows);
            if (counted != mfrOK)
                return counted;
        }
        if (cols == 0 || rows == 0)
            return mfrNoData;
        if (enrSeen && version.isEmpty())
            return mfrNoVersion;
        const std::string hex = digest.Hex();
        if (crc && (checksum.empty() || hex != checksum)) {
            if (!acceptBadChecksum)
                return mfrBadChecksum;
            result = mfrBadChecksum;
        }
    }

    // Store only inside what the matrix holds after sizing: a target that caps
    // its size must not be written past it.
    unsigned storeCols = 0, storeRows = 0;
    if (matrix) {
        if (matrix->Cols() != cols || matrix->Rows() != rows)
            matrix->SetSize(cols, rows);
        storeCols = std::min(cols, matrix->Cols());
        storeRows = std::min(rows, matrix->Rows());
    }

    QString headerText;
    unsigned row = 0;
    static const char* const kEnrKeys[][2] = {
        {"Serialnumber", "Серийный номер"}, {"Model", "Модель"},
        {"Caldate", "Дата калибровки"},     {"Calduedate", "Дата след.поверки"},
        {"Temperature", "Температура"},     {"Humidity", "Влажность"},
    };
    const bool enrUnits = enrTable && version == QLatin1String("1.0");
    double dataScale = 1.0;
    if (enrTable && (version == QLatin1String("1.0") || version == QLatin1String("1.1")))
        dataScale = 0.000001;
    const auto store = [&](unsigned c, double v, double scale) {
        if (c < storeCols && row < storeRows)
            matrix->SetValue(c, row, c == 0 ? v * scale : v);
    };
    // The current line, a marker line, into the header: false once the
    // header is whole (the checksum line ends it). The line goes straight
    // from the file's bytes (or the text handed over) into the header, with
    // no copy of its own: a line may be most of the file. An ENR table's keys
    // are translated once the header is whole (no key holds a line feed, so
    // each line is translated as it would be alone).
    const auto addToHeader = [&]() {
        std::string_view bytes;
        const bool fromBytes = lines.TrimmedBytes(bytes);
        const QStringView text = fromBytes ? QStringView() : TrimBlanks(lines.Line());
        if (enrSeen && (fromBytes ? EnrHeaderSkips(bytes) : EnrHeaderSkips(text)))
            return true;
        if (!headerText.isEmpty())
            headerText += QLatin1Char('\n');
        if (fromBytes)
            AppendAtoU(headerText, bytes);
        else
            headerText += text;
        return !(crc && (fromBytes ? bytes.starts_with("#CRC") : text.startsWith(QLatin1String("#CRC"))));
    };
    const auto giveHeader = [&]() {
        if (!header)
            return;
        if (enrSeen)
            for (const auto& key : kEnrKeys)
                headerText.replace(QLatin1String(key[0]), dgettext_q("KelComp", key[1]));
        *header = headerText;
    };
    // Every row came from a plain line the first pass kept (and an ENR
    // table's lines, read by the version found last, are not all plain as
    // they were then): the rows are stored from what was kept, and of the
    // text only the marker lines are read again.
    if (kept.AllMarkers && (!matrix || (!enrTable && kept.Lines.size() == rows))) {
        if (matrix) {
            const double* values = kept.Values.data();
            for (; row < rows; ++row, values += cols)
                for (unsigned c = 0; c < cols; ++c)
                    store(c, values[c], dataScale);
        }
        for (std::size_t m = 0; header && m < kept.Markers.size(); ++m) {
            lines.MoveTo(kept.Markers[m]);
            if (!lines.Next() || !addToHeader())
                break;
        }
        giveHeader();
        return result;
    }
    std::size_t nextKept = 0;
    lines.Rewind();
    while (lines.Next()) {
        std::string_view plain;
        // A marker line read from bytes holds no values: it is not decoded.
        if (std::string_view marker;
            lines.TrimmedBytes(marker) && !marker.empty() && IsMatrixMarker(marker)) {
            if (header && !addToHeader())
                break;
            // Lines after the checksum line belong to nothing the first pass counted.
            if (!header && crc && marker.starts_with("#CRC"))
                break;
            continue;
        }
        if (!enrUnits && lines.PlainData(plain)) {
            if (!matrix)
                continue;
            if (nextKept < kept.Lines.size() && kept.Lines[nextKept] == lines.Start()) {
                // Every row holds cols values.
                const double* values = kept.Values.data() + std::size_t(nextKept) * cols;
                for (unsigned c = 0; c < cols; ++c)
                    store(c, values[c], dataScale);
                ++nextKept;
                ++row;
            } else if (Torvel::LineValues::ForEach(
                           plain, true, [&](unsigned c, double v) { store(c, v, dataScale); }) > 0) {
                ++row;
            }
            continue;
        }
        if (std::string_view bytes; lines.TrimmedBytes(bytes)) {
            if (!matrix || bytes.empty())
                continue;
            double scale = dataScale;
            const std::string_view data =
                PrepareMatrixDataBytes(bytes, flags, enrUnits, false, byteScratch, scale);
            if (Torvel::LineValues::ForEach(data, true, [&](unsigned c, double v) { store(c, v, scale); }) >
                0)
                ++row;
            continue;
        }
        const QStringView line = TrimBlanks(lines.Line());
        const bool marker = !line.isEmpty() && IsMatrixMarker(line);
        if (header && marker) {
            if (!addToHeader())
                break;
            continue;
        }
        // Lines after the checksum line belong to nothing the first pass counted.
        if (crc && line.startsWith(QLatin1String("#CRC")))
            break;
        if (!matrix || line.isEmpty())
            continue;
        double scale = dataScale;
        const QStringView data = PrepareMatrixDataLine(line, flags, enrUnits, false, scratch, scale);
        const unsigned count =
            Torvel::LineValues::ForEach(data, true, [&](unsigned c, double v) { store(c, v, scale); });
        if (count > 0)
            ++row;
    }
    giveHeader();
    return result;
}

} // namespace

int ReadMatrixText(ICustomMatrix<double>* matrix, const QString& text, QString* header, unsigned flags,
                   bool acceptBadChecksum) {
    CMatrixLines lines{QStringView(text)};
    return ReadMatrixLines(matrix, lines, header, flags, acceptBadChecksum);
}

int LoadCustomMatrixFromFile(ICustomMatrix<double>* matrix, const QString& fileName, QString* header,
                             unsigned flags, bool acceptBadChecksum) {
    Torvel::CFileBytes bytes;
    if (Torvel::ReadWholeFile(fileName, bytes, kMaxMatrixFileBytes) != 0)
        return mfrCannotOpen;
    const auto at = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1;
    };
    const bool utf16 =
        bytes.size() >= 2 && ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0xFF && at(1) == 0xFE));
    const bool utf32 = bytes.size() >= 4 && ((at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) ||
                                             (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0));
    const QString upper = UpperCaseW(fileName);
    if (upper.endsWith(QLatin1String(".DET")))
        flags |= mfCodePage1251;
    if (flags & mfScrambled) {
        ScrambleMatrixBytes(bytes.data(), bytes.size());
    } else if (upper.endsWith(QLatin1String(".CSV"))) {
        flags |= mfComma;
    } else if (upper.endsWith(QLatin1String(".ENR"))) {
        if (utf16 || utf32)
            return mfrWideText;
        flags |= mfNoBlankLine;
    }
    // A UTF-8 byte-order mark is no part of the first line.
    std::string_view content(bytes.data(), bytes.size());
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    // The system's 8-bit code page is 1251 for every kind of matrix file; the
    // lines are decoded one at a time.
    CMatrixLines lines(content);
    return ReadMatrixLines(matrix, lines, header, flags, acceptBadChecksum);
}

std::optional<QStringView> FindParameter(QStringView text, QStringView name) {
    if (name.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.mid(start, end - start);
        start = end + 1;
        // The first occurrence of name stands right after the number sign:
        // it is there and not one place before. The rest of the line is not
        // searched, and a line may be most of a file.
        if (line.startsWith(u'#') && line.mid(1).startsWith(name) && !line.startsWith(name))
            return TrimBlanks(line.mid(name.size() + 1));
    }
    return std::nullopt;
}

QString GetParameter(const QString& text, const QString& name, const QString& defaultValue) {
    const std::optional<QStringView> value = FindParameter(text, name);
    return value ? value->toString() : defaultValue;
}
