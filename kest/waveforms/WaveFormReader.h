#pragma once
// Waveform files (".wv", ".twv" with a tagged text header, raw ".bin") and
// sequence files (".seq") read into catalogue records.
#include "device/WaveFormFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Results of reading one file.
enum EWaveFormReadResult : int {
    wfrRead = 0,
    wfrUnreadable = 1,  // cannot be opened or read, or its waveform block is damaged
    wfrUnsupported = 2, // its "TYPE" names a format the instrument does not take, its clock is
                        // faster than the instrument's or a marker changes outside its samples
    wfrInCatalogue = 3, // the path is already in the catalogue
};

// The most sample bytes one entry may hold: the instrument takes a waveform
// as one block whose length an int counts.
constexpr long long kMaxWaveFormBytes = 0x7FFFFFFFLL;

// The longest tagged header (the bytes before the '#') read: its tags and
// marker lists take a few kilobytes; 1 MiB holds marker lists of tens of
// thousands of intervals. A file without a '#' within it is unreadable, found
// without reading the rest.
constexpr long long kMaxWaveHeaderBytes = 1LL << 20;

// The slowest sample clock the panel's editor sets and the fastest the
// instrument runs: a header's clock outside them would be sent as a number
// the instrument refuses, or one below a hundredth of a hertz as 0 (a file
// is refused as one of a format the instrument does not take).
constexpr double kMinWaveClockHz = 100;
constexpr double kMaxWaveClockHz = 200e6;

// The most members a sequence holds (the sequence editor takes no more).
constexpr int kMaxSequenceMembers = 1024;

// The replay counts of a sequence member the instrument takes.
constexpr int kMinSequenceReplays = 1;
constexpr int kMaxSequenceReplays = 65535;

// The largest ".seq" file read: that many members, each a line of the
// longest path (4096 bytes) with its replay count and flag.
constexpr long long kMaxSequenceFileBytes = kMaxSequenceMembers * (4096LL + 32);

// A text of a file shown in a message: at most a line's worth (40
// characters, blanks at both ends dropped), cut with "…".
QString WaveFileTextShown(const QString& text);

// True when the tag name is one of the header keywords (exact comparison).
bool IsWaveFormTag(const QString& name);

// The values of a tag: the text after its first ':' split at every ',',
// and the part after the last ',' again at every ';'.
QStringList SplitWaveFormTagValues(const QString& text);

// Applies a tagged header to the record. header: the bytes before the
// first '#' (dataOffset - 1 of them, the tag text ending at a zero byte);
// fileLength: the whole file's length. Sets Size only when a waveform block
// is found. Gives wfrRead, wfrUnreadable or wfrUnsupported; why, when given,
// says what in the header is at fault (a damaged or lying block, a clock the
// instrument does not run), empty where the result says it all.
int ApplyWaveFormHeader(const QByteArray& header, long long dataOffset, long long fileLength,
                        SWaveFormFile& record, QString* why = nullptr);

// Appends the entries of a ".seq" text to files. A member is taken as
// written when exists() holds for it, else from folder when that exists,
// else its group is skipped. False, files untouched, when the text names
// more than kMaxSequenceMembers members (counted before any is looked up).
bool ParseSequenceText(const QByteArray& text, const QString& folder,
                       const std::function<bool(const QString&)>& exists, std::vector<SFileInSeq>& files);

// Why the instrument would not take a sequence of these members: the first
// member at fault (a sequence, or a replay count outside what it takes) and
// the reason, on two lines; empty when it would.
QString SequenceMembersFault(const std::vector<SFileInSeq>& files);

// Reads the file into the record, which keeps the fields the file does not
// set; fills Path, Name, Size, Samples and MarkerNames but neither Id nor
// Hint. Gives wfrRead, wfrUnreadable or wfrUnsupported. A file the
// instrument could not take for a reason the result does not tell (a
// waveform without samples; a sequence naming a sequence, or a replay count
// the instrument does not take) gives wfrUnsupported and the reason in why:
// the member's path on a line of its own, when a member is at fault, then
// the reason; so does a header whose clock or markers the instrument would
// refuse. A file that cannot be opened or is no regular file gives
// wfrUnreadable and the system's reason in why; one larger than any of its
// kind (told by its size before a byte is read), a header or a sequence over
// its cap and a damaged or lying waveform block give wfrUnreadable and the
// cap or the fault in why.
int ReadWaveFormFileInto(const QString& path, SWaveFormFile& record, QString* why = nullptr);
