// A main window built the way the program builds it, with the user's
// settings in a temporary folder and every prompt answered from a script.
#pragma once
#include "core/PromptScript.h"
#include "main/Main.h"
#include "theme/KelStyleManager.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The main window with a counter on the profile-list save and on the end of
// the message loop (a test runs no loop of the application's).
class TestMain : public TMain {
public:
    using TMain::TMain;
    void SaveUserProfileList() override { ++Saves; }
    void TerminateApplication() override { ++Terminations; }
    int Saves = 0;
    int Terminations = 0;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        ResetStyleManager();
    }
    void TearDown() override {
        main.reset();
        ResetStyleManager();
    }
    TestMain& Make(const QStringList& args = {QStringLiteral("Kest.dat")}) {
        main = std::make_unique<TestMain>(args);
        return *main;
    }
    // The window built, shown once, in the given connection state.
    TestMain& Shown() {
        TestMain& m = Make();
        m.show();
        return m;
    }

    QTemporaryDir settingsDir;
    Torvel::PromptScript prompts;
    std::unique_ptr<TestMain> main;
};
