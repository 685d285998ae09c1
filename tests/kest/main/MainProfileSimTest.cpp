// Profiles against the simulated generator: the per-user list taken at the
// first connection and written at its end, the applied mark, the default
// settings sent again, and nothing sent by the list commands.
#include "CommentDialogReply.h"
#include "ProfilePython.h"
#include "SimMainFixture.h"
#include "ModalLoop.h"

#include "paths/Paths.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "entry/KelNumEdit.h"
#include "packet/PacketTestPulse.h"
#include "profiles/ProfCommentForm.h"
#include "profiles/ProfileListFile.h"

#include "buttons/KelButton.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Keys typed at the keyboard faster than the program reacts: each key goes,
// when the event loop reaches it, to whatever has the focus at that moment
// (as the window system hands it on), and a window that has gone away gives
// the focus back to the main window, as a window manager does.
class QueuedTypist : public QObject {
public:
    explicit QueuedTypist(QWidget* mainWindow) : MainWindow(mainWindow) {}
    void Type(const QString& keys) {
        for (const QChar c : keys)
            Post(0, c);
    }
    void Press(Qt::Key key) { Post(key, QChar()); }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kTyped)
            return QObject::event(e);
        const auto* typed = static_cast<const TypedEvent*>(e);
        QWidget* target = QApplication::focusWidget();
        if (!target || !target->isVisible()) {
            QApplication::setActiveWindow(MainWindow);
            target = QApplication::focusWidget() ? QApplication::focusWidget() : MainWindow;
        }
        if (typed->Key)
            QTest::keyClick(target, typed->Key);
        else
            QTest::keyClicks(target, QString(typed->Char));
        return true;
    }

private:
    static constexpr QEvent::Type kTyped = QEvent::Type(QEvent::User + 77);
    struct TypedEvent : QEvent {
        TypedEvent(Qt::Key key, QChar c) : QEvent(kTyped), Key(key), Char(c) {}
        Qt::Key Key;
        QChar Char;
    };
    void Post(int key, QChar c) { QCoreApplication::postEvent(this, new TypedEvent(Qt::Key(key), c)); }
    QWidget* MainWindow;
};

class ProfileSimTest : public SimMainTest {
protected:
    static QString UserList(bool secure = false) {
        return GetVQDir(edDefProfiles) +
               (secure ? QStringLiteral("/profile_s.p9p") : QStringLiteral("/profile.p9p"));
    }
    static SProfile Fixed(const char* comment, double f, double p) {
        SProfile s;
        s.Comment = QString::fromUtf8(comment);
        s.FreqFix = f;
        s.PowFix = p;
        s.FreqStart = 1e9;
        s.FreqStop = 2e9;
        s.FreqPoints = s.PowPoints = 11;
        s.PowStart = -20;
        s.Dwell = 1e-3;
        // The defaults' modulating frequencies (0 Hz) and sample rate are
        // refused by the generator: the profile would not be held.
        s.AmFreq = s.FmFreq = s.PhmFreq = 1e3;
        s.SGSampleRate = 1e6;
        return s;
    }
    void WriteUserList(const std::vector<SProfile>& list, bool secure = false) {
        QDir().mkpath(GetVQDir(edDefProfiles));
        ASSERT_EQ(CProfileListFile::Write(UserList(secure), list, secure), 0);
    }
    // The last value the generator got for the command, "" when none.
    std::string LastValue(const std::string& header) {
        std::string last;
        for (const std::string& l : Lines(header + " "))
            last = l.substr(header.size() + 1);
        return last;
    }
    void AnswerComment(TestMain& m, const QString& text) {
        prompts.ReplyWith([&m, text](const Torvel::PromptRequest& r) {
            return p9ktest::ReplaceCommentAndEnter(m.ProfCommentForm, r, text);
        });
    }
};

// The comment dialog takes the operator's keys at once, in its comment
// field, whatever had the focus at its last use; it is centred on the main
// form at its final size; and keys typed before it closed never reach the
// power editor that had the focus before it opened.
TEST_F(ProfileSimTest, KeysTypedIntoTheCommentDialogStayInIt) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.resize(1200, 800);
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    QTest::mouseClick(m.PowCenter->Edit(), Qt::LeftButton);
    ASSERT_TRUE(m.PowCenter->Edit()->hasFocus());
    const QString powerText = m.PowCenter->Edit()->text();
    SettledLog(m);
    sim->ClearLog();
    // Its last use left the focus on OK.
    m.TheProfCommentForm()->ButOK->setFocus();
    // Typed blind, with keys still coming after Enter.
    QueuedTypist typist(&m);
    QRect dialogFrame;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        QTimer::singleShot(0, &m, [&] {
            // The window manager gives the shown dialog the focus.
            QApplication::setActiveWindow(r.dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(r.dialog));
            dialogFrame = r.dialog->frameGeometry();
            typist.Type(QStringLiteral("CW 3G"));
            typist.Press(Qt::Key_Return);
            typist.Type(QStringLiteral("-7G"));
            typist.Press(Qt::Key_Return);
        });
        QTimer::singleShot(5000, r.dialog, &QDialog::reject); // never hang the run
        Torvel::PromptReply reply;
        reply.result = p9ktest::ExecBounded(r.dialog);
        return reply;
    });
    QTest::mouseClick(m.AddProfileB, Qt::LeftButton);
    ASSERT_EQ(m.FProfiles.size(), 1u);
    EXPECT_EQ(m.FProfiles[0].Comment, QStringLiteral("CW 3G"));
    EXPECT_LE((dialogFrame.center() - m.frameGeometry().center()).manhattanLength(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.PowCenter->Edit()->text(), powerText);
    EXPECT_EQ(Lines("SOURce:POWer"), std::vector<std::string>{});
}

TEST_F(ProfileSimTest, FirstConnectAppliesTheLastPerUserProfileAndListsTheOthers) {
    WriteUserList({Fixed("a", 1.1e9, -11), Fixed("b", 1.2e9, -12), Fixed("working", 1.5e9, -5)});
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    EXPECT_EQ(m.ProfLV->ItemCount(), 2);
    EXPECT_EQ(m.FProfiles.size(), 2u);
    EXPECT_EQ(m.CurrentSettings.FreqFix, 1.5e9);
    EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), "1500000000");
    EXPECT_EQ(LastValue("SOURce:POWer:LEVel"), "-5");
    EXPECT_EQ(m.FAppliedProfile, -1);
    for (int i = 0; i < m.ProfLV->ItemCount(); ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), -1);
}

TEST_F(ProfileSimTest, ListCommandsSendNothingAndDisconnectWritesTheListWithTheWorkingState) {
    WriteUserList({Fixed("working", 1.5e9, -5)});
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.SaveProfilesForReal = true;
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
    SettledLog(m);
    sim->ClearLog();
    for (const char* name : {"one", "two"}) {
        AnswerComment(m, QString::fromUtf8(name));
        m.AddProfileAction->trigger();
    }
    m.ProfLV->setCurrentItem(m.ProfLV->Item(0));
    m.UpdateProfileAction->trigger();
    m.ProfLV->setCurrentItem(m.ProfLV->Item(0)); // the update refilled the rows
    m.DeleteProfileAction->trigger();
    AnswerComment(m, QStringLiteral("three"));
    m.AddProfileAction->trigger();
    EXPECT_EQ(SettledLog(m), std::vector<std::string>{});
    m.DisconnectAction->trigger();
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(ProfPythonComments(UserList()),
              (QStringList{QStringLiteral("[two]"), QStringLiteral("[three]"), QStringLiteral("[]")}));
    std::vector<SProfile> written;
    ASSERT_EQ(CProfileListFile::Read(UserList(), false, SProfileLimits(), written, false).Result, 0);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].Comment, QStringLiteral("two"));
    EXPECT_EQ(written[1].Comment, QStringLiteral("three"));
    EXPECT_EQ(written[2].Comment, QString());
    EXPECT_EQ(written[2].FreqFix, 1.5e9);
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
}

// A secure instrument reads and writes its own list only, and the list it
// writes keeps the secure mark.
TEST_F(ProfileSimTest, ASecureInstrumentKeepsToItsOwnMarkedList) {
    WriteUserList({Fixed("a", 1.1e9, -11), Fixed("working", 1.5e9, -5)}, true);
    TestMain& m = Connected(true);
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(m.FRestricted);
    m.SaveProfilesForReal = true;
    EXPECT_EQ(m.ProfLV->ItemCount(), 1);
    EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), "1500000000");
    EXPECT_EQ(LastValue("SOURce:POWer:LEVel"), "-5");
    m.DisconnectAction->trigger();
    EXPECT_FALSE(m.FConnected);
    QString mark;
    EXPECT_EQ(ProfPythonComments(UserList(true), &mark),
              (QStringList{QStringLiteral("[a]"), QStringLiteral("[]")}));
    EXPECT_EQ(mark, QStringLiteral("true"));
    EXPECT_FALSE(QFileInfo::exists(UserList(false)));
    EXPECT_EQ(prompts.Count(), 0);
}

TEST_F(ProfileSimTest, ApplyingMarksItsRowAndASettingChangeClearsTheMark) {
    WriteUserList(
        {Fixed("a", 1.1e9, -11), Fixed("b", 1.2e9, -12), Fixed("c", 1.3e9, -13), Fixed("w", 1.5e9, -5)});
    TestMain& m = Connected();
    ASSERT_EQ(m.ProfLV->ItemCount(), 3);
    m.ProfLV->setCurrentItem(m.ProfLV->Item(1));
    QTest::keyClick(m.ProfLV, Qt::Key_Return);
    EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), "1200000000");
    EXPECT_EQ(LastValue("SOURce:POWer:LEVel"), "-12");
    EXPECT_EQ(m.FAppliedProfile, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), i == 1 ? 13 : -1);
    EXPECT_EQ(m.CurrentSettings.Comment, QStringLiteral("b"));
    // A setting changed by the operator clears the mark.
    m.SetEditValue(neFreqCenter, true, false, nullptr, 1.25e9);
    m.Validate(m.edtCenter);
    EXPECT_EQ(m.FAppliedProfile, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.ProfLV->ImageIndex(i), -1);
}

TEST_F(ProfileSimTest, DefaultSettingsAnsweredCancelSendTheWorkingStateAgain) {
    WriteUserList({Fixed("working", 1.5e9, -5)});
    TestMain& m = Connected();
    const size_t cwBefore = Lines("SOURce:FREQuency:CW ").size();
    prompts.Reply(Torvel::pbCancel);
    m.DefaultSettingsMI->trigger();
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Будут установлены настройки по умолчанию!\nПродолжить?"));
    EXPECT_GT(Lines("SOURce:FREQuency:CW ").size(), cwBefore);
    EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), "1500000000");
    prompts.Reply(Torvel::pbOK);
    m.DefaultSettingsMI->trigger();
    EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), "1000000000");
    EXPECT_EQ(LastValue("SOURce:POWer:LEVel"), "-10");
}

// A list file may carry any pulse packet. One the packet editor would not
// hold (a time outside the generator's pulse range, 10 ns to 42 s for the
// duration and 20 ns to 42 s for the period, or a period shorter than its
// duration) never reaches the generator: the window keeps the packet it had,
// names the first wrong pulse, and takes the rest of the profile.
TEST_F(ProfileSimTest, AProfilePacketOutsideTheEditorsLimitsIsNotTaken) {
    const struct {
        const char* what;
        std::vector<SPulse> pulses;
        int wrong; // the pulse named, from 1
    } cases[] = {
        {"negative duration and period", {PacketTestPulse(-1e-6, -2e-6)}, 1},
        {"duration below the shortest", {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(5e-9, 1e-6)}, 2},
        {"duration above the longest", {PacketTestPulse(50, 50)}, 1},
        {"period above the longest", {PacketTestPulse(1e-6, 50)}, 1},
        {"period shorter than the duration", {PacketTestPulse(2e-6, 1e-6)}, 1},
        {"a switched-off pulse out of range",
         {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(-1e-6, 1e-5, false)},
         2},
    };
    const auto packetProfile = [](const char* comment, double f, const std::vector<SPulse>& pulses) {
        SProfile p = Fixed(comment, f, -10);
        p.PulseMode = 2;
        p.PacketPeriod = 2e-5;
        p.Pulses = pulses;
        return p;
    };
    std::vector<SProfile> list;
    for (size_t i = 0; i < std::size(cases); ++i)
        list.push_back(packetProfile(cases[i].what, 1.1e9 + double(i) * 1e7, cases[i].pulses));
    const std::vector<SPulse> sound = {PacketTestPulse(3e-6, 6e-6)};
    list.push_back(packetProfile("sound", 1.3e9, sound));
    list.push_back(Fixed("working", 1.5e9, -5));
    WriteUserList(list);
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.ProfLV->ItemCount(), int(std::size(cases)) + 1);
    const auto same = [](const std::vector<SPulse>& a, const std::vector<SPulse>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SPulse& x, const SPulse& y) {
            return x.Tau == y.Tau && x.Period == y.Period && x.Enabled == y.Enabled;
        });
    };
    const std::string onTimes = ":SOURce:MODulation:PULM:INTernal:TRAin:ONTime ";
    const auto apply = [&](int row) {
        SettledLog(m);
        sim->ClearLog();
        prompts.Clear();
        m.ProfLV->setCurrentItem(m.ProfLV->Item(row));
        QTest::keyClick(m.ProfLV, Qt::Key_Return);
        SettledLog(m);
    };
    // The packet the operator had in the window.
    const std::vector<SPulse> own = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
    m.FPulses = own;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        apply(int(i));
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Пачка радиоимпульсов профиля не загружена: значения "
                                                      "импульса %1 вне допустимых пределов. Оставлена "
                                                      "прежняя пачка.")
                                           .arg(cases[i].wrong));
        EXPECT_TRUE(same(m.FPulses, own));
        EXPECT_EQ(Lines(onTimes), std::vector<std::string>{onTimes + "0.000001, 0.000002"});
        EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), std::to_string(1100 + 10 * i) + "000000");
        EXPECT_EQ(m.CurrentSettings.PulseMode, 2);
    }
    // A packet within the limits is taken and sent.
    apply(int(std::size(cases)));
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_TRUE(same(m.FPulses, sound));
    EXPECT_EQ(Lines(onTimes), std::vector<std::string>{onTimes + "0.000003"});
    EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), "1300000000");
}

// A list file may hold a far longer train than the generator takes (2047
// pulses; it refuses more as too much data into its error queue, which the
// status poll would only read as a reason to switch the RF output off). Such
// a train never reaches the generator: the operator is told its length and
// the limit, the packet the window had stays and is sent, and the profile is
// not marked applied. A train of 2047 pulses is sent whole.
TEST_F(ProfileSimTest, AProfileTrainLongerThanTheGeneratorTakesIsNotSent) {
    const struct {
        const char* what;
        size_t pulses;
        bool taken;
    } cases[] = {
        {"as long as the generator takes", 2047, true},
        {"one pulse more", 2048, false},
        {"far longer", 20000, false},
    };
    const SPulse pulse = PacketTestPulse(1.25e-6, 2.5e-6);
    std::vector<SProfile> list;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SProfile p = Fixed(cases[i].what, 1.1e9 + double(i) * 1e7, -10);
        p.PulseMode = 2;
        p.PacketPeriod = 0.1;
        p.Pulses.assign(cases[i].pulses, pulse);
        list.push_back(p);
    }
    list.push_back(Fixed("working", 1.5e9, -5));
    WriteUserList(list);
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.ProfLV->ItemCount(), int(std::size(cases)));
    const std::string onTimes = ":SOURce:MODulation:PULM:INTernal:TRAin:ONTime ";
    const std::vector<SPulse> own = {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        m.FPulses = own;
        SettledLog(m);
        sim->ClearLog();
        prompts.Clear();
        m.ProfLV->setCurrentItem(m.ProfLV->Item(int(i)));
        QTest::keyClick(m.ProfLV, Qt::Key_Return);
        SettledLog(m);
        EXPECT_EQ(LastValue("SOURce:FREQuency:CW"), std::to_string(1100 + 10 * i) + "000000");
        const std::vector<std::string> sent = Lines(onTimes);
        ASSERT_EQ(sent.size(), 1u);
        const size_t sentPulses = size_t(std::count(sent[0].begin(), sent[0].end(), ',')) + 1;
        if (cases[i].taken) {
            EXPECT_EQ(prompts.Count(), 0);
            EXPECT_EQ(sentPulses, cases[i].pulses);
            EXPECT_EQ(m.FPulses.size(), cases[i].pulses);
            EXPECT_EQ(m.FAppliedProfile, int(i));
            EXPECT_EQ(m.ProfLV->ImageIndex(int(i)), 13);
            continue;
        }
        // The packet the window had, not the profile's train.
        EXPECT_EQ(sentPulses, own.size());
        EXPECT_TRUE(sent[0] == onTimes + "0.000001, 0.000002");
        EXPECT_EQ(m.FAppliedProfile, -1);
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Внимание"));
        EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Warning);
        EXPECT_EQ(prompts.Last().text,
                  QStringLiteral("Пачка радиоимпульсов профиля не загружена: импульсов в "
                                 "ней %1, прибор принимает не больше 2047. Оставлена "
                                 "прежняя пачка.")
                      .arg(cases[i].pulses));
        EXPECT_EQ(m.FPulses.size(), own.size());
        EXPECT_EQ(m.CurrentSettings.Pulses.size(), own.size());
        for (int row = 0; row < m.ProfLV->ItemCount(); ++row)
            EXPECT_EQ(m.ProfLV->ImageIndex(row), -1) << row;
    }
}

// The overview's analog modulation row says which kind the generator runs
// right after the connection and after each profile applied, and every row
// says "---" once the connection has ended or an attempt was given up while
// the settings were being sent.
TEST_F(ProfileSimTest, TheOverviewSaysTheAnalogKindAfterConnectAndApplyAndNothingWhenNotConnected) {
    SProfile off = Fixed("off", 1.1e9, -11), fm = Fixed("fm", 1.2e9, -12), working = Fixed("w", 1.5e9, -5);
    fm.FmEnabled = working.FmEnabled = true;
    WriteUserList({off, fm, working});
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    const auto row = [&m](int r) {
        return (r < 9 ? m.ParamsLV1->Item(r) : m.ParamsLV2->Item(r - 9))->text(1);
    };
    const int analog = 16;
    ASSERT_EQ(m.ParamsLV1->ItemCount() + m.ParamsLV2->ItemCount(), 18);
    ASSERT_EQ(sim->Get("SOURce:FM:STATe"), "1");
    EXPECT_EQ(row(analog), m.AnalogModTypeCB->Items().value(1));
    EXPECT_EQ(row(analog), QStringLiteral("Частотная"));
    for (const auto& [index, fmOn, shown] : {std::tuple{0, "0", "Выключена"}, std::tuple{1, "1", "Частотная"},
                                             std::tuple{0, "0", "Выключена"}}) {
        m.ProfLV->setCurrentItem(m.ProfLV->Item(index));
        QTest::keyClick(m.ProfLV, Qt::Key_Return);
        ASSERT_EQ(m.FAppliedProfile, index);
        EXPECT_EQ(sim->Get("SOURce:FM:STATe"), fmOn);
        EXPECT_EQ(row(analog), QString::fromUtf8(shown)) << index;
    }
    m.DisconnectAction->trigger();
    ASSERT_FALSE(m.FConnected);
    for (int r = 0; r < 18; ++r)
        EXPECT_EQ(row(r), QStringLiteral("---")) << r;
}

// A first attempt given up while the working settings are being sent (the
// operator's "Отключиться от прибора" while the window waits).
TEST_F(ProfileSimTest, AnAttemptGivenUpWhileSettingsAreSentLeavesTheOverviewEmpty) {
    SProfile working = Fixed("w", 1.5e9, -5);
    working.FmEnabled = true;
    WriteUserList({working});
    sim->SetReplyDelay(20);
    TestMain& m =
        Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(sim.Address())});
    m.show();
    QTimer giveUp;
    giveUp.setInterval(5);
    QObject::connect(&giveUp, &QTimer::timeout, &m, [&] {
        const auto log = Log();
        if (m.FConnected && std::any_of(log.begin(), log.end(), [](const std::string& l) {
                return l.rfind("SOURce:MODulation:FM:STATe ", 0) == 0;
            })) {
            giveUp.stop();
            m.DisconnectAction->trigger();
        }
    });
    giveUp.start();
    m.FirstActivateTimerTimer();
    ASSERT_TRUE(WaitFor([&] { return !m.FAttemptInWindow && !m.FConnected; }));
    EXPECT_FALSE(giveUp.isActive()) << "the attempt ended before its settings were sent";
    for (int r = 0; r < 18; ++r)
        EXPECT_EQ((r < 9 ? m.ParamsLV1->Item(r) : m.ParamsLV2->Item(r - 9))->text(1), QStringLiteral("---"))
            << r;
}

} // namespace
