// Theme services and the themed standard buttons: the version answers, one
// part drawn, the glyph-and-caption layout, the states each button paints
// in (through a recording theme layer) and the two-caption button.
#include "Contrast.h"
#include "buttons/KelButton.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "themed/KelAutoButton.h"
#include "themed/KelBitBtn.h"
#include "themed/KelSpeedButton.h"
#include "themed/PaintRoutine.h"
#include "themed/ThemeServices.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTest>
#include <gtest/gtest.h>
#include "FakeThemeLayer.h"
#include "MouseInput.h"

namespace {

// Sends the enter event straight to the widget, so the hot state does not depend on where the real
// pointer is. sendEvent returns only after the widget has handled it, so a repaint right
// afterwards already shows the new state.
void Enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Sends one half of a key stroke, so a test can look at the widget while the key is held. Space
// carries its text, other keys an empty one, and autoRepeat marks the press as a repeat of a key
// already down.
void Key(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "", autoRepeat);
    QApplication::sendEvent(w, &e);
}

// A shown, active window holding one widget.
struct Window {
    // Owns the widgets that the tests create with new and this parent, so none of them is deleted
    // by hand.
    QWidget form;
    Window() { form.resize(300, 200); }
    void Show() {
        form.show();
        form.activateWindow();
        // A failed wait is recorded but does not end the test. Tests that depend on the keyboard
        // focus therefore assert hasFocus() themselves before they go on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

} // namespace

TEST(ThemeServices, VersionAnswersAndParts) {
    EXPECT_EQ(GetWindowsVersion(), 0x60002u);
    EXPECT_TRUE(IsWinXPOrLater());
    EXPECT_FALSE(IsVistaOrSeven());
    EXPECT_FALSE(IsAeroActive());
    // Constructing the fake is enough: the DrawThemePart calls below are recorded in it without
    // further set-up.
    FakeThemeLayer fake;
    QPixmap pm(20, 20);
    QPainter p(&pm);
    // An empty class name is refused before the theme layer is asked, which the empty call list on
    // the next line shows.
    EXPECT_EQ(DrawThemePart(p, 1, 1, "", QRect(0, 0, 20, 20)), kThemeE_FAIL);
    EXPECT_TRUE(fake.calls.empty());
    // A class name that is not empty but not a supported one gives the same failure code.
    EXPECT_EQ(DrawThemePart(p, 1, 1, "EDIT", QRect(0, 0, 20, 20)), kThemeE_FAIL);
    // Blanks around the class name and its letter case do not matter: " button " is accepted and
    // the call is then found under "BUTTON".
    EXPECT_EQ(DrawThemePart(p, 1, 2, " button ", QRect(0, 0, 20, 20)), kThemeS_OK);
    EXPECT_EQ(fake.Last("BUTTON").state, 2);
    // With the layer inactive the call fails for a part and state that have just succeeded, so
    // callers have to be ready for kThemeE_FAIL even with a valid class name.
    fake.active = false;
    EXPECT_FALSE(ThemesAvailable());
    EXPECT_EQ(DrawThemePart(p, 1, 2, "BUTTON", QRect(0, 0, 20, 20)), kThemeE_FAIL);
}

// Runs without the fake layer, so the real drawing is tested. Only the first element spells out
// std::tuple; it fixes the element type, and the braced ones after it are converted to that type.
TEST(ThemeServices, QStyleLayerDrawsTheKnownParts) {
    QPixmap pm(60, 30);
    for (auto [cls, part, state] :
         {std::tuple{"Button", 1, 5}, {"SCROLLBAR", 2, 1}, {"TAB", 1, 3}, {"TAB", 9, 0}}) {
        // Magenta serves as a marker: a pixel that still has it afterwards was not painted.
        pm.fill(Qt::magenta);
        QPainter p(&pm);
        EXPECT_EQ(DrawThemePart(p, part, state, cls, QRect(0, 0, 60, 30)), kThemeS_OK) << cls;
        // The painter has to finish before the pixmap is read back as an image.
        p.end();
        // The point (30, 15) is the middle of the 60x30 part, away from corners and borders that a
        // style may leave unpainted.
        EXPECT_NE(pm.toImage().pixelColor(30, 15), QColor(Qt::magenta)) << cls << " drew nothing";
    }
}

// The pane of a tall page control is drawn in horizontal bands: the pixels
// must stay those of the style's own frame, on every side, at any offset
// (also starting off a band's edge), under a clip, scaled, in both themes'
// colours.
TEST(ThemeServices, TabPaneSamePixelsAsTheStylesFrame) {
    // Indexed by the same number that is cast to ETabSide below, so the order must stay that of
    // the enum: top, bottom, left, right.
    const QTabBar::Shape shapes[] = {QTabBar::RoundedNorth, QTabBar::RoundedSouth, QTabBar::RoundedWest,
                                     QTabBar::RoundedEast};
    struct PaneCase {
        QRect rect;
        QRect clip; // empty: none
    };
    // The rectangles vary both the height and the starting row. In the clipped case the pane
    // covers rows 20 to 298 and the clip rows 90 to 239, so both its top and its bottom are cut
    // off. The last case starts at row -30, which the shift by 10 turns into -20, so its first 20
    // rows lie above the image.
    const PaneCase cases[] = {{QRect(0, 0, 900, 170), {}},   {QRect(3, 7, 230, 101), {}},
                              {QRect(0, 0, 60, 64), {}},     {QRect(0, 0, 60, 65), {}},
                              {QRect(5, 1, 200, 600), {}},   {QRect(0, 20, 420, 279), QRect(0, 90, 420, 150)},
                              {QRect(-4, -30, 300, 400), {}}};
    // Three combinations run: light and dark at scale 1, and light at scale 2. Each goes through
    // all four sides and every rectangle.
    for (auto [dark, scale] : {std::pair{false, 1}, {true, 1}, {false, 2}}) {
        QWidget owner;
        QPalette pal = owner.palette();
        // Window and Button get the same colour on the owner, and both drawings take their palette
        // from that owner, so a difference between the images cannot come from the colours handed
        // in.
        pal.setColor(QPalette::Window, dark ? QColor(0x464646) : QColor(0xFAFCFE));
        pal.setColor(QPalette::Button, pal.color(QPalette::Window));
        owner.setPalette(pal);
        for (int side = 0; side < 4; ++side) {
            for (const PaneCase& c : cases) {
                // Leaves a margin around the pane. With a width of 900 the image is 919 wide and
                // the pane covers columns 10 to 909, so 9 columns stay free on the right and 10 on
                // the left. Painting outside the pane then shows up in the comparison.
                QImage drawn((c.rect.right() + 20) * scale, (c.rect.bottom() + 20) * scale,
                             QImage::Format_ARGB32_Premultiplied);
                QImage expected(drawn.size(), drawn.format());
                // A new QImage holds undefined pixels. Filling both with the same opaque colour
                // makes the places the frame leaves alone compare equal.
                drawn.fill(0xFF7F3F1F);
                expected.fill(0xFF7F3F1F);
                {
                    // Each painter lives in its own block, so it has finished with its image
                    // before the two are compared.
                    QPainter p(&drawn);
                    p.scale(scale, scale);
                    p.translate(10, 10);
                    if (!c.clip.isEmpty())
                        p.setClipRect(c.clip);
                    EXPECT_EQ(DrawThemePart(p, 9, 0, "TAB", c.rect, &owner, ETabSide(side)), kThemeS_OK);
                }
                {
                    // Scale, shift and clip are repeated in the same order as for the first image;
                    // another order would move the pane.
                    QPainter p(&expected);
                    p.scale(scale, scale);
                    p.translate(10, 10);
                    if (!c.clip.isEmpty())
                        p.setClipRect(c.clip);
                    // The reference is drawn by the style in a single call with an option filled
                    // in by hand. No pixels are stored in the test, so it holds for whichever
                    // style the program runs with.
                    QStyleOptionTabWidgetFrame o;
                    o.rect = c.rect;
                    o.palette = owner.palette();
                    o.state = QStyle::State_Enabled | QStyle::State_Raised;
                    o.shape = shapes[side];
                    o.lineWidth = owner.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &owner);
                    owner.style()->drawPrimitive(QStyle::PE_FrameTabWidget, &o, &p, &owner);
                }
                // Compares every pixel, margins included. The message names the combination that
                // failed, since the two images themselves are not printed.
                EXPECT_TRUE(drawn == expected)
                    << "dark " << dark << ", scale " << scale << ", side " << side << ", pane "
                    << c.rect.width() << "x" << c.rect.height() << " at " << c.rect.x() << "," << c.rect.y();
            }
        }
    }
}

TEST(PaintRoutine, GlyphAndCaptionLayout) {
    struct Case {
        const char* name;
        // The side the glyph is on decides which edge the margin is counted from. For "bottom set"
        // with margin 3 and spacing 5 the glyph's top is 40 - 3 - 16 = 21 and the caption's top 21
        // - 5 - 13 = 3.
        TButtonLayout layout;
        // A value of -1 asks for the distance to be worked out from the free room; any other value
        // in the table is used as given.
        int margin, spacing;
        // The caption's size is passed in ready measured, so the expected numbers do not depend on
        // a font.
        QSize glyph, text;
        QRect client;
        // Added to both positions on top of the client's own corner. In "moved client" the glyph's
        // (18, 12) becomes (18 + 10 + 1, 12 + 5 + 1) = (29, 18).
        QPoint offset;
        // Mirrors the finished layout inside the client. The glyph at 18 goes to 100 - 18 - 16 =
        // 66, and the caption at 52 to 100 - 52 - 30 = 18.
        bool rtl;
        QPoint glyphAt;
        QRect textAt;
    };
    // A size of zero stands for a missing glyph or caption. It still gets a position: without a
    // caption the empty rectangle sits at 42 + 16 = 58, directly after the glyph, at height (40 +
    // 1) / 2 = 20.
    const QSize g(16, 16), t(30, 13), none(0, 0);
    const QRect c(0, 0, 100, 40);
    const Case cases[] = {
        // spacing = margin = (100 - 46) / 3 = 18; glyph y (40 - 16 + 1) / 2, text y (40 - 13 + 1) / 2
        {"left auto", blGlyphLeft, -1, -1, g, t, c, {}, false, {18, 12}, {52, 14, 30, 13}},
        // margin (100 - 50 + 1) / 2 = 25; glyph 100 - 25 - 16; text glyph - 4 - 30
        {"right spacing 4", blGlyphRight, -1, 4, g, t, c, {}, false, {59, 12}, {25, 14, 30, 13}},
        // spacing (40 - 18 - 13) / 2 = 4; x centred (100 - 16 + 1) / 2, (100 - 30 + 1) / 2
        {"top margin 2", blGlyphTop, 2, -1, g, t, c, {}, false, {42, 2}, {35, 22, 30, 13}},
        {"bottom set", blGlyphBottom, 3, 5, g, t, c, {}, false, {42, 21}, {35, 3, 30, 13}},
        // without a glyph the spacing is 0: margin (100 - 30 + 1) / 2
        {"no glyph", blGlyphLeft, -1, -1, none, t, c, {}, false, {35, 20}, {35, 14, 30, 13}},
        {"no caption", blGlyphLeft, -1, -1, g, none, c, {}, false, {42, 12}, {58, 20, 0, 0}},
        {"right to left", blGlyphLeft, -1, -1, g, t, c, {}, true, {66, 12}, {18, 14, 30, 13}},
        {"moved client",
         blGlyphLeft,
         -1,
         -1,
         g,
         t,
         QRect(10, 5, 100, 40),
         {1, 1},
         false,
         {29, 18},
         {63, 20, 30, 13}},
    };
    for (const Case& k : cases) {
        const SGlyphLayout at =
            LayoutGlyphAndCaption(k.layout, k.margin, k.spacing, k.glyph, k.text, k.client, k.offset, k.rtl);
        EXPECT_EQ(at.GlyphPos, k.glyphAt) << k.name;
        EXPECT_EQ(at.TextRect, k.textAt) << k.name;
    }
}

TEST(PaintRoutine, GlyphFrameTransparency) {
    // Two frames of 4x4 side by side. The format has no alpha channel, so transparency in the
    // result can only come from the colour rule.
    QImage strip(8, 4, QImage::Format_RGB32);
    strip.fill(Qt::green);               // bottom-left colour: transparent
    strip.setPixelColor(1, 1, Qt::red);  // frame 0
    strip.setPixelColor(5, 1, Qt::blue); // frame 1
    SGlyphSpec spec;
    spec.Glyph = QPixmap::fromImage(strip);
    spec.NumGlyphs = 2;
    const QImage frame1 = GlyphFrameImage(spec, 1).toImage();
    EXPECT_EQ(frame1.size(), QSize(4, 4));
    // Column 5 of the strip is column 1 of frame 1, because the frame starts at column 4.
    EXPECT_EQ(frame1.pixelColor(1, 1), QColor(Qt::blue));
    // This pixel was column 4, row 0 of the strip: green like the bottom-left one, and therefore
    // cleared.
    EXPECT_EQ(frame1.pixelColor(0, 0).alpha(), 0);
}

TEST(KelBitBtn, StatesThroughTheThemeLayer) {
    // Declared before the window so that it is destroyed after it, and the button never outlives
    // the layer it draws through.
    FakeThemeLayer fake;
    Window w;
    auto* b = new TKelBitBtn(&w.form);
    b->setText("Пуск");
    b->setGeometry(10, 10, 100, 30);
    // Only there to take the focus away from the button further down.
    auto* other = new QPushButton("x", &w.form);
    other->setGeometry(150, 10, 40, 30);
    w.Show();
    b->setFocus();
    ASSERT_TRUE(b->hasFocus());
    // repaint() paints before it returns, so Last() reads the state of this very paint; update()
    // would only queue one.
    b->repaint();
    EXPECT_EQ(fake.Last("BUTTON").state, 5); // focused: default look
    Enter(b);
    b->repaint();
    EXPECT_EQ(fake.Last("BUTTON").state, 2); // hot wins over focused
    Leave(b);

    // Space held: pressed until released; auto-repeat repaints nothing.
    Key(b, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(b->Pressed());
    QApplication::processEvents();
    b->repaint();
    EXPECT_EQ(fake.Last("BUTTON").state, 3);
    // Paints still queued from the key press are flushed before the count is taken. Otherwise they
    // would arrive later and look as if the auto-repeat had caused them.
    QApplication::processEvents();
    const size_t drawn = fake.calls.size();
    Key(b, QEvent::KeyPress, Qt::Key_Space, true);
    QApplication::processEvents();
    EXPECT_EQ(fake.calls.size(), drawn);
    EXPECT_TRUE(b->Pressed());
    Key(b, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(b->Pressed());

    // The focus moves first, so the last paint shows the disabled state of a button that is
    // neither focused, hot nor pressed.
    other->setFocus();
    b->setEnabled(false);
    b->repaint();
    EXPECT_EQ(fake.Last("BUTTON").state, 4);
}

TEST(KelBitBtn, ThemesOffPaintsClassicUnlessDrawAlways) {
    FakeThemeLayer fake;
    fake.active = false;
    Window w;
    auto* b = new TKelBitBtn(&w.form);
    b->setGeometry(10, 10, 100, 30);
    w.Show();
    b->repaint();
    // The count at the end covers the paints before and after this switch, so neither mode may
    // reach the theme layer while themes are off.
    b->SetDrawAlways(true);
    b->repaint();
    EXPECT_EQ(fake.Count("BUTTON"), 0); // the themed path draws nothing with themes off
}

TEST(KelBitBtn, MouseClickRaisesOnClickOnce) {
    Window w;
    auto* b = new TKelBitBtn(&w.form);
    b->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    b->OnClick = [&](QObject* s) {
        // The handler receives the button itself as the sender.
        EXPECT_EQ(s, b);
        ++clicks;
    };
    w.Show();
    testinput::SendMouse(b, QEvent::MouseButtonPress, {50, 15});
    // The press alone only changes the look; the click is counted once the release has arrived
    // inside the button.
    EXPECT_TRUE(b->Pressed());
    testinput::SendMouse(b, QEvent::MouseButtonRelease, {50, 15});
    EXPECT_FALSE(b->Pressed());
    EXPECT_EQ(clicks, 1);
}

// Enter on a focused bitmap button clicks that button, not the default
// button of its window (the package's own or a dialog's standard one).
TEST(KelBitBtn, EnterClicksTheFocusedButtonNotTheDefault) {
    // Runs four combinations, since a plain window and a QDialog handle their default button in
    // different ways, and Return and the keypad's Enter are two separate key codes.
    for (const bool dialog : {false, true})
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            SCOPED_TRACE(std::string(dialog ? "dialog" : "window") +
                         (key == Qt::Key_Enter ? " Enter" : " Return"));
            std::unique_ptr<QWidget> form(dialog ? new QDialog : new QWidget);
            form->resize(300, 100);
            int defaultClicks = 0, clicks = 0;
            if (dialog) {
                auto* ok = new QPushButton("OK", form.get());
                ok->setGeometry(10, 50, 80, 30);
                // A QDialog clicks its default button when an Enter press reaches it unhandled.
                // The bitmap button therefore has to take the key itself, or this counter goes up.
                ok->setDefault(true);
                QObject::connect(ok, &QPushButton::clicked, [&] { ++defaultClicks; });
            } else {
                auto* ok = new TKelButton(form.get());
                ok->setGeometry(10, 50, 80, 30);
                ok->SetDefault(true);
                ok->OnClick = [&](QObject*) { ++defaultClicks; };
            }
            auto* b = new TKelBitBtn(form.get());
            b->setText("Пуск");
            b->setGeometry(10, 10, 100, 30);
            b->OnClick = [&](QObject*) { ++clicks; };
            form->show();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            b->setFocus();
            ASSERT_TRUE(b->hasFocus());
            // Qt reports the keypad's Enter with KeypadModifier, so the modifier is sent along to
            // match a real key press.
            QTest::keyClick(b, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(clicks, 1);
            EXPECT_EQ(defaultClicks, 0);
            // keyClick sends a press and a release, and the button must not stay down after the
            // pair.
            EXPECT_FALSE(b->Pressed());
            // A dialog that had handled the key through its OK button could have closed, so
            // staying visible is part of the check.
            EXPECT_TRUE(form->isVisible());
        }
}

TEST(KelSpeedButton, FlatShowsItsFaceOnlyWhenHot) {
    struct Case {
        bool flat;
        int hotState; // theme state drawn with the mouse over it
    };
    // The fake is created anew for each case, so calls of the flat button cannot be counted for
    // the raised one.
    for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
        FakeThemeLayer fake;
        Window w;
        auto* b = new TKelSpeedButton(&w.form);
        b->SetFlat(c.flat);
        b->setGeometry(10, 10, 60, 30);
        w.Show();
        // Showing the window has already painted the button. Those calls are dropped so that the
        // count below is that of one repaint.
        fake.calls.clear();
        b->repaint();
        // At rest the flat button asks the theme for nothing at all, while the raised one draws
        // its face exactly once.
        EXPECT_EQ(fake.Count("BUTTON"), c.flat ? 0 : 1) << c.flat;
        Enter(b);
        b->repaint();
        EXPECT_EQ(fake.Last("BUTTON").state, c.hotState) << c.flat;
        testinput::SendMouse(b, QEvent::MouseButtonPress, {20, 15});
        b->repaint();
        EXPECT_EQ(fake.Last("BUTTON").state, 3) << c.flat;
        testinput::SendMouse(b, QEvent::MouseButtonRelease, {20, 15});
        // The mouse button is released and the pointer sent away before the last paint, so the
        // pressed state 3 can come from Down alone.
        b->SetDown(true);
        Leave(b);
        b->repaint();
        EXPECT_EQ(fake.Last("BUTTON").state, 3) << c.flat; // down
    }
}

TEST(KelSpeedButton, GlyphFramesByState) {
    Window w;
    auto* b = new TKelSpeedButton(&w.form);
    QPixmap strip(64, 16);
    strip.fill(Qt::gray);
    b->SetGlyph(strip);
    b->SetNumGlyphs(4);
    // The argument stays 0 in all four calls, so each change of frame comes from the button's own
    // properties.
    EXPECT_EQ(b->GlyphFrame(0), 0);
    b->SetDown(true);
    EXPECT_EQ(b->GlyphFrame(0), 2);
    // Joining a group changes the frame of a button that is already down: 2 without a group index,
    // 3 with one.
    b->SetGroupIndex(1);
    EXPECT_EQ(b->GlyphFrame(0), 3);
    // Being disabled wins over everything else: the button is still down and in a group, yet frame
    // 1 is chosen.
    b->setEnabled(false);
    EXPECT_EQ(b->GlyphFrame(0), 1);
}

// Buttons of one group index are exclusive whether they go down by the
// mouse or by Space; a down button of a group stays down when clicked
// again, and another group is left alone.
TEST(KelSpeedButton, GroupIsExclusiveByMouseAndSpace) {
    Window w;
    TKelSpeedButton* b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new TKelSpeedButton(&w.form);
        // The buttons start at 10, 80 and 150 and are 60 wide, so gaps of 10 pixels keep each
        // click on one button.
        b[i]->setGeometry(10 + 70 * i, 10, 60, 30);
        b[i]->SetGroupIndex(i < 2 ? 1 : 2);
    }
    w.Show();
    const auto downs = [&] { return std::vector<bool>{b[0]->Down(), b[1]->Down(), b[2]->Down()}; };
    // The button of the other group goes down first, so every later check also proves that group 1
    // leaves it alone.
    testinput::Click(b[2]);
    testinput::Click(b[0]);
    EXPECT_EQ(downs(), (std::vector<bool>{true, false, true}));
    testinput::Click(b[1]);
    EXPECT_EQ(downs(), (std::vector<bool>{false, true, true}));
    testinput::Click(b[1]);
    EXPECT_EQ(downs(), (std::vector<bool>{false, true, true}));
    // Space goes to the focused button. This one was put up by the click on its neighbour, so the
    // key has to do the whole exchange inside the group.
    b[0]->setFocus();
    ASSERT_TRUE(b[0]->hasFocus());
    QTest::keyClick(b[0], Qt::Key_Space);
    EXPECT_EQ(downs(), (std::vector<bool>{true, false, true}));
    // A second Space on the button that is down changes nothing, as with the repeated mouse click
    // above.
    QTest::keyClick(b[0], Qt::Key_Space);
    EXPECT_EQ(downs(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(b[0]->GetButtonState(), TKelSpeedButton::bsExclusive);
    EXPECT_EQ(b[1]->GetButtonState(), TKelSpeedButton::bsUp);
}

namespace {

// Pixels of `colour` (within a small distance) inside r.
int ColourPixels(const QImage& img, const QRect& r, const QColor& colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40)
                ++n;
        }
    return n;
}

} // namespace

TEST(KelAutoButton, FortyPixelsHighPlacesItsCaptions) {
    Window w;
    auto* b = new TKelAutoButton(&w.form);
    b->setGeometry(10, 10, 60, 40);
    w.Show();
    EXPECT_EQ(b->CaptionTop(), "Авто");
    EXPECT_EQ(b->CaptionBottom(), "Ручн");
    EXPECT_EQ(b->font().pixelSize(), 16);
    EXPECT_EQ(b->font().family(), "Tahoma");
    // Checks the middle of each caption, not its top, so the exact text height of the font does
    // not matter. In a button 40 high the middles lie at 14 and 28.
    EXPECT_EQ(b->TopRect().top() + b->TopRect().height() / 2, 14);
    EXPECT_EQ(b->BottomRect().top() + b->BottomRect().height() / 2, 28);
    // Half of the width 60 is 30, the line both the button and its upper caption are centred on.
    EXPECT_EQ(b->TopRect().left(), 30 - b->TopRect().width() / 2);
}

// The mode button's face, the theme's slider part, covers the whole
// button: the style's room for arrows at the ends is not left bare.
TEST(KelAutoButton, TheFaceCoversTheButton) {
    for (QSize size : {QSize(64, 40), QSize(30, 40), QSize(120, 24)}) {
        QPixmap pm(size);
        pm.fill(Qt::magenta);
        QPainter p(&pm);
        EXPECT_EQ(DrawThemePart(p, 2, 1, "SCROLLBAR", QRect(QPoint(0, 0), size)), kThemeS_OK);
        p.end();
        const QImage img = pm.toImage();
        int bare = 0;
        // The outer two pixels on every side are left out; at 64x40 the columns 2 to 61 and the
        // rows 2 to 37 are checked. Each comparison adds 0 or 1 to the count.
        for (int y = 2; y < size.height() - 2; ++y)
            for (int x = 2; x < size.width() - 2; ++x)
                bare += img.pixelColor(x, y) == QColor(Qt::magenta);
        EXPECT_EQ(bare, 0) << size.width() << "x" << size.height();
    }
}

// In both themes and at several sizes both captions of the mode button fit
// inside its frame, the lit caption reads
// as text (4.5:1) and the unlit one as dimmed text (3:1), clearly fainter.
TEST(KelAutoButton, CaptionsFitAndReadInBothThemes) {
    for (EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        // Each theme starts from an empty manager. The styler is registered before the theme is
        // chosen, so it is already in place when the change is passed on.
        ResetStyleManager();
        TKelAppStyler app;
        SetStyleManager(&app);
        ASSERT_EQ(SetKelTheme(theme), 0);
        UpdateStyleManagerTheme();
        for (QSize size : {QSize(64, 40), QSize(40, 40), QSize(30, 40), QSize(56, 28)}) {
            for (bool checked : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << size.width() << "x" << size.height() << (checked ? " Авто" : " Ручн"));
                Window w;
                auto* b = new TKelAutoButton(&w.form);
                b->setGeometry(QRect(QPoint(10, 10), size));
                b->SetChecked(checked);
                w.Show();
                const QImage img = b->grab().toImage();
                // grab() returns device pixels while the caption rectangles are in widget units,
                // so they are multiplied by this ratio before the image is read.
                const double dpr = img.devicePixelRatio();
                // Keeps two pixels free at the left and right for the frame; the full height may
                // be used.
                const QRect inside = b->rect().adjusted(2, 0, -2, 0);
                EXPECT_TRUE(inside.contains(b->TopRect())) << b->TopRect().width();
                EXPECT_TRUE(inside.contains(b->BottomRect())) << b->BottomRect().width();
                auto contrast = [&](const QRect& r) {
                    const QRect px(r.topLeft() * dpr, r.size() * dpr);
                    // The scaled rectangle is cut to the image, so rounding cannot make it read
                    // past the edge.
                    return p9ktest::TextContrast(img, px & img.rect());
                };
                // Each caption where the other one does not reach.
                QRect topArea = b->TopRect(), bottomArea = b->BottomRect();
                topArea.setBottom(std::min(topArea.bottom(), bottomArea.top() - 1));
                // Measured against the button's own rectangle and not topArea, whose bottom has
                // just been cut and would let part of the overlap back in.
                bottomArea.setTop(std::max(bottomArea.top(), b->TopRect().bottom() + 1));
                const double top = contrast(topArea), bottom = contrast(bottomArea);
                const double lit = checked ? top : bottom, unlit = checked ? bottom : top;
                // Small sizes skip only the contrast checks; that the captions fit has been tested
                // above for every size.
                if (b->font().pixelSize() < 12)
                    continue; // strokes of a smaller font never reach their full colour
                EXPECT_GE(lit, TKelAutoButton::kLitCaptionContrast);
                EXPECT_GE(unlit, 3.0);
                EXPECT_GT(lit, unlit + 1.0);
            }
        }
    }
    // Leaves no style manager set for the tests that run after this one in the same process.
    ResetStyleManager();
}

TEST(KelAutoButton, TwoClicksLightAutoThenManual) {
    FakeThemeLayer fake;
    // This grey is 102 + 230 + 230 = 562 away from the maroon searched for below, so a pixel of it
    // never counts as part of the lit upper caption.
    fake.fill = QColor(230, 230, 230);
    Window w;
    auto* b = new TKelAutoButton(&w.form);
    b->setGeometry(10, 10, 60, 40);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    w.Show();
    const QColor maroon(128, 0, 0);
    const QColor text = TColorToQColor(clBtnText, b->palette());
    // Counts each caption's pixels in its own lit colour: maroon for the upper one, the button
    // text colour for the lower one. An unlit caption has to give 0, and a lit one more than 5.
    auto lit = [&] {
        const QImage img = b->grab().toImage();
        return std::pair{ColourPixels(img, b->TopRect(), maroon), ColourPixels(img, b->BottomRect(), text)};
    };
    auto [top0, bottom0] = lit();
    EXPECT_EQ(top0, 0);
    EXPECT_GT(bottom0, 5);
    testinput::Click(b);
    EXPECT_TRUE(b->GetChecked());
    auto [top1, bottom1] = lit();
    EXPECT_GT(top1, 5);
    EXPECT_EQ(bottom1, 0);
    testinput::Click(b);
    EXPECT_FALSE(b->GetChecked());
    auto [top2, bottom2] = lit();
    EXPECT_EQ(top2, 0);
    EXPECT_GT(bottom2, 5);
    EXPECT_EQ(clicks, 2);
    // The face is still requested as the slider part after both clicks.
    EXPECT_EQ(fake.Last("SCROLLBAR").part, 2);
}
