// The main window connected with "-a" to the simulated generator on an
// ephemeral port of 127.0.0.1, and helpers to read what reached it.
#pragma once
#include "MainFixture.h"

#include "SimFixture.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/StatusMessageLabel.h"

#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// The instrument object answers no secure mode of its own, so a test that
// needs a secure instrument connects through this one in its place.
class SecureSimDevice : public CSCPIDevice {
public:
    bool IsSecureMode() override { return true; }
};

class SimMainTest : public MainWindowTest {
protected:
    // Types the text into the editor; Enter accepts it unless a prefix
    // letter at its end already did.
    static void Type(TKelNumEdit* e, const QString& text, bool enter = true) {
        e->Edit()->setFocus();
        e->Edit()->selectAll();
        QTest::keyClicks(e->Edit(), text);
        if (enter)
            QTest::keyClick(e->Edit(), Qt::Key_Return);
    }
    // Connected at the first activation, as "-a" asks; a secure instrument
    // puts the window in restricted mode through the connection itself.
    TestMain& Connected(bool secure = false) {
        TestMain& m =
            Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(sim.Address())});
        if (secure)
            UseSecureDevice(m);
        m.show();
        m.FirstActivateTimerTimer();
        return m;
    }
    // The next connection goes through a device that reports a secure mode.
    static void UseSecureDevice(TestMain& m) {
        m.FDevice = std::make_unique<SecureSimDevice>();
        m.FDeviceCreated = true;
        m.FDevice->SetDisconnectHandler([&m](bool) { m.DisconnectAfterDeviceError(); });
    }
    // What the status bar's message panel says whole (its tip), "" when none.
    static QString Told(TestMain& m) {
        const auto* panel = m.StatusBar->findChild<TStatusMessageLabel*>(QStringLiteral("StatusErrorPanel"));
        return panel ? panel->toolTip() : QString();
    }
    std::vector<std::string> Log() { return sim->CommandLog(); }
    // What the generator received, once a query sent after the window's
    // commands has been answered (so every earlier command is in the log),
    // without that query.
    std::vector<std::string> SettledLog(TestMain& m) {
        double frequency = 0;
        EXPECT_EQ(m.FDevice->GetCWFrequency(&frequency), 0);
        std::vector<std::string> log = Log();
        const auto query = std::find_if(log.rbegin(), log.rend(), [](const std::string& l) {
            return l.rfind("SOURce:FREQuency:CW?", 0) == 0;
        });
        EXPECT_NE(query, log.rend());
        if (query != log.rend())
            log.erase(std::prev(query.base()), log.end());
        return log;
    }
    // Log lines that start with the prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : sim->CommandLog())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    // The RF output commands (not the queries), in order.
    std::vector<std::string> RFCommands() {
        std::vector<std::string> out;
        for (const std::string& l : Lines("OUTPut:STATe"))
            if (l.find('?') == std::string::npos)
                out.push_back(l);
        return out;
    }
    // Processes events until the condition holds or the time runs out.
    static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
        return QTest::qWaitFor(done, ms);
    }
    p9ksim::SimFixture sim;
};
