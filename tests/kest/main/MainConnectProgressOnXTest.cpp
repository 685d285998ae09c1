// The connection dialog while the program connects to a generator that is
// slow to answer: the screen, read while the program waits for the
// generator's first reply, shows the progress page with its detail line
// after the first step and a disabled OK, not the address book the operator
// chose from. The program's own opening of the dialog at its start comes
// due during that wait (the operator chose the generator just before it):
// it leaves the dialog as it is. Runs on an X server of the test's own, in
// both themes; what the screen shows is read with xwd, from the simulator's
// thread.
#include "SimMainFixture.h"
#include "XvfbServer.h"

#include "FakeFindList.h"
#include "connect/FormConnect.h"
#include "core/PromptHook.h"
#include "paths/Paths.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

class ConnectProgressTest : public SimMainTest {
protected:
    void Run(bool dark);
    FakeFindList finds; // the dialog's instrument search finds nothing
};

// The window as the X server shows it, written by xwd into the file.
bool ShootWindow(WId window, const std::string& file) {
    return std::system(("xwd -silent -id " + std::to_string(window) + " -out '" + file + "'").c_str()) == 0;
}

QImage ReadShot(const QString& file) {
    QProcess convert;
    const QString png = file + QStringLiteral(".png");
    convert.start(QStringLiteral("convert"), {QStringLiteral("xwd:") + file, png});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Pixels of the area that are the same in both pictures.
int SamePixels(const QImage& a, const QImage& b, const QRect& area) {
    int same = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            same += a.pixel(x, y) == b.pixel(x, y);
    return same;
}

QRect InDialog(const QWidget* w, const QWidget* dialog) {
    return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size());
}

void ConnectProgressTest::Run(bool dark) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString host = QString::fromStdString(sim.Address());
    const QString config = GetConfigFileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    ASSERT_TRUE(p9ktest::WriteFile(config.toStdString(),
                                   R"(<?xml version="1.0" encoding="utf-8"?>
<Config>
	<ConnectManager ShowSearch="true" SearchHeight="200" SearchAll="true" height="600" width="853"/>
	<AddressList>
		<Group Type="P9K" AutoConnect="false" LastHost="">
			<Address Name="Стенд" Host=")" +
                                       host.toStdString() +
                                       R"(" Type="P9K-20" Serial="001"/>
		</Group>
	</AddressList>
</Config>
)"));
    TestMain& m = Shown();
    // No event has run yet: the start's own opening is held back until the
    // operator has chosen the generator.
    m.FirstActivateTimer->stop();
    std::mutex startMutex;
    std::condition_variable startCame;
    bool started = false;
    QObject startWatch; // ends the connection below with the test
    QObject::connect(m.FirstActivateTimer, &QTimer::timeout, &startWatch, [&] {
        std::lock_guard<std::mutex> lock(startMutex);
        started = true;
        startCame.notify_all();
    });
    (dark ? m.DarkThemeMI : m.LightThemeMI)->trigger();
    // Every reply comes late, as from an instrument far away.
    sim->SetReplyDelay(50);

    const QString before = dir.filePath(QStringLiteral("before.xwd"));
    const QString during = dir.filePath(QStringLiteral("during.xwd"));
    const QString expected = dir.filePath(QStringLiteral("expected.xwd"));
    TFormConnect* dialog = nullptr;
    std::atomic<bool> shot{false};
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        dialog = qobject_cast<TFormConnect*>(r.dialog);
        if (!dialog)
            return Torvel::DefaultPromptHandler(r);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        TKelListView* list = dialog->AddressFrame->FavoriteList;
        EXPECT_EQ(list->ItemCount(), 1);
        if (list->ItemCount() != 1)
            return reply;
        const QRect row = list->visualItemRect(list->Item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasFocus() && list->ItemIndex() == 0; }, 5000));
        dialog->repaint();
        QGuiApplication::sync();
        EXPECT_TRUE(ShootWindow(dialog->winId(), before.toStdString()));
        // The screen is read when the generator's first command arrives,
        // before it is answered: the program is inside its connect then.
        const WId window = dialog->winId();
        sim->SetLogCallback([&, window](const std::string&) {
            if (!shot.exchange(true)) {
                std::unique_lock<std::mutex> lock(startMutex);
                EXPECT_TRUE(startCame.wait_for(lock, std::chrono::seconds(60), [&] { return started; }))
                    << "the start's own opening did not come due during the connect";
                lock.unlock();
                EXPECT_TRUE(ShootWindow(window, during.toStdString()));
                // The screen is read: the rest of the connect may run at
                // full speed.
                sim->SetReplyDelay(0);
            }
        });
        m.FirstActivateTimer->start(0);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 60000));
        reply.result = dialog->result();
        return reply;
    });
    m.ConnectAction->trigger();
    sim->SetLogCallback(nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(prompts.Count(), 1) << "the dialog was asked for again while it was up";
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(shot);

    // What the page must look like then, set up by hand: the progress page
    // after the first step, OK disabled; the dotted line keeps its length.
    TFrameConnection* page = dialog->ProgressFrame;
    page->Timer1->stop();
    dialog->SetCurFrame(page);
    page->Label1->setText(QStringLiteral("Подключение...\nИнициализация..."));
    page->Message->setText(QStringLiteral("Инициализация..."));
    dialog->ButtonOK->setEnabled(false);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    dialog->repaint();
    QGuiApplication::sync();
    ASSERT_TRUE(ShootWindow(dialog->winId(), expected.toStdString()));

    const QImage was = ReadShot(before), shown = ReadShot(during), want = ReadShot(expected);
    ASSERT_FALSE(was.isNull() || shown.isNull() || want.isNull());
    ASSERT_EQ(shown.size(), want.size());
    ASSERT_EQ(was.size(), want.size());
    // The page's own parts, away from the growing line, and the OK button.
    struct SArea {
        const char* name;
        QRect rect;
    };
    const QRect line = InDialog(page->Shape1, dialog);
    const SArea areas[] = {
        {"headline", InDialog(page->Message, dialog)},  {"computer", InDialog(page->Image2, dialog)},
        {"instrument", InDialog(page->Image1, dialog)}, {"detail", InDialog(page->KelShader2, dialog)},
        {"OK", InDialog(dialog->ButtonOK, dialog)},
    };
    for (const SArea& a : areas) {
        SCOPED_TRACE(a.name);
        const QRect area = a.rect & shown.rect();
        ASSERT_FALSE(area.intersects(line));
        ASSERT_GT(area.width() * area.height(), 100);
        // The address book looked otherwise there, so the test can tell them apart.
        const int all = area.width() * area.height();
        EXPECT_LT(SamePixels(was, want, area), all * 99 / 100);
        const int same = SamePixels(shown, want, area);
        EXPECT_EQ(same, all) << all - same << " of " << all << " pixels differ from the progress page";
    }
}

} // namespace

// Run by the tests below on their X server.
TEST_F(ConnectProgressTest, LightTheme) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    Run(false);
}

TEST_F(ConnectProgressTest, DarkTheme) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    Run(true);
}

TEST(ConnectProgressOnAnXServer, TheProgressPageAndADisabledOkShowWhileTheGeneratorIsSlowToAnswer) {
    for (const char* theme : {"LightTheme", "DarkTheme"}) {
        SCOPED_TRACE(theme);
        CXvfbServer x({}, QStringLiteral("1280x1024x24"));
        ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
        int exitCode = -1;
        const QString out = p9ktest::RunTestOnDisplay(
            x.Display(), QStringLiteral("ConnectProgressTest.") + QLatin1String(theme), exitCode);
        EXPECT_EQ(exitCode, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}
