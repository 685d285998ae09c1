#include "list/ListFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace KestList {

namespace {

constexpr std::size_t kListSlots = 15;
using ListSlots = std::array<double, kListSlots>;

bool IsListBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

SListPoint ListShortSegment(const ListSlots& s) {
    SListPoint p;
    p.StartFreq = p.StopFreq = s[0];
    p.StartPow = p.StopPow = s[1];
    p.Points = ListDoubleToInt(s[2]);
    p.LinFreq = 1;
    p.Used = 1;
    return p;
}

SListPoint ListFullSegment(const ListSlots& s) {
    SListPoint p;
    p.StartFreq = s[0];
    p.StopFreq = s[1];
    p.StartPow = s[2];
    p.StopPow = s[3];
    p.Points = ListDoubleToInt(s[4]);
    p.LinFreq = ListDoubleToInt(s[5]);
    p.Used = ListDoubleToInt(s[6]);
    return p;
}

// Whether a segment read from a file is one a list holds: its frequencies
// and powers within range (when given), its point count whole from 0 (a
// one-number line) to what the program keeps for a list, its fraction
// dropped as written. When not, failure gets the kind, the value and the
// bounds it passed.
bool ListSegmentHeld(const SListPoint& s, double points, const SListValueRange* range,
                     SListCsvError& failure) {
    using EKind = SListCsvError::EKind;
    const auto outside = [&](EKind kind, double v, double lo, double hi) {
        if (v >= lo && v <= hi)
            return false;
        failure.Kind = kind;
        failure.Value = v;
        failure.Min = lo;
        failure.Max = hi;
        return true;
    };
    if (range &&
        (outside(EKind::FrequencyOutOfRange, s.StartFreq, range->MinFrequency, range->MaxFrequency) ||
         outside(EKind::FrequencyOutOfRange, s.StopFreq, range->MinFrequency, range->MaxFrequency) ||
         outside(EKind::PowerOutOfRange, s.StartPow, range->MinPower, range->MaxPower) ||
         outside(EKind::PowerOutOfRange, s.StopPow, range->MinPower, range->MaxPower)))
        return false;
    const double whole = std::trunc(points);
    return (whole >= 0 && whole <= double(kMaxListPoints)) ||
           !outside(EKind::PointsOutOfRange, points, 0, double(kMaxListPoints));
}

// Calls line(text) for each line; LF and CR LF end a line, and with
// crEnds a lone CR too (as old Mac editors wrote them).
template <class F> void ForEachListLine(std::string_view text, bool crEnds, F&& line) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = crEnds ? text.find_first_of("\r\n", pos) : text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        std::string_view l = text.substr(pos, end - pos);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        line(l);
        pos = end + 1;
        if (crEnds && !last && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

// Calls line(text) for each line of a CSV file. LF ends a line, with the CRs
// before it (CR LF, and the CR CR LF of a text-mode write of CR LF); a lone
// CR ends one too, as spreadsheets write "CSV (Macintosh)", each such CR a
// line. A run of CRs longer than any line is no run of empty lines but
// junk, handed on with its line, which the line cap then refuses.
template <class F> void ForEachCsvLine(std::string_view text, F&& line) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            line(text.substr(pos));
            return;
        }
        if (text[end] == '\n') {
            line(text.substr(pos, end - pos));
            pos = end + 1;
            continue;
        }
        std::size_t run = end;
        while (run < text.size() && text[run] == '\r')
            ++run;
        const bool lf = run < text.size() && text[run] == '\n';
        if (lf || run - end > kMaxCsvLineBytes) {
            line(text.substr(pos, run - pos));
            pos = run + (lf ? 1 : 0);
            continue;
        }
        line(text.substr(pos, end - pos));
        for (std::size_t i = end + 1; i < run; ++i)
            line(std::string_view());
        pos = run;
    }
}

// Where the quote is that opens a CSV field no later quote closes (the
// quotes counted from the start, as fields open and close), or the text's
// size when every field is closed.
std::size_t CsvStrayQuote(std::string_view text) {
    std::size_t open = text.size();
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1))
        open = open == text.size() ? at : text.size();
    return open;
}

// Why a field stopped the reading of its numbers at `at`: a number no
// double holds, or none at all.
SListCsvError::EKind UnreadFieldKind(std::string_view text, std::size_t at) {
    double v = 0;
    const char* first = text.data() + at + (text[at] == '+' ? 1 : 0);
    return std::from_chars(first, text.data() + text.size(), v).ec == std::errc::result_out_of_range
               ? SListCsvError::EKind::NumberTooLarge
               : SListCsvError::EKind::NotANumber;
}

// Spreadsheets save "CSV UTF-8", and editors UTF-8 text, with a byte-order
// mark; the rest of a list file is ASCII.
std::string_view WithoutUtf8Bom(std::string_view text) {
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    return text;
}

} // namespace

std::size_t ReadLineNumbers(std::string_view text, std::span<double> cells, std::size_t at, std::size_t* stop,
                            bool wholeFields) {
    std::size_t count = 0, i = 0;
    for (;;) {
        while (i < text.size() && IsListBlank(text[i]))
            ++i;
        std::size_t start = i;
        if (start < text.size() && text[start] == '+')
            ++start;
        if (start >= text.size())
            break;
        const char c = text[start];
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-')
            break;
        if (c == '-' && start > i)
            break;
        double v = 0;
        const auto r =
            std::from_chars(text.data() + start, text.data() + text.size(), v, std::chars_format::general);
        if (r.ec != std::errc() || !std::isfinite(v))
            break;
        const std::size_t end = std::size_t(r.ptr - text.data());
        if (wholeFields && end < text.size() && !IsListBlank(text[end]))
            break;
        i = end;
        if (at + count < cells.size())
            cells[at + count] = v;
        ++count;
    }
    if (stop)
        *stop = i;
    return count;
}

std::string FormatListNumber(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 13);
    return std::string(buf, r.ptr);
}

std::string WriteSrfText(const std::vector<SListPoint>& segments) {
    std::string out;
    for (const SListPoint& s : segments) {
        const bool fixed = s.StartFreq == s.StopFreq && s.StartPow == s.StopPow;
        if (s.Points == 1 || fixed) {
            out += FormatListNumber(s.StartFreq) + '\t' + FormatListNumber(s.StartPow) + '\t' +
                   std::to_string(s.Points) + "\t\r\n";
        } else {
            out += FormatListNumber(s.StartFreq) + '\t' + FormatListNumber(s.StopFreq) + '\t' +
                   FormatListNumber(s.StartPow) + '\t' + FormatListNumber(s.StopPow) + '\t' +
                   std::to_string(s.Points) + '\t' + std::to_string(s.LinFreq) + '\t' +
                   std::to_string(s.Used) + "\r\n";
        }
    }
    return out;
}

std::string WriteCsvText(const std::vector<SListPoint>& segments, double maxPoints,
                         const PowerClamp& clampPower) {
    std::string out;
    std::vector<double> f, p;
    for (const SListPoint& s : segments) {
        ExpandListSegment(s, true, maxPoints, clampPower, f, p);
        for (std::size_t i = 0; i < f.size(); ++i)
            out += FormatListNumber(f[i]) + ';' + FormatListNumber(p[i]) + "\r\n";
    }
    return out;
}

bool ReadSrfText(std::string_view text, std::vector<SListPoint>& segments, std::size_t maxSegments,
                 SListCsvError* error, const SListValueRange* range) {
    text = WithoutUtf8Bom(text);
    using EKind = SListCsvError::EKind;
    SListCsvError failure;
    std::vector<SListPoint> read;
    std::size_t index = 0;
    // What is merely odd reads as the format has it (a line of no numbers
    // is a segment of zeros, text ends a line's numbers); only what no list
    // holds stops the file. For an instrument, whatever it would refuse
    // stops it too, and so does a field that is no number: its reading
    // would end there and leave powers and counts at 0, values the file
    // does not hold.
    ForEachListLine(text, true, [&](std::string_view line) {
        const std::size_t lineIndex = index++;
        if (failure.Kind != EKind::None || line.empty())
            return;
        failure.Line = lineIndex + 1;
        if (read.size() >= maxSegments) {
            failure.Kind = EKind::TooManySegments;
            return;
        }
        std::string l(line);
        std::replace(l.begin(), l.end(), ',', '.');
        ListSlots cells{};
        std::size_t stop = 0;
        // For an instrument a number also ends its field: commas between
        // fields ("1e9,-5,1" read as "1e9.-5.1") or glued numbers ("-5-6")
        // would otherwise read as numbers the file does not hold.
        const std::size_t count = ReadLineNumbers(l, cells, 0, &stop, range != nullptr);
        if (range && stop < l.size()) {
            // The field as the file has it: from the blank before the
            // stop to the blank after it.
            std::size_t begin = stop, end = stop;
            while (begin > 0 && !IsListBlank(line[begin - 1]))
                --begin;
            while (end < line.size() && !IsListBlank(line[end]))
                ++end;
            failure.Field = std::string(line.substr(begin, end - begin));
            failure.Kind = UnreadFieldKind(l, stop);
            return;
        }
        if (range && count == 0) {
            failure.Kind = EKind::NoNumber;
            return;
        }
        const bool full = count > 3;
        const SListPoint segment = full ? ListFullSegment(cells) : ListShortSegment(cells);
        if (ListSegmentHeld(segment, cells[full ? 4 : 2], range, failure))
            read.push_back(segment);
    });
    if (error)
        *error = failure.Kind == EKind::None ? SListCsvError{} : failure;
    if (failure.Kind != EKind::None)
        return false;
    segments.insert(segments.end(), read.begin(), read.end());
    return true;
}

bool ReadCsvText(std::string_view text, std::vector<SListPoint>& segments, std::size_t maxSegments,
                 SListCsvError* error, const SListValueRange& range) {
    using EKind = SListCsvError::EKind;
    SListCsvError failure;
    std::vector<SListPoint> read;
    bool semicolons = false;
    std::size_t index = 0, expected = 0;
    text = WithoutUtf8Bom(text);
    const auto readRecord = [&](std::string_view line, std::size_t lineIndex) {
        const auto fail = [&](EKind kind) {
            failure.Kind = kind;
            failure.Line = lineIndex + 1;
        };
        // The cap counts stray CRs too: a file of millions of CRs is one
        // line far too long, not a blank one.
        if (line.size() > kMaxCsvLineBytes)
            return fail(EKind::LineTooLong);
        // A text-mode write of CR LF leaves CR CR LF: line-end junk.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            return;
        if (read.size() >= maxSegments)
            return fail(EKind::TooManySegments);
        // Lines after the first are checked against the one before.
        if (lineIndex != 0 && read.empty())
            return fail(EKind::LeadingEmptyLine);
        std::string l(line);
        // The line breaks a quoted field holds part its numbers as a blank does.
        std::replace_if(
            l.begin(), l.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        if (l.find(';') != std::string::npos) {
            if (lineIndex != 0 && !semicolons)
                return fail(EKind::MixedSeparators);
            semicolons = true;
            std::replace(l.begin(), l.end(), ';', ' ');
        } else if (semicolons) {
            return fail(EKind::MixedSeparators);
        }
        std::replace(l.begin(), l.end(), '"', ' ');
        ListSlots cells{};
        // One slot stays free for the 1 after the last number.
        const std::size_t limit = kListSlots - 1;
        std::size_t count = 0;
        // Every field is numbers to its end, each number ending at a blank
        // or the field's end: the first field that is not names the line's
        // fault (its text as the file has it). Glued numbers ("2e9-6") or
        // dots as thousands separators ("1.000.000.000") would otherwise
        // read as values the file does not hold.
        const auto readField = [&](std::string_view field, std::size_t from) {
            std::size_t stop = 0;
            count += ReadLineNumbers(field, std::span(cells).first(limit), count, &stop, true);
            if (stop >= field.size())
                return true;
            std::size_t begin = from + stop, end = begin;
            while (begin > from && !IsListBlank(l[begin - 1]))
                --begin;
            while (end < from + field.size() && !IsListBlank(field[end - from]))
                ++end;
            failure.Field = std::string(line.substr(begin, end - begin));
            fail(UnreadFieldKind(field, stop));
            return false;
        };
        if (std::any_of(l.begin(), l.end(), IsListBlank)) {
            std::size_t pos = 0;
            while (pos < l.size()) {
                while (pos < l.size() && IsListBlank(l[pos]))
                    ++pos;
                std::size_t end = pos;
                while (end < l.size() && !IsListBlank(l[end]))
                    ++end;
                // Commas at a word's ends separate fields ("1e9, -5" and
                // "1,5" , "2" with quotes); inside it they are decimal commas.
                std::size_t first = pos, last = end;
                while (first < last && l[first] == ',')
                    ++first;
                while (last > first && l[last - 1] == ',')
                    --last;
                std::string word = l.substr(first, last - first);
                std::replace(word.begin(), word.end(), ',', '.');
                if (!readField(word, first))
                    return;
                pos = end;
            }
        } else {
            std::replace(l.begin(), l.end(), ',', ' ');
            if (!readField(l, 0))
                return;
        }
        failure.Count = count;
        failure.Expected = expected;
        if (count > kMaxCsvLineNumbers)
            return fail(EKind::TooManyNumbers);
        if (count == 0)
            return fail(EKind::NoNumber);
        if (lineIndex != 0 && count != expected)
            return fail(EKind::CountDiffers);
        expected = count;
        cells[std::min(count, limit)] = 1;
        const SListPoint segment = ListShortSegment(cells);
        if (!ListSegmentHeld(segment, cells[2], &range, failure))
            return fail(failure.Kind);
        read.push_back(segment);
    };
    // A quoted field may hold line breaks (a spreadsheet writes a cell's own
    // so): its line goes on over them and is told by the line it starts on,
    // each line of the file counted. A quote no later one closes is a stray
    // one, and every line from its own on ends where it ends.
    const std::size_t stray = CsvStrayQuote(text);
    std::size_t recordIndex = 0;
    const char* recordStart = nullptr; // of a line whose quoted field is still open
    ForEachCsvLine(text, [&](std::string_view line) {
        if (failure.Kind != EKind::None)
            return;
        const std::size_t lineIndex = index++;
        const bool toggles = std::count(line.begin(), line.end(), '"') % 2 != 0;
        if (recordStart) {
            if (!toggles)
                return;
            const char* start = std::exchange(recordStart, nullptr);
            return readRecord(std::string_view(start, std::size_t(line.data() + line.size() - start)),
                              recordIndex);
        }
        if (toggles && std::size_t(line.data() + line.size() - text.data()) <= stray) {
            recordStart = line.data();
            recordIndex = lineIndex;
            return;
        }
        readRecord(line, lineIndex);
    });
    if (error)
        *error = failure;
    if (failure.Kind != EKind::None)
        return false;
    segments.insert(segments.end(), read.begin(), read.end());
    return true;
}

} // namespace KestList
