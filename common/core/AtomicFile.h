#pragma once
// Files are never written in place: the data goes to a new temporary file in
// the target's folder, is flushed to disk and renamed over the target, so a
// failure at any point leaves the old file as it was.
#include "core/LargeBlockAllocator.h"

#include <QString>
#include <cstddef>
#include <string>

class QFile;

namespace Torvel {

// The permissions of a written file.
struct SFileMode {
    // A new target's permissions (the umask applies) ...
    unsigned Mode = 0666;
    // ... or, when set, every target's, exactly: an existing one's are replaced.
    bool Force = false;
    // With Force, the group the file is given (-1: the writer's own).
    long Group = -1;
};

// 0 when the target holds data; -1 on any failure (errno tells why), the
// target then untouched. A symbolic link is written through: the file it
// names gets the data, the link stays. An existing target keeps its
// permissions unless mode forces them, its group unless mode forces one,
// its owner and its other names (hard links); the temporary file has them
// before any data goes in. Where a rename cannot keep them (another owner,
// a group the writer is no member of, other links), the data is written
// into the file itself after its old bytes were copied aside beside it; a
// failed write puts them back (the copy stays, and the failure names it,
// only when even that fails). Refused, with
// nothing written: a target that is no regular file (EISDIR, EINVAL), one
// its owner made read-only or the writer may not write, or a folder so
// (EACCES, checked by the mode bits too, as root writes anything; EROFS on a
// read-only file system), a target another process holds a lock on (a POSIX
// or open-file lock, or an flock, shared or exclusive) or an office program's lock file
// ".~lock.<name>#" stands beside (EBUSY). Temporary files of the target left
// behind by a writer that died are removed first; a name too long to add a
// temporary suffix to gets shorter temporary names. failedPath (may be null)
// names on failure what the failure concerns: the file, its folder, or the
// lock file.
[[nodiscard]] int WriteFileAtomic(const QString& path, const std::string& data, const SFileMode& mode = {},
                                  QString* failedPath = nullptr);
// "<reason>: <path>", the line of a failure message that names the file a
// save or read failed on and why (the text of errno value err, in the
// user's language; a FIFO or a device refused with EINVAL is said to be no
// regular file); the path alone when err is 0.
QString FileFailureText(int err, const QString& path);
// The reason of that line alone.
QString FileFailureReason(int err, const QString& path);
// The line of a refused whole-file read (ReadWholeFile's result and the errno
// it left) naming the file and why: one larger than maxBytes, the cap of its
// kind, by that cap; otherwise as FileFailureText tells it.
QString FileReadFailureText(int readResult, int err, const QString& path, size_t maxBytes);
// The whole regular file into data: 0; -1 when it cannot be opened or read,
// or is no regular file (a folder, a device, a FIFO); kFileTooLarge (errno
// EFBIG) when it holds more than maxBytes, told by its size before a byte
// is read (a file that grows while it is read is cut off at maxBytes + 1).
// data is empty on every failure.
constexpr int kFileTooLarge = -2;
[[nodiscard]] int ReadWholeFile(const QString& path, std::string& data, size_t maxBytes);
// A file's bytes held in large pages when the file is large (see
// CLargeBlockAllocator): for files of several megabytes read and let go.
using CFileBytes = std::basic_string<char, std::char_traits<char>, CLargeBlockAllocator<char>>;
// The same read into such a string, straight into its place.
[[nodiscard]] int ReadWholeFile(const QString& path, CFileBytes& data, size_t maxBytes);
// Opens path for reading only when it is a regular file, checked without
// blocking on the way (a FIFO without a writer would block the open for
// ever): the descriptor, or -1 (errno EISDIR for a folder, EINVAL for any
// other file that is no regular one).
[[nodiscard]] int OpenRegularFile(const QString& path);
// The same into file (read-only; its name is the path); false when it is no
// regular file or cannot be opened.
[[nodiscard]] bool OpenRegularFile(QFile& file);

} // namespace Torvel
