// The editor on a real X server: an arrow key held down repeats by the
// server's own auto-repeat (Xvfb, the key pressed through XTest), as an
// operator's keyboard does; and the keypad drawn inside the gallery while the
// program loses the keyboard focus. Each test starts its own Xvfb and runs
// the controls in a copy of this program on that display.
#include "GallerySections.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "x11/XTestKeyboard.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr unsigned long kKeySymUp = 0xff52;  // XK_Up
constexpr unsigned long kKeySymF12 = 0xffc9; // XK_F12

QString RunOnDisplay(const QString& display, const char* test, int& exitCode) {
    return p9ktest::RunTestOnDisplay(display, QLatin1String(test), exitCode);
}

// Counts the releases of one key that reach the application.
class CReleaseCounter : public QObject {
public:
    explicit CReleaseCounter(int key) : m_key(key) { qApp->installEventFilter(this); }
    int Count() const { return m_count; }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease && o->isWidgetType() &&
            static_cast<QKeyEvent*>(e)->key() == m_key && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
            ++m_count;
        return false;
    }

private:
    int m_key;
    int m_count = 0;
};

// Run by the test below in a copy of this program on its own X server.
TEST(KelNumEditOnAnXServer, HeldUpKeyOnTheServer) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QWidget window;
    window.resize(300, 100);
    auto* e = new TKelNumEdit(&window);
    e->setGeometry(10, 10, 200, 50);
    e->SetMaxValue(1000);
    e->SetIncrement(1);
    e->SetValue(0);
    int validates = 0;
    e->OnValidate = [&](QObject*) { ++validates; };
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    e->Edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->Edit()->hasFocus(); }));

    CReleaseCounter marker(Qt::Key_F12);
    keys.Key(kKeySymUp, true);
    // Held until the server has repeated it many times over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->GetValue() >= 40; }, 20000)) << "no auto-repeat";
    keys.Key(kKeySymUp, false);
    // A key pressed after the release: once it is in, everything before it is.
    keys.Key(kKeySymF12, true);
    keys.Key(kKeySymF12, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marker.Count() == 1 && validates > 0; }, 10000));
    const double held = e->GetValue();
    EXPECT_GE(held, 40);
    EXPECT_EQ(validates, 1) << "after " << held << " steps";
}

TEST(KelNumEditOnAnXServer, HoldingAnArrowStepsWithTheServersRepeatAndValidatesOnceAtTheRelease) {
    // Short repeat delay and interval keep the hold brief.
    CXvfbServer x({QStringLiteral("-ardelay"), QStringLiteral("100"), QStringLiteral("-arinterval"),
                   QStringLiteral("15")});
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = RunOnDisplay(x.Display(), "KelNumEditOnAnXServer.HeldUpKeyOnTheServer", exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// Run by the test below on its own X server: the gallery's keypad, drawn
// beside its "Частота" editor, while another window of the program takes the
// keyboard focus, and then no window of it has it.
TEST(KelNumEditOnAnXServer, KeypadInsideAWindowWhileTheProgramLosesTheFocus) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QWidget gallery;
    auto* layout = new QHBoxLayout(&gallery);
    layout->addWidget(GalleryColumn(&gallery, ktDark, QStringLiteral("Тёмная тема")));
    gallery.show();
    gallery.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery));
    auto* keypad = gallery.findChild<TEditKeyBoard*>();
    ASSERT_NE(keypad, nullptr);
    auto* frequency = dynamic_cast<TKelNumEdit*>(keypad->Editor());
    ASSERT_NE(frequency, nullptr);
    ASSERT_EQ(frequency->GetCaption(), QStringLiteral("Частота"));
    ASSERT_TRUE(keypad->isVisible());
    const QString shown = frequency->GetText();
    ASSERT_NE(frequency->GetValue(), 0);

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(keypad->isVisible());
    EXPECT_EQ(frequency->GetText(), shown);
    keys.FocusNoWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000));
    EXPECT_TRUE(keypad->isVisible());
    EXPECT_EQ(frequency->GetText(), shown);
}

TEST(KelNumEditOnAnXServer, AKeypadInsideAWindowStaysWhenTheProgramLosesTheFocus) {
    CXvfbServer x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = RunOnDisplay(
        x.Display(), "KelNumEditOnAnXServer.KeypadInsideAWindowWhileTheProgramLosesTheFocus", exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace
