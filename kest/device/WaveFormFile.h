#pragma once
// Catalogue records of waveform files and sequences, as far as the
// instrument layer and the catalogue upload read them.
#include <QString>
#include <vector>

// One switching point of a marker.
struct SMarkerPoint {
    int Position = 0; // sample index
    double State = 0; // 1 switches on at the sample, 0 switches off
};

// One marker of a waveform file.
struct SMarker {
    int Mode = 0;
    int Number = 0;
    std::vector<SMarkerPoint> Points; // in file order
};

// One entry of a sequence.
struct SFileInSeq {
    QString FileName; // path or name of the waveform file
    int Count = 1;    // repeat count
    bool Enabled = true;
};

// One catalogue entry: a waveform file or a sequence.
struct SWaveFormFile {
    enum : int { TypeRaw = 1, TypeTaggedA = 2, TypeTaggedB = 3, TypeSequence = 4 };
    QString Name;
    QString Path;
    int Type = TypeRaw;
    int HeaderSize = 0; // bytes up to and including the first '#' of a tagged file
    double Clock = 0;   // Hz
    double Scaling = 0; // 0 when the file gives none
    double Rms = 0;     // 0 when the file gives none
    std::vector<SMarker> Markers;
    std::vector<SFileInSeq> Files;
};

// The sequence definition the catalogue upload hands to UploadSequence:
// "SEQ:<name>" then, per enabled entry, "WFM1:<file name>",<count>.
QString BuildSequenceDefinition(const SWaveFormFile& sequence);
