#pragma once
// Files are never written in place: the data goes to a new temporary file in
// the target's folder, is flushed to disk and renamed over the target, so a
// failure at any point leaves the old file as it was.
#include <QString>
#include <string>

namespace Torvel {

// 0 when the target holds data; -1 on any failure (errno tells why), the
// target then untouched. An existing target keeps its permissions.
int WriteFileAtomic(const QString& path, const std::string& data);
// The whole regular file into data: 0, or -1 when it cannot be opened or
// read, or is no regular file (a folder, a device).
int ReadWholeFile(const QString& path, std::string& data);

} // namespace Torvel
