#include "buttons/KelCheckBox.h"
#include "buttons/KelSmoothSlider.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include "MouseInput.h"

// The using-declaration stays inside this file when test sources are compiled in batches.
namespace kel_check_box_test {
namespace {

using testinput::Click;

struct CheckBoxFixture {
    QWidget form;
    TKelCheckBox* box = new TKelCheckBox(&form);
    std::vector<std::string> log;
    CheckBoxFixture() {
        box->setGeometry(0, 0, 200, 30);
        box->OnChange = [this](QObject* s) {
            EXPECT_EQ(s, box);
            log.push_back(box->Checked() ? "change:on" : "change:off");
        };
        box->OnClick = [this](QObject*) { log.push_back("click"); };
        form.show();
    }
    TKelSmoothSlider* slider() const { return box->Slider(); }
};

using Log = std::vector<std::string>;

} // namespace

TEST(KelCheckBox, NewIsOffWithKnobLeft) {
    CheckBoxFixture f;
    EXPECT_FALSE(f.box->Checked());
    EXPECT_EQ(f.slider()->State(), TKelSlidingSwitch::ssOff);
    EXPECT_EQ(f.slider()->KnobPosition(), 0.0);
    EXPECT_EQ(f.box->OnLabel(), "|");
    EXPECT_EQ(f.box->OffLabel(), "O");
    EXPECT_EQ(f.box->GetValue(), 0.0);
    f.box->SetValue(1);
    EXPECT_FALSE(f.box->Checked());
}

TEST(KelCheckBox, Geometry) {
    CheckBoxFixture f; // 30 high, border width 4, no caption: main control top 4
    EXPECT_EQ(f.slider()->geometry(), QRect(200 - 4 - 66, 4, 66, 22));
    EXPECT_EQ(f.slider()->ButtonAppearance.Size, 22);
}

// SetChecked moves the switch, whose report raises OnChange; it raises no
// OnClick, and a switch already on the side asked for reports nothing.
TEST(KelCheckBox, SetCheckedChangesThroughTheSwitch) {
    CheckBoxFixture f;
    f.box->SetChecked(true);
    EXPECT_TRUE(f.box->Checked());
    EXPECT_EQ(f.slider()->State(), TKelSlidingSwitch::ssOn);
    EXPECT_EQ(f.log, (Log{"change:on"}));
    f.box->SetChecked(true);
    EXPECT_EQ(f.log, (Log{"change:on"}));
    f.box->SetChecked(false);
    EXPECT_FALSE(f.box->Checked());
    EXPECT_EQ(f.slider()->State(), TKelSlidingSwitch::ssOff);
    EXPECT_EQ(f.log, (Log{"change:on", "change:off"}));
}

TEST(KelCheckBox, ClickOnCaptionTogglesThenReports) {
    CheckBoxFixture f;
    f.box->SetCaption("Выход");
    f.box->resize(200, 50);
    QLabel* caption = f.box->GetCaptionLabel();
    ASSERT_TRUE(caption->isVisible());
    Click(caption, {3, 3}, {3, 3});
    EXPECT_TRUE(f.box->Checked());
    EXPECT_EQ(f.slider()->State(), TKelSlidingSwitch::ssOn);
    EXPECT_EQ(f.log, (Log{"click", "change:on"}));
}

TEST(KelCheckBox, ClickOnTrackAndKnob) {
    CheckBoxFixture f;
    const int w = f.slider()->width(), knob = f.slider()->ButtonAppearance.Size;
    // Track (off: knob at the left, so the right part is track).
    Click(f.slider(), {w - 5, 5}, {w - 5, 5});
    EXPECT_TRUE(f.box->Checked());
    EXPECT_EQ(f.slider()->State(), TKelSlidingSwitch::ssOn);
    EXPECT_EQ(f.log, (Log{"click", "change:on"}));
    f.log.clear();
    // Knob (on: at the right) released 9 px away toggles without a click.
    Click(f.slider(), {w - knob / 2, 5}, {w - knob / 2 - 9, 5});
    EXPECT_FALSE(f.box->Checked());
    EXPECT_EQ(f.log, (Log{"change:off"}));
    f.log.clear();
    // 10 px away: the release goes to the switch's own handling instead.
    Click(f.slider(), {knob / 2, 5}, {knob / 2 + 10, 5});
    EXPECT_FALSE(f.slider()->KnobPressed());
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "click"), 0);
}

TEST(KelCheckBox, SpaceToggles) {
    CheckBoxFixture f;
    f.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.box->setFocus();
    ASSERT_TRUE(f.box->hasFocus());
    QTest::keyClick(f.box, Qt::Key_Space);
    EXPECT_TRUE(f.box->Checked());
    EXPECT_EQ(f.log, (Log{"click", "change:on"}));
    f.box->SetReadOnly(true); // read-only does not stop it
    QTest::keyClick(f.box, Qt::Key_Space);
    EXPECT_FALSE(f.box->Checked());
}

TEST(KelCheckBox, ActionLink) {
    CheckBoxFixture f;
    f.box->SetCaption("Старое");
    f.box->resize(200, 50);
    QAction action("Подключаться по умолчанию");
    action.setCheckable(true);
    int executed = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++executed; });
    f.box->SetAction(&action);
    EXPECT_EQ(f.box->GetCaption(), "Подключаться по умолчанию");
    // A click on the control itself is left to the action.
    Click(f.box, {5, 40}, {5, 40});
    EXPECT_FALSE(f.box->Checked());
    EXPECT_EQ(f.log, (Log{"click"}));
    // A click on the caption toggles, checks the action and executes it.
    Click(f.box->GetCaptionLabel(), {2, 2}, {2, 2});
    EXPECT_TRUE(f.box->Checked());
    EXPECT_TRUE(action.isChecked());
    EXPECT_EQ(executed, 1);
    action.setChecked(false);
    EXPECT_FALSE(f.box->Checked());
}

TEST(KelCheckBox, LabelsAndStyle) {
    CheckBoxFixture f;
    f.box->SetOnLabel("");
    EXPECT_EQ(f.box->OnLabel(), "|");
    f.box->SetOnLabel("I");
    EXPECT_EQ(f.slider()->AppearanceOn.Caption, "I");
    f.box->SetComponentStyle(17);
    EXPECT_TRUE(f.slider()->AppearanceOn.Font.bold());
    EXPECT_EQ(f.slider()->AppearanceOn.FillSecond.Color,
              BrightColor(f.slider()->AppearanceOn.Fill.Color, 10));
    const TColor k = f.slider()->ButtonAppearance.Fill.Color;
    EXPECT_EQ(f.slider()->AppearanceOff.Fill.BorderColor,
              ColorBrightness(k) >= 64 ? BrightColor(k, 10) : ContrastColor(k, 128));
    f.box->SetEnabled(false);
    EXPECT_EQ(f.slider()->AppearanceOn.FontColor, clInactiveCaption);
    EXPECT_FALSE(f.slider()->isEnabled());
}

// Press on the switch's track, an optional move, and the release, with real
// mouse events: only a release on the switch that leaves it on the other
// side is a click and a change.
TEST(KelCheckBox, TrackPressMoveRelease) {
    struct Case {
        const char* name;
        int pressX;       // from the switch's left edge (off: the knob is at the left)
        int moveBy;       // horizontal move while held, 0 for none
        QPoint releaseBy; // release offset from the last position
        bool checked;
        Log log;
    };
    const Case cases[] = {
        {"click on the track", 40, 0, {0, 0}, true, {"click", "change:on"}},
        {"slight drag, released on the same side", 40, -6, {0, 0}, false, {}},
        {"released far below the switch", 40, 0, {0, 150}, false, {}},
        {"released right of the switch", 40, 0, {150, 0}, false, {}},
        {"released left of the switch, on the check box", 40, 0, {-80, 0}, false, {}},
        {"dragged over, released on the switch", 30, 30, {0, 0}, true, {"click", "change:on"}},
        {"dragged over, released below it", 30, 30, {0, 150}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckBoxFixture f;
        TKelSmoothSlider* s = f.slider();
        ASSERT_GT(s->width(), 60);
        const QPoint press(c.pressX, s->height() / 2);
        ASSERT_GT(press.x(), s->ButtonAppearance.Size); // on the track, not on the knob
        QTest::mousePress(s, Qt::LeftButton, {}, press);
        QPoint at = press;
        if (c.moveBy != 0) {
            for (int step = 1; step <= 3; ++step)
                QTest::mouseMove(s, press + QPoint(c.moveBy * step / 3, 0));
            at = press + QPoint(c.moveBy, 0);
        }
        QTest::mouseRelease(s, Qt::LeftButton, {}, at + c.releaseBy);
        EXPECT_EQ(f.box->Checked(), c.checked);
        EXPECT_EQ(s->State() == TKelSlidingSwitch::ssOn, c.checked);
        EXPECT_EQ(f.log, c.log);
    }
}

// The switch reports a state only when it changes.
TEST(KelSlidingSwitch, ReportsRealChangesOnly) {
    TKelSlidingSwitch s;
    std::vector<int> reports;
    s.OnStateChanged = [&](QObject*, int state) { reports.push_back(state); };
    s.SetState(TKelSlidingSwitch::ssOff); // already off
    s.SetState(TKelSlidingSwitch::ssOn);
    s.SetState(TKelSlidingSwitch::ssOn);
    s.SetState(TKelSlidingSwitch::ssOff);
    EXPECT_EQ(reports, (std::vector<int>{TKelSlidingSwitch::ssOn, TKelSlidingSwitch::ssOff}));
}

} // namespace kel_check_box_test
