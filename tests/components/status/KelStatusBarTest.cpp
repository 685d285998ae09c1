#include "status/KelStatusBar.h"
#include "status/KeyboardLanguage.h"

#include "TestFiles.h"
#include "buttons/KelButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QDateTime kStatusNow(QDate(2026, 12, 14), QTime(16, 5, 9));

// A bar on a form with a fixed clock and keyboard language.
struct BarFixture {
    TKelStatusBar::TClock savedClock;
    TKelStatusBar::TLanguageProvider savedLanguage;
    QWidget form;
    TKelStatusBar* bar;
    std::vector<int> rightClicks;
    explicit BarFixture(const QString& language = QStringLiteral("ru")) {
        savedClock = TKelStatusBar::SetClock([] { return kStatusNow; });
        savedLanguage = TKelStatusBar::SetLanguageProvider([language] { return language; });
        form.resize(800, 300);
        bar = new TKelStatusBar(&form);
        bar->OnPanelRightClick = [this](QObject*, int i) { rightClicks.push_back(i); };
        form.show();
    }
    ~BarFixture() {
        TKelStatusBar::SetClock(savedClock);
        TKelStatusBar::SetLanguageProvider(savedLanguage);
    }
    TKelStatusPanel* AddPanel(const QString& text, int width) {
        TKelStatusPanel* p = bar->Panels()->Add();
        p->SetText(text);
        p->SetWidth(width);
        return p;
    }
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
    EXPECT_EQ(f.bar->geometry(), QRect(0, 256, 800, 44));
    EXPECT_EQ(f.bar->Color(), 15919590);
    EXPECT_EQ(f.bar->LanguageLabel()->text(), QStringLiteral("RU"));
    EXPECT_EQ(f.bar->TimeLabel()->text(), TKelStatusBar::TimeText(kStatusNow.time(), QLocale()));
    EXPECT_EQ(f.bar->DateLabel()->text(), TKelStatusBar::DateText(kStatusNow.date(), QLocale()));
    EXPECT_EQ(f.bar->StartButton()->geometry(), QRect(2, 2, 40, 40));
    f.form.resize(600, 200);
    EXPECT_EQ(f.bar->geometry(), QRect(0, 156, 600, 44));
    EXPECT_EQ(f.bar->TimeLabel()->x() + std::max(f.bar->TimeLabel()->width(), f.bar->DateLabel()->width()),
              596);
}

TEST(KelStatusBar, DateAndTimeTextsOfTheLocale) {
    // Peer: the C library's date in the same locale.
    std::string out;
    ASSERT_EQ(p9ktest::RunCommand("LC_ALL=ru_RU.UTF-8 date -d 2026-12-14 +%x", &out), 0);
    EXPECT_EQ(TKelStatusBar::DateText(QDate(2026, 12, 14), QLocale(QStringLiteral("ru_RU"))).toStdString() +
                  "\n",
              out);
    ASSERT_EQ(p9ktest::RunCommand("LC_ALL=ru_RU.UTF-8 date -d '2026-12-14 16:05:09' +%X", &out), 0);
    EXPECT_EQ(TKelStatusBar::TimeText(QTime(16, 5, 9), QLocale(QStringLiteral("ru_RU"))).toStdString() + "\n",
              out);
    const QString us = TKelStatusBar::TimeText(QTime(16, 5, 9), QLocale(QStringLiteral("en_US")));
    EXPECT_TRUE(us.contains(QStringLiteral("4:05:09"))) << us.toStdString();
    EXPECT_FALSE(us.contains(QStringLiteral("UTC"))) << us.toStdString();
}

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
    EXPECT_EQ(s, f.bar->ConnectionImage()->x() - 42 - 8);
    EXPECT_EQ(f.bar->GetStretchPanelWidth(), s);
    EXPECT_EQ(f.bar->PanelLabel(0)->width(), s);
    EXPECT_EQ(f.bar->PanelLabel(1)->width(), 80);
    // A third panel opens a column behind the stretched one.
    f.AddPanel("c", 60);
    EXPECT_EQ(f.bar->PanelLabel(2)->x(), 46 + f.bar->GetStretchPanelWidth());
    EXPECT_EQ(f.bar->GetStretchPanelWidth(), s - 60);
}

TEST(KelStatusBar, SeventeenthPanelShowsNothing) {
    BarFixture f;
    for (int i = 0; i < 16; ++i)
        f.AddPanel(QString::number(i + 100), 20);
    std::vector<QRect> before;
    for (int i = 0; i < 16; ++i)
        before.push_back(f.bar->PanelLabel(i)->geometry());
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
        EXPECT_EQ(f.bar->Panels()->GetItem(i)->Label(), f.bar->PanelLabel(i));
        EXPECT_EQ(f.bar->PanelLabel(i)->text(), afterInsert[i]);
        EXPECT_TRUE(f.bar->PanelLabel(i)->isVisible());
    }
    f.bar->Panels()->GetItem(1)->SetText("a2");
    EXPECT_EQ(f.bar->PanelLabel(1)->text(), QStringLiteral("a2"));
    f.bar->Panels()->Delete(0);
    EXPECT_EQ(f.bar->PanelLabel(0)->text(), QStringLiteral("a2"));
    EXPECT_EQ(f.bar->PanelLabel(1)->text(), QStringLiteral("b"));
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
    EXPECT_EQ(f.rightClicks, (std::vector<int>{1, -1}));
}

TEST(KelStatusBar, ConnectionPicture) {
    BarFixture f;
    QPixmap on(24, 24), off(16, 16);
    on.fill(Qt::green);
    off.fill(Qt::red);
    f.bar->SetConnectPicture(on);
    f.bar->SetDisconnectPicture(off);
    EXPECT_EQ(f.bar->ConnectionImage()->pixmap().size(), QSize(16, 16));
    f.bar->SetConnected(true);
    EXPECT_EQ(f.bar->ConnectionImage()->pixmap().size(), QSize(24, 24));
    EXPECT_EQ(f.bar->ConnectionImage()->y(), (44 - 24) / 2);
    f.bar->SetConnectPicture(QPixmap());
    EXPECT_TRUE(f.bar->ConnectionImage()->pixmap().isNull());
}

TEST(KelStatusBar, StartButtonCallsTheHook) {
    BarFixture f;
    int starts = 0;
    auto saved = TKelStatusBar::SetStartHook([&] { ++starts; });
    QTest::mouseClick(f.bar->StartButton(), Qt::LeftButton, {}, QPoint(20, 20));
    TKelStatusBar::SetStartHook(saved);
    EXPECT_EQ(starts, 1);
}

TEST(KelStatusBar, ClockTicksEverySecond) {
    QTime now(10, 0, 0);
    auto savedClock = TKelStatusBar::SetClock([&] { return QDateTime(QDate(2026, 12, 14), now); });
    auto savedLanguage = TKelStatusBar::SetLanguageProvider([] { return QStringLiteral("en"); });
    TKelStatusBar bar;
    TKelStatusBar::SetClock(savedClock);
    TKelStatusBar::SetLanguageProvider(savedLanguage);
    EXPECT_EQ(bar.LanguageLabel()->text(), QStringLiteral("EN"));
    EXPECT_EQ(bar.ClockTimer()->interval(), 1000);
    now = QTime(10, 0, 1);
    const QString next = TKelStatusBar::TimeText(now, QLocale());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.TimeLabel()->text() == next; }, 3000));
}

TEST(KeyboardLanguage, LayoutOfTheGroup) {
    struct Case {
        const char* symbols;
        int group;
        const char* layout;
        const char* language;
    };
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
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("320x200x24")});
    ASSERT_TRUE(xvfb.waitForStarted(5000)) << "Xvfb (package xvfb) is needed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 30000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();
    EXPECT_EQ(KeyboardLanguageOfDisplay(display), QStringLiteral("en")); // the server's "us" keymap

    auto saved = TKelStatusBar::SetLanguageProvider([display] { return KeyboardLanguageOfDisplay(display); });
    TKelStatusBar bar;
    TKelStatusBar::SetLanguageProvider(saved);
    EXPECT_EQ(bar.LanguageLabel()->text(), QStringLiteral("EN"));
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    EXPECT_EQ(KeyboardLanguageOfDisplay(display), QString()); // no display: no language
}
