#pragma once
// Small helpers for tests that touch files or run peer programs.
#include <string>

namespace p9ktest {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    // Path of a file in the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

bool WriteFile(const std::string& path, const std::string& data);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The text n times over (a file of many like lines).
std::string Repeated(const std::string& text, size_t n);

// Runs a shell command; its standard output in out. The exit status (-1 when
// it could not be started).
int RunCommand(const std::string& command, std::string* out = nullptr);
// Quotes a text for the shell.
std::string ShellQuote(const std::string& s);
// Whether a program can be started (found on PATH).
bool HaveProgram(const std::string& name);
// Whether another open of the file could take its advisory lock (flock) now;
// false also when the file cannot be opened.
bool LockIsFree(const std::string& path);

} // namespace p9ktest
