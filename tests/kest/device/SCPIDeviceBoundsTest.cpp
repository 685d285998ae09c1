// What the instrument layer takes from outside and must bound: read-backs
// beyond the range of a double, an error count beyond the instrument's
// queue, and names that must never reach the wire.
#include "FakeVisa.h"
#include "RecordingHost.h"
#include "PromptScript.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace {

struct BoundsTest : ::testing::Test {
    FakeVisa visa;
    RecordingHost host;
    TestDevice device;
    Torvel::PromptScript prompts;

    BoundsTest() {
        // A failure box answered Yes reconnects to the same instrument.
        visa.Answer("SYSTem:SIGNature?", {"0"});
    }
    int Sent(const std::string& line) const {
        return static_cast<int>(std::count(visa.Lines.begin(), visa.Lines.end(), line));
    }
};

// A read-back that overflows a double is no value the instrument holds: the
// operation fails and the caller's variable keeps its value.
TEST_F(BoundsTest, ReadBackBeyondADoubleFailsAndKeepsTheCallersValue) {
    struct Case {
        const char* name;
        const char* query;
        std::function<int(TestDevice&, double*)> call;
    };
    const Case cases[] = {
        {"dwell", "SOURce:SWEep:DWELl?", [](TestDevice& d, double* v) { return d.SetDwellTime(v); }},
        {"sample rate", "RADio:ARB:SCLock:RATE?",
         [](TestDevice& d, double* v) { return d.SetArbSampleRate(v); }},
        {"largest sample rate", "RADio:ARB:SCLock:RATE? MAXimum ",
         [](TestDevice& d, double* v) { return d.GetArbMaxSampleRate(v); }},
        {"fixed frequency", "SOURce:FREQuency:CW?",
         [](TestDevice& d, double* v) {
             double stop = 0, points = 0;
             d.FSweepMode = 0;
             return d.SetFrequency(v, &stop, &points);
         }},
        {"fixed frequency and power", "SOURce:FREQuency:CW?",
         [](TestDevice& d, double* v) { return d.SetCWFrequencyAndPower(v, -10); }},
        {"present frequency", "SOURce:FREQuency:CW? ",
         [](TestDevice& d, double* v) { return d.GetCWFrequency(v); }},
    };
    for (const Case& c : cases)
        for (const char* reply : {"1e400", "-1e400", "1e5000", "garbage"}) {
            SCOPED_TRACE(std::string(c.name) + " <- " + reply);
            visa.Answer(c.query, {reply});
            prompts.Reply(Torvel::pbYes);
            double value = 0.125;
            EXPECT_EQ(c.call(device, &value), -1);
            EXPECT_EQ(value, 0.125);
            visa.Answers.erase(c.query);
        }
}

// The first connection asks the instrument for its limits; a limit it
// answers out of range keeps the default of the connection.
TEST_F(BoundsTest, FirstConnectionKeepsTheDefaultOfALimitBeyondADouble) {
    for (const char* query : {"SOURce:FREQuency? max", "SOURce:SWEep:POINts? max", "SOURce:POWer:LEVel? max",
                              "SOURce:LIST:FREQuency:POINts? max", "SOURce:POWer:LEVel:ATTenuation? max"})
        visa.Answer(query, {"1e400"});
    for (const char* query : {"SOURce:FREQuency? min", "SOURce:POWer:LEVel? min"})
        visa.Answer(query, {"-1e400"});
    visa.Answer("*IDN?", {"Torvel,P9K,42,1.0"});
    visa.Answer("SYSTem:ERRor?", {"+0,\"No error\""});
    prompts.Reply(Torvel::pbYes);
    ASSERT_EQ(device.Connect(QStringLiteral("10.0.0.5"), 5025, false), QString());
    ASSERT_EQ(Sent("SOURce:FREQuency? min"), 1);
    double min = 0, max = 0, points = 0;
    device.GetFrequencyLimits(&min, &max, &points);
    EXPECT_EQ(min, 25e6);
    EXPECT_EQ(max, 6e9);
    EXPECT_EQ(points, 5001);
    device.GetPowerLimits(&min, &max, &points);
    EXPECT_EQ(min, -40);
    EXPECT_EQ(max, 13);
    device.GetMaxListPoints(&points);
    EXPECT_EQ(points, 2501);
    int attenuation = -1;
    device.GetMaxAttenuation(&attenuation);
    EXPECT_EQ(attenuation, 0);
}

// The instrument's error queue holds 20 entries: one poll reads no more,
// whatever count it answers, so a garbage count cannot freeze the window.
TEST_F(BoundsTest, StatusPollReadsAtMostTheQueueSize) {
    struct Case {
        const char* count;
        int entries;
    };
    for (const Case& c : {Case{"3", 3}, Case{"20", 20}, Case{"21", 20}, Case{"1000", 20}, Case{"1e400", 0}}) {
        SCOPED_TRACE(c.count);
        visa.Lines.clear();
        visa.Answer("*ESR? ", {"36"});
        visa.Answer("SYSTem:ERRor:COUNt? ", {c.count});
        visa.Answer("SYSTem:ERRor?", {"-350,\"Queue overflow\""});
        // An instrument that keeps answering, up to a point where a poll
        // without a bound would still be seen to read too many.
        visa.Responder = [&](const std::string& line) {
            if (line == "SYSTem:ERRor?" && Sent(line) >= 100)
                visa.Answers.erase(line);
        };
        std::vector<SSCPIError> errors;
        EXPECT_EQ(device.PollStatus(&errors), 0);
        EXPECT_EQ(Sent("SYSTem:ERRor?"), c.entries);
        EXPECT_EQ(errors.size(), static_cast<size_t>(c.entries));
    }
    EXPECT_EQ(prompts.Count(), 0);
}

// A name or definition that would change the command is refused before
// anything is sent. The link is sound, so the refusal is an error box
// without a question (caption "Ошибка", OK alone): no reconnection, no
// restarted sweep. Below the operation's message it names the file or name
// refused and why.
TEST_F(BoundsTest, UnsafeNameIsRefusedLocallyWithAPlainError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("w.bin"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(64, 'x'));
    }
    const auto upload = [&](const QString& name, const QString& from) {
        return [=](TestDevice& d) {
            SWaveFormFile file;
            file.Name = name;
            file.Path = from;
            file.Type = wftBin;
            bool cancel = false;
            return d.UploadWaveform(file, &cancel);
        };
    };
    struct Case {
        QString what;
        std::function<int(TestDevice&)> call;
        QString message;
    };
    const QString selectMessage = QStringLiteral("Ошибка выбора файла генерации\n");
    const QString deleteMessage = QStringLiteral("Ошибка удаления файла генерации\n");
    const QString sequenceMessage = QStringLiteral("Ошибка загрузки последовательности файлов");
    const QString fileMessage = QStringLiteral("Ошибка загрузки файла\n");
    const QString quote =
        QStringLiteral("\nДвойная кавычка в имени файла не может быть передана прибору: имя "
                       "файла в памяти прибора передается в кавычках.");
    const QString control =
        QStringLiteral("\nУправляющий символ в имени файла не может быть передан прибору.");
    const QString codePage = QStringLiteral("\nСимвол имени файла, которого нет в кодовой странице 1251, не "
                                            "может быть передан прибору.");
    const auto select = [](const QString& name) {
        return [=](TestDevice& d) { return d.SelectWaveform(name); };
    };
    const auto remove = [](const QString& name) {
        return [=](TestDevice& d) { return d.DeleteWaveform(name); };
    };
    const auto sequence = [](const QString& text) {
        return [=](TestDevice& d) { return d.UploadSequence(text); };
    };
    const QString missing = dir.filePath(QStringLiteral("none"));
    const Case cases[] = {
        {QStringLiteral("select, quote"), select(QStringLiteral("a\";*RST;\"b.wv")),
         selectMessage + QStringLiteral("a\";*RST;\"b.wv") + quote},
        {QStringLiteral("select, line feed"), select(QStringLiteral("a\nOUTP ON\n.wv")),
         selectMessage + QStringLiteral("a\nOUTP ON\n.wv") + control},
        {QStringLiteral("select, outside the code page"), select(QStringLiteral("波.wv")),
         selectMessage + QStringLiteral("波.wv") + codePage},
        {QStringLiteral("delete, quote"), remove(QStringLiteral("x\".wv")),
         deleteMessage + QStringLiteral("x\".wv") + quote},
        {QStringLiteral("delete, tab"), remove(QStringLiteral("a\tb.seq")),
         deleteMessage + QStringLiteral("a\tb.seq") + control},
        {QStringLiteral("sequence, trailing command"), sequence(QStringLiteral("\"SEQ:s.seq\";*RST")),
         sequenceMessage},
        {QStringLiteral("sequence, unquoted entry"), sequence(QStringLiteral("\"SEQ:s.seq\",WFM1:a.wv,1")),
         sequenceMessage},
        {QStringLiteral("sequence, control character in an entry"),
         sequence(QStringLiteral("\"SEQ:s.seq\",\"WFM1:a\rb.wv\",1")),
         sequenceMessage + QStringLiteral("\ns.seq\na\rb.wv") + control},
        {QStringLiteral("sequence, quote in the second entry"),
         sequence(QStringLiteral("\"SEQ:s.seq\",\"WFM1:a.wv\",2,\"WFM1:b\";*RST;\"x.wv\",1")),
         sequenceMessage + QStringLiteral("\ns.seq\nb\";*RST;\"x.wv") + quote},
        {QStringLiteral("sequence, its own name outside the code page"),
         sequence(QStringLiteral("\"SEQ:波.seq\",\"WFM1:a.wv\",1")),
         sequenceMessage + QStringLiteral("\n波.seq") + codePage},
        {QStringLiteral("sequence, quote in its own name, no entries"),
         sequence(QStringLiteral("\"SEQ:s\"q.seq\"")),
         sequenceMessage + QStringLiteral("\ns\"q.seq") + quote},
        {QStringLiteral("upload, quote"), upload(QStringLiteral("a\";*RST;\"b.wv"), path),
         fileMessage + path + quote},
        {QStringLiteral("upload, unreadable file"), upload(QStringLiteral("a.wv"), missing),
         fileMessage + QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral(": ") + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        prompts.Clear();
        visa.Lines.clear();
        visa.Opened.clear();
        TestDevice fresh;
        fresh.FSweepRunning = true;
        EXPECT_EQ(c.call(fresh), -1);
        EXPECT_TRUE(visa.Lines.empty()) << visa.Lines.front();
        EXPECT_TRUE(visa.Opened.empty());
        EXPECT_EQ(prompts.Count(), 1);
        if (prompts.Count() == 0)
            continue;
        EXPECT_EQ(prompts.Last().text, c.message);
        EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(prompts.Last().icon, Torvel::PromptIcon::Error);
        EXPECT_EQ(prompts.Last().buttons.size(), 1u);
        EXPECT_FALSE(prompts.Last().ButtonCaption(Torvel::pbOK).isEmpty());
        EXPECT_FALSE(fresh.IsConnectionLost());
    }
}

// A pulse width far below the period would give an infinite ratio; the ratio
// then says it cannot be given, as for a width of 0.
TEST_F(BoundsTest, PulseRatioStaysFinite) {
    visa.Answer(":SOURce:MODulation:PULM:INTernal:PERiod?", {"1"});
    visa.Answer(":SOURce:MODulation:PULM:INTernal:PWIDth?", {"1e-320"});
    visa.Answer(":SOURce:MODulation:PULM:SOURce:INTernal?", {"FRUN"});
    visa.Answer(":SOURce:MODulation:PULM:SOURce?", {"INT"});
    visa.Answer(":SOURce:MODulation:PULM:STATe?", {"1"});
    double width = 1e-6, period = 1, ratio = 0;
    EXPECT_GT(device.SetPeriodicPulse(&width, &period, &ratio), 0);
    EXPECT_EQ(ratio, -1);
}

} // namespace
