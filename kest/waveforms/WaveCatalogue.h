#pragma once
// The waveform catalogue without its view: the entries in the order they
// were added, their identifiers, the instrument's memory figures and the
// upload of one entry through the instrument interface.
#include "device/WaveFormFile.h"

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

class CDeviceInterface;

class CWaveCatalogue {
public:
    std::vector<SWaveFormFile> Entries;
    int NextEntryId = 0; // taken by every record read and every new sequence

    size_t size() const { return Entries.size(); }
    bool empty() const { return Entries.empty(); }
    SWaveFormFile& operator[](size_t i) { return Entries[i]; }
    const SWaveFormFile& operator[](size_t i) const { return Entries[i]; }

    // Reads one file into record. An entry with that path already in the
    // catalogue gives wfrInCatalogue unless reread is set; then the record
    // starts from a copy of it without its sequence entries and markers.
    // A record read gives its Id and takes the next identifier. why: as
    // ReadWaveFormFileInto gives it.
    int ReadFile(const QString& path, SWaveFormFile& record, bool reread, QString* why = nullptr);
    // The same, the entry of that path already looked up (-1: none).
    int ReadFileAt(const QString& path, int existing, SWaveFormFile& record, bool reread,
                   QString* why = nullptr);

    int IndexOfPath(const QString& path) const;
    // The entry of that file however the path spells it (relative to the
    // current folder, through a link, with "." or ".."): the exact path
    // first, else the same existing file; -1 when none.
    int IndexOfFile(const QString& path) const;
    int IndexOfId(int id) const;
    // An entry of another path that the instrument would store under the
    // same memory name as record; -1 when none.
    int NameClash(const SWaveFormFile& record) const;
    // Replaces the entry of record's path, or appends; gives its index.
    int Put(SWaveFormFile record);

    // Members of a sequence whose file no catalogue entry holds (compared
    // as IndexOfFile does), without repeats.
    QStringList MissingMembers(const SWaveFormFile& sequence) const;
    // The same for every sequence of the catalogue, in catalogue order.
    QStringList MissingMembers() const;

    // Sample bytes of every entry but the sequences.
    long long WaveformBytes() const;
    // Members of every sequence of the catalogue.
    size_t MemberCount() const;
    // Free samples, 4 bytes each, of a memory of that many bytes.
    long long FreeSamples(long long memoryBytes) const;
    // Bytes an upload of the whole catalogue needs: one more than every
    // entry's size, sequences included.
    long long NeededBytes() const;
    // Bytes of the entries not yet in the instrument.
    long long NewBytes() const;
    void ClearLoaded();

    // What this session put into the instrument's memory since it was last
    // erased: the names it may hold. A waveform counts from the moment its
    // block goes out (a transfer that fails may leave it stored), a sequence
    // once the instrument took its definition (a refused one stores nothing).
    void NoteSending(const SWaveFormFile& entry);
    void NoteDeleted(const SWaveFormFile& entry);
    bool MayBeInDevice(const SWaveFormFile& entry) const;
    // The memory was erased: nothing of the catalogue is in it any more.
    void MemoryErased();
    // A new session: what the memory holds is none of this catalogue's doing
    // (the next upload erases it).
    void ForgetDeviceMemory();

    // Sequences the instrument refused as they stand (a refused waveform is
    // simply not loaded and goes again): no upload sends them again until
    // they change (a sequence's definition, a file read again
    // gives a new entry), a waveform a refused sequence names is stored (it
    // may be the member the instrument lacked), or the memory starts afresh.
    void NoteRefused(const SWaveFormFile& entry);
    bool Refused(const SWaveFormFile& entry) const;
    void NoteStored(const SWaveFormFile& waveform);

private:
    std::set<QString> FSentNames;
    std::map<int, QString> FRefused; // by entry id: what the refusal met (a sequence's definition)
};

// The name an entry has in the instrument's memory: "SEQ:" + name for a
// sequence, "WFM1:" + name for a waveform.
QString WaveMemoryName(const SWaveFormFile& entry);
// How many memory names were made so far: the work of the look-ups among
// the entries, which tests count.
long long WaveMemoryNamesMade();
// How many paths were resolved to the files they name (links and dots), for
// the same count of the members' look-ups.
long long WaveFilesResolved();

// Total and free bytes of the instrument's waveform memory from its
// catalogue reply ("<used>,<free>,..."); an empty field counts 0. A reply
// whose total does not fit a long long gives 0 and 0, as a failed query does.
void ParseWaveMemoryReply(const QString& reply, long long& total, long long& free);
// Whether that catalogue reply lists a waveform of this name (without its
// "WFM1:"): each stored waveform stands in it as a quoted "name,type,size",
// the name bare or with its "WFM1:".
bool WaveMemoryListsWaveform(const QString& reply, const QString& name);

// What an upload of the catalogue does, given the instrument's memory.
struct SUploadPlan {
    bool Fits = false;  // the catalogue is smaller than the memory
    bool Erase = false; // the memory is erased first and every entry sent
    double ProgressTotal = 0;
};
SUploadPlan PlanCatalogueUpload(const CWaveCatalogue& catalogue, long long total, long long free,
                                bool clearMemory);

// Sends one entry: a sequence by its definition, any other entry as its
// file's samples. True only when the instrument took it whole (not
// cancelled, no failure).
bool UploadCatalogueEntry(CDeviceInterface& device, const SWaveFormFile& entry, bool* cancel);
