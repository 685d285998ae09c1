// The generator's waveform memory: waveforms (sample blocks with their header
// values and marker intervals) and sequences, in a memory of fixed size.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace p9ksim {

struct MarkerInterval {
    int marker = 0;
    int64_t first = 0;
    int64_t last = 0;
};

struct Waveform {
    std::string data;
    double clock = 0;
    double rms = 0;
    double scaling = 0;
    std::vector<MarkerInterval> markers;
};

struct SequenceEntry {
    std::string waveform; // name without "WFM1:"
    int count = 1;
};

class WaveformMemory {
public:
    explicit WaveformMemory(uint64_t capacity) : capacity_(capacity) {}

    uint64_t Capacity() const { return capacity_; }
    uint64_t Used() const;
    uint64_t Free() const { return capacity_ - Used(); }

    // Stores or replaces a waveform; false when it does not fit.
    bool Store(const std::string& name, std::string data);
    Waveform* Find(const std::string& name);
    const Waveform* Find(const std::string& name) const;
    bool Erase(const std::string& name);
    void EraseAllWaveforms() { waveforms_.clear(); }

    void StoreSequence(const std::string& name, std::vector<SequenceEntry> entries);
    const std::vector<SequenceEntry>* FindSequence(const std::string& name) const;
    bool EraseSequence(const std::string& name);
    void EraseAllSequences() { sequences_.clear(); }

    // "<used>,<free>" then one quoted "name,type,size" per entry ("" when none).
    std::string Catalogue(bool waveforms) const;

    const std::map<std::string, Waveform>& Waveforms() const { return waveforms_; }
    const std::map<std::string, std::vector<SequenceEntry>>& Sequences() const { return sequences_; }

private:
    uint64_t capacity_;
    std::map<std::string, Waveform> waveforms_;
    std::map<std::string, std::vector<SequenceEntry>> sequences_;
};

} // namespace p9ksim
