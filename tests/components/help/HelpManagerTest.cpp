// The help manager with a recording viewer (the commands it gives, the
// messages it shows, the help event it takes and gives back) and with the
// program's own help window on the shipped help file.
#include "connect/FormConnect.h"
#include "core/HelpEvent.h"
#include "PromptScript.h"
#include "core/Translate.h"
#include "help/ChmFile.h"
#include "help/HelpManager.h"
#include "help/HelpWindow.h"
#include "TestPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks CHelpManager in two ways. The fixture tests swap its static viewer function for one that
// appends each call to a global list, so the commands can be compared exactly without a window.
// The last test leaves that function alone and reads the page from the real THelpWindow. Between
// them, ReadContextMap and CChmFile are tested directly, since they turn a context number into a
// page. The viewer function, the application help event and the call list are shared by the whole
// process, so a test has to leave the first two as it found them.
struct HelpCall {
    std::string file;
    unsigned command;
    uintptr_t data;
};
std::vector<HelpCall> gHelpCalls;

// A null file is stored as an empty string, because std::string cannot be built from a null
// pointer; the expected calls rely on this for commands sent without a file.
QWidget* RecordingHtmlHelp(QWidget*, const char* file, unsigned command, uintptr_t data) {
    gHelpCalls.push_back({file ? file : "", command, data});
    // Here data is the address of a 32-bit cookie, not a number. The 77 written through it should
    // appear in help.Cookie and come back as the data of HH_UNINITIALIZE.
    if (command == HH_INITIALIZE)
        *reinterpret_cast<uint32_t*>(data) = 77;
    return nullptr;
}

// Installs the recording viewer for one test.
class RecordingHelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHelpCalls.clear();
        saved = CHelpManager::HtmlHelpProvider;
        CHelpManager::HtmlHelpProvider = &RecordingHtmlHelp;
    }
    // Runs after the test body's locals are gone, so a CHelpManager declared there is still
    // destroyed with the recorder installed.
    void TearDown() override { CHelpManager::HtmlHelpProvider = saved; }
    CHelpManager::HtmlHelpFunction saved = nullptr;
    Torvel::PromptScript prompts;
};

QString ShippedHelpFile() {
    return Torvel::ExecutableDir() + QStringLiteral("/Help/Kest.chm");
}

} // namespace

TEST_F(RecordingHelpTest, TheDestructorPutsBackThePreviousHelpEventEvenAnEmptyOne) {
    int previousCalls = 0;
    // This handler returns true when called, while the manager without a help file returns false,
    // so the result alone tells which of the two is installed.
    Torvel::SetApplicationHelpEvent([&](uint16_t, intptr_t, bool&) { return ++previousCalls > 0; });
    {
        CHelpManager help;
        bool callHelp = true;
        EXPECT_FALSE(Torvel::ApplicationHelpEvent()(Torvel::HELP_CONTEXT, 500, callHelp));
        EXPECT_EQ(previousCalls, 0);
    }
    bool callHelp = true;
    EXPECT_TRUE(Torvel::ApplicationHelpEvent()(Torvel::HELP_CONTEXT, 500, callHelp));
    EXPECT_EQ(previousCalls, 1);

    // Replacing the handler also drops its reference to previousCalls, which ends with this test.
    Torvel::SetApplicationHelpEvent({});
    { CHelpManager help; }
    EXPECT_FALSE(static_cast<bool>(Torvel::ApplicationHelpEvent()));
}

TEST_F(RecordingHelpTest, WithoutAHelpFileTheCallsSayWhatIsMissing) {
    CHelpManager help;
    // The number in the message tells which call failed: 3 for ShowContext, 2 for ShowTopic.
    EXPECT_EQ(help.ShowContext(1000), -1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Не найден файл справки\n errorcode=3 (ShowContext)"));
    EXPECT_EQ(help.ShowTopic("main.htm"), -1);
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Не найден файл справки\n errorcode=2 (ShowTopic)"));
    const QString missing = QStringLiteral("/nonexistent/Help/Kest.chm");
    EXPECT_EQ(help.SetHtmlHelpFile(missing), -1);
    EXPECT_EQ(prompts.Last().caption, QStringLiteral("Ошибка при инициализации HTML Help"));
    EXPECT_EQ(prompts.Last().text, QStringLiteral("Не найден файл справки\n") + missing);
    EXPECT_FALSE(help.Available);
    EXPECT_TRUE(help.HelpFile.isEmpty());
    // The application's own help goes on.
    bool callHelp = true;
    // False together with an untouched callHelp means the event was not handled.
    EXPECT_FALSE(help.OnHelpEvent(Torvel::HELP_CONTEXT, 500, callHelp));
    EXPECT_TRUE(callHelp);
    // The missing file is noticed before HH_INITIALIZE is sent, so there is nothing to
    // uninitialize later.
    EXPECT_TRUE(gHelpCalls.empty());
}

TEST_F(RecordingHelpTest, CommandsReachTheViewerAndCloseRunsOnce) {
    CHelpManager help;
    ASSERT_EQ(help.SetHtmlHelpFile(ShippedHelpFile()), 0);
    EXPECT_TRUE(help.Available);
    EXPECT_EQ(help.Cookie, 77u);
    EXPECT_EQ(help.ShowContext(1000), 0);
    EXPECT_EQ(help.ShowTopic("connect.htm"), 0);
    bool callHelp = true;
    // The popup request reaches the viewer as a plain HH_HELP_CONTEXT, and callHelp is cleared so
    // the application does not show its own help too.
    EXPECT_TRUE(help.OnHelpEvent(Torvel::HELP_CONTEXTPOPUP, 69, callHelp));
    EXPECT_FALSE(callHelp);
    callHelp = true;
    // HELP_QUIT reports success but leaves callHelp set. The quit and the two closes after it must
    // together give just one HH_CLOSE_ALL and one HH_UNINITIALIZE.
    EXPECT_TRUE(help.OnHelpEvent(Torvel::HELP_QUIT, 0, callHelp));
    EXPECT_TRUE(callHelp);
    EXPECT_TRUE(help.CloseHtmlHelp());
    EXPECT_TRUE(help.CloseHtmlHelp());
    const std::string file = ShippedHelpFile().toStdString();
    // Has to be an ASSERT: the loop below indexes six entries and would read past a shorter list.
    ASSERT_EQ(gHelpCalls.size(), 6u);
    const HelpCall expected[] = {{"", HH_INITIALIZE, reinterpret_cast<uintptr_t>(&help.Cookie)},
                                 {file, HH_HELP_CONTEXT, 1000},
                                 {file + "::/connect.htm", HH_DISPLAY_TOPIC, 0},
                                 {file, HH_HELP_CONTEXT, 69},
                                 {"", HH_CLOSE_ALL, 0},
                                 {"", HH_UNINITIALIZE, 77}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gHelpCalls[i].file, expected[i].file);
        EXPECT_EQ(gHelpCalls[i].command, expected[i].command);
        EXPECT_EQ(gHelpCalls[i].data, expected[i].data);
    }
}

TEST(ContextMap, PairsPointIntoTheStringsAndNothingPastEitherEnd) {
    // The length is given because the text holds null bytes. The 21 counts the literal's own
    // terminator; "/a/main.htm" starts at offset 1 and "/b.htm" at 13.
    const std::string strings = std::string("\0/a/main.htm\0/b.htm\0", 21);
    // Packs words as little-endian 32-bit values. The first word is the byte length of the pairs
    // after it, so 16 announces two pairs of context and string offset.
    auto ivb = [](std::initializer_list<uint32_t> words) {
        std::string out;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
        return out;
    };
    using Map = std::map<uint32_t, std::string>;
    EXPECT_EQ(ReadContextMap(ivb({16, 1000, 1, 500, 13}), strings),
              (Map{{1000, "/a/main.htm"}, {500, "/b.htm"}}));
    // A length past the data, an offset past the strings, a half pair.
    EXPECT_EQ(ReadContextMap(ivb({400, 7, 1, 8, 999}), strings), (Map{{7, "/a/main.htm"}}));
    // Ten bytes leave the length word and six of the pair's eight bytes, so the pair is dropped.
    EXPECT_EQ(ReadContextMap(ivb({8, 7, 1}).substr(0, 10), strings), Map{});
    EXPECT_EQ(ReadContextMap("", strings), Map{});
    // An unterminated last string ends with the data.
    EXPECT_EQ(ReadContextMap(ivb({8, 3, 13}), std::string("\0/a/main.htm\0/b", 15)), (Map{{3, "/b"}}));
}

TEST(HelpWindow, TheShippedFileListsItsPagesAndMapsTheContexts) {
    const QString path = ShippedHelpFile();
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    CChmFile file(path);
    ASSERT_TRUE(file.IsOpen());
    const struct {
        uint32_t context;
        const char* page;
    } cases[] = {
        {1000, "/main.htm"},    {500, "/connect.htm"}, {69, "/listsegment.htm"}, {346, "/catalogue.htm"},
        {28, "/superuser.htm"}, {301, "/theme.htm"},   {77, "/packet.htm"},      {12345, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(file.ContextPage(c.context), c.page) << c.context;
    // chmlib's own tools read the same file.
    for (const char* tool : {"enum_chmLib", "chmls"}) {
        QProcess p;
        // If the tool is not installed, waitForFinished returns false and the test fails rather
        // than skipping it.
        p.start(tool, {path});
        ASSERT_TRUE(p.waitForFinished(10000)) << tool;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << tool;
        for (const char* page : {"/main.htm", "/connect.htm", "/listsegment.htm", "/catalogue.htm",
                                 "/superuser.htm", "/theme.htm", "/packet.htm"})
            EXPECT_TRUE(out.contains(page)) << tool << " " << page;
    }
}

// Damaged files (among them one on which chmlib divides by zero while
// opening) stay closed, so the window says the page is not found; the
// program goes on.
TEST(HelpWindow, ADamagedHelpFileStaysClosed) {
    const QString corpus = QString::fromUtf8(P9K_SOURCE_DIR) + QStringLiteral("/fuzz/corpus/help_chm_file/");
    const struct {
        const char* file;
        bool opens;
    } cases[] = {{"two_pages_with_map.chm", true},
                 {"divides_by_zero_on_open", false},
                 {"truncated_header", false},
                 {"not_a_help_file", false}};
    // The intact file is the control: the same flag must hold for opening, reading a page and
    // looking up context 1, so a reader that refused everything would fail too.
    for (const auto& c : cases) {
        CChmFile file(corpus + QLatin1String(c.file));
        EXPECT_EQ(file.IsOpen(), c.opens) << c.file;
        QByteArray page;
        EXPECT_EQ(file.Read("/a.htm", page), c.opens) << c.file;
        EXPECT_EQ(file.ContextPage(1), c.opens ? "/a.htm" : "") << c.file;
    }
}

TEST(HelpWindow, F1InTheDialogAndTheHelpCommandShowTheirPages) {
    Torvel::PromptScript prompts;
    CHelpManager help;
    ASSERT_EQ(help.SetHtmlHelpFile(ShippedHelpFile()), 0);
    TFormConnect dialog(nullptr, QString(), QStringLiteral("Подключение"), "P9K");
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // F1 goes to the focused control, so the focus is set inside the dialog first; the page
    // expected below is the connection one.
    dialog.AddressFrame->FavoriteList->setFocus();
    QTest::keyClick(dialog.AddressFrame->FavoriteList, Qt::Key_F1);
    THelpWindow* window = THelpWindow::Instance(false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentPage(), QStringLiteral("/connect.htm"));
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("Поиск приборов")));

    EXPECT_EQ(help.ShowContext(1000), 0);
    EXPECT_EQ(window->CurrentPage(), QStringLiteral("/main.htm"));
    EXPECT_EQ(window->Browser()->documentTitle(), QStringLiteral("Главное окно"));
    // An unmapped context still returns 0: the window opens with a not-found text and an empty
    // CurrentPage, so the return value does not show that a page exists.
    EXPECT_EQ(help.ShowContext(4242), 0);
    EXPECT_TRUE(window->CurrentPage().isEmpty());
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("Раздел справки не найден")));
    EXPECT_TRUE(help.CloseHtmlHelp());
    // Passing false asks for the existing window without making one, so null here shows that
    // closing removed it. The window pointer above must not be used after the close.
    EXPECT_EQ(THelpWindow::Instance(false), nullptr);
}
