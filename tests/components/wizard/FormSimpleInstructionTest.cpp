// The instruction dialog: picture loading, keys, long texts.
#include "buttons/KelButton.h"
#include "PromptScript.h"
#include "wizard/FormSimpleInstruction.h"
#include "ModalLoop.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Loading a real file first matters: the label then holds a picture and has taken its size, 120 by
// 90, so the missing path has something to clear. Without that step a SetImage that ignored bad
// paths would pass too.
TEST(TFormInstruction, MissingPictureEmptiesALoadedOne) {
    TFormInstruction d;
    const QString file = QDir::temp().filePath("instruction_picture_test.png");
    QPixmap pm(120, 90);
    pm.fill(Qt::blue);
    ASSERT_TRUE(pm.save(file));
    d.SetImage(file);
    EXPECT_FALSE(d.Image1->pixmap().isNull());
    EXPECT_EQ(d.Image1->size(), QSize(120, 90));
    d.SetImage(QStringLiteral("/nonexistent/instruction.png"));
    EXPECT_TRUE(d.Image1->pixmap().isNull());
    // The checks above are EXPECTs, which carry on after a failure, so the picture is still
    // deleted from the temporary directory then.
    QFile::remove(file);
}

// Return and the first button must end the dialog with 11; Escape, the second button and closing
// the window must all end it with 2.
TEST(TFormInstruction, KeysAndButtonsEndTheDialog) {
    struct {
        const char* name;
        std::function<void(TFormInstruction&)> act;
        int result;
    } cases[] = {
        {"Enter", [](TFormInstruction& d) { QTest::keyClick(&d, Qt::Key_Return); }, 11},
        {"Escape", [](TFormInstruction& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
        {"Continue", [](TFormInstruction& d) { QTest::mouseClick(d.KelButton1, Qt::LeftButton); }, 11},
        {"Cancel", [](TFormInstruction& d) { QTest::mouseClick(d.KelButton2, Qt::LeftButton); }, 2},
        {"close button", [](TFormInstruction& d) { d.close(); }, 2},
    };
    for (const auto& c : cases) {
        Torvel::PromptScript prompts;
        TFormInstruction d;
        d.SetText(QStringLiteral("Подключите калибровочную меру"));
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            // The act is queued with a zero timer, so it runs only once ExecBounded has started
            // the dialog's event loop. Called directly, it would come before there is a loop to
            // end.
            QTimer::singleShot(0, &d, [&] { c.act(d); });
            Torvel::PromptReply reply;
            reply.result = p9ktest::ExecBounded(r.dialog);
            return reply;
        });
        EXPECT_EQ(d.ShowModal(), c.result) << c.name;
    }
}

TEST(TFormInstruction, LongTextWrapsInsideTheLabel) {
    TFormInstruction d;
    d.show();
    d.SetText(QStringLiteral("Подключите выход генератора ко входу ваттметра через переход и нажмите кнопку "
                             "продолжения, когда показания установятся"));
    EXPECT_TRUE(d.Label1->wordWrap());
    EXPECT_EQ(d.Label1->width(), 239);
    // A height above that of one line of the font shows that the text really breaks at the label's
    // width of 239.
    EXPECT_GT(d.Label1->heightForWidth(239), QFontMetrics(d.Label1->font()).height());
    EXPECT_EQ(d.size(), QSize(462, 265));
}

} // namespace
