/*
 * Turns the bytes of a small configuration file into an ordered list of sections and keys and
 * answers look-ups on it. Read loads the bytes under a size cap and hands them to Parse, which
 * decodes the text, walks it line by line and fills m_sections. ReadSection and ReadString search
 * that list from the front through FindSection, so a key repeated within a section gives the value
 * of its first line.
 */
#include "config/IniFile.h"

#include "core/AtomicFile.h"
#include "text/TextFunctions.h"

#include <QStringDecoder>
#include <string>

namespace {

QString Decode(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the bytes count as an error too, instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? AtoU(bytes) : text;
}

QString TrimBlanks(const QString& s) {
    return TrimChars(s, QStringLiteral(" \t\r"));
}

QString Unquote(const QString& v) {
    // Two characters at least, so a lone quote stays as it is. "a b" in quotes gives a b; a value
    // opened with " and closed with ' is left whole.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

CIniFile::CIniFile(const QString& fileName) {
    Read(fileName);
}

int CIniFile::Read(const QString& fileName) {
    // Cleared before reading, so a failed read leaves an empty list and not the previous file's.
    m_sections.clear();
    std::string bytes;
    const int result = Torvel::ReadWholeFile(fileName, bytes, kMaxFileBytes);
    if (result == 0)
        Parse(QByteArray::fromStdString(bytes));
    return result;
}

void CIniFile::Parse(const QByteArray& bytes) {
    m_sections.clear();
    SSection* current = nullptr;
    const QString text = Decode(bytes);
    for (const QString& raw : text.split(u'\n')) {
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            // For "[File]" close is 5 and mid(1, 4) gives File; without a "]" the length -1 takes
            // the rest of the line.
            const QString name = TrimBlanks(line.mid(1, close < 0 ? -1 : close - 1));
            // A repeated section is skipped: its first occurrence counts.
            current = nullptr;
            if (!FindSection(name)) {
                m_sections.push_back({name, {}});
                // The pointer is taken anew after every push_back, which may move the sections in
                // memory.
                current = &m_sections.back();
            }
            continue;
        }
        if (!current)
            continue;
        // The first "=" splits, so a=b=c is key a with value b=c.
        const qsizetype eq = line.indexOf(u'=');
        SKey key;
        if (eq < 0) {
            key.name = line;
        } else {
            key.name = TrimBlanks(line.left(eq));
            key.value = Unquote(TrimBlanks(line.mid(eq + 1)));
        }
        if (!key.name.isEmpty())
            current->keys.push_back(std::move(key));
    }
}

const CIniFile::SSection* CIniFile::FindSection(const QString& section) const {
    for (const SSection& s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QStringList CIniFile::ReadSection(const QString& section) const {
    QStringList names;
    if (const SSection* s = FindSection(section))
        for (const SKey& k : s->keys)
            names << k.name;
    return names;
}

// A key written with nothing after its "=" has an empty value, which is returned as such; def is
// for a key line without "=".
QString CIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    if (const SSection* s = FindSection(section))
        for (const SKey& k : s->keys)
            if (k.name.compare(key, Qt::CaseInsensitive) == 0)
                return k.value ? *k.value : def;
    return def;
}
