// The numeric editor makes its step buttons when the pointer first rests on
// it: buttons made after the editor was styled, themed, disabled and resized
// look and act as buttons made with the editor, and told the same since, do.
#include "entry/KelNumEdit.h"
#include "buttons/KelButton.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "theme/TmsStyle.h"
#include "MouseInput.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace stepbuttonslate {

using TTold = std::function<void(TKelNumEdit&)>;

// One row of the table in the test below. The calls in told are made in order, each on the early
// editor and then on the late one, after the window is shown; an empty list compares the two
// editors as they were made.
struct SHistory {
    const char* name;
    std::vector<TTold> told;
    // Told too much to keep it all: made on the way, then told the rest.
    bool madeOnTheWay = false;
};

// The style is captured by value, so the returned call can be kept in the table and run later,
// once for each editor.
TTold Style(int style) {
    return [style](TKelNumEdit& e) { e.SetComponentStyle(style); };
}
TTold Enabled(bool on) {
    return [on](TKelNumEdit& e) { e.SetEnabled(on); };
}
TTold Theme(EKelTheme theme) {
    // Chosen once for the window; both editors are in it.
    return [theme](TKelNumEdit& e) {
        // The early editor is told before the late one at every step, so the theme is already in
        // force when the late editor's turn does nothing. A failed ASSERT here leaves only this
        // lambda; the caller's loop goes on.
        if (e.objectName() == QLatin1String("early")) {
            ASSERT_EQ(SetKelTheme(theme), 0);
        }
    };
}
TTold Taller() {
    // Height goes from 50 to 80 and the width stays 200. The editors then span 10 to 90 and 130 to
    // 210, so they neither overlap nor leave the 260 high window.
    return [](TKelNumEdit& e) { e.resize(e.width(), 80); };
}

// Joins the round end to end: 20 times a round of two calls gives 40 calls in order.
std::vector<TTold> Repeated(int times, const std::vector<TTold>& round) {
    std::vector<TTold> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), round.begin(), round.end());
    return out;
}

// Everything the pair and its two buttons show of their colours and state.
QStringList StateOf(TUpDownBtn* pair) {
    QStringList out;
    // Position is relative to the parent, so pairs in editors at different places in the window
    // can still give equal lines. Both GetEnabled and isEnabled are noted, so a difference in
    // either one shows.
    const auto shader = [&](const char* what, TKelShader* s) {
        out << QStringLiteral("%1 colour=%2 second=%3 disabled=%4 border=%5 from=%6/%7 to=%8/%9 "
                              "enabled=%10/%11 geometry=%12,%13 %14x%15")
                   .arg(QLatin1String(what))
                   .arg(s->Color())
                   .arg(s->SecondColor())
                   .arg(s->DisableColor())
                   .arg(s->BorderColor())
                   .arg(s->FromColor())
                   .arg(s->FromColorMirror())
                   .arg(s->ToColor())
                   .arg(s->ToColorMirror())
                   .arg(s->GetEnabled())
                   .arg(s->isEnabled())
                   .arg(s->x())
                   .arg(s->y())
                   .arg(s->width())
                   .arg(s->height());
    };
    shader("pair", pair);
    // The fixed order, up and then down, lets two lists be compared line by line: one line for the
    // pair and two for each button, five in all.
    for (TKelButton* b : {pair->UpButton(), pair->DownButton()}) {
        shader(b == pair->UpButton() ? "up" : "down", b);
        out << QStringLiteral("down colour=%1 text=%2")
                   .arg(b->DownColor())
                   .arg(b->palette().color(QPalette::WindowText).name());
    }
    return out;
}

// Rests the pointer on the editor until its step buttons show.
TUpDownBtn* Hover(TKelNumEdit* e) {
    auto* enterTimer = e->findChild<QTimer*>(QStringLiteral("EnterTimer"));
    if (!enterTimer)
        return nullptr;
    // Set before the enter event, so that the wait below need not last the timer's usual time.
    enterTimer->setInterval(1);
    const QPointF inside(e->width() - 5, e->height() - 5);
    QEnterEvent enter(inside, e->mapToGlobal(inside), e->mapToGlobal(inside));
    QApplication::sendEvent(e, &enter);
    // sendEvent has returned by now, so a timer the event started is already active. If none was
    // started the wait ends at once, and the search below decides the result.
    if (!QTest::qWaitFor([&] { return !enterTimer->isActive(); }, 20000))
        return nullptr;
    // Looked up rather than asked for with StepButtons(), which would make a missing pair and hide
    // that the hover had not made it.
    return e->findChild<TUpDownBtn*>();
}

TEST(StepButtonsAtFirstHover, ButtonsMadeLateLookAndActAsButtonsMadeWithTheEditor) {
    const std::vector<SHistory> histories = {
        {"as made", {}},
        {"a style", {Style(tsOffice2013LightGray)}},
        {"two styles", {Style(tsOffice2013Gray), Style(tsOffice2013LightGray)}},
        {"disabled, styled, enabled", {Enabled(false), Style(tsOffice2013LightGray), Enabled(true)}},
        {"styled, then disabled", {Style(tsOffice2013LightGray), Enabled(false)}},
        {"disabled, then styled", {Enabled(false), Style(tsOffice2013White)}},
        {"disabled twice, styled, enabled twice",
         {Enabled(false), Enabled(false), Style(tsWindows8), Enabled(true), Enabled(true)}},
        {"styles that keep colours", {Style(8), Style(20), Style(8)}},
        {"out-of-range style", {Style(99), Style(tsOffice2010Blue)}},
        {"dark theme", {Theme(ktDark)}},
        {"dark, disabled, light, enabled", {Theme(ktDark), Enabled(false), Theme(ktLight), Enabled(true)}},
        {"styled, then made taller", {Style(tsOffice2013LightGray), Taller()}},
        {"themes chosen over and over", Repeated(20, {Theme(ktDark), Theme(ktLight)}), true},
        {"disabled and styled over and over",
         Repeated(20, {Enabled(false), Style(tsOffice2013Gray), Enabled(true), Style(tsOffice2013LightGray)}),
         true},
    };
    for (const SHistory& h : histories) {
        SCOPED_TRACE(h.name);
        ResetStyleManager();
        QWidget window;
        auto* app = new TKelAppStyler(&window);
        ASSERT_EQ(SetStyleManager(app), 0);
        RegisterStyleSubscriber(new TKelFormStyler(&window));
        window.resize(300, 260);
        auto* early = new TKelNumEdit(&window);
        early->setObjectName(QStringLiteral("early"));
        early->StepButtons(); // as every editor made them with itself before
        auto* late = new TKelNumEdit(&window);
        // The names must be set before the histories run, because the theme calls act only on the
        // editor named early.
        late->setObjectName(QStringLiteral("late"));
        for (TKelNumEdit* e : {early, late}) {
            // Both editors get the same size, without which the pictures of their buttons could
            // not be compared pixel by pixel.
            e->setGeometry(10, e == early ? 10 : 130, 200, 50);
            e->SetMaxValue(1000);
            e->SetIncrement(1);
            e->SetValue(10);
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const TTold& told : h.told)
            for (TKelNumEdit* e : {early, late})
                told(*e);
        // Must come before anything calls StepButtons() on the late editor. The pair has to be
        // absent for ordinary rows and present for the two long ones; either mismatch fails.
        EXPECT_EQ(late->findChild<TUpDownBtn*>() != nullptr, h.madeOnTheWay);
        // Shown only when enabled: made as they would be, then shown.
        const bool enabled = early->GetEnabled();
        TUpDownBtn* earlyPair = enabled ? Hover(early) : early->StepButtons();
        TUpDownBtn* latePair = enabled ? Hover(late) : late->StepButtons();
        ASSERT_NE(earlyPair, nullptr);
        ASSERT_NE(latePair, nullptr);
        // The pair found by the search is the one the editor itself hands out, so asking again
        // made no second one.
        EXPECT_EQ(latePair, late->StepButtons());
        EXPECT_EQ(StateOf(latePair), StateOf(earlyPair));
        earlyPair->show();
        latePair->show();
        EXPECT_TRUE(latePair->grab().toImage() == earlyPair->grab().toImage()) << "drawn otherwise";
        if (enabled) {
            // Rows that leave the editor disabled skip the click. In the others one click takes
            // each value from 10 by the step of 1 to 11.
            for (TKelNumEdit* e : {early, late})
                testinput::Click(e->StepButtons()->UpButton());
            EXPECT_EQ(late->GetValue(), 11);
            EXPECT_EQ(early->GetValue(), 11);
        }
    }
    ResetStyleManager();
}

} // namespace stepbuttonslate
