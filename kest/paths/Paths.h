#pragma once
// Where the control program's files live: its own folder, the per-user
// configuration and document folders, the help and profile folders; paths
// written portably with placeholders; the per-user folders and "config.xml"
// made sure of; three narrow file-name functions; the default instrument
// address; and the program's filler of numbered placeholders.
#include <QString>
#include <string>

enum EDirectories : int {
    edApplication = 0, // folder of the running executable
    edCompany = 1,     // ~/.config/Torvel
    edConfig = 2,      // ~/.config/Torvel/Kest
    edHelp = 3,        // <application>/Help
    edUser = 4,        // ~/Documents/Torvel Kest
    edData = 5,        // ~/Documents/Torvel Kest/Data
    edProfiles = 6,    // <config>/profiles
    edDefProfiles = 7  // <config>/defprofiles
};

// The shell folders the program's per-user folders live in.
enum class ESpecialFolder { AppData, Documents };

// The folder of that kind without a trailing '/'; empty for an unknown kind
// and for a per-user kind whose special folder cannot be found (never a
// folder at the file system's root).
QString GetVQDir(int kind);
// Placeholders "[application]", "[config]", "[help]", "[user]", "[profiles]",
// "[defprofiles]" (any letter case) replaced by their folders.
QString FormatPath(QString text);
// The folders replaced by their placeholders, deepest first, in any letter case.
QString UnformatPath(QString text);
// Every occurrence of searched, in any letter case, replaced by replacement
// (inserted unchanged); the search goes on behind each replacement.
void ReplaceString(QString& text, const QString& searched, const QString& replacement);
// The per-user "config.xml".
QString GetConfigFileName();
// The default copy of "config.xml" beside the program.
QString GetDefaultConfigFileName();
// Creates the per-user folders and restores "config.xml"; false when every
// step succeeded, true at the first failure.
bool AllocateUserProfiles();
// A per-user settings file (Kest.ini) that is no regular file (a FIFO, a
// device, a folder) or is larger than Torvel::kSettingsFileMaxBytes is never
// opened: reading it could block, never end or take memory without bound,
// and writing would go through it. This run's settings then start from the
// defaults and are kept in a private folder, and the operator is told once.
// Called before anything reads the settings.
void AvoidIrregularSettingsFile();
QString GetDefaultAddressName();
QString GetDefaultAddress();
// File name without folder and extension; the extension without its point;
// name, a point and the extension (the point also without an extension).
QString ExExtractFileName(const std::string& path);
QString ExExtractFileExt(const std::string& path);
QString ExExtractFullFileName(const std::string& path);

// The special folder, or empty when it cannot be found.
QString GetSpecialFolderPath(ESpecialFolder folder);
// 0 when the target is usable afterwards, 1 when a needed copy failed. A
// missing target is copied from the default; a ".xml" target (the address
// book, held to its caps) that does not load is reported with why and where
// it was kept, kept beside under FreeAsideName (never over an earlier file)
// and replaced by the default; one that cannot be moved aside is left as it
// is (said, and 1). One over a cap of the address book is said so and kept
// the same way.
int RestoreUserFile(const QString& target, const QString& defaultFile);
// The first of "<name>.bad", "<name>.bad.1", ... beside path (its name
// without the last extension) that no entry holds (a link, even one to
// nothing, holds its name); empty when none is free.
QString FreeAsideName(const QString& path);
// 0 when the folder exists or was made (one level; a missing special folder
// above it is made too), 1 otherwise.
int CreateDirIfMissing(const QString& folder);
// "%0" .. "%4" filled as by the component package's FormatString.
std::wstring FormatNumbered(const wchar_t* format, const wchar_t* a0 = nullptr, const wchar_t* a1 = nullptr,
                            const wchar_t* a2 = nullptr, const wchar_t* a3 = nullptr,
                            const wchar_t* a4 = nullptr);
