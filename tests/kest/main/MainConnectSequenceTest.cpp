// Connecting through the connection dialog's closure: the exchange a first
// connect costs, the status bar, failures that reach the dialog, and the RF
// output left off by a disconnect.
#include "SimMainFixture.h"

#include "connect/FormConnect.h"
#include "core/EAbort.h"
#include "device/DeviceHost.h"

#include <QAction>
#include <QLabel>
#include <stdexcept>

namespace {

// A host whose failure box cannot be shown: its question ends in an exception
// other than the silent abort.
class ThrowingHost : public CDeviceHost {
public:
    bool AskYesNo(const QString&, const QString&) override { throw std::runtime_error("box failed"); }
    void Pause(int) override {}
};

class ConnectSequenceTest : public SimMainTest {};

} // namespace

TEST_F(ConnectSequenceTest, FirstConnectStartsWithIdentitySignatureClearResetThenTheLimits) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    const auto log = Log();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "*IDN?");
    EXPECT_EQ(log[1].rfind("SYSTem:SIGNature ", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "*CLS");
    EXPECT_EQ(log[3], "*RST");
    // The limits come before any setting is sent.
    const auto limit = std::find(log.begin(), log.end(), "SOURce:FREQuency? max");
    const auto firstSetting = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("SOURce:FREQuency:CW ", 0) == 0 || l.rfind("SOURce:POWer:LEVel ", 0) == 0;
    });
    ASSERT_NE(limit, log.end());
    EXPECT_LT(limit, firstSetting);
    EXPECT_EQ(m.StatusPanels[0]->text(), QStringLiteral("P9K"));
    EXPECT_EQ(m.StatusPanels[1]->text(), QStringLiteral("с/н: 100234"));
    EXPECT_EQ(m.StatusPanels[2]->text(), QStringLiteral("IP: 127.0.0.1"));
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Подключен"));
    EXPECT_TRUE(m.Timer1->isActive());
    EXPECT_EQ(m.Timer1->interval(), 1000);
    EXPECT_FALSE(m.ConnectAction->isEnabled());
    EXPECT_TRUE(m.DisconnectAction->isEnabled());
    EXPECT_TRUE(m.EnableRFAction->isEnabled());
    // The instrument's limits replaced the defaults.
    EXPECT_EQ(m.FMaxFrequency, 20e9);
    EXPECT_EQ(m.FMinFrequency, 100e3);
    EXPECT_EQ(m.FMaxPower, 20);
    EXPECT_EQ(m.FMinPower, -130);
}

TEST_F(ConnectSequenceTest, AFailedConnectReachesTheDialogWithItsText) {
    const struct {
        const char* address;
        const char* textStart;
    } cases[] = {
        {"127.0.0.1:1", "Ошибка при подключении к прибору."},
        {"127.0.0.1:port", "Некорректный номер порта"},
        {":5025", "Некорректный адрес прибора"},
        {"127.0.0.1:70000", "Некорректный номер порта"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        prompts.Clear();
        TestMain& m = Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromUtf8(c.address)});
        m.FirstActivateTimerTimer();
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        ASSERT_NE(m.FConnectForm, nullptr);
        EXPECT_EQ(m.FConnectForm->CurFrame, m.FConnectForm->StatusFrame);
        EXPECT_TRUE(
            m.FConnectForm->StatusFrame->LabelError->text().startsWith(QString::fromUtf8(c.textStart)))
            << m.FConnectForm->StatusFrame->LabelError->text().toStdString();
        // Not showing yet: the dialog is shown modally with the error.
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::Dialog);
        EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
        main.reset();
    }
}

TEST_F(ConnectSequenceTest, AnyExceptionWhileConnectingIsAFailedConnectNeverASilentSuccess) {
    ThrowingHost host;
    CDeviceHost::Install(&host);
    // The dwell time sent while the settings are applied comes back as a
    // number beyond any double, which no setting takes: the failure box is
    // asked for and cannot be shown.
    sim->Execute("SIMulator:HOLD \"SOURce:SWEep:DWELl\",\"1e400\"");
    TestMain& m = Connected();
    CDeviceHost::Install(nullptr);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_FALSE(m.Timer1->isActive());
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
    ASSERT_NE(m.FConnectForm, nullptr);
    const QString shown = m.FConnectForm->StatusFrame->LabelError->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("box failed"))) << shown.toStdString();
    EXPECT_TRUE(m.ConnectAction->isEnabled());
    // The session was closed with the object.
    EXPECT_TRUE(WaitFor([this] { return sim->ConnectionCount() == 0; }));
}

TEST_F(ConnectSequenceTest, DisconnectSendsAnExplicitOffWhateverTheWindowBelieves) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    // The instrument's output is on while the window's RF state says off.
    sim->Execute("OUTPut:STATe ON");
    ASSERT_FALSE(m.FRFOn);
    sim->ClearLog();
    m.DisconnectAction->trigger();
    EXPECT_FALSE(m.FConnected);
    const auto rf = RFCommands();
    ASSERT_FALSE(rf.empty());
    EXPECT_EQ(rf.back(), "OUTPut:STATe OFF");
    EXPECT_EQ(sim->Get("OUTPut:STATe"), "0");
    EXPECT_EQ(m.Saves, 1);
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
    EXPECT_EQ(m.StatusPanels[1]->text(), QStringLiteral("с/н: --------"));
    EXPECT_EQ(m.FConnectForm->State, ecsDisconnected);
}

TEST_F(ConnectSequenceTest, DisconnectWithAnUnreadableOutputStateStillSwitchesItOff) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    sim->Execute("OUTPut:STATe ON");
    m.FRFOn = true; // ... and the window agrees, as after F5
    sim->ClearLog();
    sim->GarbageReplies(1); // the first reply of the disconnect is unreadable
    m.DisconnectAction->trigger();
    const auto rf = RFCommands();
    ASSERT_FALSE(rf.empty());
    EXPECT_EQ(rf.back(), "OUTPut:STATe OFF");
    for (const std::string& l : rf)
        EXPECT_NE(l, "OUTPut:STATe ON");
}

// The instrument falls silent while connected; the operator disconnects or
// closes the window. The first closing reply that does not come means the
// link is lost: nothing is sent after that query, no failure box (the pulse
// modulation one included) is shown, and the operator is told once that the
// instrument does not answer.
TEST_F(ConnectSequenceTest, ASilentInstrumentIsAskedNothingAfterTheFirstClosingReplyThatDoesNotCome) {
    const struct {
        const char* name;
        bool closeWindow;
    } cases[] = {{"disconnect", false}, {"close the window", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMain& m = Connected();
        ASSERT_TRUE(m.FConnected);
        ASSERT_EQ(m.FDeviceType, 0); // the pulse modulation is switched off too
        sim->ClearLog();
        prompts.Clear();
        sim->SilentAfterReplies(0);
        if (c.closeWindow)
            m.close();
        else
            m.DisconnectAction->trigger();
        EXPECT_FALSE(m.FConnected);
        const auto log = Log();
        std::vector<std::string> queries;
        for (const std::string& l : log)
            if (l.find('?') != std::string::npos)
                queries.push_back(l);
        ASSERT_EQ(queries.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_EQ(log.back(), queries.front()) << ::testing::PrintToString(log);
        ASSERT_EQ(prompts.Count(), 1);
        EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::Message);
        EXPECT_EQ(prompts.Last().text, QStringLiteral("Прибор не отвечает. Связь с прибором потеряна."));
        EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
        main.reset();
        sim->ClearFaults();
    }
}
