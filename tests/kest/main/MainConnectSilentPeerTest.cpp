// The connection dialog against a peer that takes the connection and never
// answers: the identity query goes unanswered, and the attempt ends there
// with the connection's own message, nothing else sent (no reset of
// whatever listens there). While the program waits for the answer the
// dialog stays alive, and a click on "Отмена" ends the attempt at once;
// that click goes through an X server of the test's own.
#include "MainFixture.h"
#include "SilentPeer.h"
#include "XvfbServer.h"

#include "TestFiles.h"
#include "connect/FormConnect.h"
#include "device/SCPIDevice.h"
#include "paths/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class SilentPeerConnectTest : public MainWindowTest {
protected:
    // An address book whose one favourite is the silent peer.
    void WriteBook() {
        ASSERT_GT(peer.Port(), 0);
        const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
        const QString config = GetConfigFileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
        ASSERT_TRUE(p9ktest::WriteFile(config.toStdString(), R"(<?xml version="1.0" encoding="utf-8"?>
<Config>
	<ConnectManager ShowSearch="false" SearchHeight="200" SearchAll="true" height="600" width="853"/>
	<AddressList>
		<Group Type="P9K" AutoConnect="false" LastHost="">
			<Address Name="Молчун" Host=")" + host + R"(" Type="P9K" Serial="1"/>
		</Group>
	</AddressList>
</Config>
)"));
    }
    // The dialog shown with its one favourite clicked.
    static void ShowWithTheFavouriteChosen(TFormConnect* dialog) {
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        TKelListView* list = dialog->AddressFrame->FavoriteList;
        ASSERT_EQ(list->ItemCount(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->Item(0)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->ItemIndex() == 0; }, 5000));
    }
    // The connection dialog's prompt answered: the dialog shown with its
    // favourite chosen, `work` done on it, hidden again. Any other prompt
    // is answered as the program answers it.
    void OnTheDialog(TFormConnect*& dialog, std::function<void(TFormConnect*)> work) {
        prompts.ReplyWith([&dialog, work = std::move(work)](const Torvel::PromptRequest& r) {
            dialog = qobject_cast<TFormConnect*>(r.dialog);
            if (!dialog)
                return Torvel::DefaultPromptHandler(r);
            ShowWithTheFavouriteChosen(dialog);
            work(dialog);
            dialog->hide();
            return Torvel::PromptReply{};
        });
    }
    p9ktest::SilentPeer peer;
};

} // namespace

// "Подключиться" on a peer that never says what it is: the status page with
// the connection's message once the identity query's time-out is over, and
// the peer was asked that query alone.
TEST_F(SilentPeerConnectTest, AnUnansweredIdentityEndsTheAttemptAndNothingElseIsSent) {
    ASSERT_NO_FATAL_FAILURE(WriteBook());
    TestMain& m = Shown();
    TFormConnect* dialog = nullptr;
    OnTheDialog(dialog, [](TFormConnect* d) { QTest::mouseClick(d->ButtonOK, Qt::LeftButton); });
    m.ConnectAction->trigger();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_EQ(dialog->CurFrame, dialog->StatusFrame);
    EXPECT_EQ(dialog->StatusFrame->LabelError->text(), CSCPIDevice::NotAnsweringText());
    EXPECT_EQ(peer.Received(), "*IDN?\n");
}

// Run by the test below on its X server: the click on "Отмена" is made by
// xdotool once the identity query has reached the peer, while the program
// waits for its answer.
TEST_F(SilentPeerConnectTest, DISABLED_CancelWhileTheIdentityIsAwaited) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_NO_FATAL_FAILURE(WriteBook());
    TestMain& m = Shown();
    TFormConnect* dialog = nullptr;
    std::atomic<bool> clicked{false};
    bool cancelledAtOnce = false;
    std::chrono::steady_clock::time_point clickedAt;
    OnTheDialog(dialog, [&](TFormConnect* shown) {
        const QPoint cancel = shown->ButtonCancel->mapToGlobal(shown->ButtonCancel->rect().center());
        std::thread clicker([&, cancel] {
            if (!peer.WaitFor("*IDN?\n", std::chrono::seconds(60)))
                return;
            const std::string command = "xdotool mousemove --sync " + std::to_string(cancel.x()) + ' ' +
                                        std::to_string(cancel.y()) + " click 1";
            clicked = std::system(command.c_str()) == 0;
            clickedAt = std::chrono::steady_clock::now();
        });
        QTest::mouseClick(shown->ButtonOK, Qt::LeftButton);
        // Read before any event is processed here: what the attempt left.
        cancelledAtOnce = !shown->isVisible() && shown->CurFrame != shown->StatusFrame;
        const auto returned = std::chrono::steady_clock::now();
        clicker.join();
        if (clicked)
            std::printf(
                "the attempt ended %lld ms after the click\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(returned - clickedAt).count()));
    });
    m.ConnectAction->trigger();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(clicked) << "xdotool (package xdotool) is needed";
    // The dialog was closed by the click while the program waited, not after
    // the attempt had failed on its own and shown its status page.
    EXPECT_TRUE(cancelledAtOnce);
    EXPECT_TRUE(dialog->AttemptCancelled());
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_EQ(peer.Received(), "*IDN?\n");
    // Opened again, the dialog shows the address book.
    EXPECT_EQ(dialog->CurFrame, dialog->AddressFrame);
    EXPECT_TRUE(dialog->ButtonOK->isEnabled());
}

TEST(SilentPeerConnectOnAnXServer, OtmenaEndsAnAttemptWhileTheInstrumentsAnswerIsAwaited) {
    CXvfbServer x({}, QStringLiteral("1280x1024x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("SilentPeerConnectTest.DISABLED_CancelWhileTheIdentityIsAwaited"),
        exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
