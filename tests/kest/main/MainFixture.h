// A main window built the way the program builds it, with the user's
// settings in a temporary folder and every prompt answered from a script.
#pragma once
#include "PromptScript.h"
#include "TestFiles.h"
#include "device/WaveFormFile.h"
#include "help/HelpWindow.h"
#include "main/Main.h"
#include "paths/Paths.h"
#include "theme/KelStyleManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The main window with a counter on the profile-list save and on the end of
// the message loop (a test runs no loop of the application's).
class TestMain : public TMain {
public:
    using TMain::TMain;
    // Counts the saves; writes the per-user list only when asked to.
    void SaveUserProfileList() override {
        ++Saves;
        if (SaveProfilesForReal)
            TMain::SaveUserProfileList();
    }
    bool SaveProfilesForReal = false;
    // Counts the ends of the loop; with RealQuit the program's own end runs.
    void TerminateApplication() override {
        ++Terminations;
        if (RealQuit)
            TMain::TerminateApplication();
    }
    bool RealQuit = false;
    // The pulse-packet dialog as the test scripts it (not accepted when unset).
    bool ExecutePacketParams(std::vector<SPulse>& pulses, double& period, double minDuration) override {
        return PacketDialog ? PacketDialog(pulses, period, minDuration) : false;
    }
    std::function<bool(std::vector<SPulse>&, double&, double)> PacketDialog;
    int Saves = 0;
    int Terminations = 0;
};

// The theme chosen as the operator chooses it (the item is DarkThemeMI or
// LightThemeMI): Вид, Тема by the arrow keys, then a click on the item.
inline void ChooseThemeInMenu(TestMain& m, QAction* item) {
    QMenu* view = nullptr;
    for (QAction* a : m.menuBar()->actions())
        if (a->text() == QStringLiteral("&Вид"))
            view = a->menu();
    ASSERT_NE(view, nullptr);
    QMenu* theme = item->menu() ? nullptr : qobject_cast<QMenu*>(item->parent());
    ASSERT_NE(theme, nullptr);
    // On an X server the window asks the server for the focus.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        m.activateWindow();
    else
        QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    QTest::mouseClick(m.menuBar(), Qt::LeftButton, Qt::NoModifier,
                      m.menuBar()->actionGeometry(view->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
    for (int i = 0; i < view->actions().size() && view->activeAction() != theme->menuAction(); ++i)
        QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->activeAction(), theme->menuAction());
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme->isVisible(); }, 5000));
    QTest::mouseClick(theme, Qt::LeftButton, Qt::NoModifier, theme->actionGeometry(item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible() && item->isChecked(); }, 5000));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        // The per-user folders (config.xml, profiles) live in the test's folder.
        for (const char* var : kHomeVars) {
            const char* v = std::getenv(var);
            savedEnv.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
        }
        const std::string home = settingsDir.path().toStdString();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
        ResetStyleManager();
    }
    void TearDown() override {
        main.reset();
        ResetStyleManager();
        for (const auto& [var, value] : savedEnv) {
            if (value)
                setenv(var, value->c_str(), 1);
            else
                unsetenv(var);
        }
    }
    TestMain& Make(const QStringList& args = {QStringLiteral("Kest.dat")}) {
        main = std::make_unique<TestMain>(args);
        return *main;
    }
    // The help window F1 opens over the active main window; null, with a
    // failure, when it did not come.
    static THelpWindow* HelpByF1(TestMain& m) {
        QApplication::setActiveWindow(&m);
        if (!QTest::qWaitForWindowActive(&m)) {
            ADD_FAILURE() << "the main window did not become active";
            return nullptr;
        }
        QTest::keyClick(&m, Qt::Key_F1);
        THelpWindow* help = THelpWindow::Instance(false);
        if (!help || !QTest::qWaitForWindowExposed(help)) {
            ADD_FAILURE() << "F1 opened no help window";
            return nullptr;
        }
        return help;
    }
    // Appends count catalogue entries of one type ("/kept/f<n>"), each
    // sequence with that many members.
    static void AddCatalogueEntries(TestMain& m, size_t count, int type, size_t members) {
        m.FCatalogue.Entries.reserve(m.FCatalogue.Entries.size() + count);
        for (size_t i = 0; i < count; ++i) {
            SWaveFormFile e;
            e.Name = QStringLiteral("f%1").arg(i);
            e.Path = QStringLiteral("/kept/") + e.Name;
            e.Type = type;
            e.Files.assign(members, SFileInSeq{QStringLiteral("/kept/m.wv"), 1, true});
            e.Id = m.FCatalogue.NextEntryId++;
            m.FCatalogue.Entries.push_back(std::move(e));
        }
    }
    // An address book whose favourites are these hosts of type P9K, in this
    // order, each with its name; no auto-connect, no search pane. Use with
    // ASSERT_NO_FATAL_FAILURE.
    static void WriteFavourites(const std::vector<std::pair<std::string, std::string>>& nameAndHost) {
        std::string entries;
        for (const auto& [name, host] : nameAndHost)
            entries +=
                "\t\t\t<Address Name=\"" + name + "\" Host=\"" + host + "\" Type=\"P9K\" Serial=\"1\"/>\n";
        const QString config = GetConfigFileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
        ASSERT_TRUE(p9ktest::WriteFile(config.toStdString(), R"(<?xml version="1.0" encoding="utf-8"?>
<Config>
	<ConnectManager ShowSearch="false" SearchHeight="200" SearchAll="true" height="600" width="853"/>
	<AddressList>
		<Group Type="P9K" AutoConnect="false" LastHost="">
)" + entries + R"(		</Group>
	</AddressList>
</Config>
)"));
    }
    // The window built, shown once, in the given connection state.
    TestMain& Shown() {
        TestMain& m = Make();
        m.show();
        return m;
    }
    // Started with "-a" to the address and shown, its first connection made
    // then rather than by the start's timer; null, with a failure, where the
    // window did not show.
    TestMain* ConnectedOnShow(const QString& address) {
        TestMain& m = Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), address});
        m.FirstActivateTimer->stop();
        m.show();
        if (!QTest::qWaitForWindowExposed(&m)) {
            ADD_FAILURE() << "the main window did not show";
            return nullptr;
        }
        m.FirstActivateTimerTimer();
        return &m;
    }
    // Shown, taken as connected (outside restricted mode unless asked) with
    // these settings, and refreshed as a first connection refreshes it.
    TestMain& ShownConnected(const SProfile& s, bool restricted = false) {
        TestMain& m = Shown();
        m.CurrentSettings = s;
        m.FConnected = true;
        m.FRestricted = restricted;
        m.UpdateAllPanels(true);
        m.RefreshParamsView();
        return m;
    }

    static constexpr const char* kHomeVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
    std::vector<std::pair<const char*, std::optional<std::string>>> savedEnv;
    QTemporaryDir settingsDir;
    Torvel::PromptScript prompts;
    std::unique_ptr<TestMain> main;
};
