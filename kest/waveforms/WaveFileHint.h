#pragma once
// The description of a catalogue entry that the catalogue and sequence
// views show as a row's tool tip.
#include "device/WaveFormFile.h"

// Builds the description from the record's other fields into Hint.
void MakeWaveFormFileHint(SWaveFormFile& record);
