#include "controls/KelComponentBase.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "theme/KelToggleButton.h"
#include "core/EAbort.h"
#include "PromptScript.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

class StyleManagerTest : public testing::Test {
protected:
    void SetUp() override { ResetStyleManager(); }
    void TearDown() override { ResetStyleManager(); }
};

struct Themed : CThemedObjectInterface {
    std::vector<SThemeColorSet> sets;
    void SetColorSet(SThemeColorSet set) override { sets.push_back(set); }
    CThemeSubscription subscription{*this};
};

// A themed object whose restyle throws what it is given.
struct ThrowingThemed : CThemedObjectInterface {
    std::function<void()> raise;
    void SetColorSet(SThemeColorSet) override { raise(); }
    CThemeSubscription subscription{*this};
};

// A themed object that counts the sets it is given in a counter outside it.
struct CountingThemed : CThemedObjectInterface {
    explicit CountingThemed(int& told) : told(told) {}
    void SetColorSet(SThemeColorSet) override { ++told; }
    int& told;
    CThemeSubscription subscription{*this};
};

} // namespace

TEST(KelThemeStyle, ThemeToStyle) {
    const std::pair<int, int> rows[] = {{0, 13}, {1, 15}, {2, 6},  {3, 19},  {4, 19},
                                        {5, 19}, {6, 17}, {7, 19}, {-1, 19}, {100, 19}};
    for (auto [theme, style] : rows)
        EXPECT_EQ(KelThemeStyle(EKelTheme(theme)), style) << theme;
}

TEST(KelThemeColorSet, TableAndDashes) {
    const int styles[] = {0, 4, 6, 11, 13, 14, 15, 17, 19};
    // Spot values per column: fields 0, 12, 14, 20, 27, 29.
    const std::int32_t expected[9][6] = {
        {0xFEFCFA, 0x800000, clNone, 0, 0xFF00FF, 12},
        {0xF7F6F5, 0x99CEDB, 0xABEBFF, 0, 0xFF00FF, 12},
        {0xFEFCFA, 0xC66931, clNone, 0xEFD3C6, 0xFF00FF, 0},
        {0xFDFBFA, 0xCEA27D, 0xFCDBC1, 0, 0xFF00FF, 12},
        {0xFEFCFA, 0x58CAF1, 0x8AE3FD, 0xF0DAC7, 0xFF00FF, 12},
        {0xFFFFFF, 0x58CAF1, 0x8AE3FD, 0, 0xFF00FF, 12},
        {0x242424, 0x58CAF1, 0x8AE3FD, 0xE5E5E5, 0x6CD0FF, 0},
        {0xFEFCFA, 0xEAB47E, 0xFCF0E4, 0, 0x17A28D, 0},
        {0x464646, 0xEAB47E, 0xFCF0E4, 0xE5E5E5, 0x1ECBB0, 0},
    };
    const int fields[] = {0, 12, 14, 20, 27, 29};
    for (int c = 0; c < 9; ++c) {
        const auto f = ThemeColorSetForStyle(styles[c], SThemeColorSet{}).Fields();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(f[size_t(fields[i])], expected[c][i])
                << "style " << styles[c] << " field " << fields[i];
        for (int r = 7; r <= 11; ++r)
            EXPECT_EQ(f[size_t(r)], 0);
    }
    // A dash keeps the previous value: 13 then 17 keeps 20-22 of 13.
    const auto s13 = ThemeColorSetForStyle(13, SThemeColorSet{});
    const auto s17 = ThemeColorSetForStyle(17, s13);
    EXPECT_EQ(s17.Color20, 0xF0DAC7);
    EXPECT_EQ(s17.Color21, 0xFFFFFF);
    EXPECT_EQ(s17.TreeLineColor, 0xC0C0C0);
    EXPECT_EQ(s17.WindowColor, 0xFEFCFA);
    // A style without a set keeps the whole set.
    EXPECT_EQ(ThemeColorSetForStyle(23, s17).Fields(), s17.Fields());
}

TEST_F(StyleManagerTest, ResultsBeforeBinding) {
    SThemeColorSet set;
    set.WindowColor = 42;
    EXPECT_EQ(GetThemeColorSet(set), 3);
    EXPECT_EQ(set.WindowColor, 42);
    EKelTheme theme = EKelTheme(77);
    EXPECT_EQ(GetCurrentKelTheme(theme), 3);
    EXPECT_EQ(int(theme), 77);
    EXPECT_EQ(SetKelTheme(ktDark), 3);
    EXPECT_EQ(RemoveStyleManager(), 0);
    // A restyle without a styler has nothing to apply and is done.
    EXPECT_EQ(UpdateStyleManagerTheme(), 0);
}

// A gradient panel or a toggle button needs the application styler's style:
// registering one before a styler is bound raises the assertion report
// (answered "continue" here); the control is kept, untouched by a restyle
// without a styler, and takes the theme once a styler is bound.
TEST_F(StyleManagerTest, ShaderOrToggleBeforeBindingIsReported) {
    struct Case {
        const char* kind;
        int line;
        std::function<QWidget*(QWidget*)> make;
        std::function<int(QWidget*)> style; // the style the control holds, -1 unstyled
    };
    const Case cases[] = {
        {"gradient panel", 206, [](QWidget* p) { return new TKelShader(p); },
         [](QWidget* w) { return static_cast<TKelShader*>(w)->Color() == 0x7B7B7B ? 19 : -1; }},
        {"toggle button", 215, [](QWidget* p) { return new TKelToggleButton(p); },
         [](QWidget* w) { return static_cast<TKelToggleButton*>(w)->ComponentStyle() == 19 ? 19 : -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ResetStyleManager();
        QWidget form;
        QWidget* control = c.make(&form);
        Torvel::PromptScript prompts;
        prompts.Reply(Torvel::pbNo);
        EXPECT_EQ(RegisterStyleSubscriber(control), 0);
        ASSERT_EQ(prompts.Count(), 1);
        const QString text = prompts.Last().text;
        for (const QString& part :
             {QStringLiteral("StyleManager"), QStringLiteral("CStyleSubscriberMgr::RegisterSubscriber"),
              QString::number(c.line), QStringLiteral("pStyleManager != NULL")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(UpdateStyleManagerTheme(), 0);
        EXPECT_EQ(c.style(control), -1);

        TKelAppStyler app;
        EXPECT_EQ(SetStyleManager(&app), 0);
        EXPECT_EQ(SetKelTheme(ktDark), 0);
        EXPECT_EQ(c.style(control), 19);
        // With a styler bound the same registration raises nothing.
        EXPECT_EQ(RegisterStyleSubscriber(c.make(&form)), 0);
        EXPECT_EQ(prompts.Count(), 1);
        ResetStyleManager();
    }
}

// A switch that fails says why, and the stored theme is the new one; the
// silent abort is no failure of the switch and reaches the caller.
TEST_F(StyleManagerTest, AFailedSwitchSaysWhyAndTheSilentAbortGoesOn) {
    TKelAppStyler app;
    ASSERT_EQ(SetStyleManager(&app), 0);
    ThrowingThemed themed;
    themed.raise = [] {};
    themed.subscription.Subscribe();
    themed.raise = [] { throw std::runtime_error("no room for the colours"); };
    QString why;
    EXPECT_EQ(SetKelTheme(ktDark, &why), 3);
    EXPECT_EQ(why, QStringLiteral("no room for the colours"));
    EKelTheme theme{};
    ASSERT_EQ(GetCurrentKelTheme(theme), 0);
    EXPECT_EQ(theme, ktDark);
    themed.raise = [] { throw EAbort(); };
    EXPECT_THROW((void)SetKelTheme(ktLight, &why), EAbort);
    themed.raise = [] {};
    themed.subscription.Unsubscribe();
    EXPECT_FALSE(themed.subscription.Subscribed());
    ResetStyleManager();
}

TEST_F(StyleManagerTest, ThemeSwitchStylesEverything) {
    QWidget form;
    auto* formStyler = new TKelFormStyler(&form);
    auto* panel = new TKelComponentBase(&form);
    auto* toggle = new TKelToggleButton(&form);
    Themed early, late;
    early.subscription.Subscribe();
    EXPECT_TRUE(early.subscription.Subscribed());
    EXPECT_TRUE(early.sets.empty());
    EXPECT_EQ(RegisterStyleSubscriber(formStyler), 0);

    TKelAppStyler app;
    EXPECT_EQ(SetStyleManager(&app), 0);
    EXPECT_EQ(formStyler->AppStyle(), &app);
    EXPECT_EQ(RegisterStyleSubscriber(panel), 0);
    EXPECT_EQ(RegisterStyleSubscriber(toggle), 0);
    EXPECT_TRUE(early.sets.empty()); // told only at the next change of style
    EKelTheme theme{};
    EXPECT_EQ(GetCurrentKelTheme(theme), 0);
    EXPECT_EQ(int(theme), 1);

    EXPECT_EQ(SetKelTheme(EKelTheme(3)), 0);
    EXPECT_EQ(app.Style(), 19);
    ASSERT_EQ(early.sets.size(), 1u);
    EXPECT_EQ(early.sets[0].WindowColor, 0x464646);
    EXPECT_EQ(GetCurrentKelTheme(theme), 0);
    EXPECT_EQ(int(theme), 3);
    EXPECT_EQ(panel->Color(), 0x7B7B7B);
    EXPECT_EQ(toggle->ComponentStyle(), 19);
    EXPECT_EQ(form.palette().color(QPalette::Window), TColorToQColor(StyleLook(19).face));

    late.subscription.Subscribe();
    ASSERT_EQ(late.sets.size(), 1u); // the current set at once
    EXPECT_EQ(late.sets[0].WindowColor, 0x464646);

    EXPECT_EQ(SetKelTheme(ktLight), 0);
    EXPECT_EQ(app.Style(), 17);
    EXPECT_EQ(panel->Color(), 0xFFFFFF);
    SThemeColorSet set;
    EXPECT_EQ(GetThemeColorSet(set), 0);
    EXPECT_EQ(set.KeyUnitFontColor, 0x17A28D);
    EXPECT_EQ(set.Color20, 0xE5E5E5); // kept from style 19
    EXPECT_EQ(early.sets.size(), 2u);
    early.subscription.Unsubscribe();
    EXPECT_EQ(SetKelTheme(ktDark), 0);
    EXPECT_EQ(early.sets.size(), 2u);
    EXPECT_EQ(late.sets.size(), 3u);
}

TEST_F(StyleManagerTest, UnsupportedAndNull) {
    TKelMenuStyler menuStyler;
    QObject plain;
    EXPECT_EQ(RegisterStyleSubscriber(&menuStyler), 1);
    EXPECT_EQ(RegisterStyleSubscriber(&plain), 1);
    EXPECT_EQ(RegisterStyleSubscriber(static_cast<QObject*>(nullptr)), 1);
    EXPECT_EQ(UnregisterStyleSubscriber(&plain), 1);
    EXPECT_EQ(SetStyleManager(&plain), 1);
}

TEST_F(StyleManagerTest, MenusAndToolbars) {
    TKelPopupMenu popup;
    TKelMainMenu bar;
    TKelToolBar toolbar;
    EXPECT_EQ(RegisterStyleSubscriber(&popup), 0);
    EXPECT_EQ(RegisterStyleSubscriber(&bar), 0);
    EXPECT_EQ(RegisterStyleSubscriber(&toolbar), 0);
    EXPECT_EQ(popup.MenuStyler(), nullptr);
    TKelMenuStyler menuStyler;
    TKelToolBarStyler toolbarStyler;
    EXPECT_EQ(SetStyleManager(&menuStyler), 0);
    EXPECT_EQ(SetStyleManager(&toolbarStyler), 0);
    EXPECT_EQ(popup.MenuStyler(), &menuStyler);
    EXPECT_EQ(bar.MenuStyler(), &menuStyler);
    EXPECT_EQ(toolbar.ToolBarStyler(), &toolbarStyler);
    EXPECT_EQ(toolbarStyler.AdvMenuStyler(), &menuStyler);
    // A popup menu keeps its styler when it leaves; a main menu is detached.
    EXPECT_EQ(UnregisterStyleSubscriber(&popup), 0);
    EXPECT_EQ(UnregisterStyleSubscriber(&bar), 0);
    EXPECT_EQ(popup.MenuStyler(), &menuStyler);
    EXPECT_EQ(bar.MenuStyler(), nullptr);
    TKelPopupMenu later;
    EXPECT_EQ(RegisterStyleSubscriber(&later), 0);
    EXPECT_EQ(later.MenuStyler(), &menuStyler);
}

TEST_F(StyleManagerTest, RegisteredTwiceUnregisteredOnceAndDestroyed) {
    TKelAppStyler app;
    SetStyleManager(&app);
    TKelShader kept;
    {
        TKelShader twice;
        EXPECT_EQ(RegisterStyleSubscriber(&twice), 0);
        EXPECT_EQ(RegisterStyleSubscriber(&twice), 0);
        EXPECT_EQ(UnregisterStyleSubscriber(&twice), 0);
        EXPECT_EQ(SetKelTheme(ktDark), 0);
        EXPECT_EQ(twice.Color(), 0xEDE4D9); // styled at registration (style 13) only
        auto* destroyed = new TKelShader;
        RegisterStyleSubscriber(destroyed);
        delete destroyed; // drops out of the list by itself
    }
    RegisterStyleSubscriber(&kept);
    EXPECT_EQ(SetKelTheme(ktLight), 0);
    EXPECT_EQ(kept.Color(), 0xFFFFFF);
}

// A follower of the colour set that ends without leaving the manager is
// not reached at the next change of style (before, the manager called the
// freed object); one subscribed twice is told once, and the others are told
// as before. The subscription leaves while the set goes round, too: a
// receiver that deletes another is not followed by a call to it.
TEST_F(StyleManagerTest, AFollowerThatEndsWithoutLeavingIsNotReachedAgain) {
    TKelAppStyler app;
    ASSERT_EQ(SetStyleManager(&app), 0);
    int keptTold = 0, goneTold = 0;
    CountingThemed kept(keptTold);
    kept.subscription.Subscribe();
    kept.subscription.Subscribe();
    auto gone = std::make_unique<CountingThemed>(goneTold);
    gone->subscription.Subscribe();
    EXPECT_EQ(keptTold, 1); // the set at once, once
    EXPECT_EQ(goneTold, 1);
    gone.reset();
    EXPECT_EQ(SetKelTheme(ktLight), 0);
    EXPECT_EQ(keptTold, 2);
    EXPECT_EQ(goneTold, 1);

    // A receiver that ends another while the set goes round.
    int victimTold = 0;
    auto victim = std::make_unique<CountingThemed>(victimTold);
    struct Ender : CThemedObjectInterface {
        std::unique_ptr<CountingThemed>* victim = nullptr;
        void SetColorSet(SThemeColorSet) override {
            if (victim)
                victim->reset();
        }
        CThemeSubscription subscription{*this};
    } ender;
    ender.subscription.Subscribe();
    victim->subscription.Subscribe();
    ender.victim = &victim;
    victimTold = 0;
    EXPECT_EQ(SetKelTheme(ktDark), 0);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(victimTold, 0);
    EXPECT_EQ(keptTold, 3);
}
