// The matrix editor on an X server of the test's own, driven by keys alone
// (pressed through XTest, the form a real window with the server's keyboard
// focus): the grid keeps Tab for its cells, Ctrl+Tab and Ctrl+Shift+Tab
// take the focus out of it to the form's buttons.
#include "MatrixFrameFixture.h"
#include "XvfbServer.h"
#include "buttons/KelButton.h"
#include "x11/XTestKeyboard.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace {

// Run by the test below in a copy of this program on its own X server.
TEST(MatrixEditorOnAnXServer, CtrlTabLeavesTheGrid) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    // X key symbols.
    constexpr unsigned long kTab = 0xff09, kShift = 0xffe1, kControl = 0xffe3, kSpace = 0x20, kFive = 0x35;
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    MatrixFrameFixture f(2, 3);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    std::vector<EMatrixEvent> events;
    f.frame->SetEvent([&](QObject*, EMatrixEvent e) { events.push_back(e); });
    TMatrixGrid* grid = f.Grid();
    QWidget* ok = f.frame->ButtonOK;
    QWidget* cancel = f.frame->ButtonCancel;

    // Tab reaches the grid from the form's buttons.
    for (int i = 0; i < 10 && !grid->hasFocus(); ++i) {
        QWidget* before = QApplication::focusWidget();
        keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000));
    }
    ASSERT_TRUE(grid->hasFocus());
    f.Grid()->SetCursor(1, 1);

    struct Step {
        const char* name;
        unsigned long key;
        std::initializer_list<unsigned long> modifiers;
        QWidget* focus; // null: the cell editor
        int col, row;   // the grid's cursor after the key
    };
    const Step steps[] = {
        {"Tab", kTab, {}, grid, 2, 1},
        {"Shift+Tab", kTab, {kShift}, grid, 1, 1},
        {"Ctrl+Tab", kTab, {kControl}, ok, 1, 1},
        {"Shift+Tab", kTab, {kShift}, grid, 1, 1},
        {"Ctrl+Shift+Tab", kTab, {kControl, kShift}, cancel, 1, 1},
        {"Tab", kTab, {}, grid, 1, 1},
        {"Tab", kTab, {}, grid, 2, 1},
        // A value typed into a cell goes into it as the focus leaves.
        {"5", kFive, {}, nullptr, 2, 1},
        {"Ctrl+Tab", kTab, {kControl}, ok, 2, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        keys.Chord(s.key, s.modifiers);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget* expected = s.focus ? s.focus : static_cast<QWidget*>(f.Editor());
                return expected && QApplication::focusWidget() == expected && grid->Col() == s.col &&
                       grid->Row() == s.row;
            },
            5000))
            << "focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing")
            << ", cursor at " << grid->Col() << "," << grid->Row();
    }
    EXPECT_FALSE(f.EditorOpen());
    EXPECT_EQ(f.Cell(2, 1), QStringLiteral("5"));
    // OK, reached by keys, takes Space.
    keys.Tap(kSpace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
    EXPECT_EQ(events, std::vector<EMatrixEvent>{meOK});
}

TEST(MatrixEditorOnAnXServer, CtrlTabAndCtrlShiftTabLeaveTheGridTabStaysInItAndOkIsPressedByKeys) {
    p9ktest::RunTestOnScreens(QStringLiteral("MatrixEditorOnAnXServer.CtrlTabLeavesTheGrid"),
                              {{"800x600x24", "1"}});
}

} // namespace
