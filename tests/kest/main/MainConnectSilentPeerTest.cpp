// The connection dialog against a peer that takes the connection and never
// answers: the identity query goes unanswered, and the attempt ends there
// with the connection's own message, nothing else sent (no reset of
// whatever listens there). While the program waits for the answer the
// dialog stays alive, and a click on "Отмена" ends the attempt at once;
// that click goes through an X server of the test's own. So does the socket's
// open against a peer that drops the handshake: "Отмена" or Escape end it at
// once, and the connection the peer takes later is let go unused. A peer
// that says what it is and then goes silent, or answers only garbage, ends
// the attempt at the first query whose reply does not come or is not of the
// form it asks for, and a failed attempt writes no file of the operator's.
#include "MainFixture.h"
#include "NetNamespace.h"
#include "SilentPeer.h"
#include "SimFixture.h"
#include "XvfbServer.h"

#include "TestFiles.h"
#include "connect/FormConnect.h"
#include "device/SCPIDevice.h"
#include "paths/Paths.h"
#include "profiles/ProfileListFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <thread>
#include <vector>

namespace {

class SilentPeerConnectTest : public MainWindowTest {
protected:
    // An address book whose favourites are the peers, in this order.
    static void WriteBook(std::initializer_list<const p9ktest::SilentPeer*> peers) {
        std::vector<int> ports;
        for (const p9ktest::SilentPeer* p : peers)
            ports.push_back(p->Port());
        WriteBook(ports);
    }
    // An address book whose favourites are the ports of 127.0.0.1, in this order.
    static void WriteBook(const std::vector<int>& ports) {
        std::vector<std::pair<std::string, std::string>> favourites;
        for (const int port : ports) {
            ASSERT_GT(port, 0);
            favourites.emplace_back("Молчун " + std::to_string(port), "127.0.0.1:" + std::to_string(port));
        }
        WriteFavourites(favourites);
    }
    void WriteBook() { WriteBook({&peer}); }
    // Every file under the home folder, by path, with its bytes and the time
    // it was last written (to the nanosecond): a file written again with the
    // same bytes shows too.
    static std::map<QString, std::pair<QByteArray, long long>> StoredFiles() {
        std::map<QString, std::pair<QByteArray, long long>> files;
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            struct stat st {};
            const long long written = ::stat(QFile::encodeName(file.fileName()).constData(), &st) == 0
                                          ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec
                                          : -1;
            files[file.fileName()] = {
                file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"), written};
        }
        return files;
    }
    // The dialog shown with its row-th favourite clicked.
    static void ShowWithTheFavouriteChosen(TFormConnect* dialog, int row = 0) {
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        TKelListView* list = dialog->AddressFrame->FavoriteList;
        ASSERT_GT(list->ItemCount(), row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->Item(row)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->ItemIndex() == row; }, 5000));
    }
    // The attempt failed as one with an instrument that does not answer: the
    // status page with the connection's message, nothing connected.
    static void ExpectNotAnswering(const TestMain& m, const TFormConnect* dialog,
                                   const QString& text = CSCPIDevice::NotAnsweringText()) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        EXPECT_EQ(dialog->CurFrame, dialog->StatusFrame);
        EXPECT_EQ(dialog->StatusFrame->LabelError->text(), text);
    }
    // What an attempt given up by xdotool left.
    struct SCancel {
        TFormConnect* dialog = nullptr;
        bool acted = false;
        // The dialog was closed by the operator while the program waited,
        // not after the attempt had failed on its own and shown its page.
        bool cancelledAtOnce = false;
    };
    // Connects to the row-th favourite with "Подключиться"; once underWay
    // holds, xdotool does what the arguments say (on the X server).
    SCancel CancelOnTheXServer(TestMain& m, int row, std::function<bool()> underWay, std::string xdotool) {
        SCancel result;
        OnTheDialog(
            result.dialog,
            [&](TFormConnect* shown) {
                const QPoint cancel = shown->ButtonCancel->mapToGlobal(shown->ButtonCancel->rect().center());
                xdotool = std::regex_replace(xdotool, std::regex("CANCEL"),
                                             std::to_string(cancel.x()) + ' ' + std::to_string(cancel.y()));
                std::chrono::steady_clock::time_point actedAt;
                std::thread actor([&] {
                    if (!underWay())
                        return;
                    actedAt = std::chrono::steady_clock::now();
                    result.acted = std::system(("xdotool " + xdotool).c_str()) == 0;
                });
                QTest::mouseClick(shown->ButtonOK, Qt::LeftButton);
                // Read before any event is processed here: what the attempt left.
                result.cancelledAtOnce = !shown->isVisible() && shown->CurFrame != shown->StatusFrame;
                const auto returned = std::chrono::steady_clock::now();
                actor.join();
                if (result.acted)
                    std::printf("the attempt ended %lld ms after the start of xdotool %s\n",
                                static_cast<long long>(
                                    std::chrono::duration_cast<std::chrono::milliseconds>(returned - actedAt)
                                        .count()),
                                xdotool.c_str());
            },
            row);
        m.ConnectAction->trigger();
        return result;
    }
    // Given up: nothing of the attempt is left, and the dialog opens again on
    // the address book.
    static void ExpectGivenUp(const TestMain& m, const SCancel& c) {
        ASSERT_NE(c.dialog, nullptr);
        ASSERT_TRUE(c.acted) << "xdotool (package xdotool) is needed";
        ASSERT_TRUE(c.cancelledAtOnce) << "the attempt ran on after the operator had given it up";
        EXPECT_TRUE(c.dialog->AttemptCancelled());
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        EXPECT_EQ(c.dialog->CurFrame, c.dialog->AddressFrame);
        EXPECT_TRUE(c.dialog->ButtonOK->isEnabled());
    }
    // The connection dialog's prompt answered: the dialog shown with its
    // row-th favourite chosen, `work` done on it, hidden again. Any other
    // prompt is answered as the program answers it.
    void OnTheDialog(TFormConnect*& dialog, std::function<void(TFormConnect*)> work, int row = 0) {
        prompts.ReplyWith([&dialog, work = std::move(work), row](const Torvel::PromptRequest& r) {
            dialog = qobject_cast<TFormConnect*>(r.dialog);
            if (!dialog)
                return Torvel::DefaultPromptHandler(r);
            ShowWithTheFavouriteChosen(dialog, row);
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
    ASSERT_NO_FATAL_FAILURE(ExpectNotAnswering(m, dialog));
    EXPECT_EQ(peer.Received(), "*IDN?\n");
}

// "Подключиться" on a peer that says it is a P9K and then answers nothing
// more (the simulated generator, silent after its first replies), or
// answers everything after them with garbage: the attempt ends at the first
// error query not answered with an error-queue entry (the one after the
// reset, or the one after a limit query that got no number or no reply,
// which then gets one read time; once the limits are read, also at the first
// query unanswered), within a query's time for each query unanswered, on
// the status page with the
// connection's own message; no box of a setting comes, nothing more reaches
// the peer, and no stored file changes: the operator's profile list keeps
// its bytes and is not written again.
struct SSilentAfter {
    int replies;    // the peer answers this many queries, then none
    int unanswered; // queries that wait their whole time
    std::vector<std::string> tail;
    bool garbage = false; // the peer answers with garbage instead of keeping silent
    p9ksim::GarbageShape shape = p9ksim::GarbageShape::Hostile;
    // The home folder holds no profile list of the operator's, and gets none.
    bool freshHome = false;
};

constexpr const char* kAttenuationMax = "SOURce:POWer:LEVel:ATTenuation? max";
constexpr const char* kCatalogue = "MEMory:CATalog:WFM?";
constexpr const char* kArbRate = "RADio:ARB:SCLock:RATE? MAXimum ";
constexpr const char* kPeriodMax = ":SOURce:MODulation:PULM:INTernal:PERiod? max";
constexpr const char* kPeriodMin = ":SOURce:MODulation:PULM:INTernal:PERiod? min";
constexpr const char* kWidthMax = ":SOURce:MODulation:PULM:INTernal:PWIDth? max";
constexpr const char* kErrorQuery = "SYSTem:ERRor?";
constexpr const char* kPolarity = "SOURce:PULM:EXTernal:POLarity inverted";
constexpr const char* kPolarityQuery = "SOURce:PULM:EXTernal:POLarity?";

class SilentAfterIdentityTest : public SilentPeerConnectTest,
                                public ::testing::WithParamInterface<SSilentAfter> {};

TEST_P(SilentAfterIdentityTest, EndsTheAttemptAtTheFirstUnansweredErrorQuery) {
    // A reply is read for at most three read time-outs of 2 s.
    constexpr long long kQueryMs = 3 * 2000;
    const SSilentAfter& row = GetParam();
    p9ksim::SimFixture sim;
    if (row.garbage)
        sim->GarbageAfterReplies(row.replies, row.shape);
    else
        sim->SilentAfterReplies(row.replies);
    ASSERT_NO_FATAL_FAILURE(WriteBook(std::vector<int>{sim.Port()}));
    const QString list = GetVQDir(edDefProfiles) + QStringLiteral("/profile.p9p");
    if (!row.freshHome) {
        SProfile kept;
        kept.Comment = QStringLiteral("kept");
        ASSERT_TRUE(QDir().mkpath(GetVQDir(edDefProfiles)));
        ASSERT_EQ(CProfileListFile::Write(list, {kept, SProfile()}, false), 0);
    }
    TestMain& m = Shown();
    m.SaveProfilesForReal = true;
    TFormConnect* dialog = nullptr;
    std::map<QString, std::pair<QByteArray, long long>> before, after;
    long long attemptMs = 0;
    OnTheDialog(dialog, [&](TFormConnect* d) {
        before = StoredFiles();
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(d->ButtonOK, Qt::LeftButton);
        attemptMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        after = StoredFiles();
    });
    m.ConnectAction->trigger();
    ASSERT_NO_FATAL_FAILURE(ExpectNotAnswering(m, dialog,
                                               row.shape == p9ksim::GarbageShape::OverCap
                                                   ? CSCPIDevice::ReplyTooLongText()
                                                   : CSCPIDevice::NotAnsweringText()));
    for (const Torvel::PromptRequest& r : prompts.Requests())
        EXPECT_EQ(r.kind, Torvel::PromptKind::Dialog)
            << r.caption.toStdString() << ": " << r.text.toStdString();
    EXPECT_LT(attemptMs, (row.unanswered + 1) * kQueryMs);
    // The session is closed at the peer's end too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim->ConnectionCount() == 0; }, 10000));
    const std::vector<std::string> log = sim->CommandLog();
    ASSERT_GE(log.size(), 2 + row.tail.size());
    EXPECT_EQ(log[0], "*IDN?");
    EXPECT_EQ(log[1].rfind("SYSTem:SIGNature ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(row.tail.size()), log.end()),
              row.tail);
    EXPECT_EQ(before.count(list), row.freshHome ? 0u : 1u);
    EXPECT_EQ(m.Saves, 0);
    EXPECT_EQ(after, before);
}

// Silent from the error query after the reset; silent from the first limit
// query, or from the second, whose error query then goes unanswered in one
// read time; silent from the catalogue query, the first one after the
// limits, whose time-out alone ends the attempt.
INSTANTIATE_TEST_SUITE_P(
    SilentPeerConnect, SilentAfterIdentityTest,
    ::testing::Values(SSilentAfter{1, 1, {"*CLS", "*RST", "SYSTem:ERRor?"}},
                      SSilentAfter{2, 1, {"OUTPut:STATe OFF", "SOURce:FREQuency? max", "SYSTem:ERRor?"}},
                      SSilentAfter{3, 1, {"SOURce:FREQuency? max", "SOURce:FREQuency? min", "SYSTem:ERRor?"}},
                      SSilentAfter{9, 1, {kAttenuationMax, kCatalogue}}));

// Garbage from the identity on (any text is an identity); from the error
// query after the reset; from the first limit query on, whose error query
// then gets garbage too; from the catalogue query on, whose reply is no
// catalogue. No query waits.
INSTANTIATE_TEST_SUITE_P(GarbagePeerConnect, SilentAfterIdentityTest,
                         ::testing::Values(SSilentAfter{0, 0, {"*CLS", "*RST", "SYSTem:ERRor?"}, true},
                                           SSilentAfter{1, 0, {"*CLS", "*RST", "SYSTem:ERRor?"}, true},
                                           SSilentAfter{2,
                                                        0,
                                                        {"SYSTem:ERRor?", "OUTPut:STATe OFF",
                                                         "SOURce:FREQuency? max", "SYSTem:ERRor?"},
                                                        true},
                                           SSilentAfter{9, 0, {kAttenuationMax, kCatalogue}, true}));

// Garbage of other shapes from the catalogue query on: an empty line, a
// line of NULs, a line a hundred bytes over the reply cap (told as such);
// and an error-queue entry saying no error to every query after the
// identity, which no limit takes for a number (each keeps its default, the
// error query after it answered with an entry) and the catalogue for none.
// Each ends the attempt at the catalogue query, before any setting is sent.
INSTANTIATE_TEST_SUITE_P(
    ShapesPeerConnect, SilentAfterIdentityTest,
    ::testing::Values(
        SSilentAfter{9, 0, {kAttenuationMax, kCatalogue}, true, p9ksim::GarbageShape::Empty},
        SSilentAfter{9, 0, {kAttenuationMax, kCatalogue}, true, p9ksim::GarbageShape::Nuls},
        SSilentAfter{9, 0, {kAttenuationMax, kCatalogue}, true, p9ksim::GarbageShape::OverCap},
        SSilentAfter{
            1, 0, {kAttenuationMax, kErrorQuery, kCatalogue}, true, p9ksim::GarbageShape::NoErrorAll}));

// A home folder without a profile list of the operator's: the attempt that
// fails while the instrument is read or set writes none. Garbage from the
// catalogue query on, or the identity on; garbage from the ARB rate query
// on, whose error query then gets garbage too; garbage or silence from the
// first pulse limit on, read after the list is loaded.
INSTANTIATE_TEST_SUITE_P(
    FreshHomePeerConnect, SilentAfterIdentityTest,
    ::testing::Values(
        SSilentAfter{9, 0, {kAttenuationMax, kCatalogue}, true, p9ksim::GarbageShape::Hostile, true},
        SSilentAfter{
            1, 0, {kAttenuationMax, kErrorQuery, kCatalogue}, true, p9ksim::GarbageShape::NoErrorAll, true},
        SSilentAfter{10, 0, {kCatalogue, kArbRate, "SYSTem:ERRor?"}, true, p9ksim::GarbageShape::Empty, true},
        SSilentAfter{11, 0, {kArbRate, kPeriodMax, "SYSTem:ERRor?"}, true, p9ksim::GarbageShape::Nuls, true},
        SSilentAfter{11, 1, {kArbRate, kPeriodMax}, false, p9ksim::GarbageShape::Hostile, true}));

// An error-queue entry saying no error to every query from the ARB rate on,
// or from the first, second or third pulse limit on (a fresh home folder):
// it is no number, and the error query after it names no error that would
// say the instrument does not know the query, so the attempt ends there,
// before any setting is sent.
INSTANTIATE_TEST_SUITE_P(
    NumberPeerConnect, SilentAfterIdentityTest,
    ::testing::Values(
        SSilentAfter{
            10, 0, {kCatalogue, kArbRate, kErrorQuery}, true, p9ksim::GarbageShape::NoErrorAll, true},
        SSilentAfter{
            11, 0, {kArbRate, kPeriodMax, kErrorQuery}, true, p9ksim::GarbageShape::NoErrorAll, true},
        SSilentAfter{
            12, 0, {kPeriodMax, kPeriodMin, kErrorQuery}, true, p9ksim::GarbageShape::NoErrorAll, true},
        SSilentAfter{
            13, 0, {kPeriodMin, kWidthMax, kErrorQuery}, true, p9ksim::GarbageShape::NoErrorAll, true}));

// Garbage of each shape from the first setting's read-back on (a keyword
// setting), and an error entry saying no error from the first number
// setting's read-back on (a fresh home folder): the attempt ends at that
// read-back, and no further setting is sent.
INSTANTIATE_TEST_SUITE_P(
    ReadBackPeerConnect, SilentAfterIdentityTest,
    ::testing::Values(
        SSilentAfter{15, 0, {kPolarity, kPolarityQuery}, true, p9ksim::GarbageShape::Hostile, true},
        SSilentAfter{15, 0, {kPolarity, kPolarityQuery}, true, p9ksim::GarbageShape::Empty, true},
        SSilentAfter{15, 0, {kPolarity, kPolarityQuery}, true, p9ksim::GarbageShape::Nuls, true},
        SSilentAfter{15, 0, {kPolarity, kPolarityQuery}, true, p9ksim::GarbageShape::NoErrorAll, true},
        SSilentAfter{18,
                     0,
                     {"SOURce:ROSCillator:OVEN:TUNE 0", "SOURce:ROSCillator:OVEN:TUNE?"},
                     true,
                     p9ksim::GarbageShape::NoErrorAll,
                     true}));

// Run by the test below on its X server: the click on "Отмена" is made by
// xdotool once the identity query has reached the peer, while the program
// waits for its answer.
TEST_F(SilentPeerConnectTest, CancelWhileTheIdentityIsAwaited) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_NO_FATAL_FAILURE(WriteBook());
    TestMain& m = Shown();
    const SCancel c = CancelOnTheXServer(
        m, 0, [&] { return peer.WaitFor("*IDN?\n", std::chrono::seconds(60)); },
        "mousemove --sync CANCEL click 1");
    ASSERT_NO_FATAL_FAILURE(ExpectGivenUp(m, c));
    EXPECT_EQ(peer.Received(), "*IDN?\n");
}

// Run by the test below on its X server: while the program's handshake with
// a peer whose queue is full waits, "Отмена" is clicked or Escape pressed by
// xdotool; the peer then lets the handshake in.
TEST_F(SilentPeerConnectTest, CancelWhileTheSocketOpens) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    using EHandshake = p9ktest::SilentPeer::EHandshake;
    p9ktest::SilentPeer clicked(EHandshake::Held), escaped(EHandshake::Held);
    ASSERT_NO_FATAL_FAILURE(WriteBook({&clicked, &escaped}));
    TestMain& m = Shown();
    const struct {
        p9ktest::SilentPeer& peer;
        const char* xdotool;
    } rows[] = {{clicked, "mousemove --sync CANCEL click 1"}, {escaped, "key Escape"}};
    for (int row = 0; row < 2; ++row) {
        p9ktest::SilentPeer& held = rows[row].peer;
        SCOPED_TRACE(rows[row].xdotool);
        const SCancel c = CancelOnTheXServer(
            m, row, [&] { return held.WaitForAHeldHandshake(std::chrono::seconds(60)); }, rows[row].xdotool);
        ASSERT_NO_FATAL_FAILURE(ExpectGivenUp(m, c));
        // The handshake sent again now gets through: the connection the
        // given-up open brings is closed without a word, and stays no one's.
        held.Release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return held.Closed() == 1; }, 30000));
        EXPECT_EQ(held.Connections(), 1);
        EXPECT_EQ(held.Received(), "");
        EXPECT_FALSE(m.FConnected);
        EXPECT_EQ(m.FDevice, nullptr);
        EXPECT_FALSE(c.dialog->isVisible());
    }
}

TEST(SilentPeerConnectOnAnXServer, OtmenaEndsAnAttemptWhileTheInstrumentsAnswerIsAwaited) {
    p9ktest::RunTestOnScreens(QStringLiteral("SilentPeerConnectTest.CancelWhileTheIdentityIsAwaited"),
                              {{"1280x1024x24", "1"}});
}

TEST(SilentPeerConnectOnAnXServer, OtmenaOrEscapeEndAnAttemptWhileTheSocketOpens) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  // The program's test runs in this namespace, beside its X
                  // server, not in a namespace child of its own.
                  qunsetenv("P9K_NETNS_CHILD");
                  p9ktest::RunTestOnScreens(QStringLiteral("SilentPeerConnectTest.CancelWhileTheSocketOpens"),
                                            {{"1280x1024x24", "1"}});
              }),
              "");
}
