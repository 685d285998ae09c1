// The "-a" start against the simulated generator, and the two ways out:
// Exit keeps the operator's profiles but leaves the RF output alone; the
// window's own close disconnects and keeps them too.
#include "HostileReplyPeer.h"
#include "MainFixture.h"
#include "ModalLoop.h"

#include "SimFixture.h"
#include "connect/FormConnect.h"
#include "controls/KelComboBox.h"
#include "device/SCPIDevice.h"

#include "paths/Paths.h"
#include "profiles/ProfileListFile.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QString kReplyTooLong = QStringLiteral(
    "Ошибка при подключении к прибору.\nОтвет прибора больше 1048576 байт и не будет прочитан.");

class ConnectTest : public MainWindowTest {
protected:
    TestMain& ConnectedToSim() {
        TestMain& m =
            Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(sim.Address())});
        m.show();
        m.FirstActivateTimerTimer();
        return m;
    }
    bool SentRFCommand() {
        const auto log = sim->CommandLog();
        return std::any_of(log.begin(), log.end(), [](const std::string& l) {
            const bool query = l.find('?') != std::string::npos;
            return !query && (l.rfind("OUTP", 0) == 0 || l.find("PULM:STAT") != std::string::npos);
        });
    }
    p9ksim::SimFixture sim;
};

} // namespace

TEST_F(ConnectTest, AddressOnTheCommandLineConnectsOnceTheWindowStarted) {
    TestMain& m = ConnectedToSim();
    ASSERT_TRUE(m.FConnected) << (prompts.Count() ? prompts.Last().text.toStdString() : "");
    ASSERT_NE(m.FDevice, nullptr);
    EXPECT_TRUE(m.FConnectAddress.isEmpty());
    EXPECT_EQ(m.FPort, sim.Port());
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Подключен"));
    EXPECT_EQ(m.StatusPanels[2]->text(), QStringLiteral("IP: 127.0.0.1"));
    EXPECT_TRUE(m.StatusPanels[1]->text().startsWith(QStringLiteral("с/н: ")));
    EXPECT_NE(m.StatusPanels[1]->text(), QStringLiteral("с/н: --------"));
    EXPECT_FALSE(m.StatusPanels[0]->text().isEmpty());
    EXPECT_FALSE(m.FRestricted);
    EXPECT_TRUE(m.ModeCB->GetEnabled());
    const auto log = sim->CommandLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "*IDN?");
}

// Exit through the program's own end of the message loop: the output stays
// on, pulse modulation is left alone, and the per-user list is written once:
// the operator's profiles followed by one working state.
TEST_F(ConnectTest, ExitWhileConnectedKeepsTheProfilesAndLeavesTheOutputAlone) {
    SProfile kept;
    kept.Comment = QStringLiteral("kept");
    QDir().mkpath(GetVQDir(edDefProfiles));
    const QString userList = GetVQDir(edDefProfiles) + QStringLiteral("/profile.p9p");
    ASSERT_EQ(CProfileListFile::Write(userList, {kept, SProfile()}, false), 0);
    TestMain& m = ConnectedToSim();
    ASSERT_TRUE(m.FConnected);
    m.EnableRFAction->trigger();
    ASSERT_TRUE(m.FRFOn);
    m.SaveProfilesForReal = true;
    m.RealQuit = true;
    sim->ClearLog();
    prompts.Reply(Torvel::pbYes);
    QTimer::singleShot(0, m.ExitAction, &QAction::trigger);
    EXPECT_EQ(p9ktest::ExecApplicationBounded(), 0);
    EXPECT_EQ(m.Terminations, 1);
    EXPECT_EQ(m.Saves, 1);
    EXPECT_FALSE(SentRFCommand());
    EXPECT_TRUE(m.FConnected);
    std::vector<SProfile> written;
    ASSERT_EQ(CProfileListFile::Read(userList, false, SProfileLimits(), written, false).Result, 0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].Comment, QStringLiteral("kept"));
    main.reset(); // the destructor closes the session only
    EXPECT_FALSE(SentRFCommand());
}

TEST_F(ConnectTest, ClosingTheWindowDisconnectsAndKeepsTheProfiles) {
    TestMain& m = ConnectedToSim();
    ASSERT_TRUE(m.FConnected);
    m.close();
    EXPECT_EQ(m.Saves, 1);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
}

TEST_F(ConnectTest, UnreachableOrMalformedAddressesSayWhyAndStayDisconnected) {
    const QString refused = QStringLiteral("127.0.0.1:1");
    for (const QString& address : {refused, QStringLiteral("127.0.0.1:port"), QStringLiteral(":5025")}) {
        SCOPED_TRACE(address.toStdString());
        prompts.Clear();
        TestMain& m = Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), address});
        m.FirstActivateTimerTimer();
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        // The connection dialog is shown with the reason.
        ASSERT_EQ(prompts.Count(), 1) << prompts.Requests()[0].text.toStdString();
        EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::Dialog);
        ASSERT_NE(m.FConnectForm, nullptr);
        EXPECT_FALSE(m.FConnectForm->StatusFrame->LabelError->text().isEmpty());
        // The page names the address that was tried.
        EXPECT_EQ(m.FConnectForm->StatusFrame->LabelTop->text(),
                  QStringLiteral("Статус подключения к прибору \"") + address + QStringLiteral("\":"));
        main.reset();
    }
}

// With nothing connected, F8 and F5 have no instrument to act on: however
// the window came to be without one, their menu items and toolbar buttons
// are greyed and the keys trigger nothing, while F7 still asks for an
// address.
TEST_F(ConnectTest, WithNothingConnectedF8AndF5AreGreyedAndDoNothing) {
    enum class Way { Opened, DialogCancelled, AddressRefused, Disconnected };
    const struct {
        const char* name;
        Way way;
    } cases[] = {{"the window just opened", Way::Opened},
                 {"the start's dialog cancelled", Way::DialogCancelled},
                 {"the start's -a refused", Way::AddressRefused},
                 {"disconnected by F8", Way::Disconnected}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        QStringList args{QStringLiteral("Kest.dat")};
        if (c.way == Way::AddressRefused)
            args << QStringLiteral("-a") << QStringLiteral("127.0.0.1:1");
        if (c.way == Way::Disconnected)
            args << QStringLiteral("-a") << QString::fromStdString(sim.Address());
        TestMain& m = Make(args);
        m.show();
        QApplication::setActiveWindow(&m);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        auto key = [&](Qt::Key k) { QTest::keyClick(m.windowHandle(), k); };
        if (c.way != Way::Opened)
            m.FirstActivateTimerTimer();
        if (c.way == Way::Disconnected) {
            ASSERT_TRUE(m.FConnected);
            key(Qt::Key_F8);
        }
        ASSERT_FALSE(m.FConnected);
        ASSERT_EQ(m.FDevice, nullptr);
        const struct {
            Qt::Key key;
            QAction* menu;
            QAction* toolbar;
        } keys[] = {{Qt::Key_F8, m.DisconnectAction, m.ToolbarDisconnectAction},
                    {Qt::Key_F5, m.EnableRFAction, m.ToolbarEnableRFAction}};
        for (const auto& k : keys) {
            SCOPED_TRACE(k.menu->text().toStdString());
            EXPECT_FALSE(k.menu->isEnabled());
            EXPECT_FALSE(k.toolbar->isEnabled());
            QWidget* button = m.DeviceActionsTB->widgetForAction(k.toolbar);
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled());
            QSignalSpy menuRan(k.menu, &QAction::triggered), toolbarRan(k.toolbar, &QAction::triggered);
            key(k.key);
            EXPECT_EQ(menuRan.count() + toolbarRan.count(), 0);
        }
        EXPECT_FALSE(m.FRFOn);
        const int asked = prompts.Count();
        key(Qt::Key_F7);
        ASSERT_GT(prompts.Count(), asked);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Подключение к прибору П9К"));
        main.reset();
    }
}

namespace {
// The instrument object of a system whose VISA library is not there.
class NoLibraryDevice : public CSCPIDevice {
public:
    NoLibraryDevice() : CSCPIDevice(L"QeVisaNotInstalled.dll") {}
};
} // namespace

// Without the VISA library the operator is told so in an error box naming
// the library this system loads, and the connection page blames the library,
// not the instrument; nothing reaches the generator.
TEST_F(ConnectTest, AMissingVisaLibraryIsNamedAndNotBlamedOnTheInstrument) {
    TestMain& m =
        Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(sim.Address())});
    m.FDevice = std::make_unique<NoLibraryDevice>();
    m.FDeviceCreated = true;
    ASSERT_EQ(prompts.Count(), 1);
    const Torvel::PromptRequest box = prompts.Last();
    EXPECT_EQ(box.text, QStringLiteral("Невозможно загрузить библиотеку libqevisa32.so"));
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box.icon, Torvel::PromptIcon::Error);
    m.show();
    m.FirstActivateTimerTimer();
    EXPECT_FALSE(m.FConnected);
    ASSERT_NE(m.FConnectForm, nullptr);
    EXPECT_EQ(m.FConnectForm->StatusFrame->LabelError->text(),
              QStringLiteral("Невозможно загрузить библиотеку libqevisa32.so"));
    EXPECT_EQ(m.FConnectForm->StatusFrame->LabelTop->text(),
              QStringLiteral("Статус подключения к прибору \"") + QString::fromStdString(sim.Address()) +
                  QStringLiteral("\":"));
    EXPECT_TRUE(sim->CommandLog().empty());
}

// An instrument whose waveform memory lists more than any reply may hold
// (4,200 names of 250 characters: 1.09 MB against the 1 MiB cap) answers the
// catalogue query at connection over the cap. The session ends there, and
// the operator sees the connection's own message in the connection dialog
// and no box of a setting sent after it; nothing more reaches the generator.
TEST_F(ConnectTest, ACatalogueReplyOverTheCapEndsTheConnectionWithItsOwnMessageAlone) {
    {
        p9ksim::SimLink link(sim.Port());
        std::string lines;
        for (int i = 0; i < 4200; ++i) {
            char head[16];
            std::snprintf(head, sizeof head, "w%04d_", i);
            lines += "MEMory:DATA \"WFM1:" + std::string(head) + std::string(244, 'x') + "\",#11x\n";
        }
        ASSERT_TRUE(link.Send(lines));
        // The simulator takes the 1 MB of commands in a few seconds alone, but
        // over ten under the sanitizers on a loaded machine: the wait is only a
        // bound on its answer.
        ASSERT_EQ(link.Query("*OPC?", 60000), "+1");
    }
    ASSERT_GT(sim->Catalogue().size(), size_t(1) << 20);
    sim->ClearLog();
    TestMain& m = ConnectedToSim();
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    for (const Torvel::PromptRequest& r : prompts.Requests())
        EXPECT_EQ(r.kind, Torvel::PromptKind::Dialog)
            << r.caption.toStdString() << ": " << r.text.toStdString();
    ASSERT_NE(m.FConnectForm, nullptr);
    EXPECT_EQ(m.FConnectForm->StatusFrame->LabelError->text(), kReplyTooLong);
    const auto log = sim->CommandLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "MEMory:CATalog:WFM?");
}

// A peer that answers, but with more than any instrument reply may be: an
// endless run without a line feed, or a block header announcing
// 9,999,999,999 bytes, to the identity query or to the catalogue query of a
// connection under way (whatever comes before it answered by the simulated
// generator behind the peer). Each attempt ends with that reason in the
// connection dialog, not with the text that sends the operator to check the
// address and the power of an instrument that is answering; the peer is cut
// off long before its stream would end.
TEST_F(ConnectTest, AReplyOverTheCapIsToldAsSuchNotAsAnInstrumentThatDoesNotAnswer) {
    struct Case {
        const char* query;
        const char* head;
        char fill;
    };
    const Case cases[] = {
        {"*IDN?", "", '1'},
        {"*IDN?", "#9999999999", 'x'},
        {"MEMory:CATalog:WFM?", "#9999999999", 'x'},
        {"MEMory:CATalog:WFM?", "\"", 'w'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " answered with " + c.head + c.fill + "...");
        prompts.Clear();
        p9ktest::SHostileReply reply;
        reply.query = c.query;
        reply.head = c.head;
        reply.fill = c.fill;
        reply.simPort = sim.Port();
        p9ktest::HostileReplyPeer peer(reply);
        ASSERT_GT(peer.Port(), 0);
        TestMain& m =
            Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(peer.Address())});
        m.show();
        m.FirstActivateTimerTimer();
        EXPECT_TRUE(peer.Streaming());
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        ASSERT_NE(m.FConnectForm, nullptr);
        EXPECT_EQ(m.FConnectForm->StatusFrame->LabelError->text(), kReplyTooLong);
        EXPECT_TRUE(peer.WaitClientGone());
        EXPECT_LT(peer.Sent(), size_t(32) << 20);
        main.reset();
    }
}

// An instrument whose identity names a serial number the session signature
// could not carry (markup with blanks and quotes, a command separator, a
// blank) has answered: the connection dialog says its reply was refused and
// from which address, not that it does not answer, and nothing is sent to it
// after the identity query.
TEST_F(ConnectTest, ARefusedIdentityIsToldAsSuchNamingThePeer) {
    for (const char* serial : {"<b>SER</b><img src=\"fifo1\">", "SER;*RST", "SER 1"}) {
        SCOPED_TRACE(serial);
        prompts.Clear();
        p9ksim::SimOptions options;
        options.identity.serial = serial;
        p9ksim::SimFixture odd(options);
        TestMain& m =
            Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(odd.Address())});
        m.show();
        m.FirstActivateTimerTimer();
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        ASSERT_NE(m.FConnectForm, nullptr);
        EXPECT_EQ(m.FConnectForm->StatusFrame->LabelError->text(),
                  QStringLiteral("Ошибка при подключении к прибору.\nПрибор \"") +
                      QString::fromStdString(odd.Address()) +
                      QStringLiteral("\" прислал недопустимый ответ на *IDN?: в серийном номере есть пробел, "
                                     "кавычка, точка с запятой или другой недопустимый знак."));
        EXPECT_EQ(odd->CommandLog(), std::vector<std::string>{"*IDN?"});
        main.reset();
    }
}
