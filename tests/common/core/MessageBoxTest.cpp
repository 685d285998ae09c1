// The translated message box: flags to icon, buttons and default button, and
// the queued box of other threads.
#include "gui/GuiLibrary.h"
#include "core/KelMessageBox.h"
#include "core/MessageBoxLook.h"
#include "PromptScript.h"
#include "FifoRescue.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace message_box_test {
using namespace Torvel;

namespace {

// One row: the flags given and what the request made from them must hold. The captions are
// compared in order, so their order here is the order of the buttons.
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
    // The lowest hex digit picks the buttons, the next the icon, the third the default button
    // counted from zero: 0x121 is OK and Cancel, a question, the second button, so Cancel. Values
    // out of range fall back: 0x201 wants a third button of two and gets the first, 0x6 is no
    // known set and gives OK alone, and 0x154 has no known icon and shows none. The higher bit in
    // 0x1004 changes none of the three.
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
        // A fresh script for each row, so the count of one and the last request belong to this
        // row's box.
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
    // The reply differs from the default, Yes, so getting it back shows that the script's answer
    // was used.
    script.Reply(IDNO);
    EXPECT_EQ(KelMessageBox(nullptr, "q", "c", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(script.Unanswered(), 0);
}

// The second button is made the default, so the answer No cannot come from simply taking the
// first.
TEST(KelMessageBox, UnattendedDefaultHandlerAnswersDefaultButton) {
    // No script: the offscreen platform must never block on a real box.
    EXPECT_EQ(KelMessageBox(nullptr, "q", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

// With nobody to choose, a box never answers Retry, whatever its default:
// its way out instead, so a retried question is not asked for ever.
TEST(KelMessageBox, UnattendedNeverRetries) {
    // Only Retry is replaced: by Cancel where there is one, by Abort in the set of three. A
    // default of Cancel or Ignore stands. This belongs to the unattended handler and not to the
    // flags, as a scripted box with 0x112 does return Retry in the first test.
    const struct {
        unsigned flags;
        int answer;
    } cases[] = {
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KelMessageBox(nullptr, "q", "c", c.flags), c.answer) << std::hex << c.flags;
}

TEST(MessageBoxAsync, ShownLaterOnTheGuiThreadAndForgotten) {
    PromptScript script;
    // Counted against the value found here, so boxes left pending by earlier tests do not matter.
    const int before = PendingMessageBoxCount();
    // The call returns in the worker without waiting for an answer; otherwise the join below would
    // never end, as this thread handles no events meanwhile.
    std::thread worker([] { EXPECT_NE(MessageBoxAsync(nullptr, "from worker", "Ошибка", MB_ICONERROR), 0); });
    worker.join();
    EXPECT_EQ(script.Count(), 0); // returned before the box was shown
    EXPECT_EQ(PendingMessageBoxCount(), before + 1);
    QElapsedTimer t;
    t.start();
    // No event loop runs in a test, so the queued box appears only when events are handled here.
    // The five seconds turn a lost box into a failure instead of a hang.
    while (script.Count() == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_EQ(script.Count(), 1);
    EXPECT_EQ(script.Last().text, QStringLiteral("from worker"));
    EXPECT_EQ(script.Last().icon, PromptIcon::Error);
    // A box leaves the pending count once it has been shown and answered.
    EXPECT_EQ(PendingMessageBoxCount(), before);
}

// Here both calls come from the test's own thread, and the boxes must still appear first in, first
// out.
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
    // The depth is a share of 255: 51 / 255 = 0.2. With the fade off, as for the first box, the
    // opacity is 1.
    SetAlphaBlendDepth(51);
    KelMessageBox(nullptr, "t", "c", MB_OK);
    // These settings outlive the box, so they are put back before the check for the tests that
    // follow.
    SetAlphaBlendState(false);
    SetAlphaBlendDepth(242);
    EXPECT_DOUBLE_EQ(script.Last().opacity, 0.2);
}
// Messages name files: a name that looks like markup is shown as written,
// and an image it names is never read.
TEST(KelMessageBox, TextIsShownAsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Reading an ordinary file would leave no trace. A FIFO joins its reader to a writer, so a
    // read can be noticed afterwards.
    p9ktest::FifoRescue fifo(dir.filePath(QStringLiteral("boxfifo")).toStdString());
    ASSERT_TRUE(fifo.Made());
    const QString texts[] = {
        QStringLiteral("<b>x</b>.wv: файл не найден"),
        QStringLiteral("Файл <img src=\"") + QString::fromStdString(fifo.Path()) +
            QStringLiteral("\">.wv не найден\nПовторить?"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        PromptRequest r;
        r.kind = PromptKind::Message;
        r.caption = QStringLiteral("Ошибка");
        r.text = text;
        // The box is built without being run, so nothing blocks and its label can be examined
        // while it is on show.
        const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
        box->show();
        // Waiting for the window gives a label that took the text for markup the time to load the
        // image, so the last check means something.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // The name Qt itself gives the label that holds a message box's text.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), text);
    }
    EXPECT_FALSE(fifo.Done()) << "the box read the FIFO its text names";
}

// The real box, as the prompt hook shows it on a display: captions, icon,
// buttons, the default button, and the keys and clicks that answer it.
void CheckRealBoxes() {
    const struct {
        unsigned flags;
        QMessageBox::Icon icon;
        QStringList buttons;
        const char* defaultButton;
        // How the operator answers: a key, or a click on the button so named.
        Qt::Key key;
        // When set, the click is used and the key is ignored. The first row clicks No while Yes is
        // the default, and the last presses Escape while Retry is, so neither result can come from
        // the default button.
        const char* click;
        int result;
    } cases[] = {
        {0x24, QMessageBox::Question, {"Да", "Нет"}, "Да", Qt::Key_unknown, "Нет", IDNO},
        {0x121, QMessageBox::Question, {"OK", "Отмена"}, "Отмена", Qt::Key_Return, nullptr, IDCANCEL},
        {0x203, QMessageBox::NoIcon, {"Да", "Нет", "Отмена"}, "Отмена", Qt::Key_Escape, nullptr, IDCANCEL},
        {0x201, QMessageBox::NoIcon, {"OK", "Отмена"}, "OK", Qt::Key_Return, nullptr, IDOK},
        {0x6, QMessageBox::NoIcon, {"OK"}, "OK", Qt::Key_Escape, nullptr, IDOK},
        {0x10, QMessageBox::Critical, {"OK"}, "OK", Qt::Key_Return, nullptr, IDOK},
        {0x34, QMessageBox::Warning, {"Да", "Нет"}, "Да", Qt::Key_Return, nullptr, IDYES},
        {0x45,
         QMessageBox::Information,
         {"Повторить", "Отмена"},
         "Повторить",
         Qt::Key_Escape,
         nullptr,
         IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        bool seen = false;
        // KelMessageBox does not return until the box is answered, so the operator is played by a
        // timer that fires inside the box's own event loop.
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            // The first ticks may come before the box is up; they do nothing and the next one
            // looks again.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || seen)
                return;
            // Marked and stopped before the box is touched, so no later tick can answer it a
            // second time.
            seen = true;
            look.stop();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Заголовок"));
            EXPECT_EQ(box->text(), QStringLiteral("Текст вопроса"));
            EXPECT_EQ(box->icon(), c.icon);
            QStringList captions;
            QPushButton* toClick = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                captions << b->text();
                if (c.click && b->text() == QString::fromUtf8(c.click))
                    toClick = qobject_cast<QPushButton*>(b);
            }
            QStringList expected;
            for (const QString& b : c.buttons)
                expected << b;
            // The style decides where each button stands on the screen, so both lists are sorted
            // and only the set is compared; the order in the request is checked in the first test.
            captions.sort();
            expected.sort();
            EXPECT_EQ(captions, expected);
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->defaultButton()->text(), QString::fromUtf8(c.defaultButton));
            if (toClick)
                QTest::mouseClick(toClick, Qt::LeftButton);
            else
                QTest::keyClick(box, c.key);
        });
        look.start();
        EXPECT_EQ(
            KelMessageBox(nullptr, QStringLiteral("Текст вопроса"), QStringLiteral("Заголовок"), c.flags),
            c.result);
        // Without this, a box answered unattended with its default could pass for a real one, as
        // none of the checks above would have run.
        EXPECT_TRUE(seen);
    }
}

// Runs itself again on an X server of its own, where the prompt hook shows
// real boxes (the offscreen platform answers them unattended).
TEST(KelMessageBox, TheRealBoxOnADisplay) {
    // The variable marks the copy started below. It checks the boxes and returns here; without it
    // the copy would start another copy, and so on.
    if (qEnvironmentVariableIsSet("P9K_REAL_BOX_RUN")) {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        CheckRealBoxes();
        return;
    }
    QProcess xvfb;
    QString display;
    // A fatal failure in the helper only leaves the helper; the macro makes it end this test too.
    ASSERT_NO_FATAL_FAILURE(p9ktest::StartXvfb(xvfb, display, QStringLiteral("800x600x24")));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("P9K_REAL_BOX_RUN"), QStringLiteral("1"));
    // A sharded run's share would leave the one test out of the copy.
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    run.setProcessEnvironment(env);
    // Both output streams are read as one, so a failure here shows all that the copy printed.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=KelMessageBox.TheRealBoxOnADisplay")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    // The exit code is not enough: a filter that matches no test, after a renaming for instance,
    // also ends with 0.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    // The server is asked to stop and given up to five seconds, so that it is not still running
    // when its QProcess is destroyed.
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

} // namespace message_box_test
