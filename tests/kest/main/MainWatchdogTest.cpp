// The status poll and the reconnect watchdog against the simulated generator,
// the link cut by killing a socat relay between the window and the simulator.
#include "SimMainFixture.h"

#include "ModalLoop.h"
#include "ShownToolTip.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelListView.h"
#include "connect/FormConnect.h"
#include "controls/KelComboBox.h"
#include "core/EAbort.h"
#include "device/DeviceHost.h"
#include "main/ReconnectNotifier.h"
#include "main/StatusMessageLabel.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Counts the reconnect messages the notifier's window receives and, given
// the status bar's connection panel, what it reads at each of them.
class ReconnectCounter : public QObject {
public:
    ReconnectCounter() = default;
    explicit ReconnectCounter(QLabel* panel) : Panel(panel) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (int(e->type()) == WM_RECONNECTING) {
            ++Count;
            if (Panel)
                PanelTexts.push_back(Panel->text());
        }
        return false;
    }
    int Count = 0;
    QLabel* Panel = nullptr;
    QStringList PanelTexts;
};

// A host whose failure box is answered No: the operator declines to go on.
class DecliningHost : public CDeviceHost {
public:
    bool AskYesNo(const QString&, const QString&) override { return false; }
};

class WatchdogTest : public SimMainTest {
protected:
    void TearDown() override {
        StopRelay();
        if (portHold >= 0)
            ::close(portHold);
        SimMainTest::TearDown();
    }
    // A status poll meets the reply the fault makes of its event-status
    // query, every other query answered as ever: the connection ends with
    // the box of the text given (Cancel in it) and no reconnect runs (one
    // that succeeds would start the count of tries afresh, and the next poll
    // would meet the same reply for ever).
    void ExpectThePollsReplyEndsTheConnection(const std::function<void()>& fault, const QString& text) {
        TestMain& m = Connected();
        ASSERT_TRUE(m.FConnected);
        ReconnectCounter counter;
        ReconnectNotifier()->GetHandle()->installEventFilter(&counter);
        prompts.Reply(Torvel::pbCancel);
        fault();
        m.Timer1->setInterval(20);
        ASSERT_TRUE(WaitFor([&] { return prompts.Count() >= 1; }, 60000))
            << Lines("*ESR?").size() << " polls, " << counter.Count << " reconnects";
        ReconnectNotifier()->GetHandle()->removeEventFilter(&counter);
        EXPECT_EQ(prompts.Last().text, text);
        EXPECT_EQ(counter.Count, 0);
        EXPECT_EQ(Lines("*ESR?").size(), 1u);
        EXPECT_TRUE(Lines("SYSTem:SIGNature?").empty());
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        EXPECT_FALSE(m.Timer1->isActive());
        EXPECT_EQ(m.FReconnectCount, 0u);
    }
    // A socat relay on 127.0.0.1 to the simulator, on the same port each
    // time: the window reconnects to the address it was given.
    ::testing::AssertionResult StartRelay() {
        if (portHold < 0) {
            // The port stays this test's between relays: a socket bound to it
            // (and not listening, so a connection to it is refused) keeps the
            // machine's other programs from binding it or connecting from it.
            // The relay binds it beside this one with SO_REUSEADDR.
            portHold = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int reuse = 1;
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof at;
            if (portHold < 0 || ::setsockopt(portHold, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
                ::bind(portHold, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
                ::getsockname(portHold, reinterpret_cast<sockaddr*>(&at), &length) != 0)
                return ::testing::AssertionFailure() << "no port to hold: " << std::strerror(errno);
            relayPort = ntohs(at.sin_port);
        }
        // One connection, no forked children: killing it cuts the link.
        relay = std::make_unique<QProcess>();
        relay->setProcessChannelMode(QProcess::MergedChannels);
        relay->start(QStringLiteral("socat"),
                     {QStringLiteral("-d"), QStringLiteral("-d"),
                      QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(relayPort),
                      QStringLiteral("TCP:127.0.0.1:%1").arg(sim.Port())});
        if (!relay->waitForStarted(30000))
            return ::testing::AssertionFailure() << "socat (package socat) did not start";
        // Listening once it says so; a relay that ends first has said why.
        QByteArray said;
        WaitFor(
            [&] {
                said += relay->readAll();
                return said.contains("listening on") || relay->state() == QProcess::NotRunning;
            },
            60000);
        said += relay->readAll();
        if (!said.contains("listening on"))
            return ::testing::AssertionFailure() << "the relay did not listen: " << said.toStdString();
        return ::testing::AssertionSuccess();
    }
    void StopRelay() {
        if (!relay)
            return;
        relay->kill();
        relay->waitForFinished(5000);
        relay.reset();
    }
    TestMain& ConnectedThroughRelay() {
        TestMain& m = Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"),
                            QStringLiteral("127.0.0.1:%1").arg(relayPort)});
        m.show();
        m.FirstActivateTimerTimer();
        return m;
    }
    std::unique_ptr<QProcess> relay;
    int portHold = -1;
    quint16 relayPort = 0;
};

const QString kLostText = QStringLiteral("Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления.");
// The box of a link whose last reconnect found no generator answering.
const QString kLostUnansweredText =
    kLostText +
    QStringLiteral("\nОшибка при подключении к прибору.\nПрибор не отвечает. Необходимо проверить "
                   "правильность заданного адреса и состояние прибора.");
const QString kRestoring = QStringLiteral("Восстановление подключения");
// The box of a link whose last reconnect met nothing taking the connection
// at the address (the relay or the generator's program gone), or a peer that
// took it and closed it: the system's words for that, and the address.
QString LostLinkText(int error, quint16 port) {
    return kLostText + QStringLiteral("\nОшибка при подключении к прибору.\n") +
           QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": 127.0.0.1:%1").arg(port);
}

} // namespace

TEST_F(WatchdogTest, LostExternalReferenceLockFallsBackToInternalAndSwitchesTheOutputOff) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.CurrentSettings.ExtRefGen = true;
    m.UpdateReferencePanel();
    m.RefreshParamsView();
    m.UpdateIndicatorImages();
    ASSERT_TRUE(m.ERGCB->Checked());
    ASSERT_EQ(m.ParamsLV2->Item(13 % 9)->text(1), QStringLiteral("Включен"));
    ASSERT_EQ(m.RefGenIm->property("imageIndex").toInt(), 20);
    // The output is on while the window believes it off.
    sim->Execute("OUTPut:STATe ON");
    ASSERT_FALSE(m.FRFOn);
    sim->PushErrors({-32740});
    sim->ClearLog();
    m.Timer1Timer();
    EXPECT_FALSE(m.ERGCB->Checked());
    EXPECT_FALSE(m.CurrentSettings.ExtRefGen);
    EXPECT_TRUE(Lines("SOURce:ROSCillator").empty()); // the instrument switched already
    EXPECT_EQ(RFCommands(), std::vector<std::string>{"OUTPut:STATe OFF"});
    EXPECT_EQ(sim->Get("OUTPut:STATe"), "0");
    ASSERT_EQ(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Потерян захват частоты внешнего опорного генератора. "
                                                  "Прибор переключен на внутренний опорный генератор."));
    // Everything that shows the reference follows: the overview row and the indicator.
    EXPECT_EQ(m.ParamsLV2->Item(13 % 9)->text(1), QStringLiteral("Отключен"));
    EXPECT_EQ(m.RefGenIm->property("imageIndex").toInt(), 19);
}

TEST_F(WatchdogTest, ErrorEntriesSwitchTheOutputOffOnceAndNeverOn) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.EnableRFAction->trigger();
    ASSERT_TRUE(m.FRFOn);
    sim->PushErrors({-222, -221, -32740}); // -32740 without the external reference: like any other
    sim->ClearLog();
    m.Timer1Timer();
    EXPECT_FALSE(m.FRFOn);
    EXPECT_EQ(RFCommands(), std::vector<std::string>{"OUTPut:STATe OFF"});
    EXPECT_EQ(sim->Get("OUTPut:STATe"), "0");
    EXPECT_EQ(prompts.Count(), 0);
    // The operator learns why the output went off.
    const auto* told = m.StatusBar->findChild<QLabel*>(QStringLiteral("StatusErrorPanel"));
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->isVisibleTo(m.StatusBar));
    EXPECT_TRUE(told->toolTip().contains(QStringLiteral("Выход РЧ отключен")))
        << told->toolTip().toStdString();
    EXPECT_TRUE(told->toolTip().contains(QStringLiteral("-222"))) << told->toolTip().toStdString();
}

// The message of an error entry is longer than the room the status bar
// leaves it in a window 1021 pixels wide (and in the narrowest one): what
// the panel shows fits it and says that more follows, the mouse over it
// shows the whole message, and the window is not widened by it.
TEST_F(WatchdogTest, TheRFOffMessageIsReadWholeWhereTheBarCutsIt) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.EnableRFAction->trigger();
    ASSERT_TRUE(m.FRFOn);
    sim->PushErrors({-32740});
    m.Timer1Timer();
    ASSERT_FALSE(m.FRFOn);
    auto* told = m.StatusBar->findChild<QLabel*>(QStringLiteral("StatusErrorPanel"));
    ASSERT_NE(told, nullptr);
    const QString whole = p9ktest::ShownTipText(told->toolTip());
    const QString tail = QStringLiteral("ошибки прибора: -32740, \"External reference lost\"");
    ASSERT_TRUE(whole.endsWith(tail)) << whole.toStdString();
    const int minimum = std::max(m.minimumWidth(), m.minimumSizeHint().width());
    for (const int width : {1021, minimum}) {
        SCOPED_TRACE(width);
        m.resize(width, m.height());
        ASSERT_TRUE(WaitFor([&] { return m.width() == width; }, 5000)) << m.width();
        QApplication::processEvents();
        const QString shown = told->text();
        EXPECT_LE(told->fontMetrics().horizontalAdvance(shown), told->contentsRect().width())
            << shown.toStdString();
        if (shown != whole) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        }
        // The window system's hover question, as it comes when the mouse rests.
        QHelpEvent hover(QEvent::ToolTip, told->rect().center(), told->mapToGlobal(told->rect().center()));
        QApplication::sendEvent(told, &hover);
        EXPECT_TRUE(hover.isAccepted());
        EXPECT_EQ(p9ktest::ShownTipText(told->toolTip()), whole);
        QToolTip::hideText();
        EXPECT_EQ(m.width(), width);
    }
}

// A modal form (here the profile comment) keeps the poll going: an error
// entry switches the output off and the lost reference is taken back at
// once; only its box waits until the form has closed.
TEST_F(WatchdogTest, ErrorsAreActedOnWhileAModalFormIsOpen) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.CurrentSettings.ExtRefGen = true;
    m.UpdateReferencePanel();
    m.EnableRFAction->trigger();
    ASSERT_TRUE(m.FRFOn);
    m.Timer1->setInterval(20);
    bool offInside = false, boxInside = true;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        QTimer::singleShot(0, r.dialog, [&] {
            sim->ClearLog();
            sim->PushErrors({-32740});
            offInside = WaitFor([&] { return !RFCommands().empty() && !m.ERGCB->Checked(); }, 5000);
            boxInside = prompts.Count() > 1;
            r.dialog->reject();
        });
        Torvel::PromptReply reply;
        reply.result = p9ktest::ExecBounded(r.dialog);
        return reply;
    });
    QTest::mouseClick(m.AddProfileB, Qt::LeftButton);
    EXPECT_TRUE(offInside);
    EXPECT_FALSE(boxInside);
    EXPECT_EQ(RFCommands(), std::vector<std::string>{"OUTPut:STATe OFF"});
    EXPECT_FALSE(m.FRFOn);
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() == 2; }, 5000));
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
}

// The same for a lost link: the reconnect goes on under the modal form, and
// when it gives up (a foreign signature) the window disconnects at once; the
// Retry/Cancel box comes once the form has closed.
TEST_F(WatchdogTest, ALostLinkIsActedOnWhileAModalFormIsOpen) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.Timer1->setInterval(20);
    ReconnectCounter counter;
    ReconnectNotifier()->GetHandle()->installEventFilter(&counter);
    bool gaveUpInside = false, boxInside = true;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        QTimer::singleShot(0, r.dialog, [&] {
            sim->SetWrongSignature(true);
            sim->DropConnections();
            gaveUpInside = WaitFor([&] { return !m.FConnected; }, 5000);
            boxInside = prompts.Count() > 1;
            r.dialog->reject();
        });
        Torvel::PromptReply reply;
        reply.result = p9ktest::ExecBounded(r.dialog);
        return reply;
    });
    prompts.Reply(Torvel::pbCancel);
    QTest::mouseClick(m.AddProfileB, Qt::LeftButton);
    ReconnectNotifier()->GetHandle()->removeEventFilter(&counter);
    EXPECT_TRUE(gaveUpInside);
    EXPECT_EQ(counter.Count, 1);
    EXPECT_FALSE(boxInside);
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() == 2; }, 5000));
    EXPECT_EQ(prompts.Last().text, kLostText);
    EXPECT_FALSE(m.FConnected);
}

// A link cut at the relay: one reconnect per tick under the overlay, sixteen
// in all, then the Retry/Cancel box; Cancel leaves the window disconnected.
TEST_F(WatchdogTest, ACutLinkIsTriedSixteenTimesThenCancelLeavesItDisconnected) {
    ASSERT_TRUE(StartRelay());
    TestMain& m = ConnectedThroughRelay();
    ASSERT_TRUE(m.FConnected);
    ReconnectCounter counter(m.StatusPanels[3]);
    ReconnectNotifier()->GetHandle()->installEventFilter(&counter);
    prompts.Reply(Torvel::pbCancel);
    m.Timer1->setInterval(20);
    StopRelay();
    QElapsedTimer longest;
    qint64 worst = 0;
    QTimer watch; // how long the thread stays away between events
    longest.start();
    QObject::connect(&watch, &QTimer::timeout, [&] { worst = std::max(worst, longest.restart()); });
    watch.start(10);
    // The overlay stands from the first reconnect message.
    EXPECT_TRUE(WaitFor([&] { return counter.Count >= 1; }));
    ASSERT_NE(ReconnectNotifier()->Panel(), nullptr);
    EXPECT_EQ(ReconnectNotifier()->Label()->text(), QStringLiteral("Восстановление подключения"));
    EXPECT_EQ(ReconnectNotifier()->Timer()->interval(), 2300);
    EXPECT_TRUE(WaitFor([&] { return prompts.Count() >= 1; }, 60000));
    ReconnectNotifier()->GetHandle()->removeEventFilter(&counter);
    EXPECT_EQ(counter.Count, 16);
    // While the link is restored the status bar does not call it connected.
    EXPECT_EQ(counter.PanelTexts, QStringList(16, kRestoring));
    ASSERT_EQ(prompts.Count(), 1);
    // The box names why the last attempt failed: nothing took the connection,
    // and the generator is not said to be silent.
    EXPECT_EQ(prompts.Last().text, LostLinkText(ECONNREFUSED, relayPort));
    EXPECT_TRUE(prompts.Last().ButtonCaption(Torvel::pbRetry).size() > 0);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_EQ(m.FReconnectCount, 0u);
    EXPECT_FALSE(m.Timer1->isActive());
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
    // A refused reconnect returns at once; the longest stall is a reconnect's
    // own pause after closing the session, well under the reopen time-out.
    EXPECT_LT(worst, 5000);
}

// A generator that takes the connection and then falls silent: each
// reconnect waits out the reply to its signature query, so sixteen of them
// would keep the operator waiting for minutes. With the window's own
// one-second timer the lost-link box comes within 25 s, naming the silence,
// no attempt holding the window longer than one reply may take; meanwhile
// the status bar says the connection is being restored, never that it is
// connected.
TEST_F(WatchdogTest, ASilentGeneratorIsToldWithinTheBoundWithItsCause) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.Timer1->interval(), 1000);
    ASSERT_TRUE(m.Timer1->isActive());
    ReconnectCounter counter(m.StatusPanels[3]);
    ReconnectNotifier()->GetHandle()->installEventFilter(&counter);
    QElapsedTimer silent;
    qint64 toldAfter = -1;
    prompts.ReplyWith([&](const Torvel::PromptRequest&) {
        toldAfter = silent.elapsed();
        return Torvel::PromptReply{Torvel::pbCancel, {}, {}};
    });
    // What the connection panel reads from the first reconnect to the box.
    QStringList panelWhileLost;
    QElapsedTimer sinceEvent;
    // The longest the window stayed away at all, and within a reconnect
    // attempt (a stall that ends after the first reconnect message: the
    // poll that found the link lost runs before it).
    qint64 worst = 0, worstInAttempt = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 stall = sinceEvent.restart();
        worst = std::max(worst, stall);
        if (counter.Count > 0)
            worstInAttempt = std::max(worstInAttempt, stall);
        if (counter.Count > 0 && prompts.Count() == 0 && !panelWhileLost.contains(m.StatusPanels[3]->text()))
            panelWhileLost.push_back(m.StatusPanels[3]->text());
    });
    sim->SilentAfterReplies(0);
    silent.start();
    sinceEvent.start();
    watch.start(10);
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() >= 1; }, 60000))
        << Lines("SYSTem:SIGNature?").size() << " reconnects in " << silent.elapsed() << " ms";
    watch.stop();
    ReconnectNotifier()->GetHandle()->removeEventFilter(&counter);
    EXPECT_LT(toldAfter, 25000);
    EXPECT_EQ(prompts.Last().text, kLostUnansweredText);
    ASSERT_GE(counter.Count, 1);
    EXPECT_EQ(counter.PanelTexts, QStringList(counter.Count, kRestoring));
    EXPECT_EQ(panelWhileLost, QStringList{kRestoring});
    // The poll's reply waited out (6 s), with some room for a loaded machine.
    EXPECT_LT(worst, 7000);
    // A reconnect waits one read time (2 s) for the signature after its
    // pause (0.3 s), not a whole reply's time: the window is back within it.
    EXPECT_LT(worstInAttempt, 3500) << counter.Count << " reconnects, told after " << toldAfter << " ms";
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
    EXPECT_EQ(m.FReconnectCount, 0u);
}

// A link dropped under the window whose reconnect gets through: the status
// bar says the connection is being restored while the attempt runs, and
// "Подключен" once it is back.
TEST_F(WatchdogTest, AReconnectThatGetsThroughSaysConnectedAgain) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Подключен"));
    ReconnectCounter counter(m.StatusPanels[3]);
    ReconnectNotifier()->GetHandle()->installEventFilter(&counter);
    sim->DropConnections();
    ASSERT_TRUE(WaitFor([&] { return counter.Count >= 1 && !m.FDevice->IsConnectionLost(); }, 30000));
    ReconnectNotifier()->GetHandle()->removeEventFilter(&counter);
    EXPECT_EQ(counter.PanelTexts, QStringList{kRestoring});
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Подключен"));
    EXPECT_TRUE(m.FConnected);
    EXPECT_EQ(m.FReconnectCount, 0u);
    EXPECT_EQ(prompts.Count(), 0);
}

// A generator that takes every new connection and closes it at once (its
// program ending, or serving no one more): each reconnect fails at once, and
// the box after the sixteenth names what the peer did, not a silence.
TEST_F(WatchdogTest, APeerThatClosesEachReconnectIsToldSo) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ReconnectCounter counter;
    ReconnectNotifier()->GetHandle()->installEventFilter(&counter);
    prompts.Reply(Torvel::pbCancel);
    m.Timer1->setInterval(20);
    sim->FailThreadStarts(1, 1000);
    sim->DropConnections();
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() >= 1; }, 60000));
    ReconnectNotifier()->GetHandle()->removeEventFilter(&counter);
    EXPECT_EQ(counter.Count, 16);
    EXPECT_EQ(prompts.Last().text, LostLinkText(ECONNRESET, sim.Port()));
    EXPECT_FALSE(m.FConnected);
}

// The operator disconnects while a cut link is being restored and connects
// again: the attempts count from the new connection, so a second cut link
// is tried sixteen times too.
TEST_F(WatchdogTest, AConnectionAfterADisconnectDuringALostLinkGetsItsOwnSixteenAttempts) {
    ASSERT_TRUE(StartRelay());
    TestMain& m = ConnectedThroughRelay();
    ASSERT_TRUE(m.FConnected);
    ReconnectCounter counter;
    ReconnectNotifier()->GetHandle()->installEventFilter(&counter);
    m.Timer1->setInterval(20);
    StopRelay();
    ASSERT_TRUE(WaitFor([&] { return counter.Count >= 5; }, 30000));
    m.DisconnectAction->trigger();
    ASSERT_FALSE(m.FConnected);
    ASSERT_EQ(prompts.Count(), 0);
    ASSERT_TRUE(StartRelay());
    m.OnConnectAddress(QStringLiteral("127.0.0.1:%1").arg(relayPort));
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(m.Timer1->interval(), 20);
    counter.Count = 0;
    prompts.Reply(Torvel::pbCancel);
    StopRelay();
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() >= 1; }, 60000));
    ReconnectNotifier()->GetHandle()->removeEventFilter(&counter);
    EXPECT_EQ(counter.Count, 16);
    EXPECT_EQ(prompts.Last().text, LostLinkText(ECONNREFUSED, relayPort));
    EXPECT_FALSE(m.FConnected);
}

namespace {
// The box of a link ended by a reply over the cap while connected: the
// lost link told in its own words, then what was refused and from where.
QString LostOverTheCapText(const std::string& peer) {
    return QStringLiteral(
               "Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления.\nОтвет прибора \"") +
           QString::fromStdString(peer) + QStringLiteral("\" больше 1048576 байт и не будет прочитан.");
}
} // namespace

// A generator that answers every query with more than any reply may be, from
// a status poll on: the connection ends at once, with the box saying the
// link is lost, that the reply was refused and from which address; the box
// after Retry, whose fresh connect meets the same reply, says so as a
// connect's failure does.
TEST_F(WatchdogTest, AReplyOverTheCapIsToldAsALostLinkWithThePeerAndWhy) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    const QString text = QStringLiteral("Ошибка при подключении к прибору.\nОтвет прибора \"") +
                         QString::fromStdString(sim.Address()) +
                         QStringLiteral("\" больше 1048576 байт и не будет прочитан. Нажмите \"Повтор\" для "
                                        "восстановления.");
    prompts.Reply(Torvel::pbRetry);
    prompts.Reply(Torvel::pbCancel);
    sim->GarbageAfterReplies(0, p9ksim::GarbageShape::OverCap);
    m.Timer1->setInterval(20);
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() >= 2; }, 60000));
    EXPECT_EQ(prompts.Requests()[0].text, LostOverTheCapText(sim.Address()));
    EXPECT_EQ(prompts.Requests()[1].text, text);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
}

// A generator that answers the status poll's event-status query with a line
// that never ends: the poll's reply over the cap ends the connection with the
// lost link's box, which names the peer and what was refused.
TEST_F(WatchdogTest, AStatusPollReplyOverTheCapEndsTheConnectionWithThePeerNamed) {
    ExpectThePollsReplyEndsTheConnection([&] { sim->EndlessReplyTo("*ESR? "); },
                                         LostOverTheCapText(sim.Address()));
}

// A generator that answers the status poll's event-status query with a line
// trickled for ever, a little well within each read's time-out: the reply
// still coming when its time is over ends the connection (it looped unseen,
// reconnecting) with the lost link's box, not a connect's words, as no
// connect is under way.
TEST_F(WatchdogTest, AStatusPollReplyStillComingAtTheEndOfItsTimeEndsTheConnection) {
    ExpectThePollsReplyEndsTheConnection(
        [&] { sim->TrickleReplyTo("*ESR? "); },
        QStringLiteral("Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления."));
}

// The link drops as a status poll asks, and the reconnect's signature query
// is answered with a line that never ends: the connection ends with the lost
// link's box that names the peer and what was refused, as a poll's reply
// over the cap does, and no second reconnect is tried.
TEST_F(WatchdogTest, AReconnectReplyOverTheCapEndsTheConnectionWithThePeerNamed) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    prompts.Reply(Torvel::pbCancel);
    sim->EndlessReplyTo("SYSTem:SIGNature?");
    sim->DropOnNextCommand();
    m.Timer1->setInterval(20);
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() >= 1; }, 30000))
        << Lines("SYSTem:SIGNature?").size() << " reconnects";
    EXPECT_EQ(prompts.Last().text, LostOverTheCapText(sim.Address()));
    EXPECT_EQ(Lines("SYSTem:SIGNature?").size(), 1u);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_FALSE(m.Timer1->isActive());
}

// Retry in the box once the relay is back: a fresh first connect.
TEST_F(WatchdogTest, RetryAfterTheRelayIsBackConnectsAfresh) {
    ASSERT_TRUE(StartRelay());
    TestMain& m = ConnectedThroughRelay();
    ASSERT_TRUE(m.FConnected);
    prompts.ReplyWith([&](const Torvel::PromptRequest&) {
        EXPECT_TRUE(StartRelay());
        return Torvel::PromptReply{Torvel::pbRetry, {}, {}};
    });
    m.Timer1->setInterval(20);
    StopRelay();
    EXPECT_TRUE(WaitFor([&] { return prompts.Count() >= 1 && m.FConnected; }, 60000));
    EXPECT_EQ(prompts.Last().text, LostLinkText(ECONNREFUSED, relayPort));
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Подключен"));
    EXPECT_NE(m.FDevice, nullptr);
    EXPECT_TRUE(m.Timer1->isActive());
}

// The lost-link box's Retry button reads as its text names it, and the
// session Retry opens starts without the error the last one showed in the
// status bar.
TEST_F(WatchdogTest, RetryReadsAsTheBoxSaysAndTheNewSessionDropsTheLastError) {
    ASSERT_TRUE(StartRelay());
    TestMain& m = ConnectedThroughRelay();
    ASSERT_TRUE(m.FConnected);
    m.EnableRFAction->trigger();
    ASSERT_TRUE(m.FRFOn);
    sim->PushErrors({-222});
    m.Timer1Timer();
    const auto* told = m.StatusBar->findChild<TStatusMessageLabel*>(QStringLiteral("StatusErrorPanel"));
    ASSERT_NE(told, nullptr);
    ASSERT_TRUE(told->Message().contains(QStringLiteral("-222"))) << told->Message().toStdString();
    prompts.ReplyWith([&](const Torvel::PromptRequest&) {
        EXPECT_TRUE(StartRelay());
        return Torvel::PromptReply{Torvel::pbRetry, {}, {}};
    });
    m.Timer1->setInterval(20);
    StopRelay();
    ASSERT_TRUE(WaitFor([&] { return prompts.Count() >= 1 && m.FConnected; }, 60000));
    EXPECT_EQ(prompts.Last().text, LostLinkText(ECONNREFUSED, relayPort));
    EXPECT_EQ(prompts.Last().ButtonCaption(Torvel::pbRetry), QStringLiteral("Повтор"));
    EXPECT_EQ(prompts.Last().ButtonCaption(Torvel::pbCancel), QStringLiteral("Отмена"));
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Подключен"));
    EXPECT_EQ(told->Message(), QString());
}

// An operator who declines to go on after an instrument error ends the
// action with the silent abort; the window's flags are back and the object
// is freed once the failing operation has unwound.
TEST_F(WatchdogTest, DecliningAfterAnErrorLeavesNoFlagSetAndTheWindowDisconnected) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.ModeCB->MenuItemSelect(3);
    DecliningHost host;
    CDeviceHost::Install(&host);
    sim->SetLogCallback([this](const std::string& line) {
        if (line.rfind("SOURce:FREQuency:STARt ", 0) == 0) {
            sim->GarbageReplies(1);
            sim->PushErrors({-222});
        }
    });
    bool aborted = false;
    try {
        m.SendListToDevice(false);
    } catch (const EAbort&) {
        aborted = true;
    }
    CDeviceHost::Install(nullptr);
    sim->SetLogCallback(nullptr);
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(m.FListSending);
    EXPECT_EQ(m.FBusyDepth, 0);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
    EXPECT_TRUE(WaitFor([&] { return m.FRetiredDevices.empty(); }));
}

// An instrument error the operator declines to go on after, met in a handler
// wired to an action (the profile list's Apply button) and in one wired to a
// number editor: the action ends where it was wired. The silent abort
// travels no further through Qt's delivery (the test's own mouse and key
// calls would receive it), and the window is disconnected.
TEST_F(WatchdogTest, DecliningAfterAnErrorEndsTheActionWhereItWasWired) {
    const struct {
        const char* name;
        std::function<void(TestMain&)> act;
    } cases[] = {
        {"the Apply button of the profile list",
         [](TestMain& m) {
             m.FProfiles = {SProfile{}};
             m.FillProfileListView();
             m.ProfLV->setCurrentItem(m.ProfLV->Item(0));
             ASSERT_TRUE(m.ApplyProfileAction->isEnabled());
             QTest::mouseClick(m.ApplyProfileB, Qt::LeftButton);
         }},
        {"a typed frequency", [](TestMain& m) { Type(m.edtCenter, QStringLiteral("2G"), false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMain& m = Connected();
        ASSERT_TRUE(m.FConnected);
        DecliningHost host;
        CDeviceHost::Install(&host);
        sim->SetLogCallback([this](const std::string& line) {
            if (line.rfind("SOURce:FREQuency:CW ", 0) == 0) {
                sim->GarbageReplies(1);
                sim->PushErrors({-222});
            }
        });
        EXPECT_NO_THROW(c.act(m));
        CDeviceHost::Install(nullptr);
        sim->SetLogCallback(nullptr);
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        EXPECT_EQ(m.FBusyDepth, 0);
        EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
        EXPECT_TRUE(WaitFor([&] { return m.FRetiredDevices.empty(); }));
    }
}

// The reconnect overlay, its window and its hide timer belong to the main
// window: they end with it, before the application does, and a later
// reconnect message finds no notifier to send to.
TEST_F(WatchdogTest, TheReconnectOverlayEndsWithTheMainWindow) {
    TestMain& m = Make();
    m.show();
    ASSERT_NE(ReconnectNotifier(), nullptr);
    SendReconnecting();
    ASSERT_NE(ReconnectNotifier()->Panel(), nullptr);
    const QPointer<QTimer> timer = ReconnectNotifier()->Timer();
    const QPointer<QObject> window = ReconnectNotifier()->GetHandle();
    ASSERT_FALSE(timer.isNull());
    EXPECT_TRUE(timer->isActive());
    main.reset();
    EXPECT_EQ(ReconnectNotifier(), nullptr);
    EXPECT_TRUE(timer.isNull());
    EXPECT_TRUE(window.isNull());
    SendReconnecting();
}
