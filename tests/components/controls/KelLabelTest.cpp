/*
 * Checks how a numeric label cuts a value into three-character cells and how a small lamp picks
 * its colours. Label tests set the cell layout first and the value after it, then read back the
 * integer cells, the fraction cells and the cell that carries a detached minus. Size tests work on
 * a shown label, since its minimum size has to act through real resizes. Lamp tests compare single
 * gradient lines and grabbed pixels with colours written out by hand.
 */
#include "controls/KelIndicator.h"
#include "controls/KelLabel.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// order and orderAC are the numbers of integer and fraction cells, and accuracy is the power of
// ten the value is rounded to. signGroup is the index of the cell whose minus didn't fit into its
// text, or -1.
struct RipCase {
    int order, orderAC, accuracy;
    double value;
    std::vector<QString> ints, fracs;
    int signGroup;
};

} // namespace

TEST(KelLabel, RipTextCutsValueIntoCells) {
    // 12.345678 at accuracy -1 becomes 12.3 and its cell is filled up to "300"; 123456 at accuracy
    // 3 becomes 123000. Halves round away from zero, so -2.5 gives -3. In -5 the minus takes a
    // free place in the cell, but -123 fills all three, so the sign is reported by index. Digits
    // above the highest cell are dropped: 1234 in one cell leaves "234", and for -1234 no sign is
    // reported either.
    const RipCase cases[] = {
        {4, 1, -3, 1234567.891, {"   ", "  1", "234", "567"}, {"891"}, -1},
        {4, 1, -3, 0.5, {"   ", "   ", "   ", "  0"}, {"500"}, -1},
        {1, 1, -3, -12.3456, {"-12"}, {"346"}, -1},
        {1, 1, -3, -123.4, {"123"}, {"400"}, 0},
        {3, 0, -3, -123, {"   ", "   ", "123"}, {}, 2},
        {1, 0, -3, 1234, {"234"}, {}, -1},
        {1, 0, -3, -1234, {"234"}, {}, -1},
        {2, 0, -3, -5, {"   ", " -5"}, {}, -1},
        {1, 0, 0, 2.5, {"  3"}, {}, -1},
        {1, 0, 0, -2.5, {" -3"}, {}, -1},
        {1, 1, -3, 2.0006, {"  2"}, {"001"}, -1},
        {1, 2, -6, 1.5, {"  1"}, {"500", "000"}, -1},
        {2, 1, -1, 12.345678, {"   ", " 12"}, {"300"}, -1},
        {2, 0, 3, 123456, {"123", "000"}, {}, -1},
        // A value that rounds to zero from below shows no lone minus.
        {2, 1, -3, -0.0001, {"   ", "  0"}, {"000"}, -1},
    };
    for (const RipCase& c : cases) {
        // A new label per case, so no layout or text is left over from the one before.
        TKelLabel l;
        l.SetOrder(c.order);
        l.SetOrderAC(c.orderAC);
        l.SetAccuracy(c.accuracy);
        l.SetValue(c.value);
        EXPECT_EQ(l.IntGroups(), c.ints) << c.value;
        EXPECT_EQ(l.FracGroups(), c.fracs) << c.value;
        EXPECT_EQ(l.SignGroup(), c.signGroup) << c.value;
    }
}

TEST(KelLabel, NoValueShowsEmptyCells) {
    TKelLabel l;
    l.SetOrder(2);
    l.SetOrderAC(1);
    // NaN stands for no value: the cells keep their width of three blanks and no sign is reported.
    l.SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(l.IntGroups(), (std::vector<QString>{"   ", "   "}));
    EXPECT_EQ(l.FracGroups(), (std::vector<QString>{"   "}));
    EXPECT_EQ(l.SignGroup(), -1);
}

TEST(KelLabel, CellsStayEmptyUntilFirstFormat) {
    TKelLabel l;
    // Before a value or layout is set there is one integer cell with an empty text, not three
    // blanks.
    EXPECT_EQ(l.IntGroups(), (std::vector<QString>{QString()}));
}

TEST(KelLabel, SignaturesNameThePrefixedUnitOfEachCell) {
    TKelLabel l;
    l.SetUnits("Гц");
    l.SetOrder(4);
    l.SetOrderAC(1);
    // Exponents of cells 0..3 and of the first fraction cell.
    EXPECT_EQ(l.Signature(9), "ГГц");
    EXPECT_EQ(l.Signature(6), "МГц");
    EXPECT_EQ(l.Signature(3), "кГц");
    EXPECT_EQ(l.Signature(0), "Гц");
    EXPECT_EQ(l.Signature(-3), "мГц");
    // An exponent of 15 gets the bare unit, just as exponent 0 does.
    EXPECT_EQ(l.Signature(15), "Гц");
}

TEST(KelLabel, MinimumSizeGrowsWithContentAndCentres) {
    // A shown label: its resizes reach it at once.
    QWidget form;
    form.resize(800, 300);
    // Allocated on the heap because the form deletes its children; the reference merely saves
    // arrows below.
    auto& l = *new TKelLabel(&form);
    // Starts far below the minimum, so the width checked later must come from the label growing by
    // itself.
    l.resize(1, 1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    l.SetOrder(4);
    l.SetOrderAC(1);
    l.SetValue(1);
    EXPECT_EQ(l.width(), l.MinWidth());
    EXPECT_GE(l.height(), l.MinHeight());
    const int before = l.width();
    const QFontMetrics fm(l.font());
    l.SetUnits("дБм");
    // The unit's text width is added to the minimum in full, so the growth can be computed from
    // the font metrics.
    EXPECT_EQ(l.width(), before + fm.horizontalAdvance("дБм"));
    // A wider label keeps its width and centres the content.
    l.resize(l.width() + 40, l.height());
    // The 40 spare pixels are split evenly, 20 on the left.
    EXPECT_EQ(l.TextOffset(), 20);
    l.SetUnits("Гц");
    // A shorter unit lowers the minimum, but the label doesn't shrink, because it was already
    // wider than the minimum.
    EXPECT_EQ(l.width(), before + fm.horizontalAdvance("дБм") + 40);
    // Signatures add a line; switching them off at the minimum shrinks back.
    const int plain = l.height();
    l.SetShowSig(true);
    EXPECT_GT(l.height(), plain);
    l.SetShowSig(false);
    EXPECT_EQ(l.height(), plain);
    // A taller label keeps its height.
    l.SetShowSig(true);
    // 30 px above the minimum, so switching the signatures off must leave this height alone.
    l.resize(l.width(), l.height() + 30);
    const int tall = l.height();
    l.SetShowSig(false);
    EXPECT_EQ(l.height(), tall);
}

TEST(KelLabel, PaintsEnabledAndDisabled) {
    TKelLabel l;
    l.SetOrder(4);
    l.SetOrderAC(1);
    l.SetUnits("Гц");
    l.SetShowSig(true);
    l.SetValue(-1234567.891);
    l.SetMainColor(RGBColor(255, 255, 0));
    QImage on = l.grab().toImage();
    // The middle of the second pixel row shows the main colour while the label is enabled and the
    // disabled colour afterwards.
    EXPECT_EQ(on.pixelColor(on.width() / 2, 1), QColor(255, 255, 0));
    l.SetEnabled(false);
    l.SetDisableColor(RGBColor(0, 0, 255));
    QImage off = l.grab().toImage();
    EXPECT_EQ(off.pixelColor(off.width() / 2, 1), QColor(0, 0, 255));
    EXPECT_TRUE(l.isEnabled()); // only the colours follow the flag
}

TEST(KelIndicator, GradientRunsFromLightEndToFillColour) {
    TKelIndicator lamp;
    lamp.resize(40, 20);
    lamp.SetGradient(true);
    lamp.SetOnColor(0x1ECBB0);
    lamp.SetActive(true);
    EXPECT_EQ(lamp.GradientLine(0), RGBColor(220, 255, 37));
    EXPECT_EQ(lamp.GradientLine(20), 0x1ECBB0);
    // Dark channels start from 64.
    lamp.SetOnColor(RGBColor(0, 10, 100));
    EXPECT_EQ(lamp.GradientLine(0), RGBColor(64, 64, 125));
    QImage img = lamp.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 19), TColorToQColor(RGBColor(0, 10, 100))); // frame in the fill colour
}

TEST(KelIndicator, ZeroHeightAndEmptyCaptionAreSafe) {
    TKelIndicator lamp;
    lamp.resize(40, 0);
    lamp.SetGradient(true);
    lamp.SetActive(true);
    EXPECT_EQ(lamp.GradientLine(0), clGreen);
    lamp.resize(40, 10);
    lamp.SetCaption("");
    EXPECT_FALSE(lamp.grab().isNull());
    lamp.SetCaption("ФАПЧ");
    EXPECT_FALSE(lamp.grab().isNull());
}

TEST(KelIndicator, FillFollowsActiveAndEnabled) {
    TKelIndicator lamp;
    lamp.resize(30, 16);
    EXPECT_EQ(lamp.FillColor(), clSilver);
    lamp.SetActive(true);
    EXPECT_EQ(lamp.FillColor(), clGreen);
    QImage img = lamp.grab().toImage();
    EXPECT_EQ(img.pixelColor(5, 8), TColorToQColor(clGreen));
    // Still active at this point, so the result shows that being disabled takes precedence over
    // the active colour.
    lamp.setEnabled(false);
    EXPECT_EQ(lamp.FillColor(), clBtnFace);
}
