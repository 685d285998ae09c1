// The main window while it connects on its own, with the connection dialog
// hidden ("-a" at the start, an auto-connect, "Повторить" in the lost-link
// box), to a host that drops the handshake: the window keeps taking input
// (a click on the side panel's "P" button shows that page while the socket
// still opens), its status bar says that a connection is being tried, and
// the disconnect button or the window's close (asked as a window manager
// asks it) end the attempt at once, before the open's time-out; the
// connection the host lets in later is closed unused, and no box or dialog
// follows. Real input on an X server of the test's own (xdotool), in a
// network namespace of its own.
#include "MainFixture.h"
#include "NamespacedXServer.h"
#include "SilentPeer.h"
#include "SimFixture.h"
#include "XvfbServer.h"
#include "x11/WindowCloseRequest.h"

#include "buttons/KelBarButton.h"
#include "TestFiles.h"
#include "connect/FormConnect.h"
#include "core/PromptHook.h"
#include "device/SCPIDevice.h"
#include "panels/KelControlPanel.h"
#include "paths/Paths.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

const QString kConnectingInStatusBar = QStringLiteral("Подключение...");
const QString kBoxOfTheLostLink =
    QStringLiteral("Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления.");

// How the operator ends the attempt.
enum class EGiveUp { DisconnectButton, WindowClose };

const char* GiveUpName(EGiveUp how) {
    return how == EGiveUp::DisconnectButton ? "the disconnect button" : "the window's close";
}

// What the window showed while it waited for the held handshake.
struct SSeen {
    bool waited = false;     // the window ran events while the handshake was held
    bool pageShown = false;  // the click on "P" showed its page, the handshake still held
    bool endedEarly = false; // the attempt ended with the handshake still held
    bool acted = false;      // xdotool and the close request did their part
    QString status, address;
    bool connectEnabled = true, disconnectEnabled = false, overlay = false;
};

QPoint GlobalCentreOf(const QWidget* w) {
    return w->mapToGlobal(w->rect().center());
}

// The side panel's container its bar shows.
const TKelControlContainer* ShownPage(const TestMain& m) {
    return m.ControlPS->GetContainer(m.ControlPS->SelectedIndex());
}

std::string XdotoolClick(const QPoint& p) {
    return "xdotool mousemove --sync " + std::to_string(p.x()) + ' ' + std::to_string(p.y()) + " click 1";
}

class ConnectInWindowTest : public MainWindowTest {
protected:
    // Drives the attempt `start` leads to: once the window runs events while
    // the handshake with the peer waits (null while there is none yet),
    // xdotool clicks the side panel's "P" button; once its page shows, the
    // attempt is given up as `how` says. Returns once the attempt has ended
    // (the instrument object gone).
    SSeen Drive(TestMain& m, const std::function<p9ktest::SilentPeer*()>& peer, EGiveUp how,
                const std::function<void()>& start) {
        SSeen seen;
        std::mutex lock;
        std::condition_variable changed;
        int phase = 0; // 1 click F, 2 clicked, 3 give up, 4 given up, -1 over
        std::string click, giveUp;
        const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
        const unsigned long window = static_cast<unsigned long>(m.winId());
        auto set = [&](int p) {
            std::lock_guard<std::mutex> g(lock);
            phase = p;
            changed.notify_all();
        };
        auto get = [&] {
            std::lock_guard<std::mutex> g(lock);
            return phase;
        };
        std::thread actor([&] {
            auto await = [&](int p) {
                std::unique_lock<std::mutex> g(lock);
                changed.wait_for(g, std::chrono::seconds(60), [&] { return phase == p || phase < 0; });
                return phase == p;
            };
            if (!await(1) || std::system(click.c_str()) != 0)
                return;
            set(2);
            if (!await(3))
                return;
            const bool done = how == EGiveUp::WindowClose ? RequestWindowClose(display, window)
                                                          : std::system(giveUp.c_str()) == 0;
            seen.acted = done;
            set(4);
        });
        // Runs on this thread, inside the window's wait when it has one.
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            p9ktest::SilentPeer* held = peer();
            const bool holding = held && held->WaitForAHeldHandshake(std::chrono::milliseconds(0));
            switch (get()) {
            case 0:
                if (!holding || !m.FDevice)
                    return;
                seen.waited = true;
                seen.status = m.StatusPanels[3]->text();
                seen.address = m.StatusPanels[2]->text();
                seen.connectEnabled = m.ConnectAction->isEnabled() || m.ToolbarConnectAction->isEnabled();
                seen.disconnectEnabled = m.ToolbarDisconnectAction->isEnabled();
                seen.overlay = m.findChild<QWidget*>(QStringLiteral("ReconnectOverlay")) != nullptr;
                click = XdotoolClick(GlobalCentreOf(m.PowPan->PanelButton()));
                set(1);
                return;
            case 2:
                if (ShownPage(m) != m.PowPan)
                    return;
                seen.pageShown = holding && m.FDevice;
                giveUp = XdotoolClick(
                    GlobalCentreOf(m.DeviceActionsTB->widgetForAction(m.ToolbarDisconnectAction)));
                set(3);
                return;
            default:
                return;
            }
        });
        watch.start();
        start();
        // The attempt ends inside start() for "-a", on a later tick for "Повторить".
        // Well beyond the open's time-out: an attempt that ran to it has
        // shown its failure by then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (get() == 4 && !m.FDevice) || !surprise.isEmpty(); }, 40000))
            << "the attempt was not given up while the handshake was held";
        seen.endedEarly = peer() && peer()->WaitForAHeldHandshake(std::chrono::milliseconds(0));
        watch.stop();
        set(-1);
        actor.join();
        return seen;
    }
    // What the attempt left: nothing, and the program shows it is not
    // connected; the connection the host lets in now is closed unused.
    static void ExpectGivenUp(TestMain& m, const SSeen& seen, p9ktest::SilentPeer& held, EGiveUp how) {
        ASSERT_TRUE(seen.waited) << "no event ran while the window waited for the handshake";
        EXPECT_EQ(seen.status, kConnectingInStatusBar);
        EXPECT_EQ(seen.address, QStringLiteral("IP: 127.0.0.1"));
        EXPECT_FALSE(seen.connectEnabled) << "a second connection could be started";
        EXPECT_TRUE(seen.disconnectEnabled);
        EXPECT_TRUE(seen.pageShown) << "the click on the page button was not acted on during the attempt";
        EXPECT_TRUE(seen.acted) << "xdotool (package xdotool) is needed";
        EXPECT_TRUE(seen.endedEarly) << "the attempt ran on to the open's time-out";
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
        EXPECT_EQ(m.isVisible(), how != EGiveUp::WindowClose);
        if (how == EGiveUp::DisconnectButton) {
            EXPECT_TRUE(m.ConnectAction->isEnabled() && m.ToolbarConnectAction->isEnabled());
        }
        held.Release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return held.Closed() == 1; }, 30000));
        EXPECT_EQ(held.Connections(), 1);
        EXPECT_EQ(held.Received(), "");
        EXPECT_EQ(m.FDevice, nullptr);
    }
    // Any box or dialog after the attempt is a failure: a given-up attempt
    // reports nothing.
    void RefuseEveryPrompt(bool afterWhatIsQueued = false) {
        if (!afterWhatIsQueued)
            prompts.Clear();
        // An unscripted box would be answered with its default button:
        // Retry, where the attempt failed at its time-out.
        for (int i = 0; i < 4; ++i)
            prompts.ReplyWith([this](const Torvel::PromptRequest& r) { return Surprised(r); });
    }
    // A box or dialog no one expected: recorded and answered unshown (a
    // dialog rejected, a box cancelled).
    Torvel::PromptReply Surprised(const Torvel::PromptRequest& r) {
        surprise = r.text.isEmpty() && r.dialog ? r.dialog->objectName() : r.text;
        if (surprise.isEmpty())
            surprise = QStringLiteral("a dialog");
        ADD_FAILURE() << "asked after the attempt: " << surprise.toStdString();
        Torvel::PromptReply reply;
        if (r.kind == Torvel::PromptKind::Message)
            reply.result =
                r.ButtonCaption(Torvel::pbCancel).isEmpty() ? r.defaultButton : int(Torvel::pbCancel);
        return reply;
    }
    QString surprise;
};

} // namespace

// Run by the test below on its X server, in its namespace.
TEST_F(ConnectInWindowTest, AnAddressGivenAtTheStart) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const EGiveUp how : {EGiveUp::DisconnectButton, EGiveUp::WindowClose}) {
        SCOPED_TRACE(GiveUpName(how));
        p9ktest::SilentPeer held(p9ktest::SilentPeer::EHandshake::Held);
        ASSERT_GT(held.Port(), 0);
        TestMain& m = Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"),
                            QStringLiteral("127.0.0.1:%1").arg(held.Port())});
        m.FirstActivateTimer->stop();
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        ASSERT_NE(ShownPage(m), m.PowPan);
        RefuseEveryPrompt();
        const SSeen seen = Drive(
            m, [&] { return &held; }, how, [&] { m.FirstActivateTimerTimer(); });
        ASSERT_NO_FATAL_FAILURE(ExpectGivenUp(m, seen, held, how));
    }
}

// Run by the test below on its X server, in its namespace: the address
// book's auto-connect to its last host. Given up, the dialog opens next on
// the address book, not on the page of the attempt it no longer makes.
TEST_F(ConnectInWindowTest, AnAutoConnect) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    p9ktest::SilentPeer held(p9ktest::SilentPeer::EHandshake::Held);
    ASSERT_GT(held.Port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(held.Port());
    const QString config = GetConfigFileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    ASSERT_TRUE(p9ktest::WriteFile(config.toStdString(), R"(<?xml version="1.0" encoding="utf-8"?>
<Config>
	<AddressList>
		<Group Type="P9K" AutoConnect="true" LastHost=")" +
                                                             host + R"(">
			<Address Name="Молчун" Host=")" + host +
                                                             R"(" Type="P9K" Serial="1"/>
		</Group>
	</AddressList>
</Config>
)"));
    TestMain& m = Make();
    m.FirstActivateTimer->stop();
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    RefuseEveryPrompt();
    const SSeen seen = Drive(
        m, [&] { return &held; }, EGiveUp::DisconnectButton, [&] { m.FirstActivateTimerTimer(); });
    ASSERT_NO_FATAL_FAILURE(ExpectGivenUp(m, seen, held, EGiveUp::DisconnectButton));
    ASSERT_NE(m.FConnectForm, nullptr);
    EXPECT_FALSE(m.FConnectForm->isVisible());
    EXPECT_EQ(m.FConnectForm->CurFrame, m.FConnectForm->AddressFrame);
    EXPECT_TRUE(m.FConnectForm->ButtonOK->isEnabled());
}

// Run by the test below on its X server, in its namespace: the link to the
// simulated generator is lost and given up at once (another instrument
// answers the reconnect); by the box's Retry the generator's port drops the
// handshake.
TEST_F(ConnectInWindowTest, RetryInTheLostLinkBox) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const EGiveUp how : {EGiveUp::DisconnectButton, EGiveUp::WindowClose}) {
        SCOPED_TRACE(GiveUpName(how));
        p9ksim::SimFixture generator;
        TestMain* shown = ConnectedOnShow(QString::fromStdString(generator.Address()));
        ASSERT_NE(shown, nullptr);
        TestMain& m = *shown;
        ASSERT_TRUE(m.FConnected);
        ASSERT_NE(ShownPage(m), m.PowPan);
        m.Timer1->setInterval(20);
        std::optional<p9ktest::SilentPeer> held;
        bool asked = false;
        std::optional<SSeen> seen;
        prompts.Clear();
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            if (r.text != kBoxOfTheLostLink)
                return Surprised(r);
            asked = true;
            // The overlay of the watchdog's own reconnect has gone: one seen
            // later is the Retry's.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return m.findChild<QWidget*>(QStringLiteral("ReconnectOverlay")) == nullptr; }, 30000));
            generator->Stop();
            held.emplace(p9ktest::SilentPeer::EHandshake::Held, generator.Port());
            QTimer::singleShot(0, [&] {
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_NE(box, nullptr);
                for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                    if (b->property("promptButton").toInt() == Torvel::pbRetry)
                        QTest::mouseClick(b, Qt::LeftButton);
            });
            return Torvel::DefaultPromptHandler(r);
        });
        RefuseEveryPrompt(true);
        // The link is cut and the generator no longer the same: the window
        // gives up at once and asks.
        seen = Drive(
            m, [&] { return held ? &*held : nullptr; }, how,
            [&] {
                generator->SetWrongSignature(true);
                generator->DropConnections();
            });
        ASSERT_TRUE(asked) << "no lost-link box";
        ASSERT_TRUE(held.has_value());
        ASSERT_GT(held->Port(), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectGivenUp(m, *seen, *held, how));
        EXPECT_TRUE(seen->overlay) << "no reconnect overlay while the link was restored";
        // The window's status tick does not come back to ask again.
        EXPECT_FALSE(m.Timer1->isActive());
    }
}

TEST(ConnectInWindowOnAnXServer, AnAddressGivenAtTheStartStaysLiveAndIsGivenUp) {
    p9ktest::RunInANamespaceOnAnXServer("ConnectInWindowTest.AnAddressGivenAtTheStart");
}

TEST(ConnectInWindowOnAnXServer, AnAutoConnectStaysLiveAndIsGivenUp) {
    p9ktest::RunInANamespaceOnAnXServer("ConnectInWindowTest.AnAutoConnect");
}

TEST(ConnectInWindowOnAnXServer, RetryInTheLostLinkBoxStaysLiveAndIsGivenUp) {
    p9ktest::RunInANamespaceOnAnXServer("ConnectInWindowTest.RetryInTheLostLinkBox");
}
