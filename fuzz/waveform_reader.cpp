// Tagged waveform headers: any header text and any file length parse
// without a fault; a waveform block that is taken lies inside the file, and
// a block refused is refused with its reason; numbers that reach the record
// are finite, the clock within the instrument's; the marker summary names
// every marker once, and no marker makes a range ending before its start.
#include "waveforms/WaveFormReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose how many sample bytes follow the header.
    const long long extra = (data[0] << 8 | data[1]) - 8;
    QByteArray header(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    const qsizetype hash = header.indexOf('#');
    if (hash >= 0)
        header.truncate(hash);
    const long long dataOffset = header.size() + 1;
    const long long fileLength = dataOffset + std::max(extra, 0LL);
    SWaveFormFile record;
    record.Size = -1;
    QString why;
    const int result = ApplyWaveFormHeader(header, dataOffset, fileLength, record, &why);
    if (result != wfrRead && result != wfrUnreadable && result != wfrUnsupported)
        std::abort();
    if (result == wfrUnreadable && why.isEmpty())
        std::abort(); // only the block makes a header unreadable, and it is said why
    if (record.Size >= 0 && (record.Size > kMaxWaveFormBytes || dataOffset + record.Size > fileLength))
        std::abort();
    if (!std::isfinite(record.Clock) || record.Clock <= 0 || !std::isfinite(record.Frequency) ||
        record.Frequency < 0 || !std::isfinite(record.Rms) || !std::isfinite(record.Scaling))
        std::abort();
    if (result == wfrRead && (record.Clock > kMaxWaveClockHz || record.Clock < kMinWaveClockHz))
        std::abort(); // a clock the instrument cannot run is never taken
    QStringList names;
    for (const SMarker& m : record.Markers) {
        if (m.Number != 1 && m.Number != 2)
            std::abort();
        names << QStringLiteral("M%1").arg(m.Number);
        for (const SMarkerInterval& interval : MarkerIntervals(m))
            if (interval.Last < interval.First)
                std::abort();
    }
    if (record.MarkerNames != names.join(QLatin1Char('|')))
        std::abort();
    // Splitting keeps every ',' part but a trailing empty one.
    const QString text = QString::fromLatin1(header);
    const QStringList values = SplitWaveFormTagValues(text);
    if (values.size() < text.count(QLatin1Char(',')))
        std::abort();
    return 0;
}
