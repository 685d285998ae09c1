// Capturing the current settings into profiles: proposed names, the comment
// dialog, add, update, edit and delete with the applied mark, and the
// profile view's handlers.
#include "CommentDialogReply.h"
#include "MainFixture.h"
#include "NumberFormatScope.h"
#include "TestFiles.h"

#include "buttons/KelButton.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "device/WaveFormFile.h"
#include "entry/KelNumEdit.h"
#include "profiles/ProfCommentForm.h"
#include "profiles/ProfileListFile.h"
#include "text/NumberText.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLineEdit>
#include <QTest>
#include <QString>
#include <functional>
#include <vector>

namespace {

class ProfileEditTest : public MainWindowTest {
protected:
    p9ktest::NumberFormatScope pointFormat{QLatin1Char('.')};
    // The next comment dialog: typed text appended to the proposal, then
    // Enter (or Escape).
    void AnswerComment(TestMain& m, const QString& typed, bool ok = true, QString* proposed = nullptr) {
        prompts.ReplyWith([&m, typed, ok, proposed](const Torvel::PromptRequest& r) {
            EXPECT_EQ(r.dialog, m.ProfCommentForm);
            r.dialog->show();
            if (proposed)
                *proposed = m.ProfCommentForm->CommentEdit->text();
            // The proposal comes selected: End keeps it and types behind it.
            QTest::keyClick(m.ProfCommentForm->CommentEdit, Qt::Key_End);
            QTest::keyClicks(m.ProfCommentForm->CommentEdit, typed);
            QTest::keyClick(m.ProfCommentForm->CommentEdit, ok ? Qt::Key_Return : Qt::Key_Escape);
            Torvel::PromptReply reply;
            reply.result = r.dialog->result();
            return reply;
        });
    }
    // The window offline with its profile group usable, outside restricted mode.
    TestMain& Usable() {
        TestMain& m = Shown();
        m.FRestricted = false;
        m.FControlsDisabled = false;
        m.UpdateProfilePanel();
        return m;
    }
    static QStringList Rows(TestMain& m) {
        QStringList rows;
        for (int i = 0; i < m.ProfLV->ItemCount(); ++i)
            rows << m.ProfLV->Item(i)->text(0) + QLatin1Char(':') + m.ProfLV->Item(i)->text(1) +
                        (m.ProfLV->ImageIndex(i) == 13 ? QStringLiteral("*") : QString());
        return rows;
    }
    // Three profiles "a", "b", "c" listed, none applied.
    static void OfferABC(TestMain& m) {
        for (const char* c : {"a", "b", "c"}) {
            SProfile p;
            p.Comment = QString::fromUtf8(c);
            m.FProfiles.push_back(p);
        }
        m.FillProfileListView();
    }
    static void Select(TestMain& m, int row) {
        QTreeWidgetItem* item = m.ProfLV->Item(row);
        QTest::mouseClick(m.ProfLV->viewport(), Qt::LeftButton, {}, m.ProfLV->visualItemRect(item).center());
    }
    static void SetCarrier(TestMain& m, int mode, double f0, double f1, double fc, double p0, double p1,
                           double pc) {
        m.CurrentSettings.Mode = mode;
        const std::pair<unsigned, double> values[] = {{neFreqStart, f0}, {neFreqStop, f1}, {neFreqCenter, fc},
                                                      {nePowStart, p0},  {nePowStop, p1},  {nePowCenter, pc}};
        for (const auto& [id, v] : values)
            m.SetEditValue(id, true, true, nullptr, v);
    }
};

TEST_F(ProfileEditTest, ProposedNamesFollowTheModeAndStayUnique) {
    TestMain& m = Usable();
    struct Case {
        int mode;
        double f0, f1, fc, p0, p1, pc;
        const char* name;
    } cases[] = {
        {0, 1e9, 2e9, 1e9, -10, 0, -10, "1 ГГц; -10 дБм"},
        {3, 1e9, 2e9, 1e9, -10, 0, -10, "1 - 2 ГГц; -10 - 0 дБм;"},
        {1, 9e8, 2e9, 1e9, -10, 0, -10, "900 МГц - 2 ГГц; -10 дБм"},
        {0, 1e9, 2e9, 1e9, -10, 0, -10, "1 ГГц; -10 дБм (1)"},
        {0, 1e9, 2e9, 1e9, -10, 0, -10, "1 ГГц; -10 дБм (2)"},
        {4, 1e9, 2e9, 1e9, -10, 0, -10, "Список"},
        {4, 1e9, 2e9, 1e9, -10, 0, -10, "Список (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCarrier(m, c.mode, c.f0, c.f1, c.fc, c.p0, c.p1, c.pc);
        QString proposed;
        AnswerComment(m, QString(), true, &proposed);
        m.AddProfileActionExecute(m.AddProfileAction);
        EXPECT_EQ(proposed, QString::fromUtf8(c.name));
        EXPECT_EQ(m.FProfiles.back().Comment, QString::fromUtf8(c.name));
    }
    // A name typed by hand in other letter case and with blanks counts too.
    SProfile typed;
    typed.Comment = QStringLiteral("  сПИСОК (2) ");
    m.FProfiles.push_back(typed);
    QString proposed;
    AnswerComment(m, QStringLiteral("!"), true, &proposed);
    m.AddProfileActionExecute(m.AddProfileAction);
    EXPECT_EQ(proposed, QStringLiteral("Список (3)"));
    EXPECT_EQ(m.FProfiles.back().Comment, QStringLiteral("Список (3)!"));
}

TEST_F(ProfileEditTest, AddMarksTheNewRowAndCancelChangesNothing) {
    TestMain& m = Usable();
    SetCarrier(m, 0, 1e9, 2e9, 1e9, -10, 0, -10);
    m.FListSegments = {SListPoint{}};
    AnswerComment(m, QStringLiteral(" a "));
    m.AddProfileActionExecute(m.AddProfileAction);
    AnswerComment(m, QStringLiteral("b"));
    m.AddProfileActionExecute(m.AddProfileAction);
    EXPECT_EQ(Rows(m),
              (QStringList{QStringLiteral("1:1 ГГц; -10 дБм a "), QStringLiteral("2:1 ГГц; -10 дБмb*")}));
    EXPECT_EQ(m.FAppliedProfile, 1);
    EXPECT_TRUE(m.FProfilesModified);
    EXPECT_TRUE(m.SaveProfileListAction->isEnabled());
    EXPECT_EQ(m.CurrentSettings.Comment, m.FProfiles[1].Comment);
    EXPECT_FALSE(m.CurrentSettings.Hint.isEmpty());
    EXPECT_EQ(m.FProfiles[1].ListPoints.size(), 1u);

    m.FProfilesModified = false;
    AnswerComment(m, QStringLiteral("c"), false);
    m.AddProfileActionExecute(m.AddProfileAction);
    EXPECT_EQ(m.FProfiles.size(), 2u);
    EXPECT_EQ(m.ProfLV->ItemCount(), 2);
    EXPECT_FALSE(m.FProfilesModified);
    EXPECT_EQ(m.FAppliedProfile, 1);
}

// Every captured profile copies the packet: a capture after which the list
// would be over what the profile file's reader takes back is refused with a
// message naming the cap, the list as it was; the disconnect's save would
// otherwise lose every profile. The settings the disconnect stores behind
// the list are counted on their own, as the reader counts them.
TEST_F(ProfileEditTest, ACaptureTheListCouldNotBeReadBackWithIsRefused) {
    TestMain& m = Usable();
    SetCarrier(m, 0, 1e9, 2e9, 1e9, -10, 0, -10);
    m.FPulses.assign(2047, SPulse{2e-8, 4e-8, 2, true});
    SProfile full;
    full.Comment = QStringLiteral("p");
    full.Pulses = m.FPulses;
    // 487 full packets and the new one make 998,936 pulses; one more packet
    // would pass the reader's million.
    m.FProfiles.assign(487, full);
    m.FillProfileListView();
    AnswerComment(m, QStringLiteral("a"));
    QTest::mouseClick(m.AddProfileB, Qt::LeftButton);
    ASSERT_EQ(m.FProfiles.size(), 488u);
    EXPECT_EQ(prompts.Unanswered(), 0);
    const std::size_t asked = prompts.Count();
    m.FProfilesModified = false;
    AnswerComment(m, QStringLiteral("b"));
    prompts.Reply(Torvel::pbOK);
    QTest::mouseClick(m.AddProfileB, Qt::LeftButton);
    ASSERT_EQ(prompts.Count(), asked + 2);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Профиль не сохранен: такой список профилей программа не смогла бы прочитать.\n"
                             "В профилях больше 1000000 импульсов."));
    EXPECT_EQ(m.FProfiles.size(), 488u);
    EXPECT_EQ(m.ProfLV->ItemCount(), 488);
    EXPECT_FALSE(m.FProfilesModified);
    // Updating a profile of no packet with the full one is refused too when
    // the list then passes the million: 488 full packets and an empty one.
    m.FProfiles[0].Pulses.clear();
    m.FProfiles.push_back(full);
    m.FillProfileListView();
    Select(m, 0);
    prompts.Reply(Torvel::pbOK);
    QTest::mouseClick(m.UpdateProfileB, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(), asked + 3);
    EXPECT_TRUE(m.FProfiles[0].Pulses.empty());
    EXPECT_EQ(prompts.Unanswered(), 0);
}

// A capture is counted once against the list's caps: the list as it will
// stand, with the settings behind it counted on their own, as the reader
// and the disconnect's save count them. A list one short of a cap takes one
// more; a list at the cap takes none, and a profile updated in a full list
// is taken. (The capture had been counted twice: half a catalogue's cap, a
// list of 9,999 profiles and an update of a full list were refused.)
TEST_F(ProfileEditTest, ACaptureIsCountedOnceAgainstTheListsCaps) {
    using F = CProfileListFile;
    const auto catalogue = &MainWindowTest::AddCatalogueEntries;
    // A profile of that many catalogue files, each a sequence of that many
    // members when it has any.
    const auto files = [](size_t count, size_t members) {
        SProfile p;
        p.Comment = QStringLiteral("p");
        p.CatFiles.assign(count, sCatFile{QStringLiteral("/kept/f.wv"), members ? int(wftSeq) : int(wftWv),
                                          std::vector<SFileInSeq>(members, SFileInSeq{})});
        return p;
    };
    const auto named = [](size_t count) {
        std::vector<SProfile> list(count);
        for (size_t i = 0; i < count; ++i)
            list[i].Comment = QStringLiteral("p%1").arg(i);
        return list;
    };
    const QString refused =
        QStringLiteral("Профиль не сохранен: такой список профилей программа не смогла бы прочитать.\n");
    constexpr size_t kHalfFiles = F::kMaxCatalogueFilesInList / 2;
    constexpr size_t kSequences = F::kMaxSequenceMembersInList / 2 / 1024;
    const struct {
        const char* name;
        std::function<void(TestMain&)> make;
        bool update;     // the first row updated; else a profile added
        QString message; // empty: taken
    } rows[] = {
        {"a profile short of the profile cap",
         [&](TestMain& m) { m.FProfiles = named(F::kMaxProfiles - 1); },
         false,
         {}},
        {"a profile at the profile cap", [&](TestMain& m) { m.FProfiles = named(F::kMaxProfiles); }, false,
         refused + QStringLiteral("В списке больше 10000 профилей.")},
        {"an update at the profile cap",
         [&](TestMain& m) { m.FProfiles = named(F::kMaxProfiles); },
         true,
         {}},
        {"more than half the catalogue cap into an empty list",
         [&](TestMain& m) { catalogue(m, kHalfFiles + 1, wftWv, 0); },
         false,
         {}},
        {"catalogue files to the cap",
         [&](TestMain& m) {
             m.FProfiles = {files(kHalfFiles - 1, 0)};
             catalogue(m, kHalfFiles + 1, wftWv, 0);
         },
         false,
         {}},
        {"catalogue files a file over the cap",
         [&](TestMain& m) {
             m.FProfiles = {files(kHalfFiles, 0)};
             catalogue(m, kHalfFiles + 1, wftWv, 0);
         },
         false, refused + QStringLiteral("В профилях больше 100000 файлов каталога.")},
        {"catalogue files updated to the cap",
         [&](TestMain& m) {
             m.FProfiles = {files(1, 0), files(kHalfFiles, 0)};
             catalogue(m, kHalfFiles, wftWv, 0);
         },
         true,
         {}},
        {"sequence members to the cap",
         [&](TestMain& m) {
             m.FProfiles = {files(kSequences, 1024)};
             catalogue(m, kSequences, wftSeq, 1024);
         },
         false,
         {}},
        {"sequence members a member over the cap",
         [&](TestMain& m) {
             m.FProfiles = {files(kSequences, 1024)};
             catalogue(m, kSequences, wftSeq, 1024);
             m.FCatalogue.Entries.back().Files.emplace_back();
         },
         false, refused + QStringLiteral("В профилях больше 262144 файлов последовательностей.")},
    };
    TestMain& m = Usable();
    SetCarrier(m, 0, 1e9, 2e9, 1e9, -10, 0, -10);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prompts.Clear();
        m.FProfiles.clear();
        m.FCatalogue.Entries.clear();
        m.FAppliedProfile = -1;
        row.make(m);
        m.FillProfileListView();
        m.FProfilesModified = false;
        const size_t before = m.FProfiles.size();
        const SProfile first = m.FProfiles.empty() ? SProfile{} : m.FProfiles[0];
        // A named profile is updated without the comment dialog.
        if (!row.update)
            AnswerComment(m, QStringLiteral("new"));
        if (!row.message.isEmpty())
            prompts.Reply(Torvel::pbOK);
        if (row.update)
            Select(m, 0);
        QTest::mouseClick(row.update ? m.UpdateProfileB : m.AddProfileB, Qt::LeftButton);
        EXPECT_EQ(prompts.Unanswered(), 0);
        QStringList messages;
        for (const Torvel::PromptRequest& r : prompts.Requests())
            if (r.kind == Torvel::PromptKind::Message)
                messages << r.text;
        EXPECT_EQ(messages, row.message.isEmpty() ? QStringList() : QStringList{row.message});
        const bool taken = row.message.isEmpty();
        EXPECT_EQ(m.FProfilesModified, taken);
        EXPECT_EQ(m.FProfiles.size(), before + (taken && !row.update ? 1 : 0));
        EXPECT_EQ(size_t(m.ProfLV->ItemCount()), m.FProfiles.size());
        if (taken) {
            const SProfile& changed = row.update ? m.FProfiles[0] : m.FProfiles.back();
            EXPECT_EQ(changed.CatFiles.size(), m.FCatalogue.size());
        } else if (!m.FProfiles.empty()) {
            EXPECT_EQ(m.FProfiles[0].CatFiles.size(), first.CatFiles.size());
        }
    }
}

// A comment edited is held to the list's caps as a capture is: every '='
// of a comment is an attribute of the written list. Thirty comments of the
// box's 131,072 '=' stay within the list's four million; an edit that makes
// a thirty-first is refused with the list as it was, one within them taken.
// (The edit had been taken, and every save of the list then refused.)
TEST_F(ProfileEditTest, ACommentEditTheListCouldNotBeReadBackWithIsRefused) {
    TestMain& m = Usable();
    const QString full(qsizetype(CProfileListFile::kMaxCommentBytes), QLatin1Char('='));
    m.FProfiles.assign(30, SProfile{});
    for (SProfile& p : m.FProfiles)
        p.Comment = full;
    m.FProfiles.emplace_back().Comment = QStringLiteral("b");
    m.FillProfileListView();
    // The comment typed, and the box that refuses it answered.
    const auto edit = [&](const QString& text, bool refused) {
        prompts.ReplyWith([&m, text](const Torvel::PromptRequest& r) {
            EXPECT_EQ(r.dialog, m.ProfCommentForm);
            return p9ktest::ReplaceCommentAndEnter(m.ProfCommentForm, r, text);
        });
        if (refused)
            prompts.Reply(Torvel::pbOK);
        m.ProfLV->scrollToItem(m.ProfLV->Item(30));
        Select(m, 30);
        ASSERT_TRUE(m.EditProfileCommentAction->isEnabled());
        m.FProfilesModified = false;
        m.EditProfileCommentAction->trigger();
    };
    const int asked = prompts.Count();
    edit(full, true);
    ASSERT_EQ(prompts.Count(), asked + 2);
    EXPECT_EQ(prompts.Last().text,
              QStringLiteral("Профиль не сохранен: такой список профилей программа не смогла бы прочитать.\n"
                             "Список профилей больше, чем программа может прочитать."));
    EXPECT_EQ(m.FProfiles[30].Comment, QStringLiteral("b"));
    EXPECT_EQ(m.ProfLV->Item(30)->text(1), QStringLiteral("b"));
    EXPECT_FALSE(m.FProfilesModified);
    edit(QStringLiteral("b2"), false);
    EXPECT_EQ(prompts.Count(), asked + 3);
    EXPECT_EQ(m.FProfiles[30].Comment, QStringLiteral("b2"));
    EXPECT_EQ(m.ProfLV->Item(30)->text(1), QStringLiteral("b2"));
    EXPECT_TRUE(m.FProfilesModified);
    EXPECT_EQ(prompts.Unanswered(), 0);
}

// A comment of bytes that are not UTF-8 is counted as it would be written
// again, each byte three (as U+FFFD): a list over the cap so is refused as it
// is opened, naming the file and the cap, and a list at the cap is taken;
// either way a profile captured afterwards is kept. (A list taken over the
// cap had made every later capture and save fail.)
TEST_F(ProfileEditTest, AProfileCapturedAfterAListIsOpenedIsKept) {
    TestMain& m = Usable();
    SetCarrier(m, 0, 1e9, 2e9, 1e9, -10, 0, -10);
    p9ktest::TempFolder dir;
    const QString file = QString::fromStdString(dir.File("list.p9p"));
    const struct {
        const char* name;
        size_t bytes;    // of the first profile's comment, none UTF-8
        QString message; // empty: the list is taken
        size_t listed;   // profiles listed once it is opened
    } cases[] = {
        {"a character over the cap as written", 128 * 1024 / 3 + 1,
         QStringLiteral("Файл профилей имеет неправильный формат.\n") + file +
             QStringLiteral("\nВ файле комментарий профиля не является текстом UTF-8 и при сохранении был "
                            "бы длиннее 131072 байт."),
         1},
        {"at the cap as written", 128 * 1024 / 3, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p9ktest::WriteFile(dir.File("list.p9p"),
                                       "<?xml version=\"1.0\"?><profilelist><profile comment=\"" +
                                           std::string(c.bytes, '\xff') +
                                           "\"/><profile comment=\"second\"/></profilelist>"));
        m.FProfiles.assign(1, SProfile{});
        m.FProfiles[0].Comment = QStringLiteral("kept");
        m.FillProfileListView();
        m.FProfilesModified = false;
        prompts.Clear();
        prompts.ReplyFile(file);
        if (!c.message.isEmpty())
            prompts.Reply(Torvel::pbOK);
        m.OpenProfileListActionExecute(m.OpenProfileListAction);
        QStringList messages;
        for (const Torvel::PromptRequest& r : prompts.Requests())
            if (r.kind == Torvel::PromptKind::Message)
                messages << r.text;
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        ASSERT_EQ(m.FProfiles.size(), c.listed);
        EXPECT_EQ(m.ProfLV->ItemCount(), int(c.listed));

        prompts.Clear();
        AnswerComment(m, QStringLiteral("added by hand"));
        QTest::mouseClick(m.AddProfileB, Qt::LeftButton);
        EXPECT_EQ(prompts.Count(), 1) << prompts.Last().text.toStdString();
        ASSERT_EQ(m.FProfiles.size(), c.listed + 1);
        EXPECT_TRUE(m.FProfiles.back().Comment.endsWith(QStringLiteral("added by hand")));
        EXPECT_EQ(m.ProfLV->ItemCount(), int(c.listed + 1));
        EXPECT_EQ(prompts.Unanswered(), 0);
    }
}

TEST_F(ProfileEditTest, UpdateEditAndDeleteMoveTheMarkAsTheProfilesMove) {
    TestMain& m = Usable();
    OfferABC(m);
    m.ProfLVSelectItem(nullptr, false);
    EXPECT_FALSE(m.UpdateProfileAction->isEnabled());

    // Update the second: keeps its name and number, takes the mark.
    m.FAppliedProfile = 0;
    m.SetProfileListItem(0, QStringLiteral("a"), 13);
    Select(m, 1);
    EXPECT_TRUE(m.UpdateProfileAction->isEnabled());
    m.CurrentSettings.FreqFix = 4e9;
    m.UpdateProfileActionExecute(m.UpdateProfileAction);
    EXPECT_EQ(Rows(m), (QStringList{QStringLiteral("1:a"), QStringLiteral("2:b*"), QStringLiteral("3:c")}));
    EXPECT_EQ(m.FProfiles[1].FreqFix, 4e9);
    EXPECT_EQ(prompts.Count(), 0); // a named profile is updated without a dialog

    // Edit the applied one: new name, mark kept; a cancelled edit still counts as a change.
    // (The update refilled the rows, which drops the selection.)
    Select(m, 1);
    AnswerComment(m, QStringLiteral("2"));
    m.EditProfileActionExecute(m.EditProfileCommentAction);
    EXPECT_EQ(Rows(m), (QStringList{QStringLiteral("1:a"), QStringLiteral("2:b2*"), QStringLiteral("3:c")}));
    m.FProfilesModified = false;
    AnswerComment(m, QStringLiteral("x"), false);
    m.EditProfileActionExecute(m.EditProfileCommentAction);
    EXPECT_EQ(m.FProfiles[1].Comment, QStringLiteral("b2"));
    EXPECT_TRUE(m.FProfilesModified);

    // Delete the first: rows renumber and the mark follows its profile up.
    Select(m, 0);
    m.DelProfileActionExecute(m.DeleteProfileAction);
    EXPECT_EQ(Rows(m), (QStringList{QStringLiteral("1:b2*"), QStringLiteral("2:c")}));
    EXPECT_EQ(m.FAppliedProfile, 0);
    EXPECT_TRUE(m.FListModified);
    // Deleting the marked one clears the mark; deleting the last disables new and save.
    Select(m, 0);
    m.DelProfileActionExecute(m.DeleteProfileAction);
    EXPECT_EQ(Rows(m), QStringList{QStringLiteral("1:c")});
    EXPECT_EQ(m.FAppliedProfile, -1);
    EXPECT_TRUE(m.SaveProfileListAction->isEnabled());
    Select(m, 0);
    m.DelProfileActionExecute(m.DeleteProfileAction);
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
    for (QAction* a : {m.NewProfileListAction, m.SaveProfileListAction, m.MenuSaveProfileListAction})
        EXPECT_FALSE(a->isEnabled());
}

// Deleting a row renumbers the rows below it; the mark moves with its profile.
TEST_F(ProfileEditTest, DeletingTheSecondOfThreeRenumbersTheThird) {
    TestMain& m = Usable();
    OfferABC(m);
    m.FAppliedProfile = 2;
    m.SetProfileListItem(2, QStringLiteral("c"), 13);
    Select(m, 1);
    m.DelProfileActionExecute(m.DeleteProfileAction);
    EXPECT_EQ(Rows(m), (QStringList{QStringLiteral("1:a"), QStringLiteral("2:c*")}));
    EXPECT_EQ(m.FAppliedProfile, 1);
    EXPECT_EQ(m.FProfiles.size(), 2u);
    EXPECT_EQ(m.FProfiles[1].Comment, QStringLiteral("c"));
}

TEST_F(ProfileEditTest, RestrictedModeNeitherProposesNorAsks) {
    TestMain& m = Shown();
    m.FRestricted = true;
    SetCarrier(m, 0, 1e9, 2e9, 1e9, -10, 0, -10);
    SProfile p = m.CurrentSettings;
    QString comment;
    EXPECT_EQ(m.FillProfileFromSettings(p, comment), 1);
    EXPECT_EQ(comment, QString());
    p.Mode = 4;
    comment.clear();
    EXPECT_EQ(m.FillProfileFromSettings(p, comment), 1);
    EXPECT_EQ(comment, QStringLiteral("Список"));
    comment = QStringLiteral("save_to_file");
    EXPECT_EQ(m.FillProfileFromSettings(p, comment), 1);
    EXPECT_EQ(comment, QStringLiteral("save_to_file"));
    EXPECT_EQ(prompts.Count(), 0);
}

TEST_F(ProfileEditTest, DoubleClickOnTheEmptyListAddsOutsideRestrictedMode) {
    TestMain& m = Usable();
    m.UpdateProfilePanel();
    AnswerComment(m, QStringLiteral("x"));
    const QPoint empty(20, m.ProfLV->viewport()->height() - 5);
    QTest::mouseDClick(m.ProfLV->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(m.FProfiles.size(), 1u);
    m.FRestricted = true;
    m.UpdateProfilePanel();
    m.ProfLV->clearSelection();
    m.ProfLV->setCurrentItem(nullptr);
    QTest::mouseDClick(m.ProfLV->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(m.FProfiles.size(), 1u);
}

} // namespace

// A right click on the profile list opens its menu: the list commands, then
// the profile commands; a click on a list command runs it.
TEST_F(ProfileEditTest, TheProfileListsMenuHoldsTheListAndProfileCommands) {
    TestMain& m = Usable();
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    // Through the window, as the window system delivers the click.
    const QPoint at = m.ProfLV->viewport()->mapTo(&m, m.ProfLV->viewport()->rect().center());
    QTest::mouseClick(m.windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    QAction* open = nullptr;
    for (QAction* a : menu->actions()) {
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->text() == QStringLiteral("Открыть список профилей"))
            open = a;
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Создать список профилей"),
                                    QStringLiteral("Открыть список профилей"),
                                    QStringLiteral("Сохранить список профилей"), QStringLiteral("-"),
                                    QStringLiteral("Добавить профиль"), QStringLiteral("Обновить профиль"),
                                    QStringLiteral("Редактировать комментарий"),
                                    QStringLiteral("Удалить профиль"), QStringLiteral("Применить профиль")}));
    if (!open) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
    }
    ASSERT_TRUE(open->isEnabled());
    prompts.ReplyFile(QString());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(open).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Count() == 1; }, 20000));
    EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::OpenFile);
    EXPECT_EQ(prompts.Last().filter, QStringLiteral("Файл профиля П9К (*.p9p)"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
