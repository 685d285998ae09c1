// A connection the operator gives up with Escape while it reads the
// generator's settings (the simulated generator answers each query 150 ms
// late): F7 opens the connection dialog, Enter connects to the favourite,
// and Escape, pressed once the overview shows values the attempt has read,
// ends the attempt. The window then says it is not connected, and every row
// of the overview says "---", as it does whenever no generator is connected.
// The operator's profile list, which the attempt had read, is emptied as at
// the end of a connection, its file left as it was.
// Real keys on an X server of the test's own (xdotool), in a network
// namespace of its own.
#include "NamespacedXServer.h"
#include "SimMainFixture.h"
#include "XvfbServer.h"

#include "connect/FormConnect.h"
#include "controls/KelListView.h"
#include "core/PromptHook.h"
#include "paths/Paths.h"
#include "profiles/ProfileListFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class ConnectEscapeOnXTest : public SimMainTest {
protected:
    // The overview's rows, 0 to 17, with their values.
    static QByteArray FileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static std::vector<QString> OverviewValues(const TestMain& m) {
        std::vector<QString> values;
        for (const TKelListView* list : {m.ParamsLV1, m.ParamsLV2})
            for (int i = 0; i < list->ItemCount(); ++i)
                values.push_back(list->Item(i)->text(1));
        return values;
    }
};

} // namespace

// Run by the test below on its X server, in its namespace.
TEST_F(ConnectEscapeOnXTest, EscapeWhileTheSettingsAreRead) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_NO_FATAL_FAILURE(WriteFavourites({{"Генератор", sim.Address()}}));
    // The operator's profile list: two profiles and the working state.
    QDir().mkpath(GetVQDir(edDefProfiles));
    const QString userList = GetVQDir(edDefProfiles) + QStringLiteral("/profile.p9p");
    SProfile profile;
    profile.Comment = QStringLiteral("first");
    SProfile second = profile;
    second.Comment = QStringLiteral("second");
    second.ListPoints = {SListPoint{11, 1e9, 2e9, 1, 1, -10, -5}};
    SProfile working = second;
    working.Comment.clear();
    ASSERT_EQ(CProfileListFile::Write(userList, {profile, second, working}, false), 0);
    const QByteArray userListBytes = FileBytes(userList);
    ASSERT_FALSE(userListBytes.isEmpty());
    sim->SetReplyDelay(150);
    TestMain& m = Make();
    m.FirstActivateTimer->stop();
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    ASSERT_EQ(OverviewValues(m).size(), 18u);
    // The connection dialog and any box are shown and worked by the keys.
    prompts.ReplyWith([](const Torvel::PromptRequest& r) { return Torvel::DefaultPromptHandler(r); });
    prompts.ReplyWith([](const Torvel::PromptRequest& r) { return Torvel::DefaultPromptHandler(r); });

    std::mutex lock;
    std::condition_variable changed;
    int phase = 0; // 1 F7, 2 pressed, 3 Enter, 4 pressed, 5 Escape, 6 pressed, -1 over
    bool typed = true;
    const auto set = [&](int p) {
        std::lock_guard<std::mutex> g(lock);
        phase = p;
        changed.notify_all();
    };
    const auto get = [&] {
        std::lock_guard<std::mutex> g(lock);
        return phase;
    };
    std::thread actor([&] {
        const auto await = [&](int p) {
            std::unique_lock<std::mutex> g(lock);
            changed.wait_for(g, std::chrono::seconds(90), [&] { return phase == p || phase < 0; });
            return phase == p;
        };
        for (const auto& [p, key] : {std::pair{1, "F7"}, std::pair{3, "Return"}, std::pair{5, "Escape"}}) {
            if (!await(p))
                return;
            typed = typed && std::system((std::string("xdotool key ") + key).c_str()) == 0;
            set(p + 1);
        }
    });
    QString valueSeen;
    // Runs on this thread, inside the dialog's and the attempt's waits.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        switch (get()) {
        case 2: {
            // The dialog is up, on its address book with the favourite chosen.
            auto* dialog = qobject_cast<TFormConnect*>(QApplication::activeModalWidget());
            if (dialog && dialog->isActiveWindow() && dialog->CurFrame == dialog->AddressFrame &&
                dialog->AddressFrame->FavoriteList->ItemIndex() == 0)
                set(3);
            return;
        }
        case 4:
            // The attempt reads the settings: a row shows what it read.
            if (!m.FDevice || !m.FConnected)
                return;
            for (const QString& v : OverviewValues(m))
                if (v != QStringLiteral("---")) {
                    valueSeen = v;
                    set(5);
                    return;
                }
            return;
        default:
            return;
        }
    });
    watch.start();
    set(1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return get() == 6 && !m.FDevice && !QApplication::activeModalWidget(); }, 90000))
        << "phase " << get();
    watch.stop();
    set(-1);
    actor.join();
    ASSERT_TRUE(typed) << "xdotool (package xdotool) is needed";
    ASSERT_FALSE(valueSeen.isEmpty()) << "the overview showed nothing of the attempt";
    ASSERT_NE(m.FConnectForm, nullptr);
    EXPECT_TRUE(m.FConnectForm->AttemptCancelled());
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.StatusPanels[3]->text(), QStringLiteral("Не подключен"));
    const std::vector<QString> values = OverviewValues(m);
    for (size_t row = 0; row < values.size(); ++row)
        EXPECT_EQ(values[row], QStringLiteral("---"))
            << "row " << row << " (a value read: " << valueSeen.toStdString() << ")";
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
    EXPECT_TRUE(m.FProfiles.empty());
    EXPECT_EQ(m.ListLV->ItemCount(), 0);
    EXPECT_TRUE(m.FListSegments.empty());
    EXPECT_EQ(FileBytes(userList), userListBytes);
}

TEST(ConnectEscapeOnAnXServer, EscapeWhileTheSettingsAreReadLeavesTheOverviewEmpty) {
    p9ktest::RunInANamespaceOnAnXServer("ConnectEscapeOnXTest.EscapeWhileTheSettingsAreRead");
}
