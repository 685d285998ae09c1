// The splash window in the test process: its design, the version it shows,
// the start of the program with the launcher's arguments, the error boxes
// and the two timers.
#include "splash/SplashForm.h"

#include "FakeProgram.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "theme/KelShader.h"
#include "PromptScript.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using launchertest::RecordedArguments;
using launchertest::WriteFakeProgram;

namespace {

const QString kMissingTail = QStringLiteral(" не найден. Пожалуйста переустановите программу.");

QString Bin(const char* name) {
    return QString::fromUtf8(P9K_BIN_DIR) + u'/' + QString::fromLatin1(name);
}

// A quick start; the end stays far enough behind it that a loaded machine
// never lets the end overtake the start.
constexpr int kShortLoadMs = 300;
constexpr int kShortExitMs = 8000;

class SplashFormTest : public ::testing::Test {
protected:
    QString Dir() const { return QString::fromStdString(m_dir.Path()); }
    QString File(const char* name) const { return Dir() + u'/' + QString::fromUtf8(name); }
    void WriteConfig(const QByteArray& text) {
        ASSERT_TRUE(p9ktest::WriteFile(m_dir.File("Launcher.cfg"), text.toStdString()));
    }

    // Shows the form and waits until it is the active window.
    static void ShowActive(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // Runs a form on the folder to its end and returns the one error box it
    // showed: caption "Ошибка", error icon, one OK button, owned by the splash.
    static Torvel::PromptRequest RunToErrorBox(const QString& folder) {
        Torvel::PromptScript prompts;
        prompts.Reply(Torvel::pbOK);
        TSplashForm form(folder, {QStringLiteral("Launcher")}, {kShortLoadMs, kShortExitMs});
        QSignalSpy ended(&form, &TSplashForm::Terminated);
        ShowActive(form);
        EXPECT_TRUE(ended.wait(10000));
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(prompts.Count(), 1);
        if (prompts.Count() < 1)
            return {};
        Torvel::PromptRequest r = prompts.Last();
        EXPECT_EQ(r.caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(r.icon, Torvel::PromptIcon::Error);
        EXPECT_EQ(r.parent, &form);
        EXPECT_EQ(r.buttons.size(), 1u);
        EXPECT_TRUE(!r.buttons.empty() && r.buttons.front().first == Torvel::pbOK);
        return r;
    }

    p9ktest::TempFolder m_dir;
};

QString VersionBlock(const char* fileVersion, const char* fileVersionText) {
    return QStringLiteral("P9KVERSION 1\nFileVersionNumbers=%1\nProductVersionNumbers=9.8.7.6\n"
                          "Translation=041904E3\n[041904E3]\nFileVersion=%2\n")
        .arg(QLatin1String(fileVersion), QLatin1String(fileVersionText));
}

} // namespace

TEST_F(SplashFormTest, DesignSizesFontsAndColours) {
    TSplashForm form(Dir(), {QStringLiteral("Launcher")});
    EXPECT_EQ(form.size(), QSize(300, 380));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Launcher_Form"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.BkGndShader->geometry(), QRect(0, 0, 300, 380));
    const QColor white(255, 255, 255);
    EXPECT_EQ(TColorToQColor(form.BkGndShader->FromColor()), white);
    EXPECT_EQ(TColorToQColor(form.BkGndShader->ToColor()), white);
    EXPECT_EQ(TColorToQColor(form.BkGndShader->FromColorMirror()), white);
    EXPECT_EQ(TColorToQColor(form.BkGndShader->ToColorMirror()), white);
    EXPECT_EQ(TColorToQColor(form.BkGndShader->SecondColor()), white);
    EXPECT_EQ(TColorToQColor(form.BkGndShader->DisableColor()), white);
    EXPECT_EQ(TColorToQColor(form.BkGndShader->BorderColor()), QColor(216, 216, 216));

    struct SLabel {
        QLabel* label;
        QRect geometry;
        int pixelSize; // -1: set in points
        Qt::Alignment align;
    };
    const SLabel labels[] = {
        {form.NameLabel, {8, 150, 282, 62}, -1, Qt::AlignCenter},
        {form.DescLabel, {8, 215, 282, 41}, 16, Qt::AlignHCenter},
        {form.VersionLabel, {8, 262, 282, 19}, 16, Qt::AlignHCenter},
        {form.BottomLabel, {8, 287, 282, 43}, 11, Qt::AlignHCenter},
    };
    for (const SLabel& l : labels) {
        SCOPED_TRACE(l.label->objectName().toStdString());
        EXPECT_EQ(l.label->geometry(), l.geometry);
        // Design height, or smaller where a substituted face would cut a line off.
        if (l.pixelSize == 11) {
            EXPECT_EQ(l.label->font().pixelSize(), 11);
        } else if (l.pixelSize > 0) {
            EXPECT_LE(l.label->font().pixelSize(), l.pixelSize);
            EXPECT_GE(l.label->font().pixelSize(), 8);
            for (const QString& line : l.label->text().split(u'\n'))
                EXPECT_LE(QFontMetrics(l.label->font()).horizontalAdvance(line), l.label->width())
                    << line.toStdString();
        }
        EXPECT_TRUE((l.label->alignment() & l.align) == l.align);
        EXPECT_EQ(l.label->palette().color(QPalette::WindowText), QColor(67, 78, 84));
        EXPECT_FALSE(l.label->autoFillBackground());
    }
    EXPECT_EQ(form.NameLabel->font().pointSize(), 22);
    EXPECT_EQ(form.NameLabel->text(), QStringLiteral("КЕСТ"));
    EXPECT_EQ(form.DescLabel->text(), QStringLiteral("Программа управления\nвекторным генератором сигналов"));
    EXPECT_TRUE(form.BottomLabel->wordWrap());
    EXPECT_EQ(form.BottomLabel->text().count(u'\n'), 2);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("ТОРВЕЛ"));
    EXPECT_EQ(form.Label1->pos(), QPoint(131, 352));
    EXPECT_EQ(form.Label1->font().family(), QStringLiteral("Verdana"));
    EXPECT_TRUE(form.Label1->font().bold());
    EXPECT_EQ(form.Label1->font().pixelSize(), 11);
    EXPECT_EQ(form.Image_Kest->geometry(), QRect(86, 16, 128, 128));
    EXPECT_EQ(form.Image_P9K->geometry(), QRect(86, 16, 128, 128));
    EXPECT_EQ(form.LogoImage->geometry(), QRect(107, 340, 20, 29));
    EXPECT_TRUE(form.Image_Kest->isVisibleTo(&form));
    EXPECT_FALSE(form.Image_P9K->isVisibleTo(&form));

    EXPECT_EQ(form.LoadTimer->interval(), 3000);
    EXPECT_FALSE(form.LoadTimer->isActive());
    EXPECT_EQ(form.ExitTimer->interval(), 8000);
    EXPECT_TRUE(form.ExitTimer->isActive());
}

TEST_F(SplashFormTest, VersionLabel) {
    struct SCase {
        const char* what;
        bool program;       // a program file with version 2.4.1.7 (text "9.9.9.9")
        const char* config; // Launcher.cfg, or null
        const char* shown;
    };
    const SCase cases[] = {
        {"major.minor of the program's file version", true, nullptr, "Версия 2.4"},
        {"configuration with only a File section", true, "[File]\nx=Kest.dat\n", "Версия "},
        {"first key of the Version section", true, "[Version]\nText=5.1 beta\nOther=0\n", "Версия 5.1 beta"},
        {"no configuration, no program", false, nullptr, "Версия "},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        p9ktest::TempFolder dir;
        const QString folder = QString::fromStdString(dir.Path());
        if (c.program)
            launchertest::CopyWithVersionBlock(
                QString::fromUtf8(P9K_FAKES_DIR) + QStringLiteral("/libfakevisapartial.so"),
                folder + QStringLiteral("/Kest.dat"), VersionBlock("2.4.1.7", "9.9.9.9"));
        if (c.config) {
            ASSERT_TRUE(p9ktest::WriteFile(dir.File("Launcher.cfg"), c.config));
        }
        TSplashForm form(folder, {QStringLiteral("Launcher")});
        EXPECT_EQ(form.VersionLabel->text(), QString::fromUtf8(c.shown));
    }
}

TEST_F(SplashFormTest, VersionOfTheBuiltControlProgram) {
    // readelf, as a peer, reads the four numbers the build embedded.
    std::string dump;
    ASSERT_EQ(p9ktest::RunCommand(
                  "readelf -p .p9k_version " + p9ktest::ShellQuote(Bin("Kest.dat").toStdString()), &dump),
              0);
    const std::string key = "FileVersionNumbers=";
    const size_t at = dump.find(key);
    ASSERT_NE(at, std::string::npos) << dump;
    const QStringList numbers =
        QString::fromStdString(dump.substr(at + key.size())).section(u' ', 0, 0).trimmed().split(u'.');
    ASSERT_GE(numbers.size(), 2);
    TSplashForm form(QString::fromUtf8(P9K_BIN_DIR), {QStringLiteral("Launcher")});
    EXPECT_EQ(form.VersionLabel->text(), QStringLiteral("Версия ") + numbers[0] + u'.' + numbers[1]);
}

TEST_F(SplashFormTest, MissingProgramShowsTheErrorBoxAndEnds) {
    struct SCase {
        const char* what;
        const char* config;
        const char* name;
    };
    const SCase cases[] = {
        {"no Kest.dat", nullptr, "Kest.dat"},
        {"configured file missing", "[File]\nprog=Other.dat\n", "Other.dat"},
        {"empty configured name", "[File]\nprog=\n", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        p9ktest::TempFolder dir;
        if (c.config) {
            ASSERT_TRUE(p9ktest::WriteFile(dir.File("Launcher.cfg"), c.config));
        }
        const Torvel::PromptRequest r = RunToErrorBox(QString::fromStdString(dir.Path()));
        EXPECT_EQ(r.text, QStringLiteral("Файл \"") + QString::fromUtf8(c.name) + u'"' + kMissingTail);
    }
}

TEST_F(SplashFormTest, ProgramThatCannotStartIsReported) {
    ASSERT_TRUE(WriteFakeProgram(File("Kest.dat"), /*executable=*/false));
    const Torvel::PromptRequest r = RunToErrorBox(Dir());
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("Не удалось запустить файл \"") + File("Kest.dat") + u'"'))
        << r.text.toStdString();
    EXPECT_TRUE(r.text.endsWith(QStringLiteral("Пожалуйста переустановите программу.")))
        << r.text.toStdString();
}

TEST_F(SplashFormTest, StartsTheProgramOnceTheLoadIntervalAfterTheFirstActivation) {
    ASSERT_TRUE(WriteFakeProgram(File("Kest.dat")));
    const QStringList args = {QStringLiteral("-a"), QStringLiteral("10.0.0.5:5025"),
                              QStringLiteral("two words"), QString(), QStringLiteral("\"q\" 'x' $HOME *")};
    constexpr int kLoadMs = 1000;
    Torvel::PromptScript prompts;
    TSplashForm form(Dir(), QStringList{QStringLiteral("/opt/Launcher")} + args, {kLoadMs, kShortExitMs});
    QSignalSpy ended(&form, &TSplashForm::Terminated);
    // Started before the window is, so the start cannot come sooner than this clock says.
    QElapsedTimer sinceShown;
    sinceShown.start();
    ShowActive(form);
    ASSERT_TRUE(form.LoadTimer->isActive());
    // Away and back again while the start is pending: neither the arguments
    // nor the timer start over (a timer that already ran shows -1).
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.LoadTimer->remainingTime() < kLoadMs - 100; }, 20000));
    QWidget other;
    ShowActive(other);
    ShowActive(form);
    EXPECT_LT(form.LoadTimer->remainingTime(), kLoadMs - 100);
    EXPECT_EQ(form.Arguments(), args);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 10000));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_GE(sinceShown.elapsed(), kLoadMs);
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_EQ(form.ProgramName(), File("Kest.dat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RecordedArguments(File("Kest.dat")).has_value(); }, 10000));
    EXPECT_EQ(*RecordedArguments(File("Kest.dat")), args)
        << RecordedArguments(File("Kest.dat"))->join(u'|').toStdString();
}

TEST_F(SplashFormTest, ConfiguredProgramIsStarted) {
    p9ktest::TempFolder elsewhere;
    const QString absolute = QString::fromStdString(elsewhere.File("Abs.dat"));
    struct SCase {
        const char* what;
        QByteArray config;
        QString started;
    };
    const SCase cases[] = {
        {"name beside the launcher", "[File]\nwhatever=Other.dat\nKest=Kest.dat\n", File("Other.dat")},
        {"absolute name", "[File]\nprogram=" + absolute.toUtf8() + "\n", absolute},
    };
    ASSERT_TRUE(WriteFakeProgram(File("Kest.dat")));
    ASSERT_TRUE(WriteFakeProgram(File("Other.dat")));
    ASSERT_TRUE(WriteFakeProgram(absolute));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(c.config);
        Torvel::PromptScript prompts;
        TSplashForm form(Dir(), {QStringLiteral("Launcher"), QStringLiteral("-x")},
                         {kShortLoadMs, kShortExitMs});
        QSignalSpy ended(&form, &TSplashForm::Terminated);
        ShowActive(form);
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_EQ(prompts.Count(), 0);
        EXPECT_EQ(form.ProgramName(), c.started);
        ASSERT_TRUE(QTest::qWaitFor([&] { return RecordedArguments(c.started).has_value(); }, 10000));
        EXPECT_EQ(*RecordedArguments(c.started), QStringList{QStringLiteral("-x")});
        QFile::remove(c.started + QStringLiteral(".args"));
    }
    EXPECT_FALSE(RecordedArguments(File("Kest.dat")).has_value());
}

TEST_F(SplashFormTest, ExitTimerEndsAWindowThatNeverBecameActive) {
    ASSERT_TRUE(WriteFakeProgram(File("Kest.dat")));
    Torvel::PromptScript prompts;
    constexpr int kExitMs = 500;
    QElapsedTimer sinceCreated;
    sinceCreated.start();
    TSplashForm form(Dir(), {QStringLiteral("Launcher")}, {kShortLoadMs, kExitMs});
    QSignalSpy ended(&form, &TSplashForm::Terminated);
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_GE(sinceCreated.elapsed(), kExitMs);
    EXPECT_FALSE(form.ExitTimer->isActive());
    EXPECT_EQ(prompts.Count(), 0);
    EXPECT_FALSE(RecordedArguments(File("Kest.dat")).has_value());
}
