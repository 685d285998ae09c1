#pragma once
// A read-only INI file that keeps its keys in file order, so that "the first
// key of a section" means the first key line as written (QSettings sorts them).
// Rules of the classic profile files: names of sections and keys compare
// without regard to case; a section named twice is read from its first
// occurrence; blanks round names and values are dropped, and one pair of
// matching quotes round a value too; ";" starts a comment line; lines before
// the first section are ignored. A line without "=" is a key without value:
// it is listed, and reading it gives the default.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

class CIniFile {
public:
    // The most a file may hold. A launcher configuration is a few short
    // lines; 64 KiB leaves room for comments and paths of the longest kind
    // (4 KiB) many times over, yet keeps a hostile file from costing more.
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    CIniFile() = default;
    // Reads the file; a missing, unreadable or refused file reads as empty.
    explicit CIniFile(const QString& fileName);

    // Reads the file in place of what was read before: 0; -1 when it cannot
    // be opened or read or is no regular file (errno tells which: EINVAL or
    // EISDIR for no regular file), never blocking on a FIFO;
    // Torvel::kFileTooLarge when it holds more than kMaxFileBytes, told by
    // its size before a byte is read. Nothing of a refused file is kept.
    int Read(const QString& fileName);

    // The text of a file: UTF-8 (with or without byte-order mark), or code
    // page 1251 when the bytes are no valid UTF-8.
    void Parse(const QByteArray& bytes);

    // Key names of the section in file order; empty when it is missing.
    QStringList ReadSection(const QString& section) const;
    // The value of the key; def when the section or key is missing or the key has no value.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;

private:
    struct SKey {
        QString name;
        std::optional<QString> value;
    };
    struct SSection {
        QString name;
        std::vector<SKey> keys;
    };
    const SSection* FindSection(const QString& section) const;

    std::vector<SSection> m_sections;
};
