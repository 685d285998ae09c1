#pragma once
// Writing ".seq" files and the edits of a sequence's member list.
#include "device/WaveFormFile.h"
#include "waveforms/WaveFormReader.h"

#include <QString>
#include <string>
#include <vector>

// The most members a sequence takes from the editor.
constexpr int kMaxSequenceFiles = kMaxSequenceMembers;

// True when a ".seq" line can carry the member path: no ";", no line end,
// every character with a code page 1251 form.
bool IsSequenceMemberPath(const QString& path);

// The file's bytes: "path;replays;use" and CR LF per member, in order.
std::string BuildSequenceText(const std::vector<SFileInSeq>& files);

// Moves member index by delta places, one exchange per place, stopping at
// either end. Gives the number of places it travelled (0 when index names
// no member).
int MoveSequenceMember(std::vector<SFileInSeq>& files, int index, int delta);
