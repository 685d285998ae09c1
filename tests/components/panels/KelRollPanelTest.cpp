// Roll panel: the roll steps, fixed panels, header height, header clicks
// and drags with both buttons, the header buttons and the keyboard.
#include "panels/KelRollPanel.h"
#include "ScopedSeam.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstddef>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Holds a shown form with one roll panel and records what the panel reports. The step delay is
// zero for the rig's lifetime, so a roll has finished when RollUp or RollDown returns. The form
// owns the panel; the handlers capture this, so a rig must stay where it was built.
struct Rig {
    p9ktest::ScopedValue<int> noPause{TKelRollPanel::StepDelayMs, 0};
    QWidget form;
    TKelRollPanel* panel;
    std::vector<int> heights;
    int collapses = 0, changes = 0;
    // The panel gets its size before the handlers are attached, so sizing it leaves no entry in
    // heights.
    explicit Rig(int height = 350) {
        form.resize(500, 500);
        panel = new TKelRollPanel(&form);
        panel->setGeometry(20, 20, 200, height);
        panel->OnRedraw = [this](QObject*) { heights.push_back(panel->height()); };
        panel->OnCollapse = [this](QObject*) { ++collapses; };
        panel->OnChange = [this](QObject*) { ++changes; };
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // A press at `from` and a release at `to` (panel coordinates at the
    // press), with one move in between; the screen positions stay those of
    // the press's frame even when the panel moves.
    void Drag(QPoint from, QPoint to, Qt::MouseButton button) {
        // The origin is read once, before the press. If the panel has moved down 11 by the
        // release, a release at y = 19 arrives with local y = 19 - 11 = 8, while its screen
        // position is still origin + 19.
        const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            const QPoint local = at + origin - panel->mapToGlobal(QPoint(0, 0));
            // By Qt's convention a move names no button of its own and shows the held one in the
            // buttons set; at the release that set is already empty.
            QMouseEvent e(type, local, at + origin, type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
            QApplication::sendEvent(panel, &e);
        };
        send(QEvent::MouseButtonPress, from, button);
        send(QEvent::MouseMove, to, button);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Sends the press straight to the panel, so the tests don't depend on which widget has the
    // focus.
    void Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    }
};

} // namespace

TEST(KelRollPanel, RollsInHundredPixelSteps) {
    Rig r;
    r.panel->RollUp();
    // 350 drops by 100 to 250, 150 and 50; a further full step would go below zero, so the last
    // one stops at 17, one pixel more than the 16 of the header.
    EXPECT_EQ(r.heights, (std::vector<int>{250, 150, 50, 17}));
    EXPECT_TRUE(r.panel->Collapsed());
    r.heights.clear();
    r.panel->RollDown();
    // Upwards the steps count from 17, and the last is cut from 417 to the noted 350.
    EXPECT_EQ(r.heights, (std::vector<int>{117, 217, 317, 350}));
    EXPECT_FALSE(r.panel->Collapsed());
}

TEST(KelRollPanel, StepsRunApartWithoutBlockingTheLoop) {
    QElapsedTimer clock;
    std::vector<qint64> at; // when each step was drawn
    Rig r;
    // Declared after the rig, so it replaces the rig's zero delay and goes out of scope before the
    // rig's own value does.
    const p9ktest::ScopedValue pause(TKelRollPanel::StepDelayMs, 50);
    // Takes the place of the rig's recorder, so that each height is paired with the time of its
    // step.
    r.panel->OnRedraw = [&](QObject*) {
        r.heights.push_back(r.panel->height());
        at.push_back(clock.elapsed());
    };
    // An event posted before the roll is delivered once the first step ran.
    std::size_t stepsBeforeTheEvent = 0;
    QTimer::singleShot(0, r.panel, [&] { stepsBeforeTheEvent = r.heights.size(); });
    clock.start();
    r.panel->RollUp();
    EXPECT_EQ(r.heights, (std::vector<int>{250})); // only the first step ran
    EXPECT_TRUE(r.panel->Rolling());
    // Waiting runs the event loop, which delivers both the zero timer and the remaining steps. The
    // ten seconds are only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.panel->Rolling(); }, 10000));
    EXPECT_EQ(stepsBeforeTheEvent, 1u);
    EXPECT_EQ(r.heights, (std::vector<int>{250, 150, 50, 17}));
    // The steps' timer may fire up to 5 % early.
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 45) << "step " << i;
}

TEST(KelRollPanel, RollDownRestoresTheLargerOfNotedHeightAndLowestChild) {
    Rig r(200);
    auto* child = new QPushButton("x", r.panel);
    child->setGeometry(10, 30, 50, 20);
    child->show();
    r.panel->RollUp();
    EXPECT_FALSE(child->isEnabled());
    // Moved while the panel is collapsed, the child now ends at 260 + 40 = 300, below the noted
    // height of 200, so rolling down has to open to 300.
    child->setGeometry(10, 260, 50, 40);
    r.panel->RollDown();
    EXPECT_EQ(r.panel->height(), 300);
    EXPECT_TRUE(child->isEnabled());
}

TEST(KelRollPanel, NeverEndsBelowItsStart) {
    // These starts are no taller than the 17 pixels of a rolled-up panel, so there is nothing to
    // shrink, yet the collapsed state must still change and the way back must not lose height.
    for (int start : {10, 16, 17}) {
        Rig r(start);
        r.panel->RollUp();
        EXPECT_TRUE(r.panel->Collapsed());
        r.panel->RollDown();
        EXPECT_GE(r.panel->height(), start) << start;
    }
}

TEST(KelRollPanel, FixedPanelDoesNotRoll) {
    Rig r;
    r.panel->SetFixed(true);
    r.Drag({60, 8}, {60, 8}, Qt::LeftButton);
    r.Key(Qt::Key_Space);
    r.Key(Qt::Key_Return);
    r.panel->SetCollapsed(true);
    EXPECT_EQ(r.panel->height(), 350);
    EXPECT_FALSE(r.panel->Collapsed());
    EXPECT_EQ(r.collapses, 0);
    // Two changes for two key presses, as in KeysRollAndReport: the keys still report a change on
    // a fixed panel, but nothing collapses.
    EXPECT_EQ(r.changes, 2);
}

TEST(KelRollPanel, KeysRollAndReport) {
    Rig r;
    r.Key(Qt::Key_Space);
    EXPECT_TRUE(r.panel->Collapsed());
    r.Key(Qt::Key_Enter);
    EXPECT_FALSE(r.panel->Collapsed());
    EXPECT_EQ(r.collapses, 2);
    EXPECT_EQ(r.changes, 2);
}

TEST(KelRollPanel, HeaderHeightChange) {
    Rig r(200);
    r.panel->SetHeaderHeight(24);
    // The panel grows by the header's difference: 200 + (24 - 16) = 208.
    EXPECT_EQ(r.panel->height(), 208);
    EXPECT_EQ(r.panel->contentsMargins().top(), 24);
    r.panel->RollUp();
    EXPECT_EQ(r.panel->ExpandedHeight(), 208);
    r.panel->SetHeaderHeight(32);
    // The same holds while collapsed, where the difference goes to the remembered height: 208 +
    // (32 - 24) = 216.
    EXPECT_EQ(r.panel->ExpandedHeight(), 216);
}

TEST(KelRollPanel, LeftDragMovesRightDragDoesNotRoll) {
    struct Case {
        Qt::MouseButton button;
        int dy;
        bool rolls;
        int moved; // vertical move of the panel
    };
    // The cases sit on both sides of each limit. A left drag moves the panel by its full distance
    // and still rolls it up to 10 pixels; a right drag leaves it in place and rolls it up to 19.
    const Case cases[] = {
        {Qt::LeftButton, 11, false, 11}, {Qt::LeftButton, 10, true, 10}, {Qt::LeftButton, 0, true, 0},
        {Qt::RightButton, 20, false, 0}, {Qt::RightButton, 19, true, 0}, {Qt::RightButton, 0, true, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        const QPoint start = r.panel->pos();
        r.Drag({60, 8}, {60, 8 + c.dy}, c.button);
        EXPECT_EQ(r.panel->Collapsed(), c.rolls) << c.button << " " << c.dy;
        EXPECT_EQ(r.panel->pos().y() - start.y(), c.moved) << c.button << " " << c.dy;
    }
}

TEST(KelRollPanel, HitTestOfTheHeader) {
    const QRect clip(170, 2, 12, 12), close(185, 2, 12, 12);
    struct Case {
        QPoint p;
        int hit;
    };
    // 2 is the bare header, 101 and 102 are the two buttons, 0 is outside. With a size of 200 by
    // 16, x = 200 and y = 16 are already outside; (190, 14) lies under the close rectangle, whose
    // last row is 13, and so counts as header.
    for (const Case& c : {Case{{5, 5}, 2}, Case{{175, 5}, 101}, Case{{190, 8}, 102}, Case{{5, 16}, 0},
                          Case{{200, 5}, 0}, Case{{190, 14}, 2}}) {
        EXPECT_EQ(TKelRollPanel::HeaderHitTest(c.p, 200, 16, clip, close), c.hit)
            << c.p.x() << "," << c.p.y();
    }
    // An empty rectangle contains no point, so the place of a missing pin button is plain header.
    EXPECT_EQ(TKelRollPanel::HeaderHitTest({175, 5}, 200, 16, QRect(), close), 2);
}

TEST(KelRollPanel, CloseButtonHidesAndReports) {
    Rig r;
    QObject* sender = nullptr;
    r.panel->OnCloseClick = [&](QObject* s) { sender = s; };
    const QPoint at = r.panel->CloseButton()->geometry().center();
    // The click goes to the panel at the button's centre, so the panel itself must tell a button
    // hit from a header click that would roll it.
    r.Drag(at, at, Qt::LeftButton);
    EXPECT_TRUE(r.panel->isHidden());
    EXPECT_EQ(sender, r.panel);
    EXPECT_FALSE(r.panel->Collapsed());
}

TEST(KelRollPanel, PinButton) {
    Rig r;
    EXPECT_EQ(r.panel->ClipButton(), nullptr);
    // Without a pin button the request is dropped.
    r.panel->SetClipped(true);
    EXPECT_FALSE(r.panel->Clipped());
    r.panel->SetSingle(true);
    ASSERT_NE(r.panel->ClipButton(), nullptr);
    // From the right edge: a gap of 3 and the 12 of the close button give 185, another 3 and 12
    // give 170.
    EXPECT_EQ(r.panel->ClipButton()->x(), 200 - 12 - 3 - 12 - 3);
    EXPECT_EQ(r.panel->CloseButton()->x(), 200 - 12 - 3);
    const QPoint at = r.panel->ClipButton()->geometry().center();
    r.Drag(at, at, Qt::LeftButton);
    EXPECT_TRUE(r.panel->Clipped());
    EXPECT_TRUE(r.panel->ClipButton()->Clipped());
    EXPECT_FALSE(r.panel->Collapsed());
    // Leaving single mode removes the button and clears the pinned state with it.
    r.panel->SetSingle(false);
    EXPECT_EQ(r.panel->ClipButton(), nullptr);
    EXPECT_FALSE(r.panel->Clipped());
}

TEST(KelRollPanel, CaptionFollowsTheNameUntilSet) {
    Rig r;
    r.panel->SetName("first");
    EXPECT_EQ(r.panel->Caption(), "first");
    r.panel->SetCaption("Генератор");
    r.panel->SetName("second");
    EXPECT_EQ(r.panel->Caption(), "Генератор");
    EXPECT_EQ(r.panel->objectName(), "second");
}

TEST(KelRollPanel, HeaderColoursAreCopied) {
    Rig r;
    {
        // The colours end with this block, so the checks below read the panel's own copy.
        THeaderColors colours;
        colours.SetByIndex(0, clRed);
        colours.SetByIndex(3, clBlue);
        r.panel->SetHeaderColors(colours);
    }
    EXPECT_EQ(r.panel->HeaderColors().ActiveColor(), clRed);
    EXPECT_EQ(r.panel->HeaderColors().InactiveGradColor(), clBlue);
    // Index 1 was not set, so it keeps its default.
    EXPECT_EQ(r.panel->HeaderColors().ActiveGradColor(), clGradientActiveCaption);
}

TEST(KelRollPanel, HeaderGradientRows) {
    Rig r(100);
    THeaderColors colours;
    for (int pair : {0, 2}) { // focused or not, the same pair
        colours.SetByIndex(pair, RGBColor(0, 0, 200));
        colours.SetByIndex(pair + 1, RGBColor(0, 0, 100));
    }
    r.panel->SetHeaderColors(colours);
    // With no caption and no close button, column 50 shows the gradient alone.
    r.panel->SetCaption("");
    r.panel->SetClose(false);
    // The header alone: the panel, shown alone in its form, holds the focus,
    // and the focus mark goes over the header's edge.
    r.panel->clearFocus();
    const QImage img = r.panel->grab().toImage();
    // hh = 14. Upper third, k = 0 … 4: row k + 1 is g·(c/g)^(2k/14); the rest,
    // k = 5 … 14: row trunc(56/3 − k) + 1 is g·(c/g)^(k/14), k = 14 landing
    // on row 5 in c.
    const auto blue = [](double e) { return int(100.001 * std::pow(200.001 / 100.001, e)); };
    struct Row {
        int y, blue;
    };
    // With g = 100 and c = 200 the formula gives 134 on row 4 (k = 3), 128 on row 14 (k = 5) and
    // 190 on row 6 (k = 13), each cut to a whole number. Rows 4 to 6 straddle the seam between the
    // two parts.
    for (const Row& row :
         {Row{1, 100}, Row{4, blue(6.0 / 14)}, Row{5, 200}, Row{14, blue(5.0 / 14)}, Row{6, blue(13.0 / 14)}})
        EXPECT_EQ(img.pixelColor(50, row.y).blue(), row.blue) << row.y;
    EXPECT_EQ(img.pixelColor(50, 0), QColor(0, 0, 200)); // the frame in c
}

TEST(KelRollPanel, NewPanel) {
    // Built without a parent and never shown: these are the defaults the other tests start from.
    TKelRollPanel panel;
    EXPECT_EQ(panel.HeaderHeight(), 16);
    EXPECT_EQ(panel.contentsMargins().top(), 16);
    EXPECT_NE(panel.CloseButton(), nullptr);
    EXPECT_EQ(panel.ClipButton(), nullptr);
    EXPECT_EQ(panel.HeaderFontColor(), clWindowText);
    EXPECT_EQ(panel.HeaderColors().ActiveColor(), clActiveCaption);
    EXPECT_EQ(panel.HeaderColors().InactiveColor(), clInactiveCaption);
    EXPECT_FALSE(panel.Collapsed());
    EXPECT_FALSE(panel.Fixed());
}
