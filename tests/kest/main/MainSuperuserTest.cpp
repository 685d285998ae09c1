// Superuser mode: the password query and the password change driven with
// real key and mouse events, against secure files Python writes and reads;
// the state of the three menu actions; a missing or read-only secure file.
// No password is ever printed: comparisons report only whether they held.
#include "MainFixture.h"

#include "TestFiles.h"
#include "superuser/Changepassunit.h"
#include "superuser/Passqueryform.h"
#include "superuser/SecureFile.h"
#include "TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Torvel::PromptReply;
using Torvel::PromptRequest;

// Boxes() puts the caption in front of each text, so the tests compare against "Ошибка: " followed
// by this string.
const char* const kSuperuserBox = "Невозможна работа в режиме суперпользователя. Переустановите программу.";

// A secure file as an installed program carries it, made by Python: "SEC",
// the byte 1 and zlib of the XML; pass null leaves the attribute out, and
// withSecure false leaves out the Secure element.
bool MakeSecureFileWithPython(const std::string& path, const char* pass, bool withSecure = true) {
    // The split drops whatever declaration ElementTree wrote and keeps the whole text when it
    // wrote none, so the file ends up with exactly one declaration, the one given here.
    const std::string script = "import sys, zlib, xml.etree.ElementTree as ET\n"
                               "root = ET.Element('P9K_Client')\n"
                               "if sys.argv[2] == '1':\n"
                               "    s = ET.SubElement(root, 'Secure')\n"
                               "    if len(sys.argv) > 3: s.set('Pass', sys.argv[3])\n"
                               "text = b'<?xml version=\"1.0\" encoding=\"utf-8\"?>' + ET.tostring(root, "
                               "encoding='utf-8').split(b'?>', 1)[-1]\n"
                               "open(sys.argv[1], 'wb').write(b'SEC\\x01' + zlib.compress(text))\n";
    // With "-c" Python counts the path as sys.argv[1] and the "1" or "0" as sys.argv[2]. The
    // password becomes sys.argv[3] only when it is given, so the script sees a length of 3 for a
    // null pass and 4 otherwise.
    std::string command = "/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                          p9ktest::ShellQuote(path) + (withSecure ? " 1" : " 0");
    if (pass)
        command += " " + p9ktest::ShellQuote(pass);
    // A script that raises, for example because the path cannot be written, ends with a non-zero
    // status and is reported here as false.
    return p9ktest::RunCommand(command) == 0;
}

// Whether Python reads the file as "SEC", the byte 1 and a zlib stream whose
// Pass is the expected password; prints only "match" or "mismatch".
bool SecureFileHoldsWithPython(const std::string& path, const std::string& expected) {
    // The header is checked before anything is unpacked. A missing Secure element makes find()
    // return None and the script raise, so nothing is printed and the caller gets false, the same
    // as for a mismatch.
    const std::string script =
        "import sys, zlib, xml.etree.ElementTree as ET\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "ok = data[:4] == b'SEC\\x01'\n"
        "if ok:\n"
        "    root = ET.fromstring(zlib.decompress(data[4:]))\n"
        "    ok = root.tag == 'P9K_Client' and root.find('Secure').get('Pass') == sys.argv[2]\n"
        "print('match' if ok else 'mismatch')\n";
    std::string out;
    // The exit status is left aside: only the printed word decides, and a script that failed
    // half-way has not printed it.
    p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                            p9ktest::ShellQuote(path) + " " + p9ktest::ShellQuote(expected),
                        &out);
    // print() ends its word with a newline, which belongs to the comparison.
    return out == "match\n";
}

// Types text key by key; keys beyond ASCII carry their text (as a Russian
// keyboard layout sends them).
void SuperuserTypeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // Qt's key codes for Latin letters are those of the capitals, so "k" goes out as key 0x4B
        // with the text "k", while "П" goes out as key 0 with the text "П". The line edit inserts
        // the event's text, which keeps the letter case although no Shift is reported.
        QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? c.toUpper().unicode() : 0, Qt::NoModifier,
                        QString(c));
        // sendEvent() delivers the event before it returns, so an event on the stack is enough and
        // the characters arrive in order.
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, c.unicode() < 128 ? c.toUpper().unicode() : 0, Qt::NoModifier,
                          QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Gives each test a secure file path, a settings file and a window that uses both. Dialogs run
// inside an action's trigger(), so a test first queues one reply for each dialog it expects, in
// the order they will appear, then triggers the action, and afterwards reads the recorded requests
// through Boxes() and Dialogs() and the menu through State().
class SuperuserTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Only the path is set here. The file itself is left to each test, because a missing file
        // is one of the cases.
        secure = folder.File("secure");
        defaults = folder.File("kest.ini");
        // This default stands in for the password as long as the secure file carries no Pass
        // attribute.
        ASSERT_TRUE(p9ktest::WriteFile(defaults, "[Superuser]\nDefaultPassword=5837102946\n"));
    }
    // Both paths are set after the window is made, so they have to be in place before the first
    // superuser action is triggered. Use this rather than Make() in the tests of this fixture.
    TestMain& Window() {
        TestMain& m = Make();
        m.FSecureFile = QString::fromStdString(secure);
        m.FSecureDefaultsFile = QString::fromStdString(defaults);
        return m;
    }
    // Answers the next password query: types text into the field and
    // presses Enter or clicks OK; checks the field was empty when shown.
    void TypePassword(const QString& text, bool enter = false) {
        // The text is captured by value because the reply runs later, inside trigger(), when the
        // caller's string may be gone.
        prompts.ReplyWith([text, enter](const PromptRequest& r) {
            auto* f = dynamic_cast<TPassForm*>(r.dialog);
            // EXPECT rather than ASSERT, since an ASSERT returns without a value and this function
            // must return a reply. The null case therefore leaves by hand just below.
            EXPECT_NE(f, nullptr);
            PromptReply reply;
            if (!f)
                return reply;
            f->show();
            // When a query is repeated after a wrong password, this also shows that the previous
            // attempt was cleared from the field.
            EXPECT_TRUE(f->PassEdit->text().isEmpty());
            EXPECT_EQ(f->PassEdit->echoMode(), QLineEdit::Password);
            SuperuserTypeText(f->PassEdit, text);
            if (enter)
                QTest::keyClick(f->PassEdit, Qt::Key_Return);
            else
                QTest::mouseClick(f->OkButton, Qt::LeftButton);
            // Enter and OK must both close the form by themselves. Its result is read only after
            // that, because the close is what sets it.
            EXPECT_FALSE(f->isVisible());
            reply.result = f->result();
            return reply;
        });
    }
    // Answers the next change dialog: old, new and confirmation typed (a
    // null text leaves that field as it is); checks the old field was empty.
    void TypeChange(const char* oldText, const char* newText, const char* confirm) {
        // The capture copies pointers, not texts, so the arguments must outlive the dialog. String
        // literals do.
        prompts.ReplyWith([=](const PromptRequest& r) {
            auto* f = dynamic_cast<TChangePassForm*>(r.dialog);
            EXPECT_NE(f, nullptr);
            PromptReply reply;
            if (!f)
                return reply;
            f->show();
            // Only the old password has to be empty on each showing. The new one may survive a
            // failed attempt, and the tests that pass a null text depend on it.
            EXPECT_TRUE(f->OldPassEdit->text().isEmpty());
            const std::pair<QLineEdit*, const char*> fields[] = {
                {f->OldPassEdit, oldText}, {f->NewPassEdit, newText}, {f->ConfirmPassEdit, confirm}};
            for (const auto& [edit, text] : fields)
                if (text) {
                    // A repeated dialog can still show text from the attempt before, and typing
                    // alone would add to it.
                    edit->clear();
                    SuperuserTypeText(edit, QString::fromUtf8(text));
                }
            QTest::mouseClick(f->OkButton, Qt::LeftButton);
            reply.result = f->result();
            return reply;
        });
    }
    void CancelDialog() {
        // Works for either form, since Escape rejects any QDialog. A request without a dialog gets
        // the default reply.
        prompts.ReplyWith([](const PromptRequest& r) {
            PromptReply reply;
            if (r.dialog) {
                r.dialog->show();
                QTest::keyClick(r.dialog, Qt::Key_Escape);
                reply.result = r.dialog->result();
            }
            return reply;
        });
    }
    // Texts of the message boxes asked so far.
    std::vector<QString> Boxes() const {
        // Requests pile up until prompts.Clear(), so the result covers everything since the last
        // clear. Each entry reads "caption: text", in the order asked.
        std::vector<QString> texts;
        for (const PromptRequest& r : prompts.Requests())
            if (r.kind == Torvel::PromptKind::Message)
                texts.push_back(r.caption + QStringLiteral(": ") + r.text);
        return texts;
    }
    int Dialogs() const {
        int n = 0;
        // The comparison adds 1 for a dialog and 0 for a message box, so a form shown again after
        // a wrong entry counts again.
        for (const PromptRequest& r : prompts.Requests())
            n += r.kind == Torvel::PromptKind::Dialog;
        return n;
    }
    // The two mode flags and the three menu actions are compared as one value, so a test catches
    // an action left in the wrong state even when the mode itself is right.
    struct ActionState {
        bool restricted, superuser, logIn, change, logOut;
        bool operator==(const ActionState&) const = default;
    };
    static ActionState State(TestMain& m) {
        return {m.FRestricted, m.FSuperuser, m.PassSuperuserAction->isEnabled(),
                m.ChangePassSuperuserAction->isEnabled(), m.ExitSupermodeAction->isEnabled()};
    }
    // The values follow the field order: restricted, superuser, log in, change, log out. Logged
    // out leaves only the log-in action enabled; logged in turns all five values round.
    static constexpr ActionState kLoggedOut{true, false, true, false, false};
    static constexpr ActionState kLoggedIn{false, true, false, true, true};

    p9ktest::TempFolder folder;
    std::string secure, defaults;
};

} // namespace

TEST_F(SuperuserTest, LogInAcceptsTheStoredPasswordTrimmedWithLetterCaseCounting) {
    // Blanks at the ends are dropped on both sides: once they are typed around the default, once
    // they are stored around the password. Letter case is not forgiven, so both variants of the
    // fourth case fail.
    const struct {
        const char* name;
        const char* stored; // null: no Pass, the default setting applies
        std::vector<QString> typed;
        bool wantIn;
    } cases[] = {
        {"default, typed", nullptr, {"5837102946"}, true},
        {"default, typed with blanks", nullptr, {" 5837102946 "}, true},
        {"stored with blanks, typed without", "  Kest-Pass ", {"Kest-Pass"}, true},
        {"other letter case, then cancelled", "Kest-Pass", {"kest-pass", "KEST-PASS"}, false},
        {"wrong, then right", "Пароль-7", {"Пароль-8", "Пароль-7"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written anew for each case, so no case depends on what the one before it
        // stored.
        ASSERT_TRUE(MakeSecureFileWithPython(secure, c.stored));
        TestMain& m = Window();
        EXPECT_TRUE(State(m) == kLoggedOut);
        prompts.Clear();
        // Comparing addresses marks the first entry, so that one is sent with Enter and the later
        // ones with a click on OK. This works only while t is a reference into the vector.
        for (const QString& t : c.typed)
            TypePassword(t, &t == &c.typed.front());
        // A wrong password brings the query up again, so a case without a right one needs a cancel
        // to end the action.
        if (!c.wantIn)
            CancelDialog();
        m.PassSuperuserAction->trigger();
        // "Wrong, then right" takes 2 + 0 = 2 dialogs, while the letter-case one takes 2 + 1 = 3
        // with its cancel.
        EXPECT_EQ(Dialogs(), int(c.typed.size()) + (c.wantIn ? 0 : 1));
        // A wrong password is answered by asking again, not by a message box.
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(State(m) == (c.wantIn ? kLoggedIn : kLoggedOut));
        if (c.wantIn) {
            m.ExitSupermodeAction->trigger();
            EXPECT_TRUE(State(m) == kLoggedOut);
        }
        EXPECT_TRUE(m.FPassForm->PassEdit->text().isEmpty());
    }
}

// Each case makes the stored password impossible to determine in its own way. A file without Pass
// is refused only together with missing settings, since with them the default would apply.
TEST_F(SuperuserTest, UnreadableSecureFilesRefuseBothActions) {
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
        bool withDefaults;
    } cases[] = {
        {"missing", [](const std::string&) { return true; }, true},
        {"no Secure element", [](const std::string& p) { return MakeSecureFileWithPython(p, "x", false); },
         true},
        {"no Pass and no default setting",
         [](const std::string& p) { return MakeSecureFileWithPython(p, nullptr); }, false},
        {"not a document", [](const std::string& p) { return p9ktest::WriteFile(p, "garbage <"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so that "missing" really has no file whatever its
        // place in the table. The result is ignored because there may be nothing to remove.
        std::remove(secure.c_str());
        ASSERT_TRUE(c.make(secure));
        const bool existed = p9ktest::FileExists(secure);
        // Has to happen before the actions run, since the default setting would otherwise supply a
        // password.
        if (!c.withDefaults)
            std::remove(defaults.c_str());
        TestMain& m = Window();
        prompts.Clear();
        m.PassSuperuserAction->trigger();
        m.ChangePassSuperuserAction->setEnabled(true); // as after a log-in
        m.ChangePassSuperuserAction->trigger();
        const std::vector<QString> boxes = Boxes();
        // Stops here when nothing was asked, because back() on an empty vector is undefined.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), QString::fromUtf8("Ошибка: ") + QString::fromUtf8(kSuperuserBox));
        // One box comes from each of the two actions. Counting equal texts tolerates other boxes
        // among them, as long as this one is the last.
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), boxes.back()), 2);
        EXPECT_EQ(Dialogs(), 0);
        EXPECT_FALSE(m.FSuperuser);
        // A refusal neither creates a missing file nor removes an unusable one.
        EXPECT_EQ(p9ktest::FileExists(secure), existed);
        // Puts the settings back for the next case, as one case deletes them.
        ASSERT_TRUE(p9ktest::WriteFile(defaults, "[Superuser]\nDefaultPassword=5837102946\n"));
    }
}

TEST_F(SuperuserTest, ChangeRetriesUntilRightThenTheNewPasswordIsNeeded) {
    ASSERT_TRUE(MakeSecureFileWithPython(secure, nullptr));
    TestMain& m = Window();
    TypePassword(QStringLiteral("5837102946"));
    m.PassSuperuserAction->trigger();
    ASSERT_TRUE(State(m) == kLoggedIn);
    // Forgets the log-in query, so that the count below covers the change dialogs alone.
    prompts.Clear();
    TypeChange("wrong", "Новый пароль 1", "Новый пароль 1"); // old password wrong
    TypeChange("5837102946", nullptr, "Новый пароль 2");     // confirmation differs
    TypeChange("5837102946", nullptr, "Новый пароль 1");     // right
    // One trigger runs all three dialogs. The new password typed in the first stays in its field,
    // so the second compares it with a confirmation ending in 2 and fails, and the third confirms
    // the same text and stores it.
    m.ChangePassSuperuserAction->trigger();
    EXPECT_EQ(Dialogs(), 3);
    EXPECT_TRUE(Boxes().empty());
    // The program's own writer must keep the four-byte header that the Python reader checks for.
    EXPECT_EQ(p9ktest::ReadFile(secure).substr(0, 4), std::string("SEC\x01", 4));
    EXPECT_TRUE(SecureFileHoldsWithPython(secure, "Новый пароль 1"));
    for (QLineEdit* e :
         {m.FChangePassForm->OldPassEdit, m.FChangePassForm->NewPassEdit, m.FChangePassForm->ConfirmPassEdit})
        EXPECT_TRUE(e->text().isEmpty());

    m.ExitSupermodeAction->trigger();
    prompts.Clear();
    // The default no longer opens the mode, because the file now has a Pass of its own. The query
    // comes back and the cancel ends it.
    TypePassword(QStringLiteral("5837102946"));
    CancelDialog();
    m.PassSuperuserAction->trigger();
    EXPECT_TRUE(State(m) == kLoggedOut);
    TypePassword(QString::fromUtf8("Новый пароль 1"));
    m.PassSuperuserAction->trigger();
    EXPECT_TRUE(State(m) == kLoggedIn);
}

TEST_F(SuperuserTest, ReadOnlySecureFileAtChangeShowsTheBoxAndLogsOut) {
    ASSERT_TRUE(MakeSecureFileWithPython(secure, "alt-pass"));
    // Mode 0444 takes the write permission from everyone, the owner included, and leaves the file
    // readable, so the log-in still works and only the change is refused.
    ASSERT_EQ(chmod(secure.c_str(), 0444), 0);
    const std::string before = p9ktest::ReadFile(secure);
    TestMain& m = Window();
    TypePassword(QStringLiteral("alt-pass"));
    m.PassSuperuserAction->trigger();
    ASSERT_TRUE(State(m) == kLoggedIn);
    prompts.Clear();
    TypeChange("alt-pass", "next-pass", "next-pass");
    m.ChangePassSuperuserAction->trigger();
    EXPECT_EQ(Boxes(),
              std::vector<QString>{QString::fromUtf8("Ошибка: ") + QString::fromUtf8(kSuperuserBox)});
    // A change that cannot be stored also ends superuser mode, leaving just the log-in action
    // enabled.
    EXPECT_TRUE(State(m) == kLoggedOut);
    EXPECT_TRUE(p9ktest::ReadFile(secure) == before);
}

// Every password typed or stored (a wrong one too) stays out of the boxes,
// the dialogs' captions and texts and every message the program logs, through
// log-in, a change, a failed change and the log-out it brings.
namespace {
// Qt's message handler is a plain function and can carry no state of its own, so it reaches the
// test's vector through this pointer. The pointer must be null again before that vector goes out
// of scope.
std::vector<QString>* gSuperuserLogged = nullptr;
void SuperuserLogCollector(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (gSuperuserLogged)
        gSuperuserLogged->push_back(message);
}
} // namespace

TEST_F(SuperuserTest, PasswordsShowInNoBoxDialogTextOrLogLine) {
    const std::vector<QString> passwords = {QStringLiteral("wrong-Pass"), QString::fromUtf8("Старый-пароль"),
                                            QString::fromUtf8("Новый-пароль"), QStringLiteral("Third-pass")};
    ASSERT_TRUE(MakeSecureFileWithPython(secure, "Старый-пароль"));
    std::vector<QString> logged;
    // Set before the handler is installed, so that the first message already finds its vector.
    gSuperuserLogged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(SuperuserLogCollector);
    {
        TestMain& m = Window();
        TypePassword(passwords[0]);
        TypePassword(passwords[1]);
        m.PassSuperuserAction->trigger();
        EXPECT_TRUE(State(m) == kLoggedIn);
        TypeChange("Старый-пароль", "Новый-пароль", "Новый-пароль");
        m.ChangePassSuperuserAction->trigger();
        // The first change has rewritten the file by now, so the write permission is taken away
        // afterwards to make only the second change fail.
        ASSERT_EQ(chmod(secure.c_str(), 0444), 0);
        TypeChange("Новый-пароль", "Third-pass", "Third-pass");
        m.ChangePassSuperuserAction->trigger(); // refused: the box, then log-out
        EXPECT_TRUE(State(m) == kLoggedOut);
    }
    // The previous handler goes back first, and the pointer is cleared after it, so no message is
    // handed on to a vector that is about to die.
    qInstallMessageHandler(previous);
    gSuperuserLogged = nullptr;
    // Two log-in queries and two change dialogs make 4. The single box belongs to the refused
    // change.
    EXPECT_EQ(Dialogs(), 4);
    EXPECT_EQ(Boxes().size(), 1u);
    std::vector<QString> shown = logged;
    // The requests were not cleared during this test, so the list spans the whole run. The forms'
    // titles are read after their dialogs ended, which needs the window to be alive still.
    for (const PromptRequest& r : prompts.Requests()) {
        shown.push_back(r.caption);
        shown.push_back(r.text);
        if (r.dialog)
            shown.push_back(r.dialog->windowTitle());
    }
    // Only whether a password was found is reported, never the text itself.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t k = 0; k < passwords.size(); ++k)
            EXPECT_FALSE(shown[i].contains(passwords[k])) << "text " << i << " holds password " << k;
}

namespace {
// A group the test may give its files: another than its own where it can.
std::pair<std::string, gid_t> SuperuserOtherGroup() {
    // The first call only asks for the number of groups and the second fills the list. A failure
    // returns -1, which max() turns into an empty list.
    std::vector<gid_t> mine(size_t(std::max(0, ::getgroups(0, nullptr))));
    mine.resize(size_t(std::max(0, ::getgroups(int(mine.size()), mine.data()))));
    for (const char* name : {"nogroup", "daemon", "adm", "users"}) {
        const group* g = ::getgrnam(name);
        // The group must differ from the process's own, so that a match shows the setting took
        // effect. Root may give a file to any group, other users only to one they belong to.
        if (g && g->gr_gid != ::getegid() &&
            (::geteuid() == 0 || std::find(mine.begin(), mine.end(), g->gr_gid) != mine.end()))
            return {name, g->gr_gid};
    }
    // With no other group to use, the process's own serves. When that has no entry either, the
    // empty name stops the test at its first assertion.
    const group* own = ::getgrgid(::getegid());
    return {own ? own->gr_name : "", ::getegid()};
}
} // namespace

// A changed password is the owner's alone, or shared with the group the
// settings name, never readable by every local user as the file was before.
TEST_F(SuperuserTest, AChangedPasswordIsKeptPrivate) {
    const auto [groupName, groupId] = SuperuserOtherGroup();
    ASSERT_FALSE(groupName.empty());
    // Mode 0600 lets the owner alone read and write, and 0640 adds reading for the named group. A
    // group the system does not know must not widen anything, so it ends at 0600 as well.
    const struct {
        const char* name;
        std::string setting;
        mode_t mode;
        bool groupSet;
    } cases[] = {
        {"no group", "", 0600, false},
        {"a group", groupName, 0640, true},
        {"an unknown group", "no-such-group-p9k", 0600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p9ktest::WriteFile(
            defaults, "[Superuser]\nDefaultPassword=5837102946\nSecureFileGroup=" + c.setting + "\n"));
        ASSERT_TRUE(MakeSecureFileWithPython(secure, nullptr));
        // The file starts out readable by everyone, so a tighter mode at the end can only come
        // from the change.
        ASSERT_EQ(chmod(secure.c_str(), 0644), 0);
        TestMain& m = Window();
        prompts.Clear();
        TypePassword(QStringLiteral("5837102946"));
        m.PassSuperuserAction->trigger();
        ASSERT_TRUE(State(m) == kLoggedIn);
        TypeChange("5837102946", "Новый пароль", "Новый пароль");
        m.ChangePassSuperuserAction->trigger();
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(SecureFileHoldsWithPython(secure, "Новый пароль"));
        struct stat st {};
        ASSERT_EQ(::stat(secure.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission and special bits: a regular file's
        // 0100600 becomes 0600.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.groupSet) {
            EXPECT_EQ(st.st_gid, groupId);
        }
        // Destroys the window before the next case rewrites the settings and the secure file.
        main.reset();
    }
}

// A typed password is wiped where each field keeps it, not only in copies:
// a copy of a field's text taken while it was typed shares the field's
// buffer, and reads as zeros once the dialog is done, whether the password
// was wrong, right (trimmed or not) or cancelled; the change dialog's three
// fields the same, the new password still stored.
TEST_F(SuperuserTest, TypedPasswordsAreWipedInTheFieldsThemselves) {
    ASSERT_TRUE(MakeSecureFileWithPython(secure, "alt-pass"));
    TestMain& m = Window();
    // QString copies share one buffer until one of them is written through the normal interface.
    // Holding a copy thus shows whether the wipe overwrote the field's own buffer or merely let go
    // of it.
    std::vector<std::pair<QString, int>> held; // the field's text, its length when typed
    const auto passAndHold = [&](const QString& text, bool ok) {
        prompts.ReplyWith([&held, text, ok](const PromptRequest& r) {
            auto* f = dynamic_cast<TPassForm*>(r.dialog);
            PromptReply reply;
            if (!f)
                return reply;
            f->show();
            SuperuserTypeText(f->PassEdit, text);
            // Taken after typing and before the dialog ends. A copy taken later would hold only
            // the emptied text.
            held.emplace_back(f->PassEdit->text(), int(text.size()));
            if (ok)
                QTest::mouseClick(f->OkButton, Qt::LeftButton);
            else
                QTest::keyClick(f, Qt::Key_Escape);
            reply.result = f->result();
            return reply;
        });
    };
    const auto wiped = [](const std::pair<QString, int>& h) {
        // The length must still match, because all_of() is true for an empty string and would
        // accept one that was merely cleared.
        return h.first.size() == h.second &&
               std::all_of(h.first.begin(), h.first.end(), [](QChar c) { return c.isNull(); });
    };
    passAndHold(QStringLiteral("wrong-pass"), true);
    passAndHold(QStringLiteral("typed-then-cancelled"), false);
    m.PassSuperuserAction->trigger();
    ASSERT_TRUE(State(m) == kLoggedOut);
    passAndHold(QStringLiteral("alt-pass"), true);
    m.PassSuperuserAction->trigger();
    // This reply waits through the log-out, which asks nothing, and answers the log-in after it.
    passAndHold(QStringLiteral(" alt-pass "), true);
    m.ExitSupermodeAction->trigger();
    m.PassSuperuserAction->trigger();
    ASSERT_TRUE(State(m) == kLoggedIn);
    // Four queries were held: wrong, cancelled, right, and right with blanks around it. The count
    // makes sure each reply really ran, since the loop below would pass over a missing one in
    // silence.
    ASSERT_EQ(held.size(), 4u);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(wiped(held[i])) << "the field still holds the password typed " << i;
    EXPECT_TRUE(m.FPassForm->PassEdit->text().isEmpty());

    held.clear();
    prompts.ReplyWith([&held](const PromptRequest& r) {
        auto* f = dynamic_cast<TChangePassForm*>(r.dialog);
        PromptReply reply;
        if (!f)
            return reply;
        f->show();
        const std::pair<QLineEdit*, const char*> fields[] = {
            {f->OldPassEdit, "alt-pass"}, {f->NewPassEdit, "next-pass"}, {f->ConfirmPassEdit, "next-pass"}};
        for (const auto& [edit, text] : fields) {
            SuperuserTypeText(edit, QString::fromUtf8(text));
            // strlen() counts bytes, which equals the number of QChars for these ASCII texts (8, 9
            // and 9). Text in Cyrillic would need the QString's own size, as "Пароль" has 6
            // characters but 12 bytes.
            held.emplace_back(edit->text(), int(std::strlen(text)));
        }
        QTest::mouseClick(f->OkButton, Qt::LeftButton);
        reply.result = f->result();
        return reply;
    });
    m.ChangePassSuperuserAction->trigger();
    ASSERT_EQ(held.size(), 3u);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(wiped(held[i])) << "the change dialog's field " << i << " still holds its password";
    // Wiping the fields must not reach the value on its way to the file: the new password has to
    // arrive there whole.
    EXPECT_TRUE(SecureFileHoldsWithPython(secure, "next-pass"));
}

namespace {

// Every text a password field shows while its undo and redo history is
// walked to both ends, as the operator would with Ctrl+Z, and once more
// with the field showing plain text: empty when the field remembers nothing.
QString SuperuserUndoTrace(QLineEdit* e) {
    // Begins with the text on show, so an empty result means that the field itself is empty too,
    // not only its history.
    QString seen = e->text();
    const QLineEdit::EchoMode echo = e->echoMode();
    for (const QLineEdit::EchoMode mode : {echo, QLineEdit::Normal}) {
        e->setEchoMode(mode);
        // The limit keeps the walk from running on for ever should the availability flag never
        // turn false.
        for (int i = 0; i < 200 && e->isUndoAvailable(); ++i) {
            e->undo();
            seen += e->text();
        }
        for (int i = 0; i < 200 && e->isRedoAvailable(); ++i) {
            e->redo();
            seen += e->text();
        }
        // Walked blindly too: the availability flags hide a plain history.
        for (int i = 0; i < 50; ++i) {
            e->undo();
            seen += e->text();
        }
        for (int i = 0; i < 50; ++i) {
            e->redo();
            seen += e->text();
        }
    }
    // The forms are used again for later queries, so the field must go back to hiding its text.
    e->setEchoMode(echo);
    return seen;
}

} // namespace

// Nothing of a typed password stays in the fields' undo history, whether
// the dialog ends by OK (a wrong and a right password) or by Cancel, and a
// key that removed a character leaves no trace either.
TEST_F(SuperuserTest, NoUndoHistoryKeepsATypedPassword) {
    ASSERT_TRUE(MakeSecureFileWithPython(secure, "alt-pass"));
    TestMain& m = Window();
    const auto answer = [&](const QString& text, bool ok) {
        prompts.ReplyWith([text, ok](const PromptRequest& r) {
            auto* f = dynamic_cast<TPassForm*>(r.dialog);
            PromptReply reply;
            if (!f)
                return reply;
            f->show();
            // The extra letter is typed and deleted again, so the password handed in is the
            // intended one while the history had a removed character to remember.
            SuperuserTypeText(f->PassEdit, text + QStringLiteral("Q"));
            QTest::keyClick(f->PassEdit, Qt::Key_Backspace);
            if (ok)
                QTest::mouseClick(f->OkButton, Qt::LeftButton);
            else
                QTest::mouseClick(f->CancelButton, Qt::LeftButton);
            reply.result = f->result();
            return reply;
        });
    };
    answer(QStringLiteral("wrong-pass"), true);
    answer(QStringLiteral("cancelled-pass"), false);
    m.PassSuperuserAction->trigger();
    ASSERT_TRUE(State(m) == kLoggedOut);
    // An empty QString equals a null one, so this holds exactly when the walk met no character at
    // all.
    EXPECT_EQ(SuperuserUndoTrace(m.FPassForm->PassEdit), QString());
    answer(QStringLiteral("alt-pass"), true);
    m.PassSuperuserAction->trigger();
    ASSERT_TRUE(State(m) == kLoggedIn);
    EXPECT_EQ(SuperuserUndoTrace(m.FPassForm->PassEdit), QString());

    // Cancel has to come first: it leaves the stored password alone, so the second round can give
    // the same old password. After an OK that password would no longer be right.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        prompts.ReplyWith([ok](const PromptRequest& r) {
            auto* f = dynamic_cast<TChangePassForm*>(r.dialog);
            PromptReply reply;
            if (!f)
                return reply;
            f->show();
            const std::pair<QLineEdit*, const char*> fields[] = {{f->OldPassEdit, "alt-pass"},
                                                                 {f->NewPassEdit, "next-pass"},
                                                                 {f->ConfirmPassEdit, "next-pass"}};
            for (const auto& [edit, text] : fields) {
                SuperuserTypeText(edit, QString::fromUtf8(text) + QStringLiteral("Q"));
                QTest::keyClick(edit, Qt::Key_Backspace);
            }
            QTest::mouseClick(ok ? f->OkButton : f->CancelButton, Qt::LeftButton);
            reply.result = f->result();
            return reply;
        });
        m.ChangePassSuperuserAction->trigger();
        for (QLineEdit* e : {m.FChangePassForm->OldPassEdit, m.FChangePassForm->NewPassEdit,
                             m.FChangePassForm->ConfirmPassEdit})
            EXPECT_EQ(SuperuserUndoTrace(e), QString());
    }
    EXPECT_TRUE(SecureFileHoldsWithPython(secure, "next-pass"));
}

// The unequal pairs cover a difference in the last character, a text that is the beginning of the
// other, in both orders, an empty side and a change of letter case alone.
TEST(SuperuserPassword, ComparisonHoldsOnlyForTheSameText) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"5837102946", "5837102946", true},
        {"", "", true},
        {"Пароль", "Пароль", true},
        {"5837102946", "5837102947", false},
        {"5837102946", "583710294", false},
        {"583710294", "5837102946", false},
        {"", "x", false},
        {"Пароль", "пароль", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KestSecure::SamePassword(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " / " << c.b;
    // The caller's string must end up empty, not just overwritten: six zero characters would still
    // have a length of 6.
    QString text = QStringLiteral("secret");
    KestSecure::WipePassword(text);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(SuperuserTest, ShippedSecureFileHoldsNoPasswordAndStandsForTheSetting) {
    const std::string shipped = std::string(P9K_BIN_DIR) + "/secure";
    const std::string settings = std::string(P9K_BIN_DIR) + "/config/kest.ini";
    std::string out;
    // Prints three values on one line: whether the header fits, the root's tag, and whether Secure
    // exists without a Pass attribute. A missing Secure gives False instead of an exception.
    const std::string script =
        "import sys, zlib, xml.etree.ElementTree as ET\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "root = ET.fromstring(zlib.decompress(data[4:]))\n"
        "s = root.find('Secure')\n"
        "print(data[:4] == b'SEC\\x01', root.tag, s is not None and 'Pass' not in s.attrib)\n";
    p9ktest::RunCommand(
        "/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " + p9ktest::ShellQuote(shipped), &out);
    EXPECT_EQ(out, "True P9K_Client True\n");
    // Readable by its owner only, as every secure file.
    struct stat st {};
    ASSERT_EQ(::stat(shipped.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    QString password;
    // With no Pass in the file, the value handed in from the settings must come back as the
    // password, with 0 as the result.
    ASSERT_EQ(KestSecure::ReadSuperuserPassword(
                  QString::fromStdString(shipped),
                  KestSecure::DefaultSuperuserPassword(QString::fromStdString(settings)), password, false),
              0);
    EXPECT_TRUE(password == QStringLiteral("5837102946"));
}
