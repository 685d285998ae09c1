// The boxes Qt's file dialog puts up itself, on an X server of the test's own
// with no window manager, answered by keys pressed through XTest: the open
// dialog's box for a file that is not there, and the save dialog's question
// about a file that is. Each box is in the dark theme and draws its picture
// for the screen's pixels, and once it is answered the file dialog has the
// keyboard again: the next key (Escape) closes it.
#include "ShownDialog.h"
#include "ThemeFaces.h"
#include "XvfbServer.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "x11/XTestKeyboard.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace filedialogbox {

// X key symbols.
constexpr unsigned long kEscape = 0xff1b, kReturn = 0xff0d;

struct SBoxCase {
    const char* name;
    Torvel::PromptKind kind;
    const char* typed; // the file name typed, then Return
    unsigned long answer;
};

// Runs the case's dialog, types the name, answers the box that comes and
// presses Escape once the box is gone.
void AnswerTheBox(CXTestKeyboard& keys, const SBoxCase& c, const QString& folder) {
    SCOPED_TRACE(c.name);
    Torvel::PromptRequest r;
    r.kind = c.kind;
    r.caption = QStringLiteral("Открыть список профилей");
    r.directory = folder;
    r.filter = QStringLiteral("Все файлы (*)");
    bool boxSeen = false, boxGone = false, closedByKey = false;
    // The box runs its own loop inside the dialog's, from a key the test
    // pressed: it is looked at and answered from a timer, which runs there.
    QTimer boxWatch;
    boxWatch.setInterval(20);
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (boxSeen || !box || !box->isVisible() || !box->isActiveWindow())
            return;
        boxSeen = true;
        auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // The faces are found in the box's picture by its widgets' places,
        // which are the picture's pixels at scale 1.
        if (box->devicePixelRatioF() == 1.0) {
            EXPECT_EQ(p9ktest::LightFaces(box, [text](QWidget* w) { return w == text; }),
                      std::vector<std::string>{});
        }
        auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        EXPECT_TRUE(icon && icon->isVisible());
        if (icon) {
            EXPECT_EQ(icon->pixmap().devicePixelRatio(), box->devicePixelRatioF())
                << "the box's picture is not drawn for its screen";
        }
        keys.Tap(c.answer);
    });
    boxWatch.start();
    p9ktest::LookAtModal<QFileDialog>(
        [&] { (void)Torvel::DefaultPromptHandler(r); },
        [&](QFileDialog* dialog) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }));
            for (const char* k = c.typed; *k; ++k)
                keys.Tap(static_cast<unsigned char>(*k));
            ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == QLatin1String(c.typed); }));
            // Off the dialog: a key pressed while no window has the keyboard
            // goes to the window under the pointer.
            keys.Move(100000, 100000);
            ASSERT_FALSE(dialog->frameGeometry().contains(QCursor::pos()));
            keys.Tap(kReturn);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                boxGone = boxSeen && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return boxGone;
            }));
            ASSERT_TRUE(dialog->isVisible());
            keys.Tap(kEscape);
            closedByKey = QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
        });
    EXPECT_TRUE(boxSeen) << "no box came";
    EXPECT_TRUE(boxGone) << "the box did not go";
    EXPECT_TRUE(closedByKey) << "Escape after the box did not reach the file dialog";
}

// Run by the test below in a copy of this program on its own X server.
TEST(FileDialogBoxOnAnXServer, BoxesOfTheFileDialogs) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(Torvel::InstallQtTranslation());
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile there(folder.filePath(QStringLiteral("aaa")));
    ASSERT_TRUE(there.open(QIODevice::WriteOnly));
    there.close();
    TKelAppStyler styler;
    ASSERT_EQ(SetStyleManager(&styler), 0);
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    const SBoxCase cases[] = {{"open: a file not there, OK", Torvel::PromptKind::OpenFile, "zzz", kReturn},
                              {"save: replace a file, Escape", Torvel::PromptKind::SaveFile, "aaa", kEscape}};
    for (const SBoxCase& c : cases)
        AnswerTheBox(keys, c, folder.path());
    ResetStyleManager();
}

TEST(FileDialogBoxOnAnXServer, TheFileDialogsBoxesAreDarkSharpAndGiveTheKeyboardBack) {
    p9ktest::RunTestOnScreens(QStringLiteral("FileDialogBoxOnAnXServer.BoxesOfTheFileDialogs"),
                              {{"1600x1000x24", "1"}, {"3200x2000x24", "2"}});
}

} // namespace filedialogbox
