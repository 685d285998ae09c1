// The order-keeping INI reader behind "Launcher.cfg": key order as written,
// and the rules of classic profile files.
#include "config/IniFile.h"

#include "TestFiles.h"
#include "core/AtomicFile.h"

#include <gtest/gtest.h>

namespace {

struct SIniCase {
    const char* what;
    QByteArray text;
    const char* section;
    QStringList keys;       // ReadSection, in order
    const char* firstValue; // ReadString of the first key with default "<def>"
};

const SIniCase kCases[] = {
    {"keys in file order, not sorted",
     "[File]\nzeta=Z.dat\nalpha=A.dat\n",
     "File",
     {"zeta", "alpha"},
     "Z.dat"},
    {"section names without regard to case", "[file]\n  Name = Other.dat  \n", "FILE", {"Name"}, "Other.dat"},
    {"comments and blank lines", "; top\n\n[File]\n; note\n\n\tk=v\n", "File", {"k"}, "v"},
    {"double quotes round a value", "[File]\nk=\"two words.dat\"\n", "File", {"k"}, "two words.dat"},
    {"single quotes round a value", "[File]\nk='a.dat'\n", "File", {"k"}, "a.dat"},
    {"an unmatched quote stays", "[File]\nk=\"a.dat\n", "File", {"k"}, "\"a.dat"},
    {"an empty value", "[File]\nk=\nm=x\n", "File", {"k", "m"}, ""},
    {"value with '=' in it", "[Version]\nv=a=b\n", "Version", {"v"}, "a=b"},
    {"missing section", "[Other]\nk=v\n", "File", {}, "<def>"},
    {"section without keys", "[File]\n[Version]\nv=1.2\n", "File", {}, "<def>"},
    {"first occurrence of a repeated section", "[File]\na=1\n[X]\n[File]\nb=2\n", "File", {"a"}, "1"},
    {"CR LF line ends", "[File]\r\nk=v\r\n", "File", {"k"}, "v"},
    {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[File]\nk=Кест.dat\n", "File", {"k"}, "Кест.dat"},
    {"code page 1251 when not UTF-8", "[File]\nk=\xCA\xE5\xF1\xF2.dat\n", "File", {"k"}, "Кест.dat"},
    {"a line without '=' is a key without value",
     "[File]\ngarbage\nk=v\n",
     "File",
     {"garbage", "k"},
     "<def>"},
    {"lines before the first section", "k=v\n[File]\n", "File", {}, "<def>"},
    {"a key without name is dropped", "[File]\n=x\nk=v\n", "File", {"k"}, "v"},
    {"unterminated section header", "[File\nk=v\n", "File", {"k"}, "v"},
    {"empty file", "", "File", {}, "<def>"},
};

} // namespace

TEST(CIniFile, FirstKeyAndValueOfASection) {
    for (const SIniCase& c : kCases) {
        SCOPED_TRACE(c.what);
        CIniFile ini;
        ini.Parse(c.text);
        const QStringList keys = ini.ReadSection(QString::fromUtf8(c.section));
        EXPECT_EQ(keys, c.keys);
        const QString first = keys.isEmpty() ? QStringLiteral("none") : keys.front();
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), first, QStringLiteral("<def>")),
                  QString::fromUtf8(c.firstValue));
    }
}

TEST(CIniFile, KeysCompareWithoutRegardToCaseAndTheFirstCounts) {
    CIniFile ini;
    ini.Parse("[File]\nName=one\nNAME=two\nother=three\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("file"), QStringLiteral("name"), QString()),
              QStringLiteral("one"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("File"), QStringLiteral("missing"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST(CIniFile, ReadsAFileAndAMissingFileAsEmpty) {
    p9ktest::TempFolder dir;
    const std::string path = dir.File("Launcher.cfg");
    ASSERT_TRUE(p9ktest::WriteFile(path, "[Version]\nv=7.1\n"));
    const CIniFile ini(QString::fromStdString(path));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Version"), QStringLiteral("v"), QString()),
              QStringLiteral("7.1"));
    const CIniFile none(QString::fromStdString(dir.File("missing.cfg")));
    EXPECT_TRUE(none.ReadSection(QStringLiteral("Version")).isEmpty());
}

// A file of up to 64 KiB is read; a larger one is refused by its size and
// leaves nothing of what was read before.
TEST(CIniFile, FilesOverTheCapAreRefusedAndLeaveNothing) {
    p9ktest::TempFolder dir;
    const std::string head = "[Version]\nv=7.1\n";
    struct SCase {
        size_t size;
        int result;
        const char* version;
    };
    const SCase cases[] = {{64 * 1024, 0, "7.1"}, {64 * 1024 + 1, Torvel::kFileTooLarge, ""}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = dir.File("Launcher.cfg");
        ASSERT_TRUE(p9ktest::WriteFile(path, head + std::string(c.size - head.size(), ';')));
        CIniFile ini;
        ini.Parse("[Version]\nold=1\n");
        EXPECT_EQ(ini.Read(QString::fromStdString(path)), c.result);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Version"), QStringLiteral("v"), QString()),
                  QString::fromLatin1(c.version));
        EXPECT_EQ(ini.ReadSection(QStringLiteral("Version")).isEmpty(), c.result != 0);
    }
}
