/*
 * Exercises the common base of the controls through a small subclass that records which hooks were
 * called. Geometry tests compute the expected heights from font metrics again, so they hold for
 * whatever font the machine has; the caption test builds its own fonts to get exact pixel widths.
 * Mouse, focus and clipboard tests feed events or handler calls in and read the recorded steps and
 * callback counts. The last tests host one control inside another and follow parent, geometry and
 * colours through adding, removing and deleting.
 */
#include "controls/KelComponentBase.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include "MouseInput.h"
#include "TestFont.h"

#include <map>
#include <string>

namespace {

// Records the hooks the base calls.
class Probe : public TKelComponentBase {
public:
    using TKelComponentBase::TKelComponentBase;
    // Keeps the step values in order of arrival, so a test can compare a whole drag with one
    // vector.
    std::vector<int> steps;
    int pastes = 0, clears = 0, copies = 0;
    void InternalOnStep(QObject*, int n, bool) override { steps.push_back(n); }
    void InternalOnWMPaste() override { ++pastes; }
    void InternalOnWMClear() override { ++clears; }
    void InternalOnWMCopy() override { ++copies; }
    // Digits pass and other characters don't, which makes "12a" a text the paste test can have
    // refused.
    bool IsValidChar(QChar c) override { return c.isDigit(); }
};

// Goes up to the next multiple of 5 and adds a full 5 when the height is one already: 16 gives 20,
// and so does 15.
int ExpectedLineHeight(const QFont& f) {
    return (QFontMetrics(f).height() + 5) / 5 * 5;
}
// Three quarters of the point size, cut to a whole number: 10 points give 7. The font has to be
// sized in points, as pointSize() is -1 for a font sized in pixels.
int ExpectedCaptionHeight(const QFont& f) {
    QFont small = f;
    small.setPointSize(int(f.pointSize() * 0.75));
    return QFontMetrics(small).height();
}

} // namespace

TEST(KelComponentBase, ArrangementHeightsFromFontMetrics) {
    Probe c;
    // The height of 10 is a throwaway value that auto height replaces.
    c.resize(200, 10);
    EXPECT_EQ(c.LineHeight(), ExpectedLineHeight(c.font()));
    EXPECT_EQ(c.CaptionHeight(), ExpectedCaptionHeight(c.font()));
    EXPECT_EQ(c.LineHeight() % 5, 0);
    c.SetAutoHeight(true);
    // A caption of blanks counts as none: its label is hidden and the height is one line plus the
    // two 4 px borders.
    c.SetCaption("  ");
    EXPECT_EQ(c.height(), 2 * 4 + c.LineHeight());
    EXPECT_EQ(c.GetMainControlTop(), 4);
    EXPECT_TRUE(c.GetCaptionLabel()->isHidden());
    c.SetCaption(QStringLiteral("Частота"));
    // The caption adds its own height and a 5 px gap; the main control moves down by the same
    // amount.
    EXPECT_EQ(c.height(), c.CaptionHeight() + c.LineHeight() + 2 * 4 + 5);
    EXPECT_EQ(c.GetMainControlTop(), c.CaptionHeight() + 4 + 5);
    EXPECT_FALSE(c.GetCaptionLabel()->isHidden());
    // The caption text is still set here, yet the height falls back to that of a control without
    // one.
    c.HideCaption(true);
    EXPECT_EQ(c.height(), 2 * 4 + c.LineHeight());
}

TEST(KelComponentBase, HeightChangeEvent) {
    Probe c;
    c.resize(200, 10);
    int changes = 0;
    c.OnHeightChange = [&](QObject* s) {
        EXPECT_EQ(s, &c);
        ++changes;
    };
    c.SetAutoHeight(true);
    c.SetCaption("A");
    // The height depends on whether there is a caption and not on its letters, so going from "A"
    // to "B" adds no report to the one expected.
    c.SetCaption("B");
    EXPECT_EQ(changes, 1);
}

// The caption is fitted in fonts whose widths are known beforehand: at 20 px
// every glyph advances 10 px, and in the second font 'A' advances nothing.
// The label is the control's width less the two 4 px borders.
TEST(KelComponentBase, LongCaptionIsShortened) {
    // Advances are in font units: 500 comes to 10 px at 20 px, so the em is 1000 units. The range
    // from space to Z takes in the full stop, so the ellipsis has a known width too.
    std::map<char16_t, int> advances;
    for (char16_t c = u' '; c <= u'Z'; ++c)
        advances[c] = 500;
    std::map<char16_t, int> zeroA = advances;
    zeroA[u'A'] = 0;
    // Application fonts are registered for the whole process under their family name, so the two
    // fonts need different names. Hinting and font merging are switched off because either could
    // change the advances the expected texts are worked out from.
    const auto load = [](const std::string& family, const std::map<char16_t, int>& widths) {
        const int id = QFontDatabase::addApplicationFontFromData(
            QByteArray::fromStdString(p9ktest::BuildTestFont(family, widths)));
        EXPECT_NE(id, -1) << family;
        QFont font(QString::fromStdString(family));
        font.setPixelSize(20);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setStyleStrategy(QFont::NoFontMerging);
        return font;
    };
    const QFont tens = load("P9K Fit Tens", advances);
    const QFont noA = load("P9K Fit Zero A", zeroA);
    // Checks the fonts themselves first; if a substitute were used, the table below would fail for
    // reasons unrelated to the fitting.
    ASSERT_EQ(QFontMetrics(tens).horizontalAdvance(QStringLiteral("ABC")), 30);
    ASSERT_EQ(QFontMetrics(noA).horizontalAdvance(QLatin1Char('A')), 0);
    const QString text = QStringLiteral("ABCDEFGHIJKLMNOPQRST"); // 200 px; 190 px without 'A'
    struct Row {
        const QFont* font;
        int width;
        QString expected;
    };
    // At 207 the label has 199 px, room for 19 glyphs: 16 letters and three dots. In the second
    // font the first letter takes no width, and a caption that has to be cut comes out as the bare
    // dots: 197 leaves 189 px, one short of the 190 needed.
    const Row rows[] = {
        {&tens, 80, QStringLiteral("ABCD...")}, // 72 px: 7 glyphs, 3 of them the ellipsis
        {&tens, 60, QStringLiteral("AB...")},
        {&tens, 50, QStringLiteral("A...")},
        {&tens, 46, QStringLiteral("...")}, // 38 px: 3 glyphs, no room for a letter
        {&tens, 38, QStringLiteral("...")},
        {&tens, 207, QStringLiteral("ABCDEFGHIJKLMNOP...")},
        {&tens, 208, text}, // exactly wide enough
        {&noA, 80, QStringLiteral("...")},
        {&noA, 197, QStringLiteral("...")},
        {&noA, 198, text},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.font->family().toStdString() + " " + std::to_string(r.width));
        Probe c;
        c.SetCaption(text);
        c.show(); // size changes reach a shown control at once
        // The font goes onto the label before the resize, so the fitting that follows the new size
        // measures with it.
        c.GetCaptionLabel()->setFont(*r.font);
        c.resize(r.width, 40);
        EXPECT_EQ(c.GetCaptionLabel()->width(), r.width - 8);
        EXPECT_EQ(c.GetCaptionLabel()->text(), r.expected);
    }
}

TEST(KelComponentBase, DragSteps) {
    struct Row {
        std::vector<int> moves;
        std::vector<int> steps;
    };
    // The press is at y = 30 and a step needs more than 10 px of travel. Moving down gives -1 and
    // moving up gives 1. A long move isn't split up: 40 px in one event is one step, while 41 and
    // then 52 are two moves of 11 px and give two.
    const Row rows[] = {
        {{40}, {}},   // 10 px: no step
        {{41}, {-1}}, // 11 px down: one step down
        {{19}, {1}},  // 11 px up
        {{70}, {-1}}, // one move of 40 px: one step
        {{41, 52}, {-1, -1}},
    };
    for (const Row& r : rows) {
        Probe c;
        c.resize(100, 60);
        int validations = 0;
        c.OnValidate = [&](QObject*) { ++validations; };
        testinput::SendMouse(&c, QEvent::MouseButtonPress, {10, 30});
        for (int y : r.moves)
            testinput::SendMouse(&c, QEvent::MouseMove, {10, y});
        EXPECT_EQ(c.steps, r.steps);
        // The shifted flag tells a drag that stepped from a mere press; it is set after the first
        // step and cleared by the release.
        EXPECT_EQ(c.GetMouseShifted(), !r.steps.empty());
        // Releases where the last move ended, so a row needs at least one move: back() on an empty
        // vector is undefined.
        testinput::SendMouse(&c, QEvent::MouseButtonRelease, {10, r.moves.back()});
        // One validation stands for the whole drag, however many steps it made.
        EXPECT_EQ(validations, r.steps.empty() ? 0 : 1);
        EXPECT_FALSE(c.GetMouseShifted());
    }
}

TEST(KelComponentBase, ClickNeedsReleaseInsideWithLeftButton) {
    struct Row {
        QPoint release;
        Qt::MouseButton button;
        int clicks;
    };
    // The control is 100 by 40 and the limits are inclusive: a release at (100, 40) still clicks
    // although the last pixel is (99, 39), while x = 101 or y = -1 doesn't.
    const Row rows[] = {{{50, 20}, Qt::LeftButton, 1},
                        {{100, 40}, Qt::LeftButton, 1},
                        {{101, 20}, Qt::LeftButton, 0},
                        {{50, -1}, Qt::LeftButton, 0},
                        {{50, 20}, Qt::RightButton, 0}};
    for (const Row& r : rows) {
        Probe c;
        c.resize(100, 40);
        int clicks = 0;
        c.OnClick = [&](QObject* s) {
            EXPECT_EQ(s, &c);
            ++clicks;
        };
        // The same button is used for press and release, so the last row is a complete right click
        // that still reports nothing.
        testinput::SendMouse(&c, QEvent::MouseButtonPress, {50, 20}, r.button);
        testinput::SendMouse(&c, QEvent::MouseButtonRelease, r.release, r.button);
        EXPECT_EQ(clicks, r.clicks) << r.release.x() << "," << r.release.y();
    }
}

TEST(KelComponentBase, DisabledIgnoresMouse) {
    Probe c;
    c.resize(100, 40);
    int clicks = 0;
    c.OnClick = [&](QObject*) { ++clicks; };
    c.SetEnabled(false);
    testinput::SendMouse(&c, QEvent::MouseButtonPress, {50, 20});
    testinput::SendMouse(&c, QEvent::MouseButtonRelease, {50, 20});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(c.GetEnabled());
}

namespace {
// Renders the whole control on each call, so the result reflects its state at that moment.
// Coordinates are image pixels, which match widget pixels at a device pixel ratio of 1.
QColor Pixel(TKelComponentBase& c, int x, int y) {
    return c.grab().toImage().pixelColor(x, y);
}
} // namespace

TEST(KelComponentBase, ErrorMarkerSize) {
    // The two heights sit on either side of the size change. Pixel (119, 8) is in the last column
    // and belongs to the marker at both; (102, 17) is reached from a height of 46 on.
    for (int h : {45, 46}) {
        Probe c;
        c.resize(120, h);
        c.SetComponentState(csError);
        const QColor err = TColorToQColor(c.ErrorColor());
        EXPECT_EQ(Pixel(c, 119, 8), err) << h;
        EXPECT_EQ(Pixel(c, 102, 17) == err, h >= 46) << h;
        c.SetComponentState(csNormal);
        EXPECT_NE(Pixel(c, 119, 8), err);
    }
}

TEST(KelComponentBase, ValidationFrame) {
    struct Row {
        EComponentState state;
        bool drawBorder;
        TColor border;
        QColor expectedAt2; // pixel (2, 20): inside a 4-px frame only
    };
    Probe probe;
    const QColor face = TColorToQColor(probe.Color());
    // The thick frame needs three things at once: a state other than normal, border drawing
    // switched on and a border colour that isn't clNone. The last three rows take away one of them
    // each and expect the plain face colour.
    const Row rows[] = {
        {csNotValidated, true, 0xD0BB9B, TColorToQColor(probe.NotValidatedColor())},
        {csError, true, 0xD0BB9B, TColorToQColor(probe.ErrorColor())},
        {csNormal, true, 0xD0BB9B, face},
        {csError, false, 0xD0BB9B, face},
        {csError, true, clNone, face},
    };
    for (const Row& r : rows) {
        Probe c;
        c.resize(120, 40);
        c.SetDrawBorder(r.drawBorder);
        // The qualified name calls the shader's own setter, whatever the derived class declares
        // under that name.
        c.TKelShader::SetBorderColor(r.border);
        c.SetComponentState(r.state);
        EXPECT_EQ(Pixel(c, 1, 20), r.expectedAt2) << r.state;
        // No marker in the not-validated state.
        if (r.state == csNotValidated) {
            EXPECT_NE(Pixel(c, 115, 5), TColorToQColor(c.ErrorColor()));
        }
    }
}

TEST(KelComponentBase, FocusDarkensFrame) {
    Probe c;
    c.SetBorderColor(0x646464);
    c.WMSetFocus();
    // Focus takes 20 from each channel, 0x64 to 0x50, and losing it brings the saved colour back.
    // A disabled control keeps its colour when focus arrives.
    EXPECT_EQ(c.BorderColor(), 0x505050);
    c.WMKillFocus();
    EXPECT_EQ(c.BorderColor(), 0x646464);
    c.SetEnabled(false);
    c.WMSetFocus();
    EXPECT_EQ(c.BorderColor(), 0x646464);
}

TEST(KelComponentBase, ClipboardRouting) {
    // The clipboard is shared by the whole process, so the test sets the text itself before each
    // paste it checks.
    QGuiApplication::clipboard()->setText("123");
    Probe c;
    int validations = 0;
    c.OnValidate = [&](QObject*) { ++validations; };
    c.WMPaste();
    EXPECT_EQ(c.pastes, 1);
    EXPECT_EQ(validations, 1);
    QGuiApplication::clipboard()->setText("12a");
    c.WMPaste(); // refused character: dropped whole
    EXPECT_EQ(c.pastes, 1);
    // Read-only stops paste and clear before their hooks but lets copy through. "7" would pass the
    // character check, so the unchanged paste count is due to read-only alone.
    c.SetReadOnly(true);
    QGuiApplication::clipboard()->setText("7");
    c.WMPaste();
    c.WMClear();
    c.WMCopy();
    EXPECT_EQ(c.pastes, 1);
    EXPECT_EQ(c.clears, 0);
    EXPECT_EQ(c.copies, 1);
    EXPECT_EQ(validations, 1);
}

TEST(KelComponentBase, HostedChild) {
    QWidget form;
    auto* host = new Probe(&form);
    host->setGeometry(10, 10, 200, 40);
    auto* child = new Probe(&form);
    EXPECT_TRUE(host->AddChild(child));
    EXPECT_TRUE(child->IsChild());
    EXPECT_EQ(child->parentWidget(), host);
    EXPECT_EQ(child->BorderColor(), clNone);
    EXPECT_EQ(child->GetChildRectWidth(), 100);
    // The child takes the right half of the 200 px host, 1 px in from its edges. This QRect
    // constructor takes inclusive corners, so the size is 98 by 38.
    EXPECT_EQ(child->geometry(), QRect(QPoint(101, 1), QPoint(198, 38)));
    EXPECT_FALSE(host->AddChild(child)); // already a child
    // A control hosted elsewhere is refused by a second host as well, so it has at most one host
    // at a time.
    auto* other = new Probe(&form);
    EXPECT_FALSE(other->AddChild(child));
    // A disabled host keeps its enabled look while it hosts a control.
    host->SetEnabled(false);
    EXPECT_EQ(host->FromColor(), host->Color());
    EXPECT_EQ(host->RemoveChild(), child);
    EXPECT_FALSE(child->IsChild());
    EXPECT_EQ(child->parentWidget(), &form);
    // The child returns to the host's parent at the host's position plus 4 in both directions,
    // with the host's size of 200 by 40.
    EXPECT_EQ(child->geometry(), QRect(14, 14, 200, 40));
    // The host has been disabled since before the removal; its disabled colour shows once the
    // child is gone.
    EXPECT_EQ(host->FromColor(), host->DisableColor());
    EXPECT_EQ(host->RemoveChild(), nullptr);
}

TEST(KelComponentBase, AHostedControlDeletedLeavesNoChildBehind) {
    QWidget form;
    auto* host = new Probe(&form);
    host->setGeometry(10, 10, 200, 40);
    auto* child = new Probe(&form);
    ASSERT_TRUE(host->AddChild(child));
    // Deleting the child directly, without RemoveChild, has to clear the host's pointer too, or
    // the calls below would touch a dead object.
    delete child;
    EXPECT_FALSE(host->HasChild());
    EXPECT_EQ(host->GetChild(), nullptr);
    EXPECT_EQ(host->RemoveChild(), nullptr);
    // The host hosts another one and goes with its form as usual.
    auto* next = new Probe(&form);
    EXPECT_TRUE(host->AddChild(next));
    EXPECT_EQ(host->GetChild(), next);
}

TEST(KelComponentBase, RestyleUpdatesSavedFrameColour) {
    Probe c;
    c.SetComponentStyle(23);
    // One focus round trip after a restyle must end in the new style's frame colour. A colour
    // saved before the restyle would come back here instead.
    c.WMSetFocus();
    c.WMKillFocus();
    EXPECT_EQ(c.BorderColor(), BrightColor(0x363636, -15));
}
