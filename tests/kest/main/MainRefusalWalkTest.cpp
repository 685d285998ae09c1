// The refusal walk: every command the main window sends is refused once by
// the simulated generator (its value kept, an error queued), on the path
// that sends it (a profile applied with the keyboard, the RF switch, the
// catalogue's upload and playback); each row says how the operator is told
// (the failure message of the box) or why nothing is said, and after it the
// window's settings mirror, which its controls and the overview show, holds
// what the generator holds, and no profile the generator did not take whole
// stands applied. A full session's commands, read from the generator's log,
// must each have a row.
#include "SimMainFixture.h"

#include "buttons/KelButton.h"
#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "paths/Paths.h"
#include "profiles/ProfileListFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace refusal_walk {
namespace {

// How the operator learns of a refusal.
enum class ETold {
    // The command's failure box: the instrument refuses a memory command, a
    // list, a pulse-train list or a sync-generator value only through its
    // error queue, which the command checks.
    Box,
    // The instrument answered with the value it kept, so the exchange did not
    // fail and no failure box asks to go on; the error it queued is named in
    // the status bar by the error read after a profile apply or the status tick.
    StatusBar,
    // Nothing is said: the text says why.
    Nothing,
};

struct SRefusalRow {
    const char* header; // as the window sends it
    ETold how;
    const char* text; // the box's failure message, what the status bar says, or why nothing is said
};

const char* const kQueued = "Прибор сообщил об ошибке: -221";
const char* const kAtConnect =
    "sent once by the connection, whose steps' results are ignored; its *CLS and the error probe after the "
    "reset empty the queue";

const SRefusalRow kRows[] = {
    {"*CLS", ETold::Nothing, kAtConnect},
    {"*RST", ETold::Nothing, kAtConnect},
    {":SOURce:MODulation:PULM:INTernal:PERiod", ETold::StatusBar, kQueued},
    {":SOURce:MODulation:PULM:INTernal:PWIDth", ETold::StatusBar, kQueued},
    {":SOURce:MODulation:PULM:SOURce", ETold::StatusBar, kQueued},
    {":SOURce:MODulation:PULM:SOURce:INTernal", ETold::StatusBar, kQueued},
    {":SOURce:MODulation:PULM:STATe", ETold::StatusBar, kQueued},
    {":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime", ETold::Box,
     "Ошибка установки скважности импульсов пакетной импульсной модуляции"},
    {":SOURce:MODulation:PULM:INTernal:TRAin:ONTime", ETold::Box,
     "Ошибка установки ширины импульсов пакетной импульсной модуляции"},
    {":SOURce:MODulation:PULM:INTernal:TRAin:REPetition", ETold::Box,
     "Ошибка установки количества повторений пачки импульсов пакетной импульсной модуляции"},
    {":SOURce:MODulation:PULM:INTernal:TRAin:TRIGger", ETold::StatusBar, kQueued},
    {":TRIGger:AUXiliary:PULSe:PERiod", ETold::Box, "Ошибка установки параметров синхрогенератора"},
    {":TRIGger:AUXiliary:PULSe:WIDTh", ETold::Box, "Ошибка установки параметров синхрогенератора"},
    {"INITiate:CONTinuous:ALL", ETold::StatusBar, kQueued},
    {"INITiate:IMMediate:ALL", ETold::StatusBar, kQueued},
    {"OUTPut:STATe", ETold::StatusBar, "Прибор не включил выход РЧ: -221"},
    {"RADio:ARB:SCLock:RATE", ETold::StatusBar, kQueued},
    {"RADio:ARB:STATe", ETold::StatusBar, kQueued},
    {"RADio:ARB:TRIGger:SOURce", ETold::StatusBar, kQueued},
    {"RADio:ARB:TRIGger:TYPE", ETold::StatusBar, kQueued},
    {"RADio:ARB:TRIGger:TYPE:CONTinuous:TYPE", ETold::StatusBar, kQueued},
    {"ROSCillator:SOURce", ETold::StatusBar, kQueued},
    {"SOURce:DM:EXTernal:CRESt", ETold::StatusBar, kQueued},
    {"SOURce:DM:EXTernal:OUTPut:LEVel", ETold::StatusBar, kQueued},
    {"SOURce:DM:EXTernal:OUTPut:STATe", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:DELay", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:EXTernal:COFFset", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:EXTernal:IOFFset", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:EXTernal:QOFFset", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:GAIN", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:IOFFset", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:QOFFset", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:QSKew", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:SKEW", ETold::StatusBar, kQueued},
    {"SOURce:DM:IQADjustment:STATe", ETold::StatusBar, kQueued},
    {"SOURce:DM:POLarity:ALL", ETold::StatusBar, kQueued},
    {"SOURce:DM:SOURce", ETold::StatusBar, kQueued},
    {"SOURce:DM:STATe", ETold::StatusBar, kQueued},
    {"SOURce:FREQuency:CW", ETold::StatusBar, kQueued},
    {"SOURce:FREQuency:MODE", ETold::StatusBar, kQueued},
    {"SOURce:LIST:FREQuency", ETold::Box, "Ошибка установки списка частот"},
    {"SOURce:LIST:MODE", ETold::StatusBar, kQueued},
    {"SOURce:LIST:POWer", ETold::Box, "Ошибка установки списка мощности"},
    {"SOURce:MODulation:AM:DEPTh:LINear", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:AM:INTernal:FUNCtion:FREQuency", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:AM:INTernal:FUNCtion:SHAPe:PULSe:DUTY", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:AM:STATe", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:FM:DEViation", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:FM:INTernal:FUNCtion:FREQuency", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:FM:INTernal:FUNCtion:SHAPe", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:FM:INTernal:FUNCtion:SHAPe:PULSe:DUTY", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:FM:STATe", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:PM:DEViation", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:PM:INTernal:FUNCtion:FREQuency", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:PM:INTernal:FUNCtion:SHAPe:PULSe:DUTY", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:PM:STATe", ETold::StatusBar, kQueued},
    {"SOURce:MODulation:PULM:STATe", ETold::StatusBar, kQueued},
    {"SOURce:OUTPut:MODulation:STATe", ETold::StatusBar, kQueued},
    {"SOURce:PHASe:ADJust", ETold::StatusBar, kQueued},
    {"SOURce:POWer:ALC:AUTO", ETold::StatusBar, kQueued},
    {"SOURce:POWer:ALC:BANDwidth", ETold::StatusBar, kQueued},
    {"SOURce:POWer:ALC:BANDwidth:AUTO", ETold::StatusBar, kQueued},
    {"SOURce:POWer:ALC:SEARch", ETold::StatusBar, kQueued},
    {"SOURce:POWer:ALC:SEARch:REFerence", ETold::StatusBar, kQueued},
    {"SOURce:POWer:ALC:STATe", ETold::StatusBar, kQueued},
    {"SOURce:POWer:ATTenuation:MODE", ETold::StatusBar, kQueued},
    {"SOURce:POWer:CONTrol", ETold::StatusBar, kQueued},
    {"SOURce:POWer:HARMonics:STATe", ETold::StatusBar, kQueued},
    {"SOURce:POWer:LEVel", ETold::StatusBar, kQueued},
    {"SOURce:POWer:LEVel:ATTenuation", ETold::StatusBar, kQueued},
    {"SOURce:POWer:LEVel:ATTenuation:AUTO", ETold::StatusBar, kQueued},
    {"SOURce:POWer:MODE", ETold::StatusBar, kQueued},
    {"SOURce:POWer:NOISe:STATe", ETold::StatusBar, kQueued},
    {"SOURce:PULM:EXTernal:POLarity", ETold::StatusBar, kQueued},
    {"SOURce:RADio:ARB:BASeband:FREQuency:OFFSet", ETold::StatusBar, kQueued},
    {"SOURce:RADio:ARB:NOISe:CN", ETold::StatusBar, kQueued},
    {"SOURce:RADio:ARB:NOISe:STATe", ETold::StatusBar, kQueued},
    {"SOURce:ROSCillator:EXTernal:FREQuency", ETold::StatusBar, kQueued},
    {"SOURce:ROSCillator:OVEN:TUNE", ETold::StatusBar, kQueued},
    {"SOURce:SWEep:DWELl", ETold::StatusBar, kQueued},
    {"SOURce:SWEep:SPACing", ETold::StatusBar, kQueued},
    {"SYSTem:SIGNature", ETold::Nothing, kAtConnect},
    {"TRIGger:AUXiliary2:OPOLarity", ETold::StatusBar, kQueued},
    {"TRIGger:AUXiliary2:OUTPut:ENABle", ETold::StatusBar, kQueued},
    {"TRIGger:AUXiliary:DURation", ETold::StatusBar, kQueued},
    {"TRIGger:AUXiliary:INTerval", ETold::StatusBar, kQueued},
    {"TRIGger:AUXiliary:OPOLarity", ETold::StatusBar, kQueued},
    {"TRIGger:AUXiliary:OUTPut:ENABle", ETold::StatusBar, kQueued},
    {"TRIGger:SEQuence:SLOPe", ETold::StatusBar, kQueued},
    {"TRIGger:SEQuence:Source", ETold::StatusBar, kQueued},
    {"ABORt", ETold::StatusBar, kQueued},
    {"MEMory:DELete:WFM", ETold::Box, "Ошибка удаления файла генератора сигналов"},
    {"MEMory:DELete:SEQ", ETold::Box, "Ошибка удаления файла генератора сигналов"},
    {"MEMory:DATA", ETold::Box, "Ошибка загрузки файла"},
    {"SOURce:RADio:ARB:HEADer:SCLock:RATE", ETold::Box, "Ошибка установки частоты дискретизации файла"},
    {"SOURce:RADio:ARB:WAVeform", ETold::Box, "Ошибка выбора файла генерации"},
    {"MEMory:DELete:NAME", ETold::Box, "Ошибка удаления файла генерации"},
};

void PrintTo(const SRefusalRow& row, std::ostream* os) {
    *os << row.header;
}

// A profile's carrier: the fixed frequency and level, and the sweep from its
// start over 1 GHz and from its start level over 10 dB.
SProfile Carrier(const char* comment, double freq, double power, double start, double powerStart, int points,
                 double dwell) {
    SProfile s;
    s.Comment = QString::fromUtf8(comment);
    s.FreqFix = freq;
    s.PowFix = power;
    s.FreqStart = start;
    s.FreqStop = start + 1e9;
    s.FreqPoints = s.PowPoints = points;
    s.PowStart = powerStart;
    s.PowStop = powerStart + 10;
    s.Dwell = dwell;
    return s;
}

// Everything of the working settings other than the profile's.
SProfile Other() {
    SProfile s = Carrier("other", 2.5e9, -9, 1.1e9, -21, 21, 2e-3);
    s.AmDepth = 40;
    s.AmFreq = s.FmFreq = s.PhmFreq = 2000;
    s.AmDuty = 40;
    s.PulseMode = 1;
    s.PulseTau = 2e-6;
    s.PulsePeriod = 2e-5;
    s.SyncTime = 2e-6;
    s.SyncOutMode = 2;
    s.SGSampleRate = 2e8;
    s.IQGainBal = 0.5;
    s.AttenuatorIndex = 3;
    s.ExtRefGen = true;
    return s;
}

// Most settings on, each other than Other's.
SProfile Rich() {
    SProfile s = Carrier("rich", 1.5e9, -5, 1e9, -20, 11, 1e-3);
    s.AmEnabled = true;
    s.AmDepth = 30;
    s.AmFreq = s.FmFreq = s.PhmFreq = 1000;
    s.AmDuty = 50;
    s.PulseMode = 1;
    s.PulseTau = 1e-6;
    s.PulsePeriod = 1e-5;
    s.PulseQ = 10;
    s.SyncTime = 1e-6;
    s.SyncOutMode = 1;
    s.SyncInInv = true;
    s.SyncOutInv = true;
    s.IQDigCorr = true;
    s.IQWhiteNoiseOn = true;
    s.IQFreqOffsetOn = true;
    s.IQChanQInv = true;
    s.IQGainBal = 0.25;
    s.SGSource = 2;
    s.SGExtOutEnabled = true;
    s.SGSampleRate = 1e8;
    s.ALCMode = 1;
    s.ALCBandwidth = 1;
    s.ALCOptimize = 1;
    s.AttenuatorIndex = 2;
    return s;
}

// The list sweep and a pulse train.
SProfile ListTrain() {
    SProfile s = Rich();
    s.Comment = QStringLiteral("list");
    s.Mode = 4;
    s.TriggerMode = 1;
    s.ListPoints = {SListPoint{11, 1e9, 2e9, 1, 1, -10, -5}, SListPoint{6, 2e9, 3e9, 1, 1, -5, -8}};
    s.PulseMode = 2;
    s.Pulses = {SPulse{1e-6, 1e-5, 10, true}, SPulse{2e-6, 2e-5, 10, true}};
    s.PacketPeriod = 1e-4;
    return s;
}

// Other's settings with the pulses off.
SProfile PulsesOff() {
    SProfile s = Other();
    s.Comment = QStringLiteral("pulses off");
    s.PulseMode = 0;
    return s;
}

class RefusalWalkBase : public SimMainTest {
protected:
    static constexpr int kOther = 0, kRich = 1, kList = 2, kPulsesOff = 3;

    TestMain& Start() {
        QDir().mkpath(GetVQDir(edDefProfiles));
        EXPECT_EQ(CProfileListFile::Write(GetVQDir(edDefProfiles) + QStringLiteral("/profile.p9p"),
                                          {Other(), Rich(), ListTrain(), PulsesOff(), Other()}, false),
                  0);
        GoOn();
        TestMain& m = Connected();
        EXPECT_TRUE(m.FConnected);
        return m;
    }
    // Every question is answered as an operator going on would.
    void GoOn() {
        for (int i = 0; i < 64; ++i)
            prompts.ReplyWith([](const Torvel::PromptRequest& r) {
                const int yes =
                    r.ButtonCaption(Torvel::pbYes).isEmpty() ? r.defaultButton : int(Torvel::pbYes);
                return Torvel::PromptReply{yes, {}, {}};
            });
    }
    // Runs the paths in order while the condition asks for more: the
    // profiles applied (rich, list, other), the RF switched on and off, a
    // waveform uploaded and played, a new catalogue of it uploaded (the
    // memory emptied first), and the waveform played again and deleted from
    // the catalogue.
    // The profile applied last, or -1.
    int RunPaths(TestMain& m, const std::function<bool()>& more) {
        int applied = -1;
        for (const int profile : {kRich, kList, kOther}) {
            if (!more() || !m.FConnected)
                return applied;
            Apply(m, profile);
            applied = profile;
        }
        if (!more() || !m.FConnected)
            return applied;
        m.EnableRFAction->trigger(); // on
        m.EnableRFAction->trigger(); // off
        if (!more() || !m.FConnected)
            return -1;
        const QString path = files.filePath(QStringLiteral("tone.wv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-9:#abcdefgh}");
        f.close();
        EXPECT_TRUE(m.AddFileToCatalogue(path, false));
        m.LoadCatAction->trigger();
        m.SelectCatalogueFile(0);
        // A new catalogue of the same file: its upload erases the memory first.
        EXPECT_TRUE(m.NewCatAction->isEnabled());
        m.NewCatAction->trigger();
        EXPECT_TRUE(m.AddFileToCatalogue(path, false));
        m.LoadCatAction->trigger();
        if (!more() || !m.FConnected)
            return -1;
        m.SelectCatalogueFile(0);
        m.CatLV->SetItemIndex(0);
        EXPECT_TRUE(m.DeleteFileAction->isEnabled());
        m.DeleteFileAction->trigger();
        return -1;
    }
    static void Apply(TestMain& m, int row) {
        m.ProfLV->setFocus();
        m.ProfLV->setCurrentItem(m.ProfLV->Item(row));
        QTest::keyClick(m.ProfLV, Qt::Key_Return);
    }
    size_t Sent(const std::string& header) {
        size_t n = 0;
        for (const std::string& l : Log())
            n += l.rfind(header + " ", 0) == 0 || l == header;
        return n;
    }
    // The settings mirror against what the generator holds.
    void ExpectMirrorHoldsTheGenerators(TestMain& m) {
        const SProfile& s = m.CurrentSettings;
        const auto number = [&](const char* key) { return std::stod("0" + sim->Get(key)); };
        const auto near = [](double a, double b) {
            return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
        };
        if (s.Mode == 0) {
            EXPECT_TRUE(near(s.FreqFix, number("SOURce:FREQuency:CW"))) << s.FreqFix;
            EXPECT_TRUE(near(s.PowFix, std::stod(sim->Get("SOURce:POWer:LEVel")))) << s.PowFix;
        }
        EXPECT_EQ(s.AmEnabled, sim->Get("SOURce:MODulation:AM:STATe") == "1");
        EXPECT_EQ(s.FmEnabled, sim->Get("SOURce:MODulation:FM:STATe") == "1");
        EXPECT_EQ(s.PhmEnabled, sim->Get("SOURce:MODulation:PM:STATe") == "1");
        EXPECT_TRUE(near(s.AmDepth, number("SOURce:MODulation:AM:DEPTh:LINear"))) << s.AmDepth;
        EXPECT_TRUE(near(s.SyncTime, number("TRIGger:AUXiliary:DURation"))) << s.SyncTime;
        EXPECT_TRUE(near(s.Dwell, number("SOURce:SWEep:DWELl"))) << s.Dwell;
        EXPECT_TRUE(near(s.IQGainBal, number("SOURce:DM:IQADjustment:GAIN"))) << s.IQGainBal;
        EXPECT_TRUE(near(s.SGSampleRate, number("RADio:ARB:SCLock:RATE"))) << s.SGSampleRate;
        EXPECT_EQ(m.FRFOn, sim->Get("OUTPut:STATe") == "1");
        // The catalogue holds every waveform the generator holds, marked as
        // held, and the play mark stands on what the generator plays.
        const std::string memory = sim->Catalogue();
        long held = 0;
        for (const SWaveFormFile& e : m.FCatalogue.Entries) {
            const bool stored = sim->FindWaveform(e.Name.toStdString()).has_value();
            if (e.Type != wftSeq) {
                EXPECT_EQ(e.Loaded, stored) << e.Name.toStdString() << " in " << memory;
            }
            held += e.Type != wftSeq && stored;
        }
        long stored = 0;
        for (size_t at = memory.find(",WFM,"); at != std::string::npos; at = memory.find(",WFM,", at + 1))
            ++stored;
        EXPECT_EQ(held, stored) << memory;
        QString marked;
        for (int r = 0; r < m.CatLV->ItemCount(); ++r)
            if (m.CatLV->ImageIndex(r) == 14)
                marked = QStringLiteral("WFM1:") + m.CatLV->Item(r)->text(1);
        EXPECT_EQ(marked.toStdString(), sim->SelectedWaveform());
        // The pulse form the generator plays: off, periodic, a train or the
        // external source; the overview names it.
        const auto starts = [](const std::string& value, const char* head) {
            return value.rfind(head, 0) == 0;
        };
        const int pulse = sim->Get("SOURce:MODulation:PULM:STATe") != "1"                     ? 0
                          : starts(sim->Get("SOURce:MODulation:PULM:SOURce"), "EXT")          ? 3
                          : starts(sim->Get("SOURce:MODulation:PULM:SOURce:INTernal"), "PTR") ? 2
                                                                                              : 1;
        EXPECT_EQ(s.PulseMode, pulse);
        const char* const pulseNames[] = {"Выключена", "Периодическая модуляция", "Пачка радиоимпульсов",
                                          "Внешний источник модуляции"};
        EXPECT_EQ(m.ParamsLV2->Item(15 - 9)->text(1), QString::fromUtf8(pulseNames[pulse]));
        if (pulse == 2) {
            // The train played is the window's packet: its on times, and the
            // whole lasting the packet period.
            const auto times = [&](const char* key) {
                std::vector<double> out;
                for (const QString& v : QString::fromStdString(sim->Get(key)).split(QLatin1Char(',')))
                    out.push_back(v.toDouble());
                return out;
            };
            const std::vector<double> on = times(":SOURce:MODulation:PULM:INTernal:TRAin:ONTime");
            const std::vector<double> off = times(":SOURce:MODulation:PULM:INTernal:TRAin:OFFTime");
            std::vector<double> taus;
            for (const SPulse& p : m.FPulses)
                if (p.Enabled)
                    taus.push_back(p.Tau);
            ASSERT_EQ(on.size(), taus.size());
            ASSERT_EQ(off.size(), taus.size());
            double total = 0;
            for (size_t i = 0; i < taus.size(); ++i) {
                EXPECT_TRUE(near(on[i], taus[i])) << i << ": " << on[i] << " against " << taus[i];
                total += on[i] + off[i];
            }
            EXPECT_TRUE(near(total, s.PacketPeriod)) << total << " against " << s.PacketPeriod;
        }
    }
    QTemporaryDir files;
};

class RefusalWalk : public RefusalWalkBase, public ::testing::WithParamInterface<SRefusalRow> {};
class RefusalWalkSession : public RefusalWalkBase {};

// The generator refuses the row's command once; the paths that send it run
// until one has, and the status tick runs once after them.
TEST_P(RefusalWalk, TheRefusalIsToldAndTheWindowShowsWhatTheGeneratorHolds) {
    const SRefusalRow& row = GetParam();
    // The connection's own commands are refused as it sends them.
    const bool atConnect = row.how == ETold::Nothing && row.text == kAtConnect;
    if (atConnect) {
        ASSERT_TRUE(sim->RefuseCommand(row.header, -221, 1)) << row.header;
    }
    TestMain& m = Start();
    ASSERT_TRUE(files.isValid());
    if (atConnect) {
        ASSERT_GT(Sent(row.header), 0u) << "the connection did not send " << row.header;
        if (m.FConnected)
            ExpectMirrorHoldsTheGenerators(m);
        return;
    }
    ASSERT_TRUE(m.FConnected);
    ASSERT_EQ(Told(m), QString()) << Told(m).toStdString();
    ASSERT_TRUE(sim->RefuseCommand(row.header, -221, 1)) << row.header;
    sim->ClearLog();
    prompts.Clear();
    GoOn();
    const int applied = RunPaths(m, [&] { return Sent(row.header) == 0; });
    ASSERT_GT(Sent(row.header), 0u) << "no path sent " << row.header;
    if (m.FConnected)
        m.Timer1Timer();
    QStringList asked;
    for (const Torvel::PromptRequest& r : prompts.Requests())
        asked << r.text;
    const QString text = QString::fromUtf8(row.text);
    if (row.how == ETold::Box) {
        EXPECT_TRUE(
            std::any_of(asked.begin(), asked.end(), [&](const QString& t) { return t.startsWith(text); }))
            << "not told \"" << row.text << "\"; asked:\n"
            << asked.join("\n---\n").toStdString();
    } else if (row.how == ETold::StatusBar) {
        EXPECT_TRUE(Told(m).contains(text)) << "the status bar says \"" << Told(m).toStdString() << "\"";
    }
    if (applied >= 0) {
        EXPECT_NE(m.FAppliedProfile, applied) << "the refused profile stands applied";
        EXPECT_NE(m.ProfLV->ImageIndex(applied), 13);
    }
    if (m.FConnected)
        ExpectMirrorHoldsTheGenerators(m);
}

// A pulse form applied with pulses off whose switch-on the generator
// refuses (every pulse state sent on the way is refused, so it answers
// them off): the profile is not applied, the refusal is told, and the list,
// the overview and the ИМ indicator show the pulses off.
struct SPulseOnRow {
    const char* name;
    int profile;
};

const SPulseOnRow kPulseOnRows[] = {{"periodic", 1}, {"train", 2}};

class RefusalWalkPulseOn : public RefusalWalkBase, public ::testing::WithParamInterface<SPulseOnRow> {};

TEST_P(RefusalWalkPulseOn, ARefusedSwitchOnShowsThePulsesOff) {
    const SPulseOnRow& row = GetParam();
    TestMain& m = Start();
    ASSERT_TRUE(m.FConnected);
    // The operator switches the pulses off in the list.
    m.PMModeCB->SetItemIndex(1);
    QTest::keyClick(m.PMModeCB, Qt::Key_Up);
    ASSERT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "0");
    ASSERT_TRUE(sim->RefuseCommand(":SOURce:MODulation:PULM:STATe", -221, 8));
    sim->ClearLog();
    prompts.Clear();
    GoOn();
    Apply(m, row.profile);
    EXPECT_GT(Sent(":SOURce:MODulation:PULM:STATe ON"), 0u) << "the pulses were not switched on";
    EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "0");
    ASSERT_TRUE(m.FConnected);
    m.Timer1Timer();
    EXPECT_TRUE(Told(m).contains(QString::fromUtf8(kQueued))) << Told(m).toStdString();
    EXPECT_NE(m.FAppliedProfile, row.profile) << "the refused profile stands applied";
    EXPECT_NE(m.ProfLV->ImageIndex(row.profile), 13);
    EXPECT_EQ(m.PMModeCB->GetItemIndex(), 0);
    EXPECT_EQ(m.PulMIm->property("imageIndex").toInt(), 9); // the ИМ indicator off
    ExpectMirrorHoldsTheGenerators(m);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, RefusalWalkPulseOn, ::testing::ValuesIn(kPulseOnRows),
                         [](const ::testing::TestParamInfo<SPulseOnRow>& info) {
                             return std::string(info.param.name);
                         });

// A form playing whose switch-off the generator refuses (it answers the
// pulses on), chosen in the list or applied with a profile whose pulses are
// off: the refusal is told, the profile is not applied, and the list, the
// overview and the ИМ indicator show the form it goes on playing.
struct SPulseOffRow {
    const char* name;
    int profile;    // the form playing: its profile
    bool byProfile; // the profile with the pulses off applied, else "Выключена" chosen
};

const SPulseOffRow kPulseOffRows[] = {
    {"periodic", 1, false}, {"train", 2, false}, {"periodicByProfile", 1, true}, {"trainByProfile", 2, true}};

class RefusalWalkPulseOff : public RefusalWalkBase, public ::testing::WithParamInterface<SPulseOffRow> {};

TEST_P(RefusalWalkPulseOff, ARefusedSwitchOffShowsTheFormPlaying) {
    const SPulseOffRow& row = GetParam();
    TestMain& m = Start();
    ASSERT_TRUE(m.FConnected);
    Apply(m, row.profile);
    ASSERT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
    ASSERT_EQ(m.PMModeCB->GetItemIndex(), row.profile);
    ASSERT_TRUE(sim->RefuseCommand(":SOURce:MODulation:PULM:STATe", -221, 8));
    sim->ClearLog();
    prompts.Clear();
    GoOn();
    if (row.byProfile) {
        Apply(m, kPulsesOff);
    } else {
        // The operator chooses "Выключена" in the list (the item above periodic).
        m.PMModeCB->SetItemIndex(1);
        QTest::keyClick(m.PMModeCB, Qt::Key_Up);
    }
    EXPECT_GT(Sent("SOURce:MODulation:PULM:STATe off"), 0u) << "the pulses were not switched off";
    EXPECT_EQ(sim->Get("SOURce:MODulation:PULM:STATe"), "1");
    ASSERT_TRUE(m.FConnected);
    m.Timer1Timer();
    EXPECT_TRUE(Told(m).contains(QString::fromUtf8(kQueued))) << Told(m).toStdString();
    if (row.byProfile) {
        EXPECT_NE(m.FAppliedProfile, kPulsesOff) << "the refused profile stands applied";
        EXPECT_NE(m.ProfLV->ImageIndex(kPulsesOff), 13);
    }
    EXPECT_EQ(m.PMModeCB->GetItemIndex(), row.profile);
    EXPECT_NE(m.PulMIm->property("imageIndex").toInt(), 9); // the ИМ indicator on
    ExpectMirrorHoldsTheGenerators(m);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, RefusalWalkPulseOff, ::testing::ValuesIn(kPulseOffRows),
                         [](const ::testing::TestParamInfo<SPulseOffRow>& info) {
                             return std::string(info.param.name);
                         });

std::string RowName(const ::testing::TestParamInfo<SRefusalRow>& info) {
    std::string name;
    for (const char* c = info.param.header; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, RefusalWalk, ::testing::ValuesIn(kRows), RowName);

// A full session (the connection, each profile applied, the RF switch, the
// catalogue uploaded, played and the memory emptied): every command the
// generator received has a row above.
TEST_F(RefusalWalkSession, EveryCommandSentHasARow) {
    TestMain& m = Start();
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(files.isValid());
    // With nothing refused the generator takes each profile whole, so a row's
    // missing applied mark is its refusal's.
    for (const int profile : {kRich, kList, kOther}) {
        Apply(m, profile);
        EXPECT_EQ(m.FAppliedProfile, profile);
        EXPECT_EQ(m.ProfLV->ImageIndex(profile), 13);
        ExpectMirrorHoldsTheGenerators(m);
    }
    EXPECT_EQ(Told(m), QString()) << Told(m).toStdString();
    RunPaths(m, [] { return true; });
    // Each path ran.
    for (const char* header : {"SOURce:LIST:FREQuency", "OUTPut:STATe", "MEMory:DATA",
                               "SOURce:RADio:ARB:WAVeform", "MEMory:DELete:WFM", "MEMory:DELete:NAME"})
        EXPECT_GT(Sent(header), 0u) << header;
    std::set<std::string> rows;
    for (const SRefusalRow& row : kRows)
        rows.insert(row.header);
    std::set<std::string> without;
    for (const std::string& line : Log()) {
        const std::string header = line.substr(0, line.find(' '));
        if (header.empty() || header.back() == '?' || header.rfind("SIMulator:", 0) == 0)
            continue;
        if (!rows.count(header))
            without.insert(header);
    }
    std::string list;
    for (const std::string& h : without)
        list += "\n  " + h;
    EXPECT_TRUE(without.empty()) << "commands without a row:" << list;
}

} // namespace
} // namespace refusal_walk
