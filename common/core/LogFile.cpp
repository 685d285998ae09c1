/*
 * Keeps a text log that grows by appending. The constructor trims the existing file to its last
 * bytes, opens it and writes a start line; the destructor writes a stop line. The AddString and
 * AddDateTimeString overloads put a stamp before the text and hand it to Write, which stores it as
 * UTF-8. These entries begin with a line break instead of ending with one. When trimming or
 * opening fails, an error box is shown and the stream stays closed, so later text is dropped.
 */
#include "core/LogFile.h"

#include "core/AtomicFile.h"
#include "text/FormatString.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct Now {
    struct tm tm;
    int hundredths;
};

Now Current() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    Now n;
    localtime_r(&tv.tv_sec, &n.tm);
    // Microseconds run from 0 to 999999, so this stays within 0 to 99 and fits the two digits of
    // the stamp.
    n.hundredths = static_cast<int>(tv.tv_usec / 10000);
    return n;
}

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Keeps the last limit bytes. The cut copy is written to a temporary file and
// renamed over the log, so an interruption at any point leaves a whole log.
// A "_old" file left by an older program's interrupted rotation holds the log
// itself when the log is gone: it is put back first; otherwise it is left alone.
int CutToLimit(const QString& path, long long limit) {
    const std::string p = path.toStdString();
    const std::string old = p + "_old";
    if (!Exists(p) && Exists(old) && ::rename(old.c_str(), p.c_str()) != 0)
        return -1;
    struct stat st;
    // A log that does not exist yet counts as success: there is nothing to cut and the constructor
    // creates it.
    if (::stat(p.c_str(), &st) != 0 || st.st_size <= limit)
        return 0;
    // Only the part that is kept is read, however large the log has grown.
    const int fd = Torvel::OpenRegularFile(path);
    if (fd < 0)
        return -1;
    // The size is taken again from the open descriptor, since the log may have changed after the
    // check by path.
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        ::close(fd);
        return -1;
    }
    const long long keep = std::min<long long>(limit, now.st_size);
    std::string data(static_cast<size_t>(std::max<long long>(keep, 0)), '\0');
    size_t done = 0;
    while (done < data.size()) {
        // Reads from the end part of the file: with 1000 bytes and a limit of 300 it starts at
        // offset 700, and after a short read of 100 it goes on at 800.
        const ssize_t n = ::pread(fd, data.data() + done, data.size() - done,
                                  static_cast<off_t>(now.st_size - keep + static_cast<long long>(done)));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // A tail that could not be read whole is not written back, so the existing log stays as it
    // was.
    if (done != data.size())
        return -1;
    return Torvel::WriteFileAtomic(path, data);
}

} // namespace

QString CLogFile::GetTimeStamp() {
    const Now n = Current();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d:%02d:%02d(%02d)", n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec,
                  n.hundredths);
    return QString::fromLatin1(buf);
}

QString CLogFile::GetDateStamp() {
    const Now n = Current();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%d", n.tm.tm_mday, n.tm.tm_mon + 1, n.tm.tm_year + 1900);
    return QString::fromLatin1(buf);
}

CLogFile::CLogFile(const QString& path, int limit) : m_pStream(std::make_unique<std::ofstream>()) {
    const std::string p = path.toStdString();
    int err = 0;
    // A limit of zero or less leaves the log uncut.
    if (limit > 0 && CutToLimit(path, limit) != 0)
        err = errno;
    if (!err) {
        // Opened only after the cut, which renames a new file over the path; a stream opened
        // earlier would go on writing to the replaced one.
        m_pStream->open(p, std::ios::binary | std::ios::out | std::ios::app);
        if (!m_pStream->is_open())
            err = errno ? errno : EIO;
    }
    if (err || !m_pStream->is_open()) {
        if (m_pStream->is_open())
            m_pStream->close();
        KelMessageBox(nullptr,
                      FormatString(_("Ошибка при создании файла журнала:\n%0"),
                                   QString::fromLocal8Bit(std::strerror(err))),
                      _("Ошибка"), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    const QString dashes(19, QLatin1Char('-'));
    Write(QStringLiteral("\n\n") + dashes + QLatin1Char(' ') + _("Старт") + QLatin1Char(' ') +
          GetDateStamp() + QStringLiteral(" [") + GetTimeStamp() + QStringLiteral("] ") + dashes);
}

CLogFile::~CLogFile() {
    if (IsOpen()) {
        const QString dashes(28, QLatin1Char('-'));
        Write(QStringLiteral("\n") + dashes + QLatin1Char(' ') + _("Стоп") + QLatin1Char(' ') + dashes);
        m_pStream->close();
    }
}

void CLogFile::Write(const QString& text) {
    if (!IsOpen())
        return;
    const QByteArray bytes = text.toUtf8();
    m_pStream->write(bytes.constData(), bytes.size());
    // Flushed at every write, so that text already logged does not sit in the stream's buffer if
    // the program crashes.
    m_pStream->flush();
}

void CLogFile::AddString(const QString& text) {
    // Only a null string is skipped; an empty one still writes a line with its time stamp.
    if (!text.isNull())
        Write(QStringLiteral("\n[") + GetTimeStamp() + QStringLiteral("] ") + text);
}

void CLogFile::AddString(const wchar_t* text) {
    if (text)
        AddString(QString::fromWCharArray(text));
}

void CLogFile::AddDateTimeString(const QString& text) {
    if (!text.isNull())
        Write(QStringLiteral("\n") + GetDateStamp() + QStringLiteral(" [") + GetTimeStamp() +
              QStringLiteral("] ") + text);
}

void CLogFile::AddDateTimeString(const wchar_t* text) {
    if (text)
        AddDateTimeString(QString::fromWCharArray(text));
}

void CLogFile::Flush() {
    if (IsOpen())
        m_pStream->flush();
}
