// The main window connected to the simulated generator, with the operator's
// inputs as real key and mouse events and checks on the simulator's log.
#pragma once
#include "SimMainFixture.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "entry/KelNumEdit.h"

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

class ModulationSimTest : public SimMainTest {
protected:
    // Connected, shown and active (the switches take the keyboard's space).
    TestMain& Ready() {
        TestMain& m = Connected();
        QApplication::setActiveWindow(&m);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m));
        return m;
    }
    // A profile the generator takes whole: every value in its ranges.
    static SProfile WholeProfile(const char* comment) {
        SProfile p;
        p.Comment = QString::fromUtf8(comment);
        p.FreqFix = 1.2e9;
        p.PowFix = -12;
        p.FreqStart = 1e9;
        p.FreqStop = 2e9;
        p.FreqPoints = p.PowPoints = 11;
        p.PowStart = -20;
        p.Dwell = 1e-3;
        p.SyncTime = 1e-6;
        p.AmFreq = p.FmFreq = p.PhmFreq = 1e3;
        p.SGSampleRate = 1e6;
        return p;
    }
    static void Enter(TKelNumEdit* e) { QTest::keyClick(e->Edit(), Qt::Key_Return); }
    // Chooses item i with the arrow keys, as the operator does from the
    // neighbouring item (the handler may show another item afterwards).
    static void Pick(TKelComboBox* box, int i) {
        ASSERT_TRUE(box->GetEnabled()) << box->GetCaption().toStdString();
        box->SetItemIndex(i > 0 ? i - 1 : 1);
        QTest::keyClick(box, i > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    // Flips the switch with the space bar.
    static void Toggle(TKelCheckBox* box) {
        box->setFocus();
        EXPECT_TRUE(box->hasFocus()) << box->GetCaption().toStdString();
        QTest::keyClick(box, Qt::Key_Space);
    }
    static void Press(TKelButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Lines sent since the log was last cleared, the simulator's own lines left out.
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const std::string& l : Log())
            if (l.rfind("SIMulator:", 0) != 0)
                out.push_back(l);
        return out;
    }
    // The settings (not queries) sent, in order, without a leading colon.
    std::vector<std::string> Settings() {
        std::vector<std::string> out;
        for (std::string l : Sent()) {
            if (!l.empty() && l[0] == ':')
                l.erase(0, 1);
            if (l.find('?') == std::string::npos && l.rfind("*", 0) != 0)
                out.push_back(l);
        }
        return out;
    }
    // True when the settings sent are the expected ones (a write the
    // instrument is not asked back about reaches the log a little later).
    ::testing::AssertionResult SettingsAre(const std::vector<std::string>& expected) {
        WaitFor([&] { return Settings() == expected; }, 5000);
        if (Settings() == expected)
            return ::testing::AssertionSuccess();
        std::string want;
        for (const std::string& l : expected)
            want += "\n  " + l;
        return ::testing::AssertionFailure() << "expected:" << want << Dump(Settings());
    }
    // True when each expected line was sent, in this order (other lines may
    // stand between), each setting followed at once by the query of its
    // header unless `queried` is false (settings the instrument is not asked back).
    ::testing::AssertionResult SentInOrder(const std::vector<std::string>& expected, bool queried = true) {
        const std::vector<std::string> log = Sent();
        auto bare = [](std::string l) {
            if (!l.empty() && l[0] == ':')
                l.erase(0, 1);
            return l;
        };
        size_t at = 0;
        for (const std::string& e : expected) {
            while (at < log.size() && bare(log[at]) != bare(e))
                ++at;
            if (at == log.size())
                return ::testing::AssertionFailure() << "not sent in order: " << e << Dump(log);
            const std::string header = bare(e).substr(0, bare(e).find(' '));
            if (queried && (at + 1 >= log.size() || bare(log[at + 1]).rfind(header + "?", 0) != 0))
                return ::testing::AssertionFailure() << "no query after: " << e << Dump(log);
            ++at;
        }
        return ::testing::AssertionSuccess();
    }
    // Chooses item i of the list and tells whether exactly these settings
    // were sent for it.
    ::testing::AssertionResult PickSends(TKelComboBox* box, int i, const std::vector<std::string>& expected) {
        sim->ClearLog();
        Pick(box, i);
        return SettingsAre(expected);
    }
    // A line of the log that sends or asks the header (a leading colon
    // left out).
    static bool IsOf(std::string line, const std::string& header) {
        if (!line.empty() && line[0] == ':')
            line.erase(0, 1);
        return line.rfind(header, 0) == 0 &&
               (line.size() == header.size() || line[header.size()] == ' ' || line[header.size()] == '?');
    }
    static std::string Dump(const std::vector<std::string>& log) {
        std::string out = "\nlog:";
        for (const std::string& l : log)
            out += "\n  " + l;
        return out;
    }
    // Holds the setting's reply in the simulator: it takes writes silently.
    void Hold(const std::string& header, const std::string& reply) {
        sim->Execute("SIMulator:HOLD \"" + header + "\",\"" + reply + "\"");
    }
};
