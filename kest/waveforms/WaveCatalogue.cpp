/*
 * Keeps the waveform entries and works out what an upload needs to know: sizes, name clashes,
 * missing sequence members and what the instrument may hold. ReadFile fills a record and gives it
 * an id; Put then stores it by path. ParseWaveMemoryReply supplies the figures that
 * PlanCatalogueUpload weighs against the entries' sizes. UploadCatalogueEntry only sends, so the
 * caller has to report sent, stored, refused and deleted entries through the Note methods, on
 * which MayBeInDevice and Refused rely.
 */
#include "waveforms/WaveCatalogue.h"

#include "device/DeviceInterface.h"
#include "text/NumberText.h"
#include "waveforms/WaveFileHint.h"
#include "waveforms/WaveFormReader.h"

#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

int CWaveCatalogue::ReadFile(const QString& path, SWaveFormFile& record, bool reread, QString* why) {
    return ReadFileAt(path, IndexOfPath(path), record, reread, why);
}

int CWaveCatalogue::ReadFileAt(const QString& path, int existing, SWaveFormFile& record, bool reread,
                               QString* why) {
    if (existing >= 0) {
        if (!reread)
            return wfrInCatalogue;
        record = Entries[size_t(existing)];
        // The reader appends to these three, so without clearing them a sequence of 3 members
        // would come back with 6. Other fields, such as the comment, keep their old value where
        // the file no longer sets one.
        record.Files.clear();
        record.Markers.clear();
        record.MarkerNames.clear();
    }
    const int result = ReadWaveFormFileInto(path, record, why);
    if (result != wfrRead)
        return result;
    // The hint is built from the fields just read. A failed read takes no identifier, while a
    // reread takes a new one, so a refusal noted under the old id no longer applies.
    MakeWaveFormFileHint(record);
    record.Id = NextEntryId++;
    return wfrRead;
}

int CWaveCatalogue::IndexOfPath(const QString& path) const {
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Path == path)
            return int(i);
    return -1;
}

namespace {
std::atomic<long long> g_wavesResolved{0};

// The file a path names, with links and dots resolved; empty when it is no
// existing file.
QString CanonicalWaveFile(const QString& path) {
    g_wavesResolved.fetch_add(1, std::memory_order_relaxed);
    const QFileInfo info(path);
    return info.isFile() ? info.canonicalFilePath() : QString();
}
} // namespace

int CWaveCatalogue::IndexOfFile(const QString& path) const {
    const int exact = IndexOfPath(path);
    if (exact >= 0)
        return exact;
    const QString file = CanonicalWaveFile(path);
    // Without this return, a path that names no file would match an entry whose file is gone,
    // since both resolve to empty.
    if (file.isEmpty())
        return -1;
    for (size_t i = 0; i < Entries.size(); ++i)
        if (CanonicalWaveFile(Entries[i].Path) == file)
            return int(i);
    return -1;
}

int CWaveCatalogue::IndexOfId(int id) const {
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Id == id)
            return int(i);
    return -1;
}

int CWaveCatalogue::NameClash(const SWaveFormFile& record) const {
    // The folder is no part of the memory name: /a/x.wv and /b/x.wv both become "WFM1:x.wv" and
    // clash. The prefix keeps a sequence and a waveform of equal name apart.
    const QString name = WaveMemoryName(record);
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Path != record.Path && WaveMemoryName(Entries[i]) == name)
            return int(i);
    return -1;
}

int CWaveCatalogue::Put(SWaveFormFile record) {
    const int existing = IndexOfPath(record.Path);
    if (existing >= 0) {
        Entries[size_t(existing)] = std::move(record);
        return existing;
    }
    Entries.push_back(std::move(record));
    return int(Entries.size()) - 1;
}

namespace {
// The entries' files for the members of sequences: by exact path, and by
// the file each names (links and dots resolved) made once, when a member
// first needs it, so that each member costs the same however many entries
// there are.
class CMemberLookup {
public:
    explicit CMemberLookup(const std::vector<SWaveFormFile>& entries) : FEntries(entries) {
        for (const SWaveFormFile& e : entries)
            FPaths.insert(e.Path);
    }
    bool Holds(const QString& member) {
        if (FPaths.contains(member))
            return true;
        const QString file = CanonicalWaveFile(member);
        if (file.isEmpty())
            return false;
        // Members found by exact path never get here, so the disk is asked about the entries only
        // when some member needs it. The entries must not change while this object lives.
        if (!FFilesMade) {
            for (const SWaveFormFile& e : FEntries) {
                const QString entryFile = CanonicalWaveFile(e.Path);
                if (!entryFile.isEmpty())
                    FFiles.insert(entryFile);
            }
            FFilesMade = true;
        }
        return FFiles.contains(file);
    }
    // Adds the members no entry holds to missing, each once.
    void Collect(const SWaveFormFile& sequence, QStringList& missing, QSet<QString>& listed) {
        // A name already listed is skipped before the costly look-up. Names are compared as
        // spelled, so two spellings of one missing file are both reported.
        for (const SFileInSeq& member : sequence.Files)
            if (!listed.contains(member.FileName) && !Holds(member.FileName)) {
                listed.insert(member.FileName);
                missing.push_back(member.FileName);
            }
    }

private:
    const std::vector<SWaveFormFile>& FEntries;
    QSet<QString> FPaths, FFiles;
    bool FFilesMade = false;
};
} // namespace

QStringList CWaveCatalogue::MissingMembers(const SWaveFormFile& sequence) const {
    QStringList missing;
    QSet<QString> listed;
    CMemberLookup(Entries).Collect(sequence, missing, listed);
    return missing;
}

QStringList CWaveCatalogue::MissingMembers() const {
    QStringList missing;
    QSet<QString> listed;
    // One look-up and one listed set serve all sequences, so a member missing from two of them is
    // reported once.
    CMemberLookup lookup(Entries);
    for (const SWaveFormFile& entry : Entries)
        if (entry.Type == wftSeq)
            lookup.Collect(entry, missing, listed);
    return missing;
}

long long CWaveCatalogue::WaveformBytes() const {
    long long sum = 0;
    for (const SWaveFormFile& e : Entries)
        if (e.Type != wftSeq)
            sum += e.Size;
    return sum;
}

size_t CWaveCatalogue::MemberCount() const {
    size_t sum = 0;
    for (const SWaveFormFile& e : Entries)
        if (e.Type == wftSeq)
            sum += e.Files.size();
    return sum;
}

long long CWaveCatalogue::FreeSamples(long long memoryBytes) const {
    // Cuts toward zero: 1000 bytes with 402 taken leave 598, which is 149 samples. The result is
    // negative when the waveforms exceed the memory.
    return static_cast<long long>(std::trunc(double(memoryBytes - WaveformBytes()) * 0.25));
}

long long CWaveCatalogue::NeededBytes() const {
    // Starting at 1 makes the test against the total strict: 100 bytes of entries need 101. Even
    // an empty catalogue does not fit the total of 0 from a failed reply.
    long long sum = 1;
    for (const SWaveFormFile& e : Entries)
        sum += e.Size;
    return sum;
}

long long CWaveCatalogue::NewBytes() const {
    long long sum = 0;
    for (const SWaveFormFile& e : Entries)
        if (!e.Loaded)
            sum += e.Size;
    return sum;
}

// The sent names stay, so MayBeInDevice still answers true for an entry noted as sent.
void CWaveCatalogue::ClearLoaded() {
    for (SWaveFormFile& e : Entries)
        e.Loaded = false;
}

void CWaveCatalogue::NoteSending(const SWaveFormFile& entry) {
    FSentNames.insert(WaveMemoryName(entry));
}

void CWaveCatalogue::NoteDeleted(const SWaveFormFile& entry) {
    // Loaded is left alone, and while it is set MayBeInDevice goes on answering true.
    FSentNames.erase(WaveMemoryName(entry));
}

bool CWaveCatalogue::MayBeInDevice(const SWaveFormFile& entry) const {
    return entry.Loaded || FSentNames.count(WaveMemoryName(entry)) != 0;
}

void CWaveCatalogue::MemoryErased() {
    ClearLoaded();
    FSentNames.clear();
    FRefused.clear();
}

void CWaveCatalogue::ForgetDeviceMemory() {
    FSentNames.clear();
    FRefused.clear();
}

namespace {
// What a refusal of the entry depended on: a sequence's definition.
QString RefusedForm(const SWaveFormFile& entry) {
    return entry.Type == wftSeq ? BuildSequenceDefinition(entry) : QString();
}
} // namespace

void CWaveCatalogue::NoteRefused(const SWaveFormFile& entry) {
    FRefused[entry.Id] = RefusedForm(entry);
}

bool CWaveCatalogue::Refused(const SWaveFormFile& entry) const {
    const auto it = FRefused.find(entry.Id);
    // The definition is built anew for the comparison, so editing a sequence lifts its refusal
    // without any call, and undoing the edit brings it back.
    return it != FRefused.end() && it->second == RefusedForm(entry);
}

void CWaveCatalogue::NoteStored(const SWaveFormFile& waveform) {
    // The quotes and commas make the match cover a whole name: storing a.wv lifts the refusal of a
    // definition with ,"WFM1:a.wv", but not of one with only ,"WFM1:a.wv2",.
    const QString member = QStringLiteral(",\"") + WaveMemoryName(waveform) + QStringLiteral("\",");
    for (auto it = FRefused.begin(); it != FRefused.end();)
        it = it->second.contains(member) ? FRefused.erase(it) : std::next(it);
}

namespace {
std::atomic<long long> g_memoryNamesMade{0};
} // namespace

long long WaveFilesResolved() {
    return g_wavesResolved.load(std::memory_order_relaxed);
}

long long WaveMemoryNamesMade() {
    return g_memoryNamesMade.load(std::memory_order_relaxed);
}

QString WaveMemoryName(const SWaveFormFile& entry) {
    g_memoryNamesMade.fetch_add(1, std::memory_order_relaxed);
    return (entry.Type == wftSeq ? QStringLiteral("SEQ:") : QStringLiteral("WFM1:")) + entry.Name;
}

void ParseWaveMemoryReply(const QString& reply, long long& total, long long& free) {
    total = free = 0;
    if (reply.trimmed().isEmpty())
        return;
    const QStringList fields = reply.split(QLatin1Char(','));
    const auto bytes = [](const QString& field) -> long long {
        if (field.isEmpty())
            return 0;
        // The range is tested while the value is still a double, because converting NaN or a
        // number beyond long long is undefined.
        const double v = StrToDouble(field);
        // A field that is no count of bytes counts none.
        if (!std::isfinite(v) || std::fabs(v) >= 9.0e18)
            return 0;
        return static_cast<long long>(v);
    };
    // A field the reply lacks reads as empty and counts 0. "1000,3000" gives 3000 free and a total
    // of 4000.
    const long long used = bytes(fields.value(0));
    const long long freeBytes = bytes(fields.value(1));
    // A total the figures cannot hold is no memory size: the reply counts as
    // failed, so the size check refuses the upload.
    long long sum = 0;
    if (__builtin_add_overflow(used, freeBytes, &sum))
        return;
    free = freeBytes;
    total = sum;
}

bool WaveMemoryListsWaveform(const QString& reply, const QString& name) {
    // Names travel in double quotes, so none holds one: the quotes pair up.
    const QStringList parts = reply.split(QLatin1Char('"'));
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        const QString& listed = parts[i];
        // The name may hold commas; the type and the size hold none.
        const qsizetype size = listed.lastIndexOf(QLatin1Char(','));
        // In "a,b.wv,T,400" the last comma precedes 400 and the one before it precedes T, leaving
        // the name "a,b.wv". A comma at position 0 is excluded because a start of -1 would search
        // from the end again.
        const qsizetype type = size > 0 ? listed.lastIndexOf(QLatin1Char(','), size - 1) : -1;
        if (type < 0)
            continue;
        // Listed bare or with the memory's "WFM1:".
        QStringView listedName = QStringView(listed).left(type);
        if (listedName.startsWith(QLatin1String("WFM1:")))
            listedName = listedName.mid(5);
        if (listedName == name)
            return true;
    }
    return false;
}

SUploadPlan PlanCatalogueUpload(const CWaveCatalogue& catalogue, long long total, long long free,
                                bool clearMemory) {
    SUploadPlan plan;
    const long long needed = catalogue.NeededBytes();
    // Fits is tested against the whole memory, since an erase can free it. With 1000 total and 300
    // free, 400 bytes loaded and 200 new go without an erase and progress runs to 200; with 350
    // new the memory is erased and progress runs to 751.
    plan.Fits = needed <= total;
    plan.Erase = catalogue.NewBytes() > free || clearMemory;
    plan.ProgressTotal = double(plan.Erase ? needed : catalogue.NewBytes());
    return plan;
}

bool UploadCatalogueEntry(CDeviceInterface& device, const SWaveFormFile& entry, bool* cancel) {
    if (entry.Type == wftSeq)
        return device.UploadSequence(BuildSequenceDefinition(entry)) == 0;
    // The cancel pointer must not be null, as it is read after a result of 0. A transfer that
    // returns 0 with the flag set still counts as not taken.
    const int result = device.UploadWaveform(entry, cancel);
    return result == 0 && !*cancel;
}
