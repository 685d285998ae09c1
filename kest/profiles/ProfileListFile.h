#pragma once
// The profile-list file (".p9p"): a compressed XML document whose root
// "profilelist" holds one "profile" element per profile, in list order.
// Widget-free: the main window shows the messages and builds the hints.
#include "profiles/Profile.h"

#include <QString>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// The frequency and power range a fixed value read from a file must lie in.
struct SProfileLimits {
    double MinFrequency = 0, MaxFrequency = 1.1e11;
    double MinPower = -130, MaxPower = 35;
};

struct SProfileListReadResult {
    // 0 read; 1 the secure mark is required but missing; -1 the file could not
    // be opened, does not load or has no root (the list is then unchanged).
    int Result = -1;
    // The message for the operator for results 1 and -1 without a root or
    // over the caps below. A file that does not load is told by the
    // document's own message (the file and why): shown by the document when
    // the reader shows messages, else here.
    QString Error;
};

class CProfileListFile {
public:
    // A profile never holds more segments than a list can hold points (each
    // segment adds at least one), nor a list more profiles than this: a small
    // file must not expand into gigabytes of records.
    static constexpr size_t kMaxSegments = kMaxListSegments;
    static constexpr size_t kMaxProfiles = 10000;
    // The whole list, counted before any record is built: ten profiles of
    // the largest table; a million pulses; 100,000 catalogue files; 256
    // sequences of the most members each. Together about 200 MB of records.
    static constexpr size_t kMaxListSegmentsInList = 10 * kMaxSegments;
    static constexpr size_t kMaxPulsesInList = 1000000;
    static constexpr size_t kMaxCatalogueFilesInList = 100000;
    static constexpr size_t kMaxSequenceMembersInList = 256 * 1024;
    // The texts of a list, in bytes as the file holds them and as they are
    // written again once read (a byte that is not UTF-8 is read as a
    // replacement character, three bytes written), checked before any record
    // is built: a few kilobytes packed must not become a comment or a path
    // of megabytes laid out in the window, and a list taken can always be
    // saved again. A catalogue file and a sequence member are paths, held to
    // the system's longest; a comment to 128 KiB, which the comment box
    // keeps whole and holds its typing to. The comment of the settings kept
    // behind a list is never written again: held only as the file holds it.
    static constexpr size_t kMaxCommentBytes = 128 * 1024;
    static constexpr size_t kMaxPathBytes = 4096;
    // Markup of the document ('<' counted before it is parsed): a legitimate
    // list, every cap above filled, stays below it; beyond it the parsed
    // document alone would take gigabytes.
    static constexpr size_t kMaxMarkup = 3000000;
    // Attributes ('=' counted likewise): a full list of the written form
    // holds about 2.3 million (133 a profile, the catalogue's and the
    // sequences' files); beyond the cap a file of empty attributes would cost
    // hundreds of megabytes parsed.
    static constexpr size_t kMaxAttributes = 4000000;
    // The bytes the writer gives each part of a list at its widest: every
    // double as "-1.23456789012345E-300" (15 digits, 22 characters), every
    // int as -2147483648, with markup, tabs, line ends and blanks, and no
    // text in comments, paths or names. A profile's own (its groups, and the
    // elements of its two tables), a segment (four doubles, three ints), a
    // pulse (three doubles and 0 or 1), a catalogue file and a member of a
    // sequence.
    static constexpr size_t kWidestProfileBytes = 4608;
    static constexpr size_t kWidestSegmentBytes = 128;
    static constexpr size_t kWidestPulseBytes = 71;
    static constexpr size_t kWidestFileBytes = 48;
    static constexpr size_t kWidestMemberBytes = 72;
    // The text of a list that fills every count cap above at its widest
    // (268.8 MB), and of the settings kept behind a per-user list, one
    // profile held to the same caps on its own (107.5 MB): the caps on the
    // file's text. The count caps stay as they were, so every list that
    // loaded before loads still, and a list the program writes within them
    // always loads again; only long comments, paths or names with every
    // count cap filled pass the text cap, and Write refuses such a list
    // (the old file kept), as Read refuses a file that would make one.
    // Reading a list at the caps: bench/kest_profiles.
    static constexpr size_t kMaxListTextBytes =
        4096 + kMaxProfiles * kWidestProfileBytes + kMaxListSegmentsInList * kWidestSegmentBytes +
        kMaxPulsesInList * kWidestPulseBytes + kMaxCatalogueFilesInList * kWidestFileBytes +
        kMaxSequenceMembersInList * kWidestMemberBytes;
    static constexpr size_t kMaxSettingsTextBytes =
        kWidestProfileBytes + kMaxSegments * kWidestSegmentBytes + kMaxPulsesInList * kWidestPulseBytes +
        kMaxCatalogueFilesInList * kWidestFileBytes + kMaxSequenceMembersInList * kWidestMemberBytes;

    // Reads path into profiles (replaced only on result 0). requireSecureMark:
    // a secure instrument is connected and the caller does not ignore the mark.
    // settingsLast: the last profile is the settings a disconnect keeps
    // behind the list (the per-user and the default list), counted against
    // the caps on its own: the list before it is held to a list's caps, as
    // the save command would write it, and the settings to their own.
    // A list Write would refuse is refused: what is taken is saved again.
    static SProfileListReadResult Read(const QString& path, bool requireSecureMark,
                                       const SProfileLimits& limits, std::vector<SProfile>& profiles,
                                       bool showMessages = true, bool settingsLast = false);
    // Writes profiles through a temporary file renamed over path; 0 when
    // written, else the document's non-zero result (the target untouched;
    // for a file that cannot be written errno and failedPath, may be null,
    // tell why and on what). A list Read would refuse is never written: -1,
    // errno EFBIG; settingsLast as Read takes it. keepSame: a file at path
    // that already holds the same text under the same signature is left as
    // it is (0): a large list takes seconds to pack, and a list saved at
    // every disconnect and at an ending by signal is mostly unchanged.
    static int Write(const QString& path, const std::vector<SProfile>& profiles, bool secureMark,
                     QString* failedPath = nullptr, bool settingsLast = false, bool keepSame = false);
    // True when Read would take the list Write makes of profiles back: the
    // caps above, and the document's own size.
    static bool Fits(const std::vector<SProfile>& profiles);
    // Why Write refuses the list (the cap it passes, and for a text the
    // profile by its number in the list, said to the operator), or empty
    // when it would write it; settingsLast as Read takes it.
    static QString Refusal(const std::vector<SProfile>& profiles, bool settingsLast);
    // The bytes Write would write.
    static std::string Serialize(const std::vector<SProfile>& profiles, bool secureMark);

    // One "profile" element into the working record (fields of missing groups
    // keep their values); false when it holds more than kMaxSegments segments.
    static bool LoadProfileFromNode(pugi::xml_node element, SProfile& profile, const SProfileLimits& limits);
    // One record into an empty "profile" element.
    static void SaveProfileToNode(pugi::xml_node element, const SProfile& profile);

    // A column text in UTF-8: each value followed by one blank, doubles in
    // the user's number format.
    static std::string ColumnText(const std::vector<double>& values);
    static std::string ColumnText(const std::vector<int>& values);
    // The numbers a stream of the "C" locale extracts from a column text
    // taken as 8-bit text, a comma read as a point: white space skipped, up
    // to the first read that fails (a number past the largest double among
    // them) or up to maxCount numbers. Text beyond ASCII is never white space.
    static std::vector<double> ParseColumn(const QString& text, size_t maxCount = SIZE_MAX);
    static std::vector<double> ParseColumn(std::string_view utf8, size_t maxCount = SIZE_MAX);
};
