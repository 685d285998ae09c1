#pragma once
// A compiled help file read through chmlib: its members by path and the
// context map that turns a help context number into a page.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct chmFile;

// The context map of a help file: "#IVB" holds its length in bytes, then
// pairs of little-endian 32-bit numbers (context, offset into "#STRINGS"),
// "#STRINGS" NUL-terminated paths. Pairs past either end are skipped.
std::map<uint32_t, std::string> ReadContextMap(std::string_view ivb, std::string_view strings);

class CChmFile {
public:
    // A file that cannot be read whole without a fault stays closed.
    explicit CChmFile(const QString& path);
    ~CChmFile();
    CChmFile(const CChmFile&) = delete;
    CChmFile& operator=(const CChmFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    QString Path() const { return m_path; }
    // A member's bytes by its path ("/main.htm"); false when there is none.
    [[nodiscard]] bool Read(const std::string& member, QByteArray& data) const;
    // Paths of the normal files (pages and pictures).
    const std::vector<std::string>& Members() const { return m_members; }
    // The page a context number opens; empty when the number is not mapped.
    // A mapped path naming no member stands for the member it ends with
    // (compilers may store the source path).
    std::string ContextPage(uint32_t context) const;

private:
    chmFile* m_file = nullptr;
    QString m_path;
    std::vector<std::string> m_members;
    std::map<uint32_t, std::string> m_map;
};
