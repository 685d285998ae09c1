// The main window connected with "-a" to the simulated generator on an
// ephemeral port of 127.0.0.1, and helpers to read what reached it.
#pragma once
#include "MainFixture.h"

#include "SimFixture.h"
#include "device/SCPIDevice.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class SimMainTest : public MainWindowTest {
protected:
    TestMain& Connected() {
        TestMain& m =
            Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(sim.Address())});
        m.show();
        m.FirstActivateTimerTimer();
        return m;
    }
    std::vector<std::string> Log() { return sim->CommandLog(); }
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
