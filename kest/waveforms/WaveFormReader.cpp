#include "waveforms/WaveFormReader.h"

#include "text/TextFunctions.h"
#include "units/Units.h"
#include "core/AtomicFile.h"
#include "core/Translate.h"
#include "text/FormatString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

const QString kWaveBlanks = QStringLiteral(" \t\r\n");

struct SWaveTag {
    QString Name;
    QStringList Values;
};

// A number of a tag value; NaN when the text holds none.
double WaveTagNumber(const QString& value, const QString& unit) {
    return double(StringToValue(TrimChars(value, kWaveBlanks), unit, 0));
}

// A marker position: the number truncated; -1, a position no sample has (so
// the file is refused), for text that is no number or a number no int holds.
// Taken as 0 it had marked from the first sample, an empty range sent as
// ending at -1.
int WaveMarkerPosition(const QString& text) {
    const double v = WaveTagNumber(text, QString());
    if (!std::isfinite(v) || v <= double(std::numeric_limits<int>::min()) - 1.0 ||
        v >= double(std::numeric_limits<int>::max()) + 1.0)
        return -1;
    return int(std::trunc(v));
}

// "TYPE" values the instrument takes, after upper-casing and trimming blanks
// and control characters at both ends.
bool IsSupportedWaveType(const QString& value) {
    qsizetype b = 0, e = value.size();
    while (b < e && value[b].unicode() <= 0x20)
        ++b;
    while (e > b && value[e - 1].unicode() <= 0x20)
        --e;
    const QString type = UpperCaseW(value.mid(b, e - b));
    return type == QLatin1String("SMU-WV") || type == QLatin1String("P9K-WV") || type == QLatin1String("TWV");
}

void ApplyMarkerTag(const SWaveTag& tag, SWaveFormFile& record) {
    for (int number = 1; number <= 2; ++number) {
        if (!tag.Name.contains(QChar(u'0' + number)))
            continue;
        SMarker* marker = nullptr;
        for (SMarker& m : record.Markers)
            if (m.Number == number) {
                marker = &m;
                break;
            }
        if (!marker) {
            record.Markers.push_back(SMarker{0, number, {}});
            marker = &record.Markers.back();
            if (!record.MarkerNames.isEmpty())
                record.MarkerNames += QLatin1Char('|');
            record.MarkerNames += QLatin1Char('M') + QString::number(number);
        }
        if (tag.Name.contains(QLatin1String("MODE"))) {
            marker->Mode = tag.Values.first().contains(QLatin1String("GEN")) ? 1 : 0;
        } else if (tag.Name.contains(QLatin1String("LIST"))) {
            for (const QString& value : tag.Values) {
                const qsizetype colon = value.indexOf(QLatin1Char(':'));
                if (colon < 0)
                    continue;
                SMarkerPoint point;
                point.Position = WaveMarkerPosition(value.left(colon));
                point.State = WaveTagNumber(value.mid(colon + 1), QString());
                marker->Points.push_back(point);
            }
        }
    }
}

// Applies one used tag; false for an unsupported "TYPE" or a clock the
// instrument cannot run (why then says which clock, for a clock).
bool ApplyWaveTag(const SWaveTag& tag, SWaveFormFile& record, QString& why) {
    const QString& name = tag.Name;
    const QString& first = tag.Values.first();
    if (name == QLatin1String("TYPE"))
        return IsSupportedWaveType(first);
    if (name == QLatin1String("CLOCK")) {
        // A clock no instrument runs (none, 0, negative, faster than this
        // one's) would have the file played at another rate than it names.
        const double clock = WaveTagNumber(first, QStringLiteral("Hz"));
        if (!std::isfinite(clock) || clock < kMinWaveClockHz || clock > kMaxWaveClockHz) {
            why = FormatString(_("Частота дискретизации \"%0\" вне пределов, которые принимает прибор: от %1 "
                                 "до %2 Гц."),
                               WaveFileTextShown(first), QString::number(qint64(kMinWaveClockHz)),
                               QString::number(qint64(kMaxWaveClockHz)));
            return false;
        }
        record.Clock = clock;
    } else if (name == QLatin1String("COMMENT")) {
        record.Comment = first;
    } else if (name == QLatin1String("COPYRIGHT")) {
        record.Rights = first;
    } else if (name == QLatin1String("DATE")) {
        record.Date = first;
        if (tag.Values.size() > 1)
            record.Date += QLatin1Char(';') + tag.Values[1];
    } else if (name == QLatin1String("RMS")) {
        const double rms = WaveTagNumber(first, QString());
        if (std::isfinite(rms))
            record.Rms = rms;
    } else if (name == QLatin1String("SCALING") || name == QLatin1String("SCALING FACTOR")) {
        const double scaling = WaveTagNumber(first, QString());
        if (std::isfinite(scaling))
            record.Scaling = scaling;
    } else if (name == QLatin1String("FREQUENCY")) {
        const double frequency = WaveTagNumber(first, QStringLiteral("Hz"));
        if (std::isfinite(frequency) && frequency >= 0)
            record.Frequency = frequency;
    } else if (name.startsWith(QLatin1String("MARKER"))) {
        ApplyMarkerTag(tag, record);
    }
    return true;
}

// The leading decimal integer of a ".seq" token as the C library reads it:
// leading blanks and a sign allowed, no digits give 0.
long long SequenceTokenNumber(const QString& token) {
    qsizetype i = 0;
    while (i < token.size() && (token[i] == u' ' || token[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-'))
        negative = token[i++] == u'-';
    long long value = 0;
    for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i)
        value = std::min(value * 10 + (token[i].unicode() - u'0'), 1LL << 40);
    return negative ? -value : value;
}

} // namespace

QString WaveFileTextShown(const QString& text) {
    constexpr qsizetype kMost = 40;
    const QString trimmed = TrimChars(text, kWaveBlanks);
    return trimmed.size() <= kMost ? trimmed : trimmed.left(kMost) + QChar(0x2026);
}

bool IsWaveFormTag(const QString& name) {
    static const char* const keywords[] = {"WAVEFORM",  "TYPE",    "CLOCK", "COMMENT", "COPYRIGHT",
                                           "DATE",      "SAMPLES", "RMS",   "SCALING", "SCALING FACTOR",
                                           "FREQUENCY", "MARKER",  "MODE",  "GEN",     "LIST"};
    for (const char* keyword : keywords)
        if (name == QLatin1String(keyword))
            return true;
    return false;
}

QStringList SplitWaveFormTagValues(const QString& text) {
    QStringList values = text.split(QLatin1Char(','));
    const QString last = values.takeLast();
    QStringList tail = last.split(QLatin1Char(';'));
    if (tail.last().isEmpty())
        tail.removeLast();
    values += tail;
    return values;
}

int ApplyWaveFormHeader(const QByteArray& header, long long dataOffset, long long fileLength,
                        SWaveFormFile& record, QString* why) {
    QString reason;
    const auto refuse = [&](int result) {
        if (why)
            *why = reason;
        return result;
    };
    // The tag text ends at a zero byte; the samples still start after the '#'.
    const qsizetype zero = header.indexOf('\0');
    QString rest = AtoU(zero < 0 ? header : header.left(zero));
    std::vector<SWaveTag> tags;
    for (qsizetype open; (open = rest.indexOf(QLatin1Char('{'))) >= 0;) {
        rest.remove(0, open);
        const qsizetype close = rest.indexOf(QLatin1Char('}'));
        if (close < 0)
            break;
        const QString text = rest.left(close + 1);
        rest.remove(0, close + 1);
        if (text.size() <= 2)
            continue;
        const QString inner = text.mid(1, text.size() - 2);
        const qsizetype colon = inner.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        SWaveTag tag{inner.left(colon), SplitWaveFormTagValues(inner.mid(colon + 1))};
        if (!tag.Values.isEmpty() &&
            (IsWaveFormTag(tag.Name) || tag.Name.startsWith(QLatin1String("MARKER"))))
            tags.push_back(std::move(tag));
    }
    // The waveform block "{WAVEFORM-n:" opens the samples: n counts the '#'
    // and the sample bytes. The closing '}' and whatever an editor left
    // after it (a line end) are not samples.
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (rest.contains(QLatin1String("WAVEFORM")) && dash >= 0 && colon >= 0) {
        const QString digits = dash < colon ? rest.mid(dash + 1, colon - dash - 1) : QString();
        bool ok = !digits.isEmpty();
        long long n = 0;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9' || n > kMaxWaveFormBytes + 1) {
                ok = false;
                break;
            }
            n = n * 10 + (c.unicode() - u'0');
        }
        if (!ok || n < 1 || n - 1 > kMaxWaveFormBytes) {
            reason = FormatString(_("Длина блока отсчетов \"%0\" в заголовке не является целым числом "
                                    "от 1 до %1."),
                                  WaveFileTextShown(digits), QString::number(kMaxWaveFormBytes + 1));
            return refuse(wfrUnreadable);
        }
        // A block longer than the file would send bytes that are not there.
        if (dataOffset + n - 1 > fileLength) {
            reason = FormatString(
                _("Блок отсчетов длиннее файла. Длина блока по заголовку, байт: %0; в файле после "
                  "знака \"#\", байт: %1."),
                QString::number(n - 1), QString::number(std::max(0LL, fileLength - dataOffset)));
            return refuse(wfrUnreadable);
        }
        record.Size = n - 1;
    }
    for (const SWaveTag& tag : tags)
        if (!ApplyWaveTag(tag, record, reason))
            return refuse(wfrUnsupported);
    return wfrRead;
}

bool ParseSequenceText(const QByteArray& text, const QString& folder,
                       const std::function<bool(const QString&)>& exists, std::vector<SFileInSeq>& files) {
    // Three tokens a member: one token past the last member's tells the
    // text names too many, before anything more is kept.
    constexpr qsizetype kMaxTokens = qsizetype(kMaxSequenceMembers) * 3;
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';' || text[i] == '\r' || text[i] == '\n') {
            if (i > start) {
                if (tokens.size() == kMaxTokens)
                    return false;
                tokens.push_back(AtoU(text.mid(start, i - start)));
            }
            start = i + 1;
        }
    }
    std::vector<SFileInSeq> read;
    for (qsizetype g = 0; g < tokens.size(); g += 3) {
        SFileInSeq entry;
        const QString& member = tokens[g];
        if (exists(member)) {
            entry.FileName = member;
        } else {
            const QString beside = QDir(folder).filePath(member);
            if (!exists(beside))
                continue;
            entry.FileName = beside;
        }
        const long long replays = g + 1 < tokens.size() ? SequenceTokenNumber(tokens[g + 1]) : 1;
        entry.Replays = replays < 1 ? 1 : int(std::min<long long>(replays, std::numeric_limits<int>::max()));
        entry.Use = g + 2 < tokens.size() && SequenceTokenNumber(tokens[g + 2]) != 0;
        read.push_back(entry);
    }
    files.insert(files.end(), read.begin(), read.end());
    return true;
}

namespace {
QString SequenceReplaysRefusalText() {
    return FormatString(_("Количество повторений вне пределов, которые принимает прибор: от %0 до %1."),
                        QString::number(kMinSequenceReplays), QString::number(kMaxSequenceReplays));
}

// Why the instrument could not take the markers of a waveform of that many
// samples; empty when it could. A marker may change at any sample or at the
// end; a change outside the samples would become a command the instrument
// refuses, and a small header can hold tens of thousands of them. More
// changes than that (positions running back over the samples) would each
// become a command for ranges the samples cannot hold apart, and a switch-off
// before its switch-on a range ending before its start.
QString MarkersFault(const SWaveFormFile& record) {
    for (const SMarker& marker : record.Markers) {
        const QString number = QString::number(marker.Number);
        if (marker.Points.size() > std::size_t(record.Samples) + 1)
            return FormatString(_("У маркера %0 точек больше, чем отсчетов в файле (%1)."), number,
                                QString::number(record.Samples));
        for (std::size_t i = 0; i < marker.Points.size(); ++i)
            if (marker.Points[i].Position < 0 || marker.Points[i].Position > record.Samples)
                return FormatString(_("Маркер %0, точка %1 списка: позиция вне отсчетов файла (от 0 до %2)."),
                                    number, QString::number(i + 1), QString::number(record.Samples));
        int reversed = -1;
        MarkerIntervals(marker, &reversed);
        if (reversed >= 0)
            return FormatString(_("Маркер %0, точка %1 списка: выключение в отсчете %2 раньше включения."),
                                number, QString::number(reversed + 1),
                                QString::number(marker.Points[std::size_t(reversed)].Position));
    }
    return QString();
}
} // namespace

QString SequenceMembersFault(const std::vector<SFileInSeq>& files) {
    for (const SFileInSeq& member : files) {
        // The instrument plays waveforms in a sequence, never a sequence:
        // the member would go out as a waveform it does not hold.
        if (UpperCaseW(QFileInfo(member.FileName).suffix()) == QLatin1String("SEQ"))
            return member.FileName + QLatin1Char('\n') +
                   _("Последовательность не может входить в последовательность.");
        if (member.Replays < kMinSequenceReplays || member.Replays > kMaxSequenceReplays)
            return member.FileName + QLatin1Char('\n') + SequenceReplaysRefusalText();
    }
    return QString();
}

int ReadWaveFormFileInto(const QString& path, SWaveFormFile& record, QString* why) {
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return int(wfrUnsupported);
    };
    // A file that cannot be taken at all: why, in the system's words.
    const auto unreadable = [why, &path](int err) {
        if (why)
            *why = Torvel::FileFailureReason(err, path);
        return int(wfrUnreadable);
    };
    // A file no reader of its kind takes: the cap or the fault.
    const auto damaged = [why](const QString& reason) {
        if (why)
            *why = reason;
        return int(wfrUnreadable);
    };
    const auto tooLarge = [&damaged, &path](long long cap) {
        return damaged(Torvel::FileReadFailureText(Torvel::kFileTooLarge, EFBIG, path, size_t(cap)));
    };
    QFile file(path);
    errno = 0;
    if (!Torvel::OpenRegularFile(file))
        return errno != 0 ? unreadable(errno) : int(wfrUnreadable);
    const long long length = file.size();
    const QString ext = UpperCaseW(QLatin1Char('.') + QFileInfo(path).suffix());
    // Larger than any file of its kind the instrument could take: told by
    // its size, nothing read.
    const bool tagged = ext == QLatin1String(".WV") || ext == QLatin1String(".TWV");
    const long long largest = tagged                         ? kMaxWaveHeaderBytes + 1 + kMaxWaveFormBytes
                              : ext == QLatin1String(".SEQ") ? kMaxSequenceFileBytes
                                                             : kMaxWaveFormBytes;
    if (length > largest)
        return tooLarge(largest);
    bool blockFound = false;
    if (ext == QLatin1String(".WV") || ext == QLatin1String(".TWV")) {
        record.Type = ext == QLatin1String(".WV") ? wftWv : wftTwv;
        // The header is everything before the first '#'; only the tag text up
        // to a zero byte is kept, so a file without '#' costs no memory.
        QByteArray header;
        bool zeroSeen = false;
        long long headerLength = 0;
        bool hashFound = false;
        char chunk[65536];
        while (!hashFound) {
            const qint64 n = file.read(chunk, sizeof chunk);
            if (n < 0)
                return unreadable(EIO);
            if (n == 0)
                break;
            const void* hash = std::memchr(chunk, '#', size_t(n));
            const qint64 used = hash ? static_cast<const char*>(hash) - chunk : n;
            hashFound = hash != nullptr;
            if (!zeroSeen) {
                const void* zero = std::memchr(chunk, '\0', size_t(used));
                const qint64 keep = zero ? static_cast<const char*>(zero) - chunk : used;
                header.append(chunk, keep);
                zeroSeen = zero != nullptr;
                if (zeroSeen)
                    header.append('\0');
            }
            headerLength += used;
            // A header longer than any waveform's is refused here: the rest
            // of the file (a sparse terabyte, say) is never read.
            if (headerLength > kMaxWaveHeaderBytes)
                return damaged(FormatString(_("Заголовок файла (все, что до знака \"#\") длиннее %0 байт."),
                                            QString::number(kMaxWaveHeaderBytes)));
        }
        if (headerLength > 0) {
            record.DataOffset = int(headerLength + 1);
            const long long before = record.Size;
            record.Size = -1;
            const int result = ApplyWaveFormHeader(header, headerLength + 1, length, record, why);
            blockFound = record.Size >= 0;
            if (!blockFound)
                record.Size = before;
            if (result != wfrRead)
                return result;
        }
    } else if (ext == QLatin1String(".BIN")) {
        record.Type = wftBin;
        record.DataOffset = 0;
    } else if (ext == QLatin1String(".SEQ")) {
        record.Type = wftSeq;
        const QByteArray text = file.read(kMaxSequenceFileBytes + 1);
        if (text.size() != length)
            return unreadable(EIO);
        std::vector<SFileInSeq> members;
        if (!ParseSequenceText(
                text, QFileInfo(path).absolutePath(), [](const QString& p) { return QFileInfo(p).isFile(); },
                members))
            return damaged(FormatString(_("В последовательности больше %0 файлов."),
                                        QString::number(kMaxSequenceMembers)));
        const QString fault = SequenceMembersFault(members);
        if (!fault.isEmpty())
            return refuse(fault);
        record.Files.insert(record.Files.end(), members.begin(), members.end());
    }
    file.close();
    record.Path = path;
    record.Name = QFileInfo(path).fileName();
    if (!blockFound)
        record.Size = length;
    // Samples travel as one block whose length an int counts.
    if (record.Type != wftSeq && record.Size > kMaxWaveFormBytes)
        return tooLarge(kMaxWaveFormBytes);
    record.Samples = int(std::min<long long>(record.Size / 4, std::numeric_limits<int>::max()));
    // The instrument refuses an empty block.
    if (record.Type != wftSeq && record.Size == 0)
        return refuse(_("В файле нет ни одного отсчета сигнала."));
    const QString fault = MarkersFault(record);
    if (!fault.isEmpty())
        return refuse(fault);
    if (record.MarkerNames.isEmpty())
        record.MarkerNames = QStringLiteral("-");
    return wfrRead;
}
