// Version blocks: what the build embeds in each deliverable, and the reader
// on files made with objcopy.
#include "TestPaths.h"
#include "core/ProgramInfo.h"
#include "TestFiles.h"
#include "core/VersionBlock.h"

#include <gtest/gtest.h>

using p9ktest::TempFolder;

namespace {

const std::string kProgramInfoBin = P9K_BIN_DIR;

// A copy of a small ELF program with the given block as its version section.
std::string WithBlock(const TempFolder& dir, const std::string& name, const std::string& block) {
    // Two files land in the folder: the raw block as name.block, fed to objcopy, and the finished
    // library under the plain name. Names must therefore differ between calls that share a folder.
    const std::string blockFile = dir.File(name + ".block"), out = dir.File(name);
    p9ktest::WriteFile(blockFile, block);
    const std::string cmd = "objcopy --add-section .p9k_version=" + p9ktest::ShellQuote(blockFile) + " " +
                            p9ktest::ShellQuote(std::string(P9K_FAKES_DIR) + "/libfakevisapartial.so") + " " +
                            p9ktest::ShellQuote(out);
    // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function
    // returning void. After a failure the path is still returned and the caller's checks fail too.
    EXPECT_EQ(p9ktest::RunCommand(cmd + " 2>&1"), 0);
    return out;
}

} // namespace

TEST(CProgramInfo, ReadsTheBlockTheBuildEmbedded) {
    const std::string lib = kProgramInfoBin + "/libTorvelCommon.so";
    CProgramInfo info;
    EXPECT_TRUE(info.OpenInfo(QString::fromStdString(lib)));
    EXPECT_EQ(info.GetProductName(), QStringLiteral("Kest"));
    EXPECT_FALSE(info.GetDescription().isEmpty());
    // The reader puts this text in place of a value the block does not hold, so a description that
    // is merely not empty would prove nothing.
    EXPECT_NE(info.GetDescription(), QStringLiteral("Н/Д"));
    // Three dots mean four numbers, the form that the comparison with fileVersion below rebuilds.
    EXPECT_TRUE(info.GetVersion().count(QLatin1Char('.')) == 3) << info.GetVersion().toStdString();
    EXPECT_EQ(info.GetProductVersion(), info.GetVersion());
    EXPECT_EQ(info.GetValue(QStringLiteral("CompanyName")), QStringLiteral("Torvel"));
    // readelf shows the same texts in the section.
    if (p9ktest::HaveProgram("readelf")) {
        std::string dump;
        ASSERT_EQ(p9ktest::RunCommand("readelf -p .p9k_version " + p9ktest::ShellQuote(lib), &dump), 0);
        EXPECT_NE(dump.find("FileVersion=" + info.GetVersion().toStdString()), std::string::npos) << dump;
        // readelf escapes the Cyrillic description; the ASCII texts compare as they are.
        EXPECT_NE(dump.find("ProductName=" + info.GetProductName().toStdString()), std::string::npos) << dump;
        EXPECT_NE(dump.find("CompanyName=Torvel"), std::string::npos) << dump;
    }
    Torvel::SVersionBlock block;
    // Reads the same library without CProgramInfo. The four numbers of the block are kept apart
    // from the FileVersion text, so joining them with dots checks that the build wrote both from
    // the same version.
    ASSERT_TRUE(Torvel::ReadVersionBlock(lib, block));
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4")
                  .arg(block.fileVersion[0])
                  .arg(block.fileVersion[1])
                  .arg(block.fileVersion[2])
                  .arg(block.fileVersion[3]),
              info.GetVersion());
}

TEST(CProgramInfo, FileWithoutBlockKeepsTheValues) {
    TempFolder dir;
    CProgramInfo info;
    // OpenInfo answers true even for a file without a block and for a missing file, so its result
    // does not tell whether anything was read; the empty texts do.
    EXPECT_TRUE(info.OpenInfo(QString::fromStdString(std::string(P9K_FAKES_DIR) + "/libfakevisafull.so")));
    EXPECT_TRUE(info.OpenInfo(QString::fromStdString(dir.File("missing"))));
    EXPECT_TRUE(info.GetDescription().isEmpty());
    EXPECT_TRUE(info.GetValue(QStringLiteral("CompanyName")).isEmpty());
    ASSERT_TRUE(info.OpenInfo(QString::fromStdString(kProgramInfoBin + "/libTorvelCommon.so")));
    const QString name = info.GetProductName();
    // Opening a file without a block after a good one leaves the earlier texts in place. A caller
    // that reuses one object would see the previous file's product name here.
    info.OpenInfo(QString::fromStdString(std::string(P9K_FAKES_DIR) + "/libfakevisafull.so"));
    EXPECT_EQ(info.GetProductName(), name);
    info.Close();
    EXPECT_EQ(info.GetProductName(), name); // Close keeps the texts
    // GetValue looks in the tables of the block, which Close drops, unlike the product name, which
    // stays.
    EXPECT_TRUE(info.GetValue(QStringLiteral("CompanyName")).isEmpty());
}

TEST(CProgramInfo, TranslationsAndMissingNames) {
    if (!p9ktest::HaveProgram("objcopy"))
        GTEST_SKIP() << "objcopy not installed";
    TempFolder dir;
    // The block format in full: a header line, the list of translations, then a table in brackets
    // for each, holding name=value lines.
    const std::string one =
        WithBlock(dir, "one",
                  "P9KVERSION 1\nTranslation=041904E3\n[041904E3]\nFileDescription=Описание\n"
                  "FileVersion=2.3.4.5\nProductName=P\nProductVersion=2.3\n");
    // The second table leaves out LegalCopyright on purpose, and its other values differ from the
    // first table's, so the checks below show which table each getter used.
    const std::string two =
        WithBlock(dir, "two",
                  "P9KVERSION 1\nTranslation=041904E3 040904B0\n[041904E3]\nFileDescription=ru\n"
                  "LegalCopyright=c-ru\nFileVersion=1\nProductName=n\nProductVersion=v\n"
                  "[040904B0]\nFileDescription=en\nFileVersion=2\nProductName=n2\nProductVersion=v2\n");
    CProgramInfo info;
    info.OpenInfo(QString::fromStdString(one));
    EXPECT_EQ(info.GetDescription(), QStringLiteral("Описание"));
    EXPECT_EQ(info.GetVersion(), QStringLiteral("2.3.4.5"));
    // The block has no LegalCopyright line, so the getter gives the placeholder and not an empty
    // text.
    EXPECT_EQ(info.GetCopyright(), QStringLiteral("Н/Д"));
    EXPECT_EQ(info.GetProductName(), QStringLiteral("P"));
    EXPECT_EQ(info.GetProductVersion(), QStringLiteral("2.3"));
    info.OpenInfo(QString::fromStdString(two)); // the last translation decides
    EXPECT_EQ(info.GetDescription(), QStringLiteral("en"));
    EXPECT_EQ(info.GetCopyright(), QStringLiteral("Н/Д"));
    EXPECT_EQ(info.GetVersion(), QStringLiteral("2"));
    EXPECT_EQ(info.GetValue(QStringLiteral("LegalCopyright")), QStringLiteral("c-ru")); // under 041904E3
}

TEST(VersionBlock, ParserCases) {
    Torvel::SVersionBlock b;
    EXPECT_FALSE(Torvel::ParseVersionBlock("", b));
    // A well-formed value line is not enough: without the P9KVERSION header the text is refused.
    EXPECT_FALSE(Torvel::ParseVersionBlock("FileVersion=1\n", b));
    // CR LF line ends, a bad number line, a line without "=", zero padding at the end.
    const std::string text = std::string("P9KVERSION 1\r\nFileVersionNumbers=1.2.3.4\r\n"
                                         "ProductVersionNumbers=bad\nTranslation= a  b \n"
                                         "no equals sign\n[a]\n k = v \n") +
                             std::string(3, '\0');
    ASSERT_TRUE(Torvel::ParseVersionBlock(text, b));
    EXPECT_EQ(b.fileVersion[3], 4u);
    // The unreadable number line does not fail the parse; the numbers stay zero.
    EXPECT_EQ(b.productVersion[0], 0u);
    // The list is split at runs of blanks, with those at the ends dropped: " a  b " gives two
    // names and no empty ones.
    EXPECT_EQ(b.translations, (std::vector<std::string>{"a", "b"}));
    // Blanks around both the name and the value are trimmed, so " k = v " is found under "k".
    EXPECT_EQ(b.tables["a"]["k"], "v");
    std::string section;
    EXPECT_FALSE(Torvel::FindElfSection("", ".p9k_version", section));
    // Only the four magic bytes, so the file ends before the rest of its ELF header. The literal
    // is split in two because E is a hex digit and would otherwise be read as part of the \x7f
    // escape.
    EXPECT_FALSE(Torvel::FindElfSection(std::string("\x7f"
                                                    "ELF",
                                                    4),
                                        ".p9k_version", section));
    EXPECT_FALSE(Torvel::FindElfSection(p9ktest::ReadFile(std::string(P9K_FAKES_DIR) + "/libfakevisafull.so"),
                                        ".p9k_version", section));
    // The same file does yield .text, so the refusal above comes from the absent section and not
    // from a file that could not be read or parsed.
    EXPECT_TRUE(Torvel::FindElfSection(p9ktest::ReadFile(std::string(P9K_FAKES_DIR) + "/libfakevisafull.so"),
                                       ".text", section));
}
