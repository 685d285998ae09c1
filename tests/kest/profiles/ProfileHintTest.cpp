// The hint text of a profile, from its fields and the choice boxes' items.
#include "profiles/ProfileHint.h"
#include "text/NumberText.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// Each list is in index order, because the profile stores positions and the expected texts below
// depend on them: Mode 4 must pick the fifth item, "Сканирование по списку". Reordering or
// inserting an item here changes the hint of each case that uses a later index.
SProfileHintLists HintLists() {
    SProfileHintLists l;
    l.Mode = {"Фикс. частота и мощность", "Сканирование по частоте", "Сканирование по мощности",
              "Скан. по частоте и мощности", "Сканирование по списку"};
    l.TriggerMode = {"Непрерывный", "Внешний", "Ручной"};
    l.RunMode = {"Начало развертки", "Следующая точка"};
    l.ALCMode = {"Автоматический", "Постоянно включен", "Постоянно выключен", "Постоянно выключен (RMS)"};
    l.ALCOptimize = {"Сбалансированный", "Минимум гармоник", "Минимум шума"};
    l.ALCBandwidth = {"Автоматический", "Узкая", "Средняя", "Широкая"};
    l.SyncOutMode = {"Не используется", "Старт развертки", "Захват ФАПЧ/АРМ", "Старт сигнала",
                     "Транслировать синхровход"};
    l.AuxSyncOutMode = {"Не используется", "Импульсная модуляция", "Транслировать синхровыход"};
    l.RGFreq = {"10 МГц", "50 МГц", "100 МГц"};
    l.AnalogModType = {"Амплитудная", "Частотная", "Фазовая"};
    l.AnalogModSignalType = {"Синус",         "Треугольник",       "Пила прямая",
                             "Пила обратная", "Импульсный сигнал", "Белый шум"};
    l.PMMode = {"Выключена", "Периодическая модуляция", "Пачка радиоимпульсов", "Внешний источник модуляции"};
    l.SGSource = {"Выключена", "Каталог сигналов", "Внешний источник", "Каталог + внешний"};
    l.SGMode = {"Непрерывный", "Внешний", "Ручной"};
    l.SGRunMode = {"След. послед.(однократный)", "След. сегмент(однократный)", "След. сегмент(циклический)",
                   "След. послед.(циклический)"};
    // Joined to its number without a space, as in "2°"; the other units in the expected texts
    // follow a space.
    l.PhaseUnit = QStringLiteral("°");
    return l;
}

// The number format is state shared by the whole process, so it is pinned before each test and
// given back afterwards. Without the comma set here, expected texts such as "-12,25 дБм" would
// depend on the machine's locale.
class ProfileHintTest : public ::testing::Test {
protected:
    void SetUp() override { Torvel::SetNumberFormat({QLatin1Char(','), QLatin1Char(' ')}); }
    void TearDown() override { Torvel::UseSystemNumberFormat(); }
};

// Only the label is shared, since the value differs by case: index 0 gives "Авто", 1 gives "0 дБ"
// and 3 gives "20 дБ".
const QString kAtt = QStringLiteral("Значение электромеханического аттенюатора: ");
// Closes the basic part of the hint and so has no line break at its end; optional blocks that
// follow start with their own "\n". ModulationBlocks also uses it as the marker to cut at.
const QString kAlc = QStringLiteral(
    "Режим работы АРМ: Автоматический; Режим оптимизации АРМ: Сбалансированный; Полоса АРМ: Автоматический;");

TEST_F(ProfileHintTest, WholeTexts) {
    struct Case {
        const char* what;
        // Changes a default profile, so a case names only the fields it is about.
        std::function<void(SProfile&)> set;
        QString hint;
    } cases[] = {
        {"all defaults", [](SProfile&) {},
         "Режим работы: Фикс. частота и мощность;\nЧастота: 0 МГц;\nМощность: 0 дБм;\n" + kAtt + "Авто;\n" +
             kAlc},
        {"fixed values",
         [](SProfile& p) {
             // Held in hertz and shown in megahertz: 1.5e9 becomes "1500 МГц", with no digit
             // grouping.
             p.FreqFix = 1.5e9;
             p.PowFix = -12.25;
             p.AttenuatorIndex = 3;
         },
         "Режим работы: Фикс. частота и мощность;\nЧастота: 1500 МГц;\nМощность: -12,25 дБм;\n" + kAtt +
             "20 дБ;\n" + kAlc},
        {"list sweep",
         [](SProfile& p) {
             // A list sweep has no frequency or power lines of its own; trigger, run moment and
             // dwell take their place.
             p.Mode = 4;
             // Seconds are shown in microseconds even when large: 0.0025 becomes "2500 мкс".
             p.Dwell = 0.0025;
             p.AttenuatorIndex = 1;
         },
         "Режим работы: Сканирование по списку;\nРежим запуска: Непрерывный;\nМомент запуска: Начало "
         "развертки;\nВремя удержания точки: 2500 мкс;\n" +
             kAtt + "0 дБ;\n" + kAlc},
        {"frequency and power sweep",
         [](SProfile& p) {
             p.Mode = 3;
             p.TriggerMode = 1;
             // Seen as "/инв" after the run moment, not after the trigger mode.
             p.SyncInInv = true;
             p.RunMode = 1;
             // Start and stop share one unit, written once after the stop value: 2.5e6 and 1e9
             // give "2,5 … 1000 МГц".
             p.FreqStart = 2.5e6;
             p.FreqStop = 1e9;
             p.FreqPoints = 11;
             p.FreqSpacing = 1;
             p.PowStart = -10;
             p.PowStop = 5;
             p.PowPoints = 3;
         },
         "Режим работы: Скан. по частоте и мощности;\nРежим запуска: Внешний;\nМомент запуска: Следующая "
         "точка/инв;\nВремя удержания точки: 0 мкс;\nЧастота: 2,5 \u2026 1000 МГц; Количество точек: "
         "11;\nТип "
         "развертки: Логарифмический;\nМощность: -10 \u2026 5 дБм; Количество точек: 3;\n" +
             kAtt + "Авто;\n" + kAlc},
        {"sync, reference, limit",
         [](SProfile& p) {
             p.TriggerMode = 2;
             // Leaves no trace in this case: at a fixed frequency and power the hint has no
             // trigger or run moment line to carry the mark.
             p.SyncInInv = true;
             p.PowLimitOn = true;
             p.PowLimit = 10;
             // The slash in "Захват ФАПЧ/АРМ" is part of the item; the pulse time and the
             // inversion mark are then added with slashes of their own.
             p.SyncOutMode = 2;
             p.SyncTime = 1e-6;
             p.SyncOutInv = true;
             p.AuxSyncOutMode = 1;
             p.ExtRefGen = false;
             // Would pick "100 МГц", but with ExtRefGen false the expected text shows only the
             // tuning of the internal reference.
             p.RefFreqIndex = 2;
             p.RefTune = -25;
         },
         "Режим работы: Фикс. частота и мощность;\nЧастота: 0 МГц;\nМощность: 0 дБм;\nУровень максимальной "
         "мощности: 10 дБм;\n" +
             kAtt + "Авто;\n" + kAlc +
             "\nРежим синхровыхода: Захват ФАПЧ/АРМ/1 мкс/инв;\nРежим дополнительного синхровыхода: "
             "Импульсная "
             "модуляция;\nПодстройка внутреннего ОГ: -25;"},
    };
    const SProfileHintLists lists = HintLists();
    for (const Case& c : cases) {
        // A fresh profile for each case, so no setting carries over to the next.
        SProfile p;
        c.set(p);
        EXPECT_EQ(MakeProfileHintText(p, lists), c.hint) << c.what;
    }
}

TEST_F(ProfileHintTest, ModulationBlocks) {
    SProfile p;
    // AnalogModType is left alone here, yet the block is expected to say "Частотная".
    p.FmEnabled = true;
    p.FmDev = 250000;
    p.FmShape = 1;
    p.FmFreq = 1000;
    p.FmDuty = 50;
    p.PulseMode = 1;
    p.PulseTau = 1e-6;
    p.PulseQ = 10;
    p.PulsePeriod = 1e-5;
    p.SGSource = 3;
    p.SGSampleRate = 1.25e8;
    p.SGExtIOffset = 0.5;
    p.SGExtQOffset = -0.5;
    p.SGCrestFactor = 3;
    p.IQDigCorr = true;
    p.IQGainBal = 0.5;
    p.IQPhaseBal = 2;
    // Delays are shown in picoseconds: 1.5e-9 s becomes "1500 пс", and 2e-12 s below becomes "2
    // пс".
    p.IQChanSignalDelay = 1.5e-9;
    p.IQSignalDelay = 2e-12;
    p.IQChanIOffset = 1;
    p.IQChanQOffset = 2;
    p.IQFreqOffsetOn = true;
    p.IQFreqOffset = 100;
    p.IQChanQInv = true;
    p.IQWhiteNoiseOn = true;
    p.IQWhiteNoiseSNRel = 20;
    const QString hint = MakeProfileHintText(p, HintLists());
    // Keeps only what follows the ALC line. Were that line absent, indexOf would give -1 and the
    // tail would be just the hint's last character, so the comparison would still fail.
    const QString tail = hint.mid(hint.indexOf(kAlc) + kAlc.size());
    EXPECT_EQ(tail,
              QStringLiteral(
                  "\nТип аналоговой модуляции: Частотная; Девиация частоты: 0,25 МГц;"
                  "\n    Модулирующий сигнал: Треугольник; \n    Частота модулирующего сигнала: 0,001 МГц; "
                  "\n    Коэффициент заполнения: 50 %;"
                  "\nИмпульсная модуляция: Периодическая модуляция;"
                  "\n    Длительность импульса: 1 мкс; Скважность: 10; Период повторения импульса: 10 мкс;"
                  "\nРежим работы векторной модуляции: Каталог + внешний;"
                  "\n    Режим запуска: Непрерывный; Момент запуска: След. послед.(однократный);"
                  "\n    Частота дискретизации: 125 МГц;"
                  "\n    Постоянное смещение на I/Q входах: 0,5 B/-0,5 B;\n    Пик-фактор: 3 дБ;"
                  "\nЦифровая коррекция: включена;\n    Баланс усиления: 0,5 дБ; Баланс фазы: 2°;"
                  "\n    Задержка между каналами: 1500 пс; Задержка сигнала: 2 пс; "
                  "\n    Постоянное смещение в I/Q каналах: 1 %/2 %; Cмещение I/Q каналов по частоте: 100 Гц;"
                  "\n    Инверсия Q канала: инвертирован; Аддитивный белый гауссовский шум: 20 дБ;"));
    // The noise belongs to catalogue playback only.
    p.SGSource = 2;
    // IQWhiteNoiseOn is still set, so the source alone decides: 3 showed the noise above, 2 must
    // not.
    EXPECT_FALSE(MakeProfileHintText(p, HintLists()).contains(QStringLiteral("Аддитивный")));
}

// A damaged profile's index outside its list shows the number, not another
// item or nothing.
TEST_F(ProfileHintTest, IndexesOutsideTheirListsShowTheNumber) {
    SProfile p;
    // Past the end of a five-item list; the -1 below tests the other side, and 9 is past the four
    // signal sources.
    p.Mode = 7;
    p.ALCMode = -1;
    p.SGSource = 9;
    const QString hint = MakeProfileHintText(p, HintLists());
    EXPECT_TRUE(hint.startsWith(QStringLiteral("Режим работы: 7;"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("Режим работы АРМ: -1;")));
    EXPECT_TRUE(hint.contains(QStringLiteral("Режим работы векторной модуляции: 9;")));
    EXPECT_EQ(ProfileHintItem({"a", "b"}, 1), QStringLiteral("b"));
    // The first index past a two-item list, next to the last valid one above, pins the exact
    // boundary.
    EXPECT_EQ(ProfileHintItem({"a", "b"}, 2), QStringLiteral("2"));
}

} // namespace
