// The log file: banners, entries, the size limit and its rotation.
#include "core/KelMessageBox.h"
#include "core/LogFile.h"
#include "PromptScript.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using p9ktest::ReadFile;
using p9ktest::TempFolder;
using p9ktest::WriteFile;

namespace {
// Two line feeds, then the word, the date stamp and the bracketed time. The stamps come from the
// clock, so the pattern fixes their shape and not their value; "[ \d]\d" lets a one-digit hour be
// padded with a blank.
const QString kStart = QStringLiteral("\n\n------------------- Старт \\d\\d:\\d\\d:\\d{4} \\[[ "
                                      "\\d]\\d:\\d\\d:\\d\\d\\(\\d\\d\\)\\] -------------------");
const QString kStop = QStringLiteral("\n---------------------------- Стоп ----------------------------");
const QString kTime = QStringLiteral("\\[[ \\d]\\d:\\d\\d:\\d\\d\\(\\d\\d\\)\\] ");

// The pattern must cover the whole text: \A and \z tie it to both ends, and unlike "$", \z does
// not forgive a line feed left at the end.
bool Matches(const std::string& text, const QString& pattern) {
    return QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z"))
        .match(QString::fromStdString(text))
        .hasMatch();
}

// Byte i is the digit i % 10, so Digits(12) is "012345678901" and a cut one byte off shows.
std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('0' + i % 10);
    return s;
}
} // namespace

TEST(CLogFile, BannersAndEntries) {
    TempFolder dir;
    const std::string path = dir.File("kest.log");
    {
        // The inner block ends the log's life before the last check, since closing is what writes
        // the stop banner.
        CLogFile log(QString::fromStdString(path), 0);
        ASSERT_TRUE(log.IsOpen());
        EXPECT_TRUE(Matches(ReadFile(path), kStart)); // flushed at once
        // Empty and null texts add nothing, not even a line feed or a stamp.
        log.AddString(QString());
        log.AddString(static_cast<const wchar_t*>(nullptr));
        log.AddDateTimeString(QString());
        EXPECT_TRUE(Matches(ReadFile(path), kStart));
        log.AddString(QStringLiteral("abc"));
        EXPECT_TRUE(Matches(ReadFile(path), kStart + QStringLiteral("\n") + kTime + QStringLiteral("abc")));
        log.AddDateTimeString(L"где");
        // Text sent through the stream base gets no line feed or stamp of its own, so it lands
        // right behind the last entry.
        static_cast<std::ofstream&>(log) << "raw";
    }
    EXPECT_TRUE(Matches(ReadFile(path), kStart + QStringLiteral("\n") + kTime +
                                            QStringLiteral("abc\n\\d\\d:\\d\\d:\\d{4} ") + kTime +
                                            QStringLiteral("гдеraw") + kStop));
}

TEST(CLogFile, StampFormats) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[ \\d]\\d:\\d\\d:\\d\\d\\(\\d\\d\\)\\z"))
                    .match(CLogFile::GetTimeStamp())
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A\\d\\d:\\d\\d:\\d{4}\\z"))
                    .match(CLogFile::GetDateStamp())
                    .hasMatch());
}

TEST(CLogFile, SizeLimitKeepsTheLastBytes) {
    TempFolder dir;
    const std::string path = dir.File("a.log");
    const std::string body = Digits(5000);
    struct Case {
        int limit;
        std::string kept;
    };
    // Of 5000 bytes a limit of 1000 keeps those from 4000 on. Zero and negative limits cut
    // nothing, nor does a limit equal to the size or above it.
    const Case cases[] = {{1000, body.substr(4000)}, {0, body}, {-5, body}, {5000, body}, {6000, body}};
    for (const Case& c : cases) {
        WriteFile(path, body);
        { CLogFile log(QString::fromStdString(path), c.limit); }
        const std::string text = ReadFile(path);
        // This must stop the test first: substr throws when it starts past the end of the text.
        ASSERT_GE(text.size(), c.kept.size()) << c.limit;
        EXPECT_EQ(text.substr(0, c.kept.size()), c.kept) << c.limit;
        // The limit cuts what was there at opening; both banners come on top of the kept bytes, so
        // the file ends up larger than the limit.
        EXPECT_TRUE(Matches(text.substr(c.kept.size()), kStart + kStop)) << c.limit;
        EXPECT_FALSE(p9ktest::FileExists(path + "_old"));
    }
}

TEST(CLogFile, StaleOldFileLosesNothing) {
    TempFolder dir;
    const std::string path = dir.File("b.log");
    // A leftover next to a live log: the live log is cut as usual, the leftover untouched.
    WriteFile(path, Digits(3000));
    WriteFile(path + "_old", "leftover");
    { CLogFile log(QString::fromStdString(path), 1000); }
    EXPECT_EQ(ReadFile(path).substr(0, 1000), Digits(3000).substr(2000));
    EXPECT_EQ(ReadFile(path + "_old"), "leftover");
    // A rotation interrupted after the log was moved aside: the log comes back.
    std::remove(path.c_str());
    WriteFile(path + "_old", Digits(1500));
    { CLogFile log(QString::fromStdString(path), 1000); }
    // The 1500 bytes brought back are cut in the same opening, which leaves those from 500 on.
    EXPECT_EQ(ReadFile(path).substr(0, 1000), Digits(1500).substr(500));
    EXPECT_FALSE(p9ktest::FileExists(path + "_old"));
}

TEST(CLogFile, UnopenableFileIsReportedAndIgnored) {
    TempFolder dir;
    Torvel::PromptScript script;
    {
        CLogFile log(QString::fromStdString(dir.File("missing/folder/c.log")), 0);
        EXPECT_FALSE(log.IsOpen());
        // Adding to a log that did not open is harmless and silent: the count below is still one
        // box, the constructor's.
        log.AddString(QStringLiteral("lost"));
    }
    ASSERT_EQ(script.Count(), 1);
    EXPECT_TRUE(script.Last().text.startsWith(QStringLiteral("Ошибка при создании файла журнала:\n")));
    // The fixed beginning is 35 characters long with its line feed, so some detail must follow it.
    EXPECT_GT(script.Last().text.size(), 36);
    EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(script.Last().systemModal);
    EXPECT_FALSE(p9ktest::FileExists(dir.File("missing")));
}
