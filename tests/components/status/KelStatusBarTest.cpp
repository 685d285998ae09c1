/*
 * Checks a status bar by setting its panels, pictures and size and reading the resulting labels
 * and geometry, then checks how a keyboard layout becomes the language it shows. The clock, the
 * language provider and the start hook are replaced through static setters; the first two must be
 * set before a bar is built, because its labels are filled at once. The language functions are
 * first fed plain rules text and symbol strings, then a real Xvfb server. The last test follows a
 * click on the start button through the server to the key events another client receives.
 */
#include "status/KelStatusBar.h"
#include "status/KeyboardLanguage.h"
#include "status/SystemMenuKey.h"
#include "ScopedSeam.h"

#include "TestFiles.h"
#include "XvfbServer.h"
#include "buttons/KelButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The day is above 12, so swapped day and month would show. The hour is past noon and the minute
// and second have one digit, which exposes 12-hour forms and padding.
const QDateTime kStatusNow(QDate(2026, 12, 14), QTime(16, 5, 9));

// A bar on a form with a fixed clock and keyboard language.
struct BarFixture {
    // Both seams are declared before form, so they are in place before the bar is built and last
    // until form has been destroyed together with the bar, its child.
    p9ktest::ScopedSeam clock;
    p9ktest::ScopedSeam language;
    QWidget form;
    TKelStatusBar* bar;
    std::vector<int> rightClicks;
    // The provider copies keyboard, because the parameter is gone once the constructor returns
    // while the bar may ask again later.
    explicit BarFixture(const QString& keyboard = QStringLiteral("ru"))
        : clock(&TKelStatusBar::SetClock, [] { return kStatusNow; }),
          language(&TKelStatusBar::SetLanguageProvider, [keyboard] { return keyboard; }) {
        form.resize(800, 300);
        bar = new TKelStatusBar(&form);
        bar->OnPanelRightClick = [this](QObject*, int i) { rightClicks.push_back(i); };
        form.show();
    }
    // Text and width are set after the panel has joined the bar, so the setters themselves have to
    // update the label and the layout.
    TKelStatusPanel* AddPanel(const QString& text, int width) {
        TKelStatusPanel* p = bar->Panels()->Add();
        p->SetText(text);
        p->SetWidth(width);
        return p;
    }
    // Sends a whole click to w, with the point in w's own coordinates. The release carries
    // NoButton as its held buttons, since Qt reports the state after the button has gone up.
    void Release(QWidget* w, QPoint at, Qt::MouseButton b) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
    }
};

} // namespace

TEST(KelStatusBar, DockedAtTheBottomWithClockAndLanguageAtOnce) {
    BarFixture f;
    // The bar is 44 high and sits on the form's lower edge: 300 - 44 = 256. After the resize below
    // it is 200 - 44 = 156.
    EXPECT_EQ(f.bar->geometry(), QRect(0, 256, 800, 44));
    EXPECT_EQ(f.bar->Color(), 15919590);
    EXPECT_EQ(f.bar->LanguageLabel()->text(), QStringLiteral("RU"));
    EXPECT_EQ(f.bar->TimeLabel()->text(), TKelStatusBar::TimeText(kStatusNow.time(), QLocale()));
    EXPECT_EQ(f.bar->DateLabel()->text(), TKelStatusBar::DateText(kStatusNow.date(), QLocale()));
    EXPECT_EQ(f.bar->StartButton()->geometry(), QRect(2, 2, 40, 40));
    f.form.resize(600, 200);
    EXPECT_EQ(f.bar->geometry(), QRect(0, 156, 600, 44));
    // Measured from the time label's left edge, the wider of the two labels ends 4 pixels before
    // the right edge: 600 - 4 = 596.
    EXPECT_EQ(f.bar->TimeLabel()->x() + std::max(f.bar->TimeLabel()->width(), f.bar->DateLabel()->width()),
              596);
}

TEST(KelStatusBar, DateAndTimeTextsOfTheLocale) {
    // Peer: the C library's date in the same locale.
    std::string out;
    // The machine needs the ru_RU.UTF-8 locale; without it date falls back to the C locale and the
    // texts differ. The newline added below matches the one that ends the command's output.
    ASSERT_EQ(p9ktest::RunCommand("LC_ALL=ru_RU.UTF-8 date -d 2026-12-14 +%x", &out), 0);
    EXPECT_EQ(TKelStatusBar::DateText(QDate(2026, 12, 14), QLocale(QStringLiteral("ru_RU"))).toStdString() +
                  "\n",
              out);
    ASSERT_EQ(p9ktest::RunCommand("LC_ALL=ru_RU.UTF-8 date -d '2026-12-14 16:05:09' +%X", &out), 0);
    EXPECT_EQ(TKelStatusBar::TimeText(QTime(16, 5, 9), QLocale(QStringLiteral("ru_RU"))).toStdString() + "\n",
              out);
    const QString us = TKelStatusBar::TimeText(QTime(16, 5, 9), QLocale(QStringLiteral("en_US")));
    // Only the digits are compared, because the character before PM differs between versions of
    // the locale data. The next check rules out the long time format, which adds the time zone.
    EXPECT_TRUE(us.contains(QStringLiteral("4:05:09"))) << us.toStdString();
    EXPECT_FALSE(us.contains(QStringLiteral("UTC"))) << us.toStdString();
}

// Panels fill columns of two, top to bottom: a and b share the first column and c opens the
// second.
TEST(KelStatusBar, PanelColumns) {
    BarFixture f;
    f.AddPanel("a", 50);
    f.AddPanel("b", 80);
    f.AddPanel("c", 60);
    QLabel* l0 = f.bar->PanelLabel(0);
    QLabel* l1 = f.bar->PanelLabel(1);
    QLabel* l2 = f.bar->PanelLabel(2);
    EXPECT_EQ(l0->x(), 46); // start button 2 + 40 + 4
    EXPECT_EQ(l1->x(), l0->x());
    EXPECT_GT(l1->y(), l0->y());
    // A column is as wide as its widest panel, and a gap of 4 follows: max(50, 80) + 4 = 84.
    EXPECT_EQ(l2->x(), l0->x() + 84);
    EXPECT_EQ(l2->y(), l0->y());
    EXPECT_EQ(l1->width(), 80);
    EXPECT_EQ(l2->text(), QStringLiteral("c"));
}

TEST(KelStatusBar, StretchPanelTakesTheRoomLeft) {
    BarFixture f;
    f.AddPanel("a", 50);
    f.AddPanel("b", 80);
    f.bar->SetStretchPanel(0);
    const int s = f.bar->GetPanelsWidth();
    // 42 is the start button's right edge, 2 + 40. The other 8 are a gap of 4 on each side, so the
    // panels run from 46 to 4 pixels before the connection image.
    EXPECT_EQ(s, f.bar->ConnectionImage()->x() - 42 - 8);
    EXPECT_EQ(f.bar->GetStretchPanelWidth(), s);
    EXPECT_EQ(f.bar->PanelLabel(0)->width(), s);
    // Only the chosen panel stretches; the one below it in the same column keeps its own width.
    EXPECT_EQ(f.bar->PanelLabel(1)->width(), 80);
    // A third panel opens a column behind the stretched one.
    f.AddPanel("c", 60);
    // The new column begins where the stretched width ends. Its 60 pixels come out of the
    // stretched panel, so the total stays s.
    EXPECT_EQ(f.bar->PanelLabel(2)->x(), 46 + f.bar->GetStretchPanelWidth());
    EXPECT_EQ(f.bar->GetStretchPanelWidth(), s - 60);
}

TEST(KelStatusBar, SeventeenthPanelShowsNothing) {
    BarFixture f;
    for (int i = 0; i < 16; ++i)
        f.AddPanel(QString::number(i + 100), 20);
    // Taken before the extra panel is added, to show that the first sixteen neither move nor
    // shrink.
    std::vector<QRect> before;
    for (int i = 0; i < 16; ++i)
        before.push_back(f.bar->PanelLabel(i)->geometry());
    // The collection accepts the panel, but there are labels for sixteen only, so its Label() is
    // null. AddPanel still sets text and width on it, which must leave the other labels alone.
    TKelStatusPanel* extra = f.AddPanel("x", 30);
    EXPECT_EQ(f.bar->Panels()->Count(), 17);
    EXPECT_EQ(extra->Label(), nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(f.bar->PanelLabel(i)->geometry(), before[size_t(i)]);
        EXPECT_EQ(f.bar->PanelLabel(i)->text(), QString::number(i + 100));
    }
}

TEST(KelStatusBar, LabelsStayPairedAfterInsertAndDelete) {
    BarFixture f;
    f.AddPanel("a", 50);
    f.AddPanel("b", 60);
    TKelStatusPanel* front = f.bar->Panels()->Insert(0);
    front->SetText("new");
    const QStringList afterInsert{"new", "a", "b"};
    for (int i = 0; i < 3; ++i) {
        // Labels belong to positions, not to panels: after an insert at the front each panel is
        // paired with the label one place further on.
        EXPECT_EQ(f.bar->Panels()->GetItem(i)->Label(), f.bar->PanelLabel(i));
        EXPECT_EQ(f.bar->PanelLabel(i)->text(), afterInsert[i]);
        EXPECT_TRUE(f.bar->PanelLabel(i)->isVisible());
    }
    // "a" now sits at index 1. Its text must reach label 1 and not label 0, which it had before
    // the insert.
    f.bar->Panels()->GetItem(1)->SetText("a2");
    EXPECT_EQ(f.bar->PanelLabel(1)->text(), QStringLiteral("a2"));
    f.bar->Panels()->Delete(0);
    EXPECT_EQ(f.bar->PanelLabel(0)->text(), QStringLiteral("a2"));
    EXPECT_EQ(f.bar->PanelLabel(1)->text(), QStringLiteral("b"));
    // With two panels left, the third label is hidden instead of showing its old text.
    EXPECT_FALSE(f.bar->PanelLabel(2)->isVisible());
}

TEST(KelStatusBar, RightClicks) {
    BarFixture f;
    f.AddPanel("a", 50);
    f.AddPanel("b", 50);
    f.Release(f.bar->PanelLabel(1), QPoint(3, 3), Qt::RightButton);
    f.Release(f.bar, QPoint(400, 20), Qt::RightButton);
    f.Release(f.bar->PanelLabel(0), QPoint(3, 3), Qt::LeftButton);
    f.Release(f.bar, QPoint(400, 20), Qt::LeftButton);
    // A right click on a label reports that panel's index, one on the bar itself reports -1, and
    // left clicks report nothing.
    EXPECT_EQ(f.rightClicks, (std::vector<int>{1, -1}));
}

TEST(KelStatusBar, ConnectionPicture) {
    BarFixture f;
    // The different sizes tell which picture is on show. A new bar starts disconnected, so the 16
    // pixel one comes first.
    QPixmap on(24, 24), off(16, 16);
    on.fill(Qt::green);
    off.fill(Qt::red);
    f.bar->SetConnectPicture(on);
    f.bar->SetDisconnectPicture(off);
    EXPECT_EQ(f.bar->ConnectionImage()->pixmap().size(), QSize(16, 16));
    f.bar->SetConnected(true);
    EXPECT_EQ(f.bar->ConnectionImage()->pixmap().size(), QSize(24, 24));
    // The picture is centred in the bar's height and placed anew when its size changes: (44 - 24)
    // / 2 = 10.
    EXPECT_EQ(f.bar->ConnectionImage()->y(), (44 - 24) / 2);
    // Replacing the picture of the current state takes effect at once, and a null pixmap clears
    // the image.
    f.bar->SetConnectPicture(QPixmap());
    EXPECT_TRUE(f.bar->ConnectionImage()->pixmap().isNull());
}

TEST(KelStatusBar, StartButtonCallsTheHook) {
    BarFixture f;
    int starts = 0;
    {
        const p9ktest::ScopedSeam hook(&TKelStatusBar::SetStartHook, [&] { ++starts; });
        QTest::mouseClick(f.bar->StartButton(), Qt::LeftButton, {}, QPoint(20, 20));
    }
    EXPECT_EQ(starts, 1);
}

TEST(KelStatusBar, ClockTicksEverySecond) {
    // The clock lambda reads now by reference, so assigning to it moves the bar's time.
    QTime now(10, 0, 0);
    const p9ktest::ScopedSeam clock(&TKelStatusBar::SetClock,
                                    [&] { return QDateTime(QDate(2026, 12, 14), now); });
    const p9ktest::ScopedSeam language(&TKelStatusBar::SetLanguageProvider,
                                       [] { return QStringLiteral("en"); });
    TKelStatusBar bar;
    EXPECT_EQ(bar.LanguageLabel()->text(), QStringLiteral("EN"));
    EXPECT_EQ(bar.ClockTimer()->interval(), 1000);
    now = QTime(10, 0, 1);
    const QString next = TKelStatusBar::TimeText(now, QLocale());
    // Nothing here updates the label directly; the wait runs the event loop so that the bar's own
    // timer can. The 20 seconds are only an upper limit, as the wait ends once the text matches.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.TimeLabel()->text() == next; }, 20000));
}

// The language of a layout comes from the keyboard rules: the first one
// they list, in two letters where the language has them.
TEST(KeyboardLanguage, TheRulesGiveTheLanguage) {
    const std::string rules = R"(<?xml version="1.0" encoding="UTF-8"?>
<xkbConfigRegistry version="1.1"><layoutList>
<layout><configItem><name>us</name><languageList><iso639Id>eng</iso639Id></languageList></configItem></layout>
<layout><configItem><name>by</name><languageList><iso639Id>bel</iso639Id></languageList></configItem></layout>
<layout><configItem><name>cz</name><languageList><iso639Id>ces</iso639Id><iso639Id>slk</iso639Id></languageList>
</configItem></layout>
<layout><configItem><name>xx</name></configItem></layout>
<layout><configItem><name>zz</name><languageList><iso639Id>qqq</iso639Id></languageList></configItem></layout>
<layout><configItem><name>yy</name><languageList><iso639Id>not a language code at all</iso639Id></languageList></configItem></layout>
</layoutList></xkbConfigRegistry>)";
    // A layout's name is not its language: "by" lists bel and gives "be". "cz" lists two languages
    // and the first wins. "qqq" has no two-letter form and stays as it is. No language list, text
    // that is no code, a layout missing from the rules and an empty name each give an empty
    // string.
    const struct {
        const char* layout;
        const char* language;
    } cases[] = {{"us", "en"},  {"by", "be"}, {"cz", "cs"}, {"xx", ""},
                 {"zz", "qqq"}, {"yy", ""},   {"de", ""},   {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(XkbRulesLayoutLanguage(rules, QString::fromLatin1(c.layout)),
                  QString::fromLatin1(c.language))
            << c.layout;
    // Text that is not well-formed XML gives an empty language as well.
    EXPECT_EQ(XkbRulesLayoutLanguage("<not rules", QStringLiteral("by")), QString());
    // The system's own rules, as the status bar reads them.
    EXPECT_EQ(KeyboardLayoutLanguage(QStringLiteral("by")), QStringLiteral("be"));
    EXPECT_EQ(KeyboardLayoutLanguage(QStringLiteral("cz")), QStringLiteral("cs"));
    // A named rules set picks its own file; a null name falls back to evdev.
    EXPECT_EQ(XkbRulesFile(QStringLiteral("base")), QStringLiteral("/usr/share/X11/xkb/rules/base.xml"));
    EXPECT_EQ(XkbRulesFile(QString()), QStringLiteral("/usr/share/X11/xkb/rules/evdev.xml"));
}

TEST(KeyboardLanguage, LayoutOfTheGroup) {
    struct Case {
        const char* symbols;
        int group;
        const char* layout;
        const char* language;
    };
    // The group counts from 0 while the suffix in the symbols counts from 1, so "ru:2" is group 1.
    // A variant such as "(nodeadkeys)" is cut from the layout. The "pc", "inet" and "group" parts
    // are not layouts, so group 1 of a string with one layout is empty.
    const Case cases[] = {
        {"pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)", 0, "us", "en"},
        {"pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)", 1, "ru", "ru"},
        {"pc+ua+us:2+inet(evdev)", 0, "ua", "uk"},
        {"pc+de(nodeadkeys)+inet(evdev)", 0, "de", "de"},
        {"pc+us+inet(evdev)", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols);
        const QString layout = XkbGroupLayout(QString::fromLatin1(c.symbols), c.group);
        EXPECT_EQ(layout, QString::fromLatin1(c.layout));
        EXPECT_EQ(KeyboardLayoutLanguage(layout), QString::fromLatin1(c.language));
    }
    EXPECT_EQ(CurrentKeyboardLanguage(), QString()); // no display on the offscreen platform
}

// On a real X server (Xvfb) the language comes from the keyboard extension.
TEST(KelStatusBar, ReadsTheXKeyboardLayout) {
    QProcess xvfb;
    QString display;
    // An ASSERT inside StartXvfb only leaves that function; this macro makes its failure end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(p9ktest::StartXvfb(xvfb, display));
    EXPECT_EQ(KeyboardLanguageOfDisplay(display), QStringLiteral("en")); // the server's "us" keymap

    const p9ktest::ScopedSeam language(&TKelStatusBar::SetLanguageProvider,
                                       [display] { return KeyboardLanguageOfDisplay(display); });
    TKelStatusBar bar;
    // The provider now asks the X server, so the label shows the whole path from the server's
    // keymap to the text.
    EXPECT_EQ(bar.LanguageLabel()->text(), QStringLiteral("EN"));
    xvfb.terminate();
    // A QProcess destroyed while still running kills its process, so the server gets time to end
    // by itself.
    xvfb.waitForFinished(5000);
    // No display: no language. Not the display just ended: a test running
    // beside this one may already have started its own server on that number.
    EXPECT_EQ(KeyboardLanguageOfDisplay(QStringLiteral(":32123")), QString());
}

// Without an X display the start button sends nothing (and nothing fails).
TEST(KelStatusBar, StartButtonWithoutAnXDisplaySendsNothing) {
    EXPECT_FALSE(PressSystemMenuKey()); // the offscreen platform has no X display
    EXPECT_FALSE(PressSystemMenuKeyOnDisplay(QStringLiteral(":999")));
    BarFixture f;
    // The fixture sets no start hook, so the click takes the bar's own route. The test passes if
    // it simply returns.
    QTest::mouseClick(f.bar->StartButton(), Qt::LeftButton, {}, QPoint(20, 20));
}

// On a real X server an X client sees Super_L pressed and, 100 ms later,
// released when the start button is clicked.
TEST(KelStatusBar, StartButtonPressesAndReleasesTheSystemKeyOnX) {
    QProcess xvfb;
    QString display;
    ASSERT_NO_FATAL_FAILURE(p9ktest::StartXvfb(xvfb, display));
    // xev's window covers the screen and so the pointer: the keyboard's events go to it.
    QProcess client;
    // stdbuf -oL makes xev write line by line. Into a pipe its output would otherwise be held back
    // in blocks, and the waits below might not see an event in time.
    client.start(QStringLiteral("stdbuf"),
                 {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-display"), display,
                  QStringLiteral("-geometry"), QStringLiteral("320x200+0+0"), QStringLiteral("-event"),
                  QStringLiteral("keyboard"), QStringLiteral("-event"), QStringLiteral("structure")});
    ASSERT_TRUE(client.waitForStarted(5000)) << "xev (package x11-utils) is needed";
    QString seen;
    // Each read empties the pipe, so the text is collected in seen. Searching the whole of it also
    // finds an event whose output arrived in two pieces.
    auto readClient = [&] {
        seen += QString::fromLatin1(client.readAllStandardOutput());
        return seen;
    };
    // The server sends KeymapNotify right after the pointer or the focus enters a window. Waiting
    // for it means that xev is ready for keys; a click made earlier could go unseen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readClient().contains(QLatin1String("KeymapNotify")); }, 10000))
        << seen.toStdString();

    const p9ktest::ScopedSeam hook(&TKelStatusBar::SetStartHook,
                                   [display] { EXPECT_TRUE(PressSystemMenuKeyOnDisplay(display)); });
    BarFixture f;
    QTest::mouseClick(f.bar->StartButton(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return readClient().contains(QLatin1String("KeyRelease event")); }, 10000))
        << seen.toStdString();
    // Each event's block: its kind, its server time and its key.
    struct SKeyEvent {
        QString kind;
        long long time;
        bool superL;
    };
    std::vector<SKeyEvent> events;
    // Matches three lines: the event's kind, the line with its time, and the line with its keycode
    // and keysym name. Excluding newlines inside each part keeps a match from running on into a
    // later event.
    static const QRegularExpression block(
        QStringLiteral("(KeyPress|KeyRelease) event[^\n]*\n[^\n]*time (\\d+)"
                       "[^\n]*\n[^\n]*keycode \\d+ \\(keysym 0x[0-9a-f]+, (\\w+)\\)"));
    for (auto it = block.globalMatch(seen); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        events.push_back(
            {m.captured(1), m.captured(2).toLongLong(), m.captured(3) == QLatin1String("Super_L")});
    }
    // Exactly one press and one release. This has to be an ASSERT, because the checks below index
    // both entries.
    ASSERT_EQ(events.size(), 2u) << seen.toStdString();
    EXPECT_EQ(events[0].kind, QStringLiteral("KeyPress"));
    EXPECT_EQ(events[1].kind, QStringLiteral("KeyRelease"));
    EXPECT_TRUE(events[0].superL && events[1].superL) << seen.toStdString();
    // The server's clock counts milliseconds: the key was held 100 ms.
    EXPECT_GE(events[1].time - events[0].time, 99) << seen.toStdString();
    // The client is ended before the server it is connected to.
    client.terminate();
    client.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}
