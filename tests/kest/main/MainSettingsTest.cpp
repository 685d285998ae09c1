// Program settings and themes: the defaults without a settings file, the
// theme items written to the file (read back by Python's configparser) and
// kept for the next start, the settings dialog, and the indicator colours of
// each theme.
#include "MainFixture.h"

#include "FileSizeLimit.h"
#include "SettingsFileCases.h"
#include "TestFiles.h"
#include "paths/Paths.h"
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelLabel.h"
#include "gui/KelColor.h"
#include "settings/Settingsform.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Torvel::PromptReply;
using Torvel::PromptRequest;

class SettingsTest : public MainWindowTest {
protected:
    std::string IniPath() const { return settingsDir.path().toStdString() + "/Torvel/Kest.ini"; }
    // One value of the settings file as Python's configparser reads it.
    std::string IniValueWithPython(const char* section, const char* key) const {
        const std::string script = "import configparser, sys\n"
                                   "c = configparser.ConfigParser()\n"
                                   "c.optionxform = str\n"
                                   "c.read(sys.argv[1], encoding='utf-8')\n"
                                   "print(c.get(sys.argv[2], sys.argv[3], fallback='<none>'))\n";
        std::string out;
        p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                                p9ktest::ShellQuote(IniPath()) + " " + section + " " + key,
                            &out);
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // The box of settings that could not be saved: caption, text, why and the file.
    std::string NotSaved(int err) const {
        return "Ошибка: Не удалось сохранить настройки программы.\n" + std::string(std::strerror(err)) +
               ": " + IniPath();
    }
    // Keys of the group, as configparser lists them.
    std::string IniKeysWithPython() const {
        const std::string script = "import configparser, sys\n"
                                   "c = configparser.ConfigParser()\n"
                                   "c.optionxform = str\n"
                                   "c.read(sys.argv[1], encoding='utf-8')\n"
                                   "print(','.join(sorted(c['Settings'].keys())))\n";
        std::string out;
        p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                                p9ktest::ShellQuote(IniPath()),
                            &out);
        return out;
    }
};

} // namespace

TEST_F(SettingsTest, WithoutTheFileTheDefaultsHold) {
    TestMain& m = Make();
    EXPECT_EQ(m.FSettings.DataDirectory, GetVQDir(edData));
    EXPECT_EQ(m.FSettings.KestTheme, 5);
    EXPECT_TRUE(m.FSettings.CarrierFreqNotification);
    EXPECT_TRUE(m.DarkThemeMI->isChecked());
    EXPECT_FALSE(m.LightThemeMI->isChecked());
    EXPECT_FALSE(p9ktest::FileExists(IniPath())); // nothing written at start
}

TEST_F(SettingsTest, ThemeItemsAreWrittenAndKeptForTheNextStart) {
    const struct {
        int theme;
        const char* want;
    } cases[] = {{6, "6"}, {5, "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        {
            TestMain& m = Make();
            (c.theme == 6 ? m.LightThemeMI : m.DarkThemeMI)->trigger();
            EXPECT_EQ(m.LightThemeMI->isChecked(), c.theme == 6);
            EXPECT_EQ(m.DarkThemeMI->isChecked(), c.theme == 5);
            EXPECT_EQ(IniValueWithPython("Settings", "KestTheme"), c.want);
            EXPECT_EQ(IniValueWithPython("Settings", "CarrierFreqNotification"), "1");
            EXPECT_EQ(IniKeysWithPython(), "CarrierFreqNotification,DataDirectory,KestTheme\n");
            main.reset();
        }
        ResetStyleManager();
        TestMain& next = Make();
        EXPECT_EQ(next.FSettings.KestTheme, c.theme);
        EXPECT_EQ(next.LightThemeMI->isChecked(), c.theme == 6);
        EKelTheme current = ktBlue;
        GetCurrentKelTheme(current);
        EXPECT_EQ(int(current), c.theme);
    }
}

namespace {

// A follower of the theme that cannot take the new colours.
struct RefusingThemed : CThemedObjectInterface {
    bool refuse = false;
    void SetColorSet(SThemeColorSet) override {
        if (refuse)
            throw std::runtime_error("no room for the colours");
    }
    CThemeSubscription subscription{*this};
};

// The theme item clicked through the menus: "Вид" on the menu bar, then
// "Тема", then the item.
void ClickThemeItem(TestMain& m, QAction* item) {
    QAction* view = nullptr;
    for (QAction* a : m.MainMenu->actions())
        if (a->text() == QStringLiteral("&Вид"))
            view = a;
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(m.MainMenu, Qt::LeftButton, {}, m.MainMenu->actionGeometry(view).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->menu()->isVisible(); }, 5000));
    QAction* themes = nullptr;
    for (QAction* a : view->menu()->actions())
        if (a->text() == QStringLiteral("Тема"))
            themes = a;
    ASSERT_NE(themes, nullptr);
    QTest::mouseClick(view->menu(), Qt::LeftButton, {}, view->menu()->actionGeometry(themes).center());
    QMenu* menu = themes->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    ASSERT_TRUE(menu->actions().contains(item));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 5000));
}

} // namespace

// A theme switch that fails is told, and the theme in force stays the old
// one: its item keeps the tick, the settings file keeps its number, and the
// window's style is the old theme's.
TEST_F(SettingsTest, AFailedThemeSwitchKeepsTheOldThemeTickedAndSaved) {
    const struct {
        int from, to;
        const char* saved;
    } cases[] = {{ktDark, ktLight, "5"}, {ktLight, ktDark, "6"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        TestMain& m = Make();
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        QAction* from = c.from == ktDark ? m.DarkThemeMI : m.LightThemeMI;
        QAction* to = c.to == ktDark ? m.DarkThemeMI : m.LightThemeMI;
        ClickThemeItem(m, from);
        ASSERT_TRUE(from->isChecked());
        ASSERT_EQ(IniValueWithPython("Settings", "KestTheme"), c.saved);
        RefusingThemed refusing;
        refusing.subscription.Subscribe();
        refusing.refuse = true;
        prompts.Clear();
        ClickThemeItem(m, to);
        std::vector<std::string> told;
        for (const PromptRequest& r : prompts.Requests())
            if (r.kind == Torvel::PromptKind::Message)
                told.push_back((r.caption + QStringLiteral(": ") + r.text).toStdString());
        EXPECT_EQ(told, std::vector<std::string>{
                            "Ошибка: Не удалось сменить тему оформления.\nno room for the colours"});
        EXPECT_TRUE(from->isChecked());
        EXPECT_FALSE(to->isChecked());
        EXPECT_EQ(m.FSettings.KestTheme, c.from);
        EXPECT_EQ(IniValueWithPython("Settings", "KestTheme"), c.saved);
        EKelTheme current = ktBlue;
        EXPECT_EQ(GetCurrentKelTheme(current), 0);
        EXPECT_EQ(int(current), c.from);
        EXPECT_EQ(m.MainAppStyler->Style(), KelThemeStyle(static_cast<EKelTheme>(c.from)));
        // Once the follower takes colours again, the switch goes through.
        refusing.refuse = false;
        ClickThemeItem(m, to);
        EXPECT_TRUE(to->isChecked());
        EXPECT_FALSE(from->isChecked());
        EXPECT_EQ(IniValueWithPython("Settings", "KestTheme"), c.to == ktDark ? "5" : "6");
        refusing.subscription.Unsubscribe();
        main.reset();
        ResetStyleManager();
    }
}

// A settings file that cannot be written (here no file may grow, root's
// neither) is told once, not at every theme change; after a write that
// succeeded, a new failure is told again.
TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsToldOnce) {
    TestMain& m = Make();
    const auto boxes = [&] {
        std::vector<std::string> texts;
        for (const PromptRequest& r : prompts.Requests())
            if (r.kind == Torvel::PromptKind::Message)
                texts.push_back((r.caption + QStringLiteral(": ") + r.text).toStdString());
        return texts;
    };
    const std::vector<std::string> told = {NotSaved(EFBIG)};
    {
        p9ktest::FileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        m.LightThemeMI->trigger();
        m.DarkThemeMI->trigger();
        m.LightThemeMI->trigger();
    }
    EXPECT_TRUE(m.LightThemeMI->isChecked()); // the theme shows all the same
    EXPECT_EQ(boxes(), told);
    prompts.Clear();
    m.DarkThemeMI->trigger();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(IniValueWithPython("Settings", "KestTheme"), "5");
    {
        p9ktest::FileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        m.LightThemeMI->trigger();
    }
    EXPECT_EQ(boxes(), told);
    EXPECT_EQ(IniValueWithPython("Settings", "KestTheme"), "5");
}

// The settings file is saved like every other file. One its owner made
// read-only stays as it was, byte for byte and the same file, and the
// operator is told once, the file and why; a written one keeps its
// permissions and its group, and a link is written through to the file it
// names.
TEST_F(SettingsTest, TheSettingsFileKeepsItsModeGroupAndLink) {
    ASSERT_EQ(::geteuid(), 0u) << "giving a file another group needs root";
    const std::string folder = settingsDir.path().toStdString() + "/Torvel";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string old = "[Settings]\nKestTheme=5\n";
    for (const p9ktest::SSettingsFileCase& c : p9ktest::kSettingsFileCases) {
        SCOPED_TRACE(c.what);
        const std::string real = c.link ? settingsDir.path().toStdString() + "/elsewhere.ini" : IniPath();
        struct stat before {};
        ASSERT_TRUE(p9ktest::LaySettingsFile(c, IniPath(), real, old, before));
        prompts.Clear();
        ResetStyleManager();
        TestMain& m = Make();
        m.LightThemeMI->trigger();
        m.DarkThemeMI->trigger();
        m.LightThemeMI->trigger();
        EXPECT_TRUE(m.LightThemeMI->isChecked()); // the theme shows all the same
        p9ktest::ExpectSettingsFileKept(c, IniPath(), real, old, before);
        std::vector<std::string> boxes;
        for (const PromptRequest& r : prompts.Requests())
            boxes.push_back((r.caption + QStringLiteral(": ") + r.text).toStdString());
        if (c.written) {
            EXPECT_EQ(IniValueWithPython("Settings", "KestTheme"), "6");
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{NotSaved(EACCES)});
        }
        main.reset();
        ::chmod(real.c_str(), 0600);
        ::unlink(real.c_str());
    }
}

TEST_F(SettingsTest, IndicatorLabelColoursFollowTheTheme) {
    const struct {
        int theme;
        TColor main, disabled;
        QColor font;
    } cases[] = {
        {6, 9367264, clBtnFace, TColorToQColor(clWindowText)},
        {5, 6513507, 9934743, QColor(176, 203, 30)},
    };
    // 9367264 is red 224, green 238, blue 142.
    EXPECT_EQ(TColorToQColor(9367264), QColor(224, 238, 142));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        TestMain& m = Make();
        (c.theme == 6 ? m.LightThemeMI : m.DarkThemeMI)->trigger();
        for (TKelLabel* l : {m.P0Label, m.P1Label, m.P2Label, m.F0Label, m.F1Label, m.F2Label}) {
            EXPECT_EQ(l->Color(), c.main);
            EXPECT_EQ(l->DisableColor(), c.disabled);
            EXPECT_EQ(l->palette().color(QPalette::WindowText), c.font);
        }
    }
}

TEST_F(SettingsTest, InTheDarkThemeDisabledIndicatorLabelsReadOnTheirFace) {
    TestMain& m = Make();
    m.DarkThemeMI->trigger();
    for (TKelLabel* l : {m.P0Label, m.P1Label, m.P2Label, m.F0Label, m.F1Label, m.F2Label}) {
        l->SetValue(-12.5);
        l->SetEnabled(false);
        const QImage shot = l->grab().toImage();
        // The ink is the pixel inside the frame that stands furthest from the face.
        double ink = 1;
        for (int y = 2; y < shot.height() - 2; ++y)
            for (int x = 2; x < shot.width() - 2; ++x)
                ink = std::max(ink, ContrastRatio(QColorToTColor(shot.pixelColor(x, y)), l->DisableColor()));
        // 3:1 is the least contrast WCAG 2 asks of large text.
        EXPECT_GE(ink, 3.0) << l->objectName().toStdString();
    }
}

TEST_F(SettingsTest, DialogShowsTheDataFolderForAnEmptySettingAndOkStoresIt) {
    TestMain& m = Make();
    m.FSettings.DataDirectory.clear();
    m.FSettings.CarrierFreqNotification = true;
    const QString chosen = settingsDir.path() + QStringLiteral("/Ondrel files");
    prompts.ReplyWith([&](const PromptRequest& r) {
        auto* f = dynamic_cast<TSettingForm*>(r.dialog);
        EXPECT_NE(f, nullptr);
        PromptReply reply;
        if (!f)
            return reply;
        f->show();
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Настройки"));
        EXPECT_EQ(f->minimumSize(), QSize(380, 150));
        EXPECT_EQ(f->maximumSize(), QSize(750, 200));
        EXPECT_EQ(f->DirEdit->text(), GetVQDir(edData));
        EXPECT_TRUE(f->CarFreqNotificationCB->Checked());
        QTest::mouseClick(f->OkButton, Qt::LeftButton);
        reply.result = f->result();
        return reply;
    });
    m.SettingsAction->trigger();
    EXPECT_EQ(m.FSettings.DataDirectory, GetVQDir(edData));
    EXPECT_EQ(IniValueWithPython("Settings", "DataDirectory"), GetVQDir(edData).toStdString());

    // The folder button asks for a folder starting at the edit's text; a
    // chosen folder replaces it, and Cancel keeps the settings.
    prompts.ReplyWith([&](const PromptRequest& r) {
        auto* f = dynamic_cast<TSettingForm*>(r.dialog);
        PromptReply reply;
        if (!f)
            return reply;
        f->show();
        QTest::mouseClick(f->OpenDirButton, Qt::LeftButton);
        EXPECT_EQ(f->DirEdit->text(), chosen);
        QTest::mouseClick(f->CarFreqNotificationCB, Qt::LeftButton, Qt::NoModifier,
                          QPoint(5, f->CarFreqNotificationCB->height() - 5));
        EXPECT_FALSE(f->CarFreqNotificationCB->Checked());
        QTest::keyClick(f, Qt::Key_Escape);
        reply.result = f->result();
        return reply;
    });
    prompts.ReplyFile(chosen);
    m.SettingsAction->trigger();
    const PromptRequest folder = prompts.Last();
    EXPECT_EQ(folder.kind, Torvel::PromptKind::Folder);
    EXPECT_EQ(folder.caption, QString::fromUtf8("Выбор директории для сохранения"));
    EXPECT_EQ(folder.directory, GetVQDir(edData));
    EXPECT_EQ(m.FSettings.DataDirectory, GetVQDir(edData));
    EXPECT_TRUE(m.FSettings.CarrierFreqNotification);
}
