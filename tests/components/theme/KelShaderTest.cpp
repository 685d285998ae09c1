/*
 * Pins the colour rules of TKelShader by setting properties and reading back the colours derived
 * from them. The first tests cover the constructed values and how main, second and disable colours
 * feed the four gradient ends; the next cover the colours a shader type or a numbered style
 * produces. The last ones check the style's reach into child shaders, the painted pixels and the
 * callbacks. Several setters work from the colours already stored, so the order of calls within a
 * test is part of what it checks.
 */
#include "theme/KelShader.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Field order matters: the tests fill this by position, first half of the gradient and then the
// mirrored half.
struct GradientColours {
    TColor from, to, fromMirror, toMirror;
};
void ExpectGradient(const TKelShader& s, GradientColours g) {
    EXPECT_EQ(s.FromColor(), g.from);
    EXPECT_EQ(s.ToColor(), g.to);
    EXPECT_EQ(s.FromColorMirror(), g.fromMirror);
    EXPECT_EQ(s.ToColorMirror(), g.toMirror);
}

} // namespace

TEST(KelShader, ConstructedColours) {
    TKelShader s;
    EXPECT_EQ(s.Color(), 0xF2E9E6);
    EXPECT_EQ(s.DisableColor(), 0xF2E9E6);
    EXPECT_EQ(s.SecondColor(), clNone);
    EXPECT_EQ(s.NotValidatedColor(), 0xD9F9FD);
    EXPECT_EQ(s.ErrorColor(), 0x757BFB);
    EXPECT_EQ(s.BorderColor(), 0xD0BB9B);
    EXPECT_EQ(s.Type(), stControl);
    ExpectGradient(s, {0xF2E9E6, 0xF2E9E6, 0xF2E9E6, 0xF2E9E6});
}

// One shader is carried through all the steps, so each expectation depends on the calls before it.
// With a second colour set, the first half runs main to second and the mirrored half second to
// main.
TEST(KelShader, ColourDerivation) {
    TKelShader s;
    s.SetSecondColor(0x102030);
    ExpectGradient(s, {0xF2E9E6, 0x102030, 0x102030, 0xF2E9E6});
    // Setting the main colour also overwrites the disable colour, but leaves the second colour at
    // 0x102030.
    s.SetMainColor(0x404040);
    EXPECT_EQ(s.DisableColor(), 0x404040);
    ExpectGradient(s, {0x404040, 0x102030, 0x102030, 0x404040});
    s.SetDisableColor(0x111111); // flat at once, even while enabled
    ExpectGradient(s, {0x111111, 0x111111, 0x111111, 0x111111});
    // Not a no-op on an enabled shader: the gradient is worked out again, which brings back
    // 0x404040 and 0x102030 after the flat 0x111111.
    s.SetEnabled(true);
    ExpectGradient(s, {0x404040, 0x102030, 0x102030, 0x404040});
    s.SetEnabled(false);
    ExpectGradient(s, {0x111111, 0x111111, 0x111111, 0x111111});
    s.SetEnabled(true);
    // clNone means no second colour, so all four ends fall back to the main colour. The shader is
    // enabled first because the disabled state would show 0x111111 instead.
    s.SetSecondColor(clNone);
    ExpectGradient(s, {0x404040, 0x404040, 0x404040, 0x404040});
}

TEST(KelShader, ShaderTypes) {
    struct Row {
        EShaderType type;
        TColor color, second, border;
    };
    // From main colour 100,100,100 (0x646464).
    const Row rows[] = {
        {stPanel, 0x6E6E6E, 0x6E6E6E, 0x5D5D5D},   // 110, border 110*0.85=93
        {stCaption, 0x5F5F5F, 0x555555, 0x505050}, // 95 and 85; border 95*0.85=80
        {stControl, 0x646464, 0x646464, 0x555555}, // flat; border 85
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        TKelShader s;
        // The main colour goes in before the type, since the type derives its colours from the one
        // stored at that moment. Fractions are cut off: 110*0.85 is 93.5 and gives 93 (0x5D).
        s.SetMainColor(0x646464);
        s.SetShaderType(r.type);
        EXPECT_EQ(s.Color(), r.color);
        EXPECT_EQ(s.SecondColor(), r.second);
        EXPECT_EQ(s.BorderColor(), r.border);
    }
    // The scroll type derives nothing here: the main colour stays as set and the border keeps its
    // constructed value.
    TKelShader scroll;
    scroll.SetMainColor(0x646464);
    scroll.SetShaderType(stScroll);
    EXPECT_EQ(scroll.Color(), 0x646464);
    EXPECT_EQ(scroll.BorderColor(), 0xD0BB9B);
}

TEST(KelShader, PanelTwiceBrightensTwice) {
    TKelShader s;
    s.SetMainColor(0x646464);
    s.SetShaderType(stPanel);
    s.SetShaderType(stPanel);
    EXPECT_EQ(s.Color(), 0x797979); // 100 -> 110 -> 121
}

TEST(KelShader, StyleTable) {
    struct Row {
        int style;
        TColor main, scrollMain, scrollFrame, notValidated, error;
    };
    // A cell of keep means the style leaves that colour alone, so the check falls back to the
    // value held before: 0x123456 for main colours, 0xD0BB9B for the scroll border, nv0 and er0
    // for the other two.
    const TColor nv0 = 0xD9F9FD, er0 = 0x757BFB, keep = -1;
    const Row rows[] = {
        {0, 0xE8B896, 0x6FD6FE, 0x42AEFE, 0xC2EEFF, 0x757BFB},
        {1, 0xBDA3A5, 0x6FD6FE, 0x42AEFE, keep, keep},
        {2, 0x9BCABD, 0x6FD6FE, 0x42AEFE, keep, keep},
        {3, 0xD5DBDE, 0xBA9285, clGray, keep, keep},
        {4, 0xF2E2D1, 0x6FD6FE, 0x42AEFE, 0xEBFDFF, 0x757BFB},
        {5, 0xDAD5CE, 0x6FD6FE, 0x42AEFE, keep, keep},
        {6, clBtnFace, 0xDBCDBF, 0xFF9933, 0x71D6FB, 0x757BFB},
        {7, 0xE3F0F2, 0x6FD6FE, 0x42AEFE, keep, keep},
        {8, keep, keep, keep, keep, keep},
        {9, 0xEEEAE3, 0x6FD6FE, 0x42AEFE, keep, keep},
        {10, 0xFCF2DD, 0xF6D699, 0xFEDF9A, keep, keep},
        {11, 0xFCDFC7, 0xFCE8D7, 0xCEA27D, 0xFCEBDC, 0x757BFB},
        {12, clBtnFace, 0xFF9933, clGray, keep, keep},
        {13, 0xEDE4D9, 0x6FD6FE, 0x42AEFE, 0x71D6FB, 0x757BFB},
        {14, 0xF0E9E4, 0x71D6FB, 0x3DA9ED, 0xD9F9FD, 0x757BFB},
        {15, 0x979797, 0x71D6FB, 0x3DA9ED, 0x71D6FB, 0x757BFB},
        {16, 0xF7F6F5, 0xF7E0C9, 0xE4A262, keep, keep},
        {17, clWhite, 0x79DFD1, 0x257D70, 0xFCF0E4, 0x757BFB},
        {18, 0xFAFAFA, 0xF7E0C9, 0xE4A262, keep, keep},
        // The dark theme's grey: its panels hold 3:1 under the light text.
        {19, 0x7B7B7B, 0xF7E0C9, 0xE4A262, 0xFCF0E4, 0x757BFB},
        {20, keep, keep, keep, keep, keep},
        {21, clWhite, 0xE3BDA3, 0xAF927E, keep, keep},
        {22, 0xB2B2B2, 0xE3BDA3, 0xAF927E, keep, keep},
        {23, 0x363636, 0x444444, 0x2D2D2D, keep, keep},
        {24, keep, keep, keep, keep, keep},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        TKelShader control;
        // This colour occurs nowhere in the table, so a kept main colour can't be mistaken for one
        // the style set.
        control.SetMainColor(0x123456);
        int styleEvents = 0;
        control.OnChangeStyleEvent = [&](QObject* sender) {
            EXPECT_EQ(sender, nullptr);
            ++styleEvents;
        };
        control.SetComponentStyle(r.style);
        const TColor main = r.main == keep ? 0x123456 : r.main;
        EXPECT_EQ(control.Color(), main);
        EXPECT_EQ(control.DisableColor(), main);
        EXPECT_EQ(control.BorderColor(), BrightColor(main, -15));
        EXPECT_EQ(control.NotValidatedColor(), r.notValidated == keep ? nv0 : r.notValidated);
        EXPECT_EQ(control.ErrorColor(), r.error == keep ? er0 : r.error);
        // Exactly one event per call, even for styles such as 8 that keep every colour.
        EXPECT_EQ(styleEvents, 1);

        TKelShader scroll;
        // The type must be set before the style, which picks its colours by it: style 3 gives a
        // control 0xD5DBDE but a scroll shader 0xBA9285 with a clGray border.
        scroll.SetShaderType(stScroll);
        scroll.SetMainColor(0x123456);
        scroll.SetComponentStyle(r.style);
        EXPECT_EQ(scroll.Color(), r.scrollMain == keep ? 0x123456 : r.scrollMain);
        EXPECT_EQ(scroll.BorderColor(), r.scrollFrame == keep ? 0xD0BB9B : r.scrollFrame);
    }
}

TEST(KelShader, StyleCascadesToNestedPanels) {
    TKelShader outer;
    auto* inner = new TKelShader(&outer);
    auto* innermost = new TKelShader(inner);
    // Only the outermost shader is styled, so the innermost can get its colour only if the style
    // is passed down through both levels.
    outer.SetComponentStyle(23);
    EXPECT_EQ(inner->Color(), 0x363636);
    EXPECT_EQ(innermost->Color(), 0x363636);
}

TEST(KelShader, TopRowIsFromColour) {
    TKelShader s;
    s.resize(40, 30);
    s.SetMainColor(0x204060);
    s.SetSecondColor(0xA0C0E0);
    const QImage img = s.grab().toImage();
    EXPECT_EQ(img.pixelColor(20, 0), TColorToQColor(s.FromColor()));
    // Row 29 is the last of 30. The mirrored half ends on the main colour, so the top and bottom
    // edges are both expected to be 0x204060.
    EXPECT_EQ(img.pixelColor(20, 29), TColorToQColor(s.ToColorMirror()));
}

TEST(KelShader, VisibleAndEnableEvents) {
    TKelShader parent;
    auto* s = new TKelShader(&parent);
    std::vector<std::pair<std::string, bool>> log;
    s->OnVisibleEvent = [&](QWidget* w, bool st) {
        EXPECT_EQ(w, s);
        log.emplace_back("visible", st);
    };
    s->OnEnableEvent = [&](QWidget*, bool st) { log.emplace_back("enabled", st); };
    // The parent is never shown, so these events follow the hide and show calls themselves, not
    // whether the widget is really on screen.
    s->hide();
    s->show();
    s->SetEnabled(false);
    s->SetEnabled(true);
    const std::vector<std::pair<std::string, bool>> expected{
        {"visible", false}, {"visible", true}, {"enabled", false}, {"enabled", true}};
    // Both callbacks write to one log, so this checks the order across them and that no call
    // reports twice.
    EXPECT_EQ(log, expected);
}
