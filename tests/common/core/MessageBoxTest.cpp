// The translated message box: flags to icon, buttons and default button, and
// the queued box of other threads.
#include "gui/GuiLibrary.h"
#include "core/KelMessageBox.h"
#include "core/PromptScript.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace message_box_test {
using namespace Torvel;

namespace {

struct FlagCase {
    unsigned flags;
    PromptIcon icon;
    std::vector<QString> captions;
    int defaultButton;
};

} // namespace

TEST(KelMessageBox, FlagsGiveIconButtonsAndDefault) {
    const QString ok = QStringLiteral("OK"), cancel = QStringLiteral("Отмена"), yes = QStringLiteral("Да"),
                  no = QStringLiteral("Нет"), abort = QStringLiteral("Прервать"),
                  retry = QStringLiteral("Повторить"), ignore = QStringLiteral("Пропустить");
    const FlagCase cases[] = {
        {0x0, PromptIcon::None, {ok}, IDOK},
        {0x24, PromptIcon::Question, {yes, no}, IDYES},
        {0x121, PromptIcon::Question, {ok, cancel}, IDCANCEL},
        {0x203, PromptIcon::None, {yes, no, cancel}, IDCANCEL},
        {0x201, PromptIcon::None, {ok, cancel}, IDOK},
        {0x6, PromptIcon::None, {ok}, IDOK},
        {0x112, PromptIcon::Error, {abort, retry, ignore}, IDRETRY},
        {0x232, PromptIcon::Warning, {abort, retry, ignore}, IDIGNORE},
        {0x345, PromptIcon::Information, {retry, cancel}, IDRETRY},
        {0x154, PromptIcon::None, {yes, no}, IDNO},
        {0x1004, PromptIcon::None, {yes, no}, IDYES},
    };
    for (const FlagCase& c : cases) {
        PromptScript script;
        int r = KelMessageBox(nullptr, QStringLiteral("text"), QStringLiteral("caption"), c.flags);
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(script.Count(), 1);
        PromptRequest req = script.Last();
        EXPECT_EQ(req.kind, PromptKind::Message);
        EXPECT_EQ(req.text, QStringLiteral("text"));
        EXPECT_EQ(req.caption, QStringLiteral("caption"));
        EXPECT_EQ(req.icon, c.icon);
        std::vector<QString> captions;
        for (const auto& b : req.buttons)
            captions.push_back(b.second);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(req.defaultButton, c.defaultButton);
        EXPECT_EQ(r, c.defaultButton); // unscripted: the default button
    }
}

TEST(KelMessageBox, ReturnsThePressedButton) {
    PromptScript script;
    script.Reply(IDNO);
    EXPECT_EQ(KelMessageBox(nullptr, "q", "c", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(script.Unanswered(), 0);
}

TEST(KelMessageBox, UnattendedDefaultHandlerAnswersDefaultButton) {
    // No script: the offscreen platform must never block on a real box.
    EXPECT_EQ(KelMessageBox(nullptr, "q", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST(MessageBoxAsync, ShownLaterOnTheGuiThreadAndForgotten) {
    PromptScript script;
    const int before = PendingMessageBoxCount();
    std::thread worker([] { EXPECT_NE(MessageBoxAsync(nullptr, "from worker", "Ошибка", MB_ICONERROR), 0); });
    worker.join();
    EXPECT_EQ(script.Count(), 0); // returned before the box was shown
    EXPECT_EQ(PendingMessageBoxCount(), before + 1);
    QElapsedTimer t;
    t.start();
    while (script.Count() == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_EQ(script.Count(), 1);
    EXPECT_EQ(script.Last().text, QStringLiteral("from worker"));
    EXPECT_EQ(script.Last().icon, PromptIcon::Error);
    EXPECT_EQ(PendingMessageBoxCount(), before);
}

TEST(MessageBoxAsync, QueuedBoxesKeepTheirOrder) {
    PromptScript script;
    MessageBoxAsync(nullptr, "1", "c", 0);
    MessageBoxAsync(nullptr, "2", "c", 0);
    QElapsedTimer t;
    t.start();
    while (script.Count() < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_EQ(script.Count(), 2);
    EXPECT_EQ(script.Requests()[0].text, QStringLiteral("1"));
    EXPECT_EQ(script.Requests()[1].text, QStringLiteral("2"));
}

TEST(KelMessageBox, FadeInSettingGivesTheOpacity) {
    PromptScript script;
    KelMessageBox(nullptr, "t", "c", MB_OK);
    EXPECT_EQ(script.Last().opacity, 1.0);
    SetAlphaBlendState(true);
    SetAlphaBlendDepth(51);
    KelMessageBox(nullptr, "t", "c", MB_OK);
    SetAlphaBlendState(false);
    SetAlphaBlendDepth(242);
    EXPECT_DOUBLE_EQ(script.Last().opacity, 0.2);
}
} // namespace message_box_test
