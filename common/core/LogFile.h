#pragma once
// A text log: LF-separated UTF-8 records appended at each start, between a
// start banner ("Старт", date and time) and a stop banner ("Стоп"). With a
// size limit, a longer file is first cut down to its last limit bytes.
#include <QString>
#include <fstream>
#include <memory>

class CLogFile {
public:
    // Opens or creates the log; a file that cannot be opened is reported in
    // an error box and the object stays closed (writes do nothing). A limit of
    // 0 or less means no limit.
    CLogFile(const QString& path, int limit);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // "\n[time] text"; nothing for a null text. Flushed at once.
    void AddString(const QString& text);
    void AddString(const wchar_t* text);
    // "\ndate [time] text"; nothing for a null text. Flushed at once.
    void AddDateTimeString(const QString& text);
    void AddDateTimeString(const wchar_t* text);
    void Flush();
    bool IsOpen() const { return m_pStream && m_pStream->is_open(); }

    // " 9:05:07(33)" and "28:03:2026" for the current moment.
    static QString GetTimeStamp();
    static QString GetDateStamp();

    // The stream itself, for writing directly (UTF-8 bytes).
    operator std::ofstream&() { return *m_pStream; }

private:
    void Write(const QString& text);

    std::unique_ptr<std::ofstream> m_pStream;
};
