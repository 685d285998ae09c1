// The profile-list reader on arbitrary files, compressed and plain: what it
// reads is written again and must read back as the same list.
#include "core/PromptHook.h"
#include "profiles/ProfileListFile.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        Torvel::SetPromptHandler([](const Torvel::PromptRequest&) { return Torvel::PromptReply{}; });
        return memfd_create("profile_list_reader", 0);
    }();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    // Profiles [begin, end) hold no more segments, pulses, files or members
    // together than the caps, nor a profile more segments, nor a comment,
    // path or member name more bytes than its cap as it is written again.
    const auto within = [](const std::vector<SProfile>& list, size_t begin, size_t end) {
        using F = CProfileListFile;
        const auto longer = [](const QString& text, size_t cap) {
            return size_t(text.toUtf8().size()) > cap;
        };
        size_t segments = 0, pulses = 0, files = 0, members = 0;
        for (size_t i = begin; i < end; ++i) {
            const SProfile& p = list[i];
            if (p.ListPoints.size() > F::kMaxSegments || longer(p.Comment, F::kMaxCommentBytes))
                return false;
            segments += p.ListPoints.size();
            pulses += p.Pulses.size();
            files += p.CatFiles.size();
            for (const sCatFile& f : p.CatFiles) {
                if (longer(f.FilePath, F::kMaxPathBytes))
                    return false;
                for (const SFileInSeq& q : f.SeqFiles)
                    if (longer(q.FileName, F::kMaxPathBytes))
                        return false;
                members += f.SeqFiles.size();
            }
        }
        return segments <= CProfileListFile::kMaxListSegmentsInList &&
               pulses <= CProfileListFile::kMaxPulsesInList &&
               files <= CProfileListFile::kMaxCatalogueFilesInList &&
               members <= CProfileListFile::kMaxSequenceMembersInList;
    };
    // Read as a per-user list, the settings behind it last: the list and the
    // settings each within the caps, and the whole saved again as taken,
    // the settings without their comment as the program stores them.
    std::vector<SProfile> stored;
    if (CProfileListFile::Read(path, true, {}, stored, false, true).Result == 0) {
        if (!stored.empty())
            stored.back().Comment.clear();
        if (stored.size() > CProfileListFile::kMaxProfiles + 1 ||
            (!stored.empty() &&
             (!within(stored, 0, stored.size() - 1) || !within(stored, stored.size() - 1, stored.size()))) ||
            !CProfileListFile::Refusal(stored, true).isEmpty())
            std::abort();
    }
    std::vector<SProfile> first;
    if (CProfileListFile::Read(path, true, {}, first, false).Result != 0)
        return 0;
    // A list taken holds no more profiles, nor a profile more segments, nor
    // the whole list more segments, pulses, files or members, than the caps;
    // it is taken as a per-user list too, and saved again as taken.
    if (first.size() > CProfileListFile::kMaxProfiles || !within(first, 0, first.size()) ||
        stored.size() != first.size() || !CProfileListFile::Refusal(first, false).isEmpty())
        std::abort();
    const std::string bytes = CProfileListFile::Serialize(first, true);
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return 0;
    std::vector<SProfile> second;
    if (CProfileListFile::Read(path, true, {}, second, false).Result != 0 || second.size() != first.size())
        std::abort();
    for (size_t i = 0; i < first.size(); ++i)
        if (second[i].Comment != first[i].Comment || second[i].Pulses.size() != first[i].Pulses.size() ||
            second[i].ListPoints.size() != first[i].ListPoints.size() ||
            second[i].CatFiles.size() != first[i].CatFiles.size())
            std::abort();
    return 0;
}
