#include "WaveformMemory.h"

namespace p9ksim {

uint64_t WaveformMemory::Used() const {
    uint64_t used = 0;
    for (const auto& [name, w] : waveforms_)
        used += w.data.size();
    return used;
}

bool WaveformMemory::Store(const std::string& name, std::string data) {
    const auto it = waveforms_.find(name);
    const uint64_t replaced = it == waveforms_.end() ? 0 : it->second.data.size();
    if (data.size() > Free() + replaced)
        return false;
    Waveform w;
    w.data = std::move(data);
    waveforms_[name] = std::move(w);
    return true;
}

Waveform* WaveformMemory::Find(const std::string& name) {
    const auto it = waveforms_.find(name);
    return it == waveforms_.end() ? nullptr : &it->second;
}

const Waveform* WaveformMemory::Find(const std::string& name) const {
    const auto it = waveforms_.find(name);
    return it == waveforms_.end() ? nullptr : &it->second;
}

bool WaveformMemory::Erase(const std::string& name) {
    return waveforms_.erase(name) > 0;
}

void WaveformMemory::StoreSequence(const std::string& name, std::vector<SequenceEntry> entries) {
    sequences_[name] = std::move(entries);
}

const std::vector<SequenceEntry>* WaveformMemory::FindSequence(const std::string& name) const {
    const auto it = sequences_.find(name);
    return it == sequences_.end() ? nullptr : &it->second;
}

bool WaveformMemory::EraseSequence(const std::string& name) {
    return sequences_.erase(name) > 0;
}

std::string WaveformMemory::Catalogue(bool waveforms) const {
    std::string out = std::to_string(Used()) + "," + std::to_string(Free());
    bool any = false;
    if (waveforms) {
        for (const auto& [name, w] : waveforms_) {
            out += ",\"" + name + ",WFM," + std::to_string(w.data.size()) + "\"";
            any = true;
        }
    } else {
        for (const auto& [name, entries] : sequences_) {
            out += ",\"" + name + ",SEQ," + std::to_string(entries.size()) + "\"";
            any = true;
        }
    }
    if (!any)
        out += ",\"\"";
    return out;
}

} // namespace p9ksim
