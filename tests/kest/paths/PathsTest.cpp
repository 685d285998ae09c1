/*
 * Checks how the per-user folders are found and created, how placeholders in paths are expanded
 * and folded back, how a damaged user file gives way to the default, and how file names and
 * numbered texts are handled. Tests that depend on HOME run in a fixture that swaps environment
 * variables before the body and puts them back afterwards; the others use their own temporary
 * folder or plain strings. The environment belongs to the whole process, so the fixture's tests
 * must not overlap with other threads reading it. Message boxes are read back from a PromptScript
 * created before the call under test.
 */
#include "paths/Paths.h"

#include "ImmutableFile.h"
#include "TestFiles.h"
#include "PromptScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// The per-user folders under a temporary HOME; the environment comes back
// at the end.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        // Save first, then unset: an inherited XDG value could lead the folders out of the
        // temporary home. The value is copied into a string because getenv's pointer need not
        // survive later changes to the environment.
        for (const char* name : kVars) {
            const char* v = std::getenv(name);
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", m_home.Path().c_str(), 1);
        home = QString::fromStdString(m_home.Path());
    }
    void TearDown() override {
        // A variable that was absent before is removed again, which is not the same as setting it
        // to an empty string.
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
    p9ktest::TempFolder m_home;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
    QString home;
};

} // namespace

TEST_F(TempHome, EveryFolderKind) {
    const QString app = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    // The last two rows, 8 and -1, are not folder kinds and must give an empty string.
    const std::pair<int, QString> kinds[] = {
        {edApplication, app},
        {edCompany, home + "/.config/Torvel"},
        {edConfig, home + "/.config/Torvel/Kest"},
        {edHelp, app + "/Help"},
        {edUser, home + "/Documents/Torvel Kest"},
        {edData, home + "/Documents/Torvel Kest/Data"},
        {edProfiles, home + "/.config/Torvel/Kest/profiles"},
        {edDefProfiles, home + "/.config/Torvel/Kest/defprofiles"},
        {8, QString()},
        {-1, QString()},
    };
    for (const auto& [kind, expected] : kinds)
        EXPECT_EQ(GetVQDir(kind), expected) << kind;
    EXPECT_EQ(GetConfigFileName(), home + "/.config/Torvel/Kest/config.xml");
    // The default comes from beside the program, not from HOME, so it stays reachable when the
    // user's folders do not exist yet.
    EXPECT_EQ(GetDefaultConfigFileName(), app + "/config/config.xml");
}

TEST_F(TempHome, WithoutAUsableHomeNoFolderLandsAtTheRoot) {
    const passwd* pw = getpwuid(getuid());
    // cleanPath drops a trailing slash, so that account + "/" below is a usable prefix; "/home/u/"
    // becomes "/home/u". A bare "/" stays and counts as no home at all.
    const QString account =
        pw && pw->pw_dir ? QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir)) : QString();
    for (const char* bad : {"", "/", "relative/home"}) {
        setenv("HOME", bad, 1);
        // edApplication and edHelp are left out because they follow the program's own location and
        // not HOME.
        for (int kind : {edCompany, edConfig, edUser, edData, edProfiles, edDefProfiles}) {
            const QString dir = GetVQDir(kind);
            // With an unusable HOME the folders move to the home in the account database; if that
            // is unusable too, the answer is empty.
            if (account.isEmpty() || account == "/") {
                EXPECT_TRUE(dir.isEmpty()) << kind;
            } else {
                EXPECT_TRUE(dir.startsWith(account + "/")) << bad << " " << kind << " " << dir.toStdString();
            }
            // Joining an empty or "/" base with "/.config/Torvel" would give an absolute path at
            // the root; this catches it.
            EXPECT_FALSE(dir.startsWith("/Torvel") || dir.startsWith("/.config") ||
                         dir.startsWith("/Documents"));
        }
    }
}

TEST_F(TempHome, FormatAndUnformatPathIgnoreCase) {
    EXPECT_EQ(FormatPath(QString()), QString());
    EXPECT_EQ(UnformatPath(QString()), QString());
    EXPECT_EQ(FormatPath("[CONFIG]/config.xml"), GetConfigFileName());
    EXPECT_EQ(FormatPath("[Application]/x;[help]/k.chm;[USER]/a;[profiles]/p;[defprofiles]/d"),
              GetVQDir(edApplication) + "/x;" + GetVQDir(edHelp) + "/k.chm;" + GetVQDir(edUser) + "/a;" +
                  GetVQDir(edProfiles) + "/p;" + GetVQDir(edDefProfiles) + "/d");
    // The defprofiles folder lies inside the config folder, so both prefixes match. The longer one
    // has to win, or the result would be "[config]/defprofiles/profile.p9p". The same holds for
    // help inside the application folder.
    EXPECT_EQ(UnformatPath(GetVQDir(edDefProfiles) + "/profile.p9p"), "[defprofiles]/profile.p9p");
    EXPECT_EQ(UnformatPath(GetVQDir(edDefProfiles).toUpper() + "/profile.p9p"), "[defprofiles]/profile.p9p");
    EXPECT_EQ(UnformatPath(GetVQDir(edProfiles) + "/a.p9p"), "[profiles]/a.p9p");
    EXPECT_EQ(UnformatPath(GetVQDir(edHelp) + "/Kest.chm"), "[help]/Kest.chm");
    // The data folder has no placeholder of its own here: a file in it folds to
    // "[user]/Data/x.wv".
    for (const char* text : {"[config]/config.xml", "[profiles]/p.p9p", "[defprofiles]/d.p9p",
                             "[user]/Data/x.wv", "[help]/Kest.chm", "[application]/default.p9p"}) {
        EXPECT_EQ(UnformatPath(FormatPath(U(text))), U(text));
        // Placeholders in capitals come back in their own spelling; the rest stays.
        const QString upper = U(text).toUpper();
        // For "[CONFIG]/CONFIG.XML" the bracket is at 7, so end is 8: "[config]" is expected from
        // the original text and "/CONFIG.XML" from the capitals.
        const qsizetype end = upper.indexOf(']') + 1;
        EXPECT_EQ(UnformatPath(FormatPath(upper)), U(text).left(end) + upper.mid(end));
    }
}

TEST(Paths, ReplaceStringIgnoresCaseAndInsertsUnchanged) {
    QString text = "Word and WORD and wOrD";
    ReplaceString(text, "word", "Слово");
    EXPECT_EQ(text, U("Слово and Слово and Слово"));
    QString same = "abc";
    // An empty search text matches at every position, so it must leave the string as it is.
    ReplaceString(same, "", "x");
    EXPECT_EQ(same, "abc");
    QString grows = "aA";
    ReplaceString(grows, "a", "aa"); // the replacement holds the searched text: still ends
    EXPECT_EQ(grows, "aaaa");
}

TEST_F(TempHome, AllocateUserProfilesMakesTheFoldersAndTheConfigFile) {
    // Both folders are absent at the start, so those found below were made by the call.
    ASSERT_FALSE(QFileInfo::exists(home + "/.config"));
    ASSERT_FALSE(QFileInfo::exists(home + "/Documents"));
    // The result is a failure flag: false means that everything is in place.
    EXPECT_FALSE(AllocateUserProfiles());
    for (int kind : {edCompany, edConfig, edDefProfiles, edProfiles, edUser})
        EXPECT_TRUE(QFileInfo(GetVQDir(kind)).isDir()) << kind;
    // The data folder is named by GetVQDir but not created here, so code that writes to it cannot
    // count on its presence.
    EXPECT_FALSE(QFileInfo::exists(GetVQDir(edData)));
    const std::string def = p9ktest::ReadFile(GetDefaultConfigFileName().toStdString());
    // Stops here if the default is empty, since comparing two empty texts below would prove
    // nothing.
    ASSERT_FALSE(def.empty());
    EXPECT_NE(def.find("<AddressList"), std::string::npos);
    EXPECT_EQ(p9ktest::ReadFile(GetConfigFileName().toStdString()), def);
    EXPECT_FALSE(AllocateUserProfiles()); // again: everything is there
    // A folder that cannot be made is a failure.
    QDir(GetVQDir(edProfiles)).removeRecursively();
    // A plain file now holds the folder's name, so the directory cannot be created.
    p9ktest::WriteFile(GetVQDir(edProfiles).toStdString(), "a file in the way");
    EXPECT_TRUE(AllocateUserProfiles());
}

TEST(Paths, RestoreUserFile) {
    p9ktest::TempFolder dir;
    Torvel::PromptScript prompts;
    const QString def = QString::fromStdString(dir.File("default.xml"));
    const QString target = QString::fromStdString(dir.File("config.xml"));
    const std::string good = "<Config><AddressList/></Config>";
    ASSERT_TRUE(p9ktest::WriteFile(def.toStdString(), good));

    // Missing: copied; with the default missing too: 1.
    EXPECT_EQ(RestoreUserFile(target, def), 0);
    EXPECT_EQ(p9ktest::ReadFile(target.toStdString()), good);
    EXPECT_EQ(RestoreUserFile(QString::fromStdString(dir.File("other.xml")), def + ".none"), 1);
    EXPECT_EQ(prompts.Count(), 0);

    // Damaged: one box naming the file, where its markup breaks and where it
    // was kept; the damaged bytes kept as config.bad, the default in place. A
    // second damaged file never replaces the first one kept: it goes to the
    // next free name.
    const struct {
        // The byte number in the message is where the input runs out: "<Config><oops>" is 8 + 6 =
        // 14 bytes and "<second" is 7. The third text is well formed as far as it goes and so gets
        // a different reason.
        const char* bytes;
        const char* why;
        // These names depend on the order of the rows, because the files kept by earlier rounds
        // stay in the folder.
        const char* kept;
    } damaged[] = {
        {"<Config><oops>", "Разметка XML в файле нарушена (байт 14).", "config.bad"},
        {"<second", "Разметка XML в файле нарушена (байт 7).", "config.bad.1"},
        {"<!-- no element -->", "В файле нет корневого элемента XML.", "config.bad.2"},
    };
    int boxes = 0;
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.bytes);
        ASSERT_TRUE(p9ktest::WriteFile(target.toStdString(), d.bytes));
        EXPECT_EQ(RestoreUserFile(target, def), 0);
        // One new box per damaged file. The assertion stops the test before Last() could return
        // the box of an earlier round.
        ASSERT_EQ(prompts.Count(), ++boxes);
        const QString kept = QString::fromStdString(dir.File(d.kept));
        EXPECT_EQ(prompts.Last().text,
                  U("Файл \"") + target +
                      U("\" поврежден.\nИсходный файл восстановлен из резервной копии.\n") + U(d.why) +
                      U("\nПоврежденный файл сохранен как \"") + kept + U("\"."));
        EXPECT_EQ(prompts.Last().caption, U("Внимание"));
        EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
        EXPECT_EQ(p9ktest::ReadFile(kept.toStdString()), d.bytes);
        EXPECT_EQ(p9ktest::ReadFile(target.toStdString()), good);
    }
    // Read again after all three rounds, to show that the later ones left the first kept file
    // alone.
    EXPECT_EQ(p9ktest::ReadFile(dir.File("config.bad")), "<Config><oops>");

    // Other extensions (".XML" in capitals too) are not examined.
    for (const char* name : {"profile.p9p", "upper.XML"}) {
        ASSERT_TRUE(p9ktest::WriteFile(dir.File(name), "<broken"));
        EXPECT_EQ(RestoreUserFile(QString::fromStdString(dir.File(name)), def), 0);
        EXPECT_EQ(p9ktest::ReadFile(dir.File(name)), "<broken");
    }
    // Neither the skipped files nor their broken markup added a box to the three counted above.
    EXPECT_EQ(prompts.Count(), boxes);
}

// A name held by a link to nothing or to itself (a list kept aside before
// may be one) is not free: a rename to it would replace the link.
TEST(Paths, FreeAsideNamePassesOverLinksToNothing) {
    p9ktest::TempFolder dir;
    const QString list = QString::fromStdString(dir.File("profile.p9p"));
    EXPECT_EQ(FreeAsideName(list), QString::fromStdString(dir.File("profile.bad")));
    // An existence test that follows links reports this name as missing, although the directory
    // entry is there.
    ASSERT_EQ(::symlink("nowhere", dir.File("profile.bad").c_str()), 0);
    // This link points to itself, so resolving it fails with a loop and it too looks missing to a
    // test that follows links.
    ASSERT_EQ(::symlink(dir.File("profile.bad.1").c_str(), dir.File("profile.bad.1").c_str()), 0);
    EXPECT_EQ(FreeAsideName(list), QString::fromStdString(dir.File("profile.bad.2")));
}

// A damaged file the file system will not let be moved aside stays as it
// is: the operator is told, and it is not replaced by the default.
TEST(Paths, RestoreUserFileLeavesADamagedFileItCannotMoveAside) {
    p9ktest::TempFolder dir;
    Torvel::PromptScript prompts;
    const QString def = QString::fromStdString(dir.File("default.xml"));
    const QString target = QString::fromStdString(dir.File("config.xml"));
    const QString bad = QString::fromStdString(dir.File("config.bad"));
    ASSERT_TRUE(p9ktest::WriteFile(def.toStdString(), "<Config><AddressList/></Config>"));
    ASSERT_TRUE(p9ktest::WriteFile(target.toStdString(), "<Config><oops>"));
    // An immutable file cannot be renamed, written or deleted, even by its owner. It is declared
    // after dir and so destroyed before it; keep that order.
    const p9ktest::CImmutableFile pinned(target.toStdString());
    // Without the attribute the rename would succeed and the test would take the ordinary restore
    // path, so it stops here.
    ASSERT_TRUE(pinned.Set()) << "the temporary folder's file system takes no immutable attribute";
    // The result is 1 although a good default exists: the damaged file is still in place.
    EXPECT_EQ(RestoreUserFile(target, def), 1);
    // One box, which names the file, why it does not load and the rename
    // that failed: none says it was restored.
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().text,
              U("Ошибка при открытии файла \"") + target +
                  U("\"\nРазметка XML в файле нарушена (байт 14).\nНе удалось переименовать файл \"") +
                  target + U("\" в \"") + bad + U("\"."));
    EXPECT_EQ(prompts.Last().caption, U("Ошибка"));
    EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
    EXPECT_EQ(p9ktest::ReadFile(target.toStdString()), "<Config><oops>");
    EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST(Paths, NarrowFileNameFunctions) {
    // The split is at the last dot, so "wave.tar.gz" gives "wave.tar" and "gz", without the dot.
    EXPECT_EQ(ExExtractFileName("C:\\data\\wave.tar.gz"), "wave.tar");
    EXPECT_EQ(ExExtractFileExt("C:\\data\\wave.tar.gz"), "gz");
    EXPECT_EQ(ExExtractFullFileName("C:\\data\\wave.tar.gz"), "wave.tar.gz");
    // The full name is the name, a dot and the extension; the dot stays even when both parts are
    // empty.
    EXPECT_EQ(ExExtractFullFileName("C:\\data\\"), ".");
    EXPECT_EQ(ExExtractFullFileName("/home/u/noext"), "noext.");
    EXPECT_EQ(ExExtractFileName("\xD1\xE8\xE3\xED\xE0\xEB.wv"), U("Сигнал")); // code page 1251
}

TEST(Paths, DefaultAddressAndNumberedTexts) {
    EXPECT_EQ(GetDefaultAddressName(), U("Адрес по умолчанию"));
    // Four parts are required, but the last two are not compared and may vary.
    const QStringList parts = GetDefaultAddress().split('.');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "169");
    EXPECT_EQ(parts[1], "254");
    // Numbering starts at zero: %0 takes the first argument and %1 the second.
    EXPECT_EQ(FormatNumbered(L"%1 %0", L"a0", L"a1"), L"a1 a0");
    EXPECT_EQ(FormatNumbered(L"plain"), L"plain");
    // Inserted text is itself subject to later replacements: %0 becomes "%1", which then becomes
    // "b". An argument that contains such a mark will therefore not come through unchanged.
    EXPECT_EQ(FormatNumbered(L"%0", L"%1", L"b"), L"b");
}
