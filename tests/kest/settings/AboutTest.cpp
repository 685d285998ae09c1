// The About box on the control program's own file: texts, version and build
// as readelf reads the version block, the identification code, the mail link
// reaching the desktop's mail handler, and Ctrl+Alt+B.
#include "settings/About.h"

#include "UrlRecorder.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "hash/CalcHash.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A text of the version block as readelf prints the section.
std::string AboutVersionValue(const std::string& file, const std::string& key) {
    std::string out;
    p9ktest::RunCommand("readelf -p .p9k_version " + p9ktest::ShellQuote(file), &out);
    // The first match counts. "FileVersion=" does not occur within "ProductVersion=", so the two
    // keys cannot be mistaken for each other.
    const std::string marker = key + "=";
    const size_t at = out.find(marker);
    // A missing key gives an empty string, which the caller has to check for.
    if (at == std::string::npos)
        return {};
    // The value runs to the first backslash or line end, so "FileVersion=1.2" at the end of a line
    // gives "1.2". With neither found, end is npos and substr takes the rest of the output.
    const size_t end = out.find_first_of("\\\n", at);
    return out.substr(at + marker.size(), end - at - marker.size());
}

std::string AboutProgramFile() {
    return std::string(P9K_BIN_DIR) + "/Kest.dat";
}

} // namespace

// The expected version and build are read from the program file by another tool, so a new version
// needs no change here.
TEST(AboutForm, TextsVersionBuildAndCode) {
    const std::string program = AboutProgramFile();
    ASSERT_TRUE(p9ktest::FileExists(program));
    const std::string version = AboutVersionValue(program, "ProductVersion");
    const std::string build = AboutVersionValue(program, "FileVersion");
    // An empty version would let a label holding only the word before it pass.
    ASSERT_FALSE(version.empty());
    TAboutForm about(nullptr, QString::fromStdString(program));
    about.FillVersionTexts();
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("О программе"));
    EXPECT_EQ(about.Label2->text(), QString::fromUtf8("Программа управления векторным генератором сигналов"));
    EXPECT_EQ(about.LabelVersion->text(), QString::fromUtf8("Версия ") + QString::fromStdString(version));
    EXPECT_EQ(about.BuildLabel->text(), QString::fromUtf8("Сборка ") + QString::fromStdString(build));
    // Zeroed so that fromLatin1, which reads up to a null byte, finds an end after a code of up to
    // 13 characters.
    char code[14] = {};
    ASSERT_EQ(CalcHash(program.c_str(), code), 0);
    EXPECT_EQ(about.HashLabel->text(),
              QString::fromUtf8("Идентификационные данные: ") + QString::fromLatin1(code));
    // The visibility checks have to follow show(), because isVisible() is false for a child of a
    // window not yet shown. The code label has its text by now but stays hidden.
    about.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_FALSE(about.HashLabel->isVisible());
    EXPECT_TRUE(about.Image_Kest->isVisible());
    EXPECT_FALSE(about.Image_P9K->isVisible());
    // Ctrl+Alt+B hides the build, a second time shows it.
    for (bool visible : {false, true}) {
        QTest::keyClick(&about, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(about.BuildLabel->isVisible(), visible);
    }
}

TEST(AboutForm, MailLabelOpensTheMailLinkWithItsSubject) {
    const std::string program = AboutProgramFile();
    TAboutForm about(nullptr, QString::fromStdString(program));
    about.FillVersionTexts();
    about.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&about));
    // The recorder must be in place before the click, whose link is then read from its Urls.
    UrlRecorder mail(QStringLiteral("mailto"));
    QTest::mouseClick(about.LabelMail, Qt::LeftButton);
    // Stops here unless exactly one link came, since the first element is read next.
    ASSERT_EQ(mail.Urls.size(), 1u);
    const QUrl url = mail.Urls[0];
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("support@torvel.example"));
    // Decoded before comparing, so the space in the subject matches however the link encodes it.
    EXPECT_EQ(url.query(QUrl::FullyDecoded),
              QStringLiteral("subject=Kest ") +
                  QString::fromStdString(AboutVersionValue(program, "FileVersion")));
    UrlRecorder web(QStringLiteral("https"));
    QTest::mouseClick(about.LabelURL, Qt::LeftButton);
    ASSERT_EQ(web.Urls.size(), 1u);
    EXPECT_EQ(web.Urls[0].host(), QStringLiteral("www.torvel.example"));
}
