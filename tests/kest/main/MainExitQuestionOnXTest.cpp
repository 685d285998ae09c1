// The exit question ("Выход из программы") asked while the main window
// connects on its own ("-a" at the start), or just before it starts to: the
// question holds nothing back. The attempt goes on while the question is
// open and ends as it would have without it; "Нет" (Escape) leaves the
// window as the attempt left it, and the dialog of an attempt that failed
// meanwhile follows the answer instead of covering the question; "Да"
// (Return) ends the program at once, also while the socket still opens.
// Real keys on an X server of the test's own (xdotool), in a network
// namespace of its own.
#include "MainFixture.h"
#include "NamespacedXServer.h"
#include "SilentPeer.h"
#include "SimFixture.h"
#include "XvfbServer.h"

#include "connect/FormConnect.h"
#include "core/PromptHook.h"
#include "device/SCPIDevice.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

const QString kExitQuestionText = QStringLiteral("Программа будет закрыта. Продолжить?");

// When the question is asked, how it is answered, and what the instrument does.
enum class EExitAsked { WhileConnecting, BeforeTheStart };
enum class EExitPeer {
    Answers,           // the simulated generator, slow: connected while the question is open
    NeverAnswers,      // takes the connection and leaves the identity query unanswered
    HoldsTheHandshake, // the socket still opens when the question is answered
};

struct SExitCase {
    const char* name;
    EExitAsked asked;
    EExitPeer peer;
    bool yes; // "Да" by Return, else "Нет" by Escape
};

// The exit question shown on the screen; null while there is none.
QMessageBox* ShownExitQuestion() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->text() == kExitQuestionText)
            return box;
    return nullptr;
}

// What the window did while the test drove it.
struct SExitSeen {
    bool asked = false;               // the question showed
    bool endedUnderQuestion = false;  // the attempt ended while the question was open
    bool keyPressed = false;          // xdotool did its part
    bool dialogUnderQuestion = false; // the connection dialog came while the question was open
    bool heldAtTheEnd = false;        // the loop was ended with the handshake still held
    int dialogs = 0;
    bool dialogOnItsStatusPage = false;
    QString surprise;
};

class ExitQuestionTest : public MainWindowTest {
protected:
    // Every question goes through the hook: the exit question shown for
    // real, the connection dialog noted and closed, anything else a failure.
    void AnswerPrompts(SExitSeen& seen) {
        prompts.Clear();
        for (int i = 0; i < 8; ++i)
            prompts.ReplyWith([&seen](const Torvel::PromptRequest& r) {
                if (r.text == kExitQuestionText)
                    return Torvel::DefaultPromptHandler(r);
                if (auto* form = qobject_cast<TFormConnect*>(r.dialog)) {
                    ++seen.dialogs;
                    seen.dialogUnderQuestion = seen.dialogUnderQuestion || ShownExitQuestion();
                    seen.dialogOnItsStatusPage = form->CurFrame == form->StatusFrame;
                    return Torvel::PromptReply{};
                }
                seen.surprise = r.text;
                ADD_FAILURE() << "asked: " << r.text.toStdString();
                Torvel::PromptReply reply;
                reply.result =
                    r.ButtonCaption(Torvel::pbCancel).isEmpty() ? r.defaultButton : int(Torvel::pbCancel);
                return reply;
            });
    }

    // Runs the case: the question asked as the case says and answered by
    // key, "Нет" once the attempt has ended under it, "Да" at once.
    void Run(TestMain& m, const SExitCase& c, p9ksim::SimFixture* sim, p9ktest::SilentPeer* peer,
             SExitSeen& seen) {
        AnswerPrompts(seen);
        int phase = 0; // 1 asked, 2 shown, 3 key pressed, 4 over
        bool startReturned = false;
        QElapsedTimer shown;
        const auto now = std::chrono::milliseconds(0);
        auto underWay = [&] {
            if (!m.FAttemptInWindow)
                return false;
            if (sim)
                return !(*sim)->CommandLog().empty();
            return c.peer == EExitPeer::NeverAnswers ? !peer->Received().empty()
                                                     : peer->WaitForAHeldHandshake(now);
        };
        auto press = [&](QMessageBox* box) {
            box->activateWindow();
            if (!QTest::qWaitForWindowActive(box))
                ADD_FAILURE() << "the question did not take the keyboard";
            seen.keyPressed = std::system(c.yes ? "xdotool key Return" : "xdotool key Escape") == 0;
            phase = 3;
            // Answered: the connection that follows may run at full speed.
            if (sim)
                (*sim)->SetReplyDelay(0);
        };
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QMessageBox* box = ShownExitQuestion();
            switch (phase) {
            case 0:
                if (c.asked == EExitAsked::WhileConnecting && !underWay())
                    return;
                phase = 1;
                // Asked as a click on the menu item asks: from the loop, not
                // from inside this tick.
                QTimer::singleShot(0, m.ExitAction, &QAction::trigger);
                return;
            case 1:
                if (!box)
                    return;
                seen.asked = true;
                phase = 2;
                shown.start();
                // An attempt under way has met the question: the rest of
                // it may run at full speed.
                if (sim && c.asked == EExitAsked::WhileConnecting)
                    (*sim)->SetReplyDelay(0);
                if (c.asked == EExitAsked::BeforeTheStart)
                    QTimer::singleShot(0, &m, [&] {
                        m.FirstActivateTimerTimer();
                        startReturned = true;
                    });
                return;
            case 2:
                if (!box)
                    return;
                if (c.yes) {
                    // Once the start has had its turn: the handshake held,
                    // or the start put off.
                    if (c.asked == EExitAsked::BeforeTheStart && !startReturned &&
                        !peer->WaitForAHeldHandshake(now))
                        return;
                    press(box);
                    return;
                }
                // "Нет" once the attempt is over, or, where it stood still
                // under the question, after far longer than it takes; before
                // the start, once the start has had its turn.
                if (c.asked == EExitAsked::BeforeTheStart ? !startReturned && !underWay()
                                                          : m.FAttemptInWindow && shown.elapsed() < 20000)
                    return;
                seen.endedUnderQuestion = !m.FAttemptInWindow;
                press(box);
                return;
            case 3:
                if (c.yes && m.Terminations > 0) {
                    seen.heldAtTheEnd = peer->WaitForAHeldHandshake(now);
                    phase = 4;
                } else if (!c.yes && !box && !m.FAttemptInWindow) {
                    phase = 4;
                }
                return;
            default:
                return;
            }
        });
        watch.start();
        if (c.asked == EExitAsked::WhileConnecting)
            m.FirstActivateTimerTimer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return phase == 4; }, 60000)) << "stopped at step " << phase;
        watch.stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ShownExitQuestion(); }, 5000));
    }
};

} // namespace

// Run by the test below on its X server, in its namespace.
TEST_F(ExitQuestionTest, Cases) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const SExitCase cases[] = {
        {"Нет while connecting: connected meanwhile", EExitAsked::WhileConnecting, EExitPeer::Answers, false},
        {"Нет while connecting: failed meanwhile", EExitAsked::WhileConnecting, EExitPeer::NeverAnswers,
         false},
        {"Да while the socket opens", EExitAsked::WhileConnecting, EExitPeer::HoldsTheHandshake, true},
        {"Да before the start", EExitAsked::BeforeTheStart, EExitPeer::HoldsTheHandshake, true},
        {"Нет before the start: connected after it", EExitAsked::BeforeTheStart, EExitPeer::Answers, false},
    };
    for (const SExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<p9ksim::SimFixture> sim;
        std::optional<p9ktest::SilentPeer> peer;
        int port = 0;
        if (c.peer == EExitPeer::Answers) {
            sim.emplace();
            // Each reply comes later than the program's wait slice: the
            // window takes its events during every one, until the question
            // has met the attempt.
            (*sim)->SetReplyDelay(100);
            port = sim->Port();
        } else {
            peer.emplace(c.peer == EExitPeer::HoldsTheHandshake ? p9ktest::SilentPeer::EHandshake::Held
                                                                : p9ktest::SilentPeer::EHandshake::Taken);
            port = peer->Port();
        }
        ASSERT_GT(port, 0);
        TestMain& m = Make(
            {QStringLiteral("Kest.dat"), QStringLiteral("-a"), QStringLiteral("127.0.0.1:%1").arg(port)});
        m.FirstActivateTimer->stop();
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        SExitSeen seen;
        Run(m, c, sim ? &*sim : nullptr, peer ? &*peer : nullptr, seen);
        ASSERT_TRUE(seen.asked) << "no exit question";
        ASSERT_TRUE(seen.keyPressed) << "xdotool (package xdotool) is needed";
        EXPECT_TRUE(seen.surprise.isEmpty());
        EXPECT_FALSE(seen.dialogUnderQuestion) << "the connection dialog covered the question";
        if (c.yes) {
            EXPECT_EQ(m.Terminations, 1);
            // Ended before the attempt had run its course: no failure told.
            EXPECT_EQ(seen.dialogs, 0) << "the program ended only once the socket's open was over";
            if (c.asked == EExitAsked::WhileConnecting) {
                EXPECT_TRUE(seen.heldAtTheEnd) << "the program ended only once the socket's open was over";
            }
            EXPECT_FALSE(m.FAttemptInWindow);
            EXPECT_EQ(m.FDevice, nullptr);
        } else {
            const bool connected = c.peer == EExitPeer::Answers;
            if (c.asked == EExitAsked::WhileConnecting) {
                EXPECT_TRUE(seen.endedUnderQuestion) << "the attempt stood still while the question was open";
            } else {
                // The start's connection follows the answer.
                EXPECT_TRUE(QTest::qWaitFor([&] { return m.FConnected; }, 30000));
            }
            EXPECT_EQ(m.Terminations, 0);
            EXPECT_EQ(m.FConnected, connected);
            EXPECT_EQ(m.StatusPanels[3]->text(),
                      connected ? QStringLiteral("Подключен") : QStringLiteral("Не подключен"));
            EXPECT_EQ(m.ConnectAction->isEnabled(), !connected);
            EXPECT_EQ(m.DisconnectAction->isEnabled(), connected);
            // A failed attempt's dialog follows the answer, on its status page.
            EXPECT_TRUE(QTest::qWaitFor([&] { return seen.dialogs == (connected ? 0 : 1); }, 5000))
                << seen.dialogs << " dialogs";
            if (!connected) {
                EXPECT_TRUE(seen.dialogOnItsStatusPage);
            }
        }
        if (peer)
            peer->Release();
        main.reset();
        prompts.Clear();
    }
}

// Run by the test below on its X server, in its namespace: the link to the
// simulated generator is lost and given up at once (another instrument
// answers the reconnect); "Повторить" finds a peer that never answers, and
// the exit question is asked while that attempt runs. The attempt fails
// under the question, and the lost-link box that follows a failed attempt
// waits for its answer instead of covering it: "Нет" (Escape), then the box;
// "Да" (Return), the program ends and nothing more is asked.
TEST_F(ExitQuestionTest, AfterALostLink) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString lost = QStringLiteral("Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления.");
    const QString again = QStringLiteral(" Нажмите \"Повтор\" для восстановления.");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Да" : "Нет");
        p9ksim::SimFixture generator;
        TestMain* shown = ConnectedOnShow(QString::fromStdString(generator.Address()));
        ASSERT_NE(shown, nullptr);
        TestMain& m = *shown;
        ASSERT_TRUE(m.FConnected);
        m.Timer1->setInterval(20);
        std::optional<p9ktest::SilentPeer> silent;
        int lostBoxes = 0, againBoxes = 0;
        bool againUnderQuestion = false;
        QString surprise;
        prompts.Clear();
        for (int i = 0; i < 6; ++i)
            prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
                Torvel::PromptReply reply;
                reply.result = Torvel::pbCancel;
                if (r.text == lost) {
                    ++lostBoxes;
                    generator->Stop();
                    silent.emplace(p9ktest::SilentPeer::EHandshake::Taken, generator.Port());
                    reply.result = Torvel::pbRetry;
                } else if (r.text.endsWith(again)) {
                    ++againBoxes;
                    againUnderQuestion = againUnderQuestion || ShownExitQuestion();
                } else {
                    surprise = r.text;
                }
                return reply;
            });
        int phase = 0; // 1 asked, 2 answered
        bool keyPressed = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QMessageBox* box = ShownExitQuestion();
            if (phase == 0 && m.FAttemptInWindow && silent && !silent->Received().empty()) {
                phase = 1;
                QTimer::singleShot(0, m.ExitAction, &QAction::trigger);
            } else if (phase == 1 && box && !m.FAttemptInWindow) {
                // The attempt has failed under the question.
                box->activateWindow();
                if (!QTest::qWaitForWindowActive(box))
                    ADD_FAILURE() << "the question did not take the keyboard";
                keyPressed = std::system(yes ? "xdotool key Return" : "xdotool key Escape") == 0;
                phase = 2;
            }
        });
        watch.start();
        generator->SetWrongSignature(true);
        generator->DropConnections();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return phase == 2 && !ShownExitQuestion() && (yes ? m.Terminations > 0 : againBoxes > 0); },
            60000))
            << "stopped at step " << phase;
        watch.stop();
        EXPECT_TRUE(surprise.isEmpty()) << "asked: " << surprise.toStdString();
        EXPECT_EQ(lostBoxes, 1);
        ASSERT_TRUE(keyPressed) << "xdotool (package xdotool) is needed";
        EXPECT_FALSE(againUnderQuestion) << "the lost-link box covered the exit question";
        if (yes) {
            EXPECT_EQ(m.Terminations, 1);
            EXPECT_EQ(againBoxes, 0) << "asked again after \"Да\"";
        } else {
            EXPECT_EQ(m.Terminations, 0);
            EXPECT_EQ(againBoxes, 1);
            EXPECT_FALSE(m.FConnected);
            EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
        }
        main.reset();
        prompts.Clear();
    }
}

TEST(ExitQuestionOnAnXServer, AskedWhileALostLinkIsRestoredItIsAnsweredBeforeTheNextBox) {
    p9ktest::RunInANamespaceOnAnXServer("ExitQuestionTest.AfterALostLink");
}

TEST(ExitQuestionOnAnXServer, HoldsNoAttemptAndItsAnswerActsAtOnce) {
    p9ktest::RunInANamespaceOnAnXServer("ExitQuestionTest.Cases");
}
