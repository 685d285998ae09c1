// The control gallery worked by keys on an X server of the test's own: the
// focus leaving the XML control backwards with Ctrl+Shift+Tab lands on a
// control that shows it, and Tab brings it back.
#include "FocusMark.h"
#include "GallerySections.h"
#include "XvfbServer.h"
#include "x11/XTestKeyboard.h"
#include "xmltext/XMLMemo.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace galleryfocus {

// X key symbols.
constexpr unsigned long kTab = 0xff09, kControl = 0xffe3, kShift = 0xffe1;

bool Holds(const QWidget* control) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

std::string Described(const QWidget* w) {
    if (!w)
        return "nothing";
    std::string s = w->metaObject()->className();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        s += std::string(" in ") + p->metaObject()->className();
    return s + " " + std::to_string(w->width()) + "x" + std::to_string(w->height());
}

// Run by the test below in a copy of this program on its own X server.
TEST(GalleryFocus, DISABLED_BackwardsOutOfTheXmlControl) {
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QScrollArea window;
    FillGalleryWindow(window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<TXMLMemo*> memos = window.findChildren<TXMLMemo*>();
    ASSERT_EQ(memos.size(), 2); // one in each theme's column
    for (TXMLMemo* memo : memos) {
        SCOPED_TRACE(memo == memos.first() ? "first column" : "second column");
        window.ensureWidgetVisible(memo);
        QWidget* text = memo->focusProxy() ? memo->focusProxy() : memo;
        for (QWidget* w : memo->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::ClickFocus)
                text = w;
        QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(memo); })) << Described(QApplication::focusWidget());

        keys.Chord(kTab, {kControl, kShift});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Holds(memo); }));
        QWidget* before = QApplication::focusWidget();
        ASSERT_NE(before, nullptr);
        SCOPED_TRACE(Described(before));
        EXPECT_TRUE(before->isVisible() && before->isEnabled());
        EXPECT_NE(before, &window);
        EXPECT_NE(before, window.viewport());
        window.ensureWidgetVisible(before);
        QApplication::processEvents();
        const QImage focused = before->grab().toImage();

        keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(memo); })) << Described(QApplication::focusWidget());
        const QImage unfocused = before->grab().toImage();
        // The control showed the focus plainly while it had it.
        const int strong = p9ktest::StrongFocusPixels(unfocused, focused);
        EXPECT_TRUE(p9ktest::PlainFocusMark(strong, before->size())) << strong << " pixels changed by 3:1";
    }
}

TEST(GalleryFocus, CtrlShiftTabOutOfTheXmlControlGoesToAControlThatShowsTheFocus) {
    p9ktest::RunTestOnScreens(QStringLiteral("GalleryFocus.DISABLED_BackwardsOutOfTheXmlControl"),
                              {{"1600x1000x24", "1"}, {"2560x1600x24", "2"}});
}

} // namespace galleryfocus
