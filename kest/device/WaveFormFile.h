#pragma once
// Catalogue records of waveform files and sequences: what the file reader
// fills, the catalogue keeps and the instrument layer uploads.
#include <QString>
#include <vector>

// Kind of a catalogue entry, by its file's extension.
enum EWaveFormFileType : int { wftBin = 1, wftWv = 2, wftTwv = 3, wftSeq = 4 };

// One switching point of a marker.
struct SMarkerPoint {
    int Position = 0; // sample index
    double State = 0; // the level from that sample on: 1 high, 0 low
};

// One marker of a waveform file.
struct SMarker {
    int Mode = 0;                     // 0 follows its points, 1 generator mode ("GEN")
    int Number = 0;                   // 1 or 2
    std::vector<SMarkerPoint> Points; // in file order
};

// Samples First to Last (both included) in which a marker is high.
struct SMarkerInterval {
    int First = 0;
    int Last = 0;
};

// The intervals a marker's points make, in order, as the upload sends them:
// a switch-on (state 1) opens one (a second before a switch-off moves its
// start), a switch-off (state 0) closes the open one on the sample before
// it; other states do nothing, and one still open at the end is none. A
// switch-off at the sample of its switch-on marks nothing and makes none;
// one before it makes none either, and reversedAt, when given, gets the
// index of the first such point (-1 when there is none).
std::vector<SMarkerInterval> MarkerIntervals(const SMarker& marker, int* reversedAt = nullptr);

// One entry of a sequence.
struct SFileInSeq {
    QString FileName; // path of the member waveform file
    int Replays = 1;  // how many times it is played
    bool Use = false; // takes part in the sequence
};

// One catalogue entry: a waveform file or a sequence.
struct SWaveFormFile {
    QString Name;        // file name without folder
    QString MarkerNames; // "M1|M2", "-" without markers
    QString Path;        // the catalogue's key, compared exactly
    QString Comment;
    QString Rights;
    QString Date;
    QString Hint;
    int Type = wftWv;   // EWaveFormFileType
    long long Size = 0; // bytes of sample data
    int Samples = 0;    // Size / 4
    int DataOffset = 0; // offset of the first sample in the file
    int Id = 0;         // unique within the run
    double Clock = 1e8; // sample rate, Hz
    double Scaling = 0;
    double Rms = 0;
    double Frequency = 0; // carrier named by the file, Hz; 0 for none
    bool Reserved = false;
    bool Modified = false; // a sequence with edits not yet written
    bool Loaded = false;   // in the instrument's waveform memory
    std::vector<SFileInSeq> Files;
    std::vector<SMarker> Markers;
};

// The sequence definition the catalogue upload hands to UploadSequence:
// "SEQ:<name>" then, per entry in use, "WFM1:<file name>",<replays>.
QString BuildSequenceDefinition(const SWaveFormFile& sequence);
