// The segment dialog's point count.
#include "PromptScript.h"
#include "entry/KelNumEdit.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "text/NumberText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Both ends count: 11 to 19 by 1 gives 9 points. A stop that the steps do not land on is left out,
// so 0 to 1 by 0.3 gives 0, 0.3, 0.6 and 0.9. In doubles 0.6 / 0.2 comes out just below 3, so
// plain truncation would lose that row's fourth point. A zero step gives 1 point, a step leading
// away from the stop NaN, and the count may reach 2147483647 but not pass it.
TEST(TFormAdditionSegment, PointCount) {
    struct {
        double start, stop, step, points; // NaN: no count
    } cases[] = {
        {11, 19, 1, 9},
        {0, 1, 0.3, 4},
        {19, 11, -1, 9},
        {11, 19, -1, NAN},
        {3, 8, 0, 1},
        {5, 5, 2, 1},
        {0, 0.6, 0.2, 4},
        {1.07, 1.63, 0.07, 9},
        {0, 1e10, 1, NAN},
        {0, 2.147483646e9, 1, 2147483647},
        {0, 2.147483647e9, 1, NAN},
        {0, NAN, 1, NAN},
        {0, 1, -0.3, NAN},
    };
    for (const auto& c : cases) {
        const double p = SegmentPointCount(c.start, c.stop, c.step);
        // NaN is unequal even to itself, so EXPECT_EQ could not match it.
        if (std::isnan(c.points))
            EXPECT_TRUE(std::isnan(p)) << c.start << " " << c.stop << " " << c.step << " gave " << p;
        else
            EXPECT_EQ(p, c.points) << c.start << " " << c.stop << " " << c.step;
    }
}

TEST(TFormAdditionSegment, TypedValuesRecountThePoints) {
    Torvel::PromptScript prompts;
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
    TFormAdditionSegment d(nullptr);
    d.show();
    d.KelNumEditStart->BlockedSetValue(0, true);
    d.KelNumEditStop->BlockedSetValue(1, true);
    d.KelNumEditPitch->BlockedSetValue(1, true);
    // Called by hand after the three blocked sets; the arrow keys below must bring the recount
    // about by themselves.
    d.RecalcPoints(nullptr);
    EXPECT_EQ(d.KelNumEditPoints->GetValue(), 2);
    // The step stepped up to 2 with the arrow key: 0 and 1 are 1 point apart no more.
    QLineEdit* edit = d.KelNumEditPitch->Edit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(d.KelNumEditPitch->GetValue(), 2);
    EXPECT_EQ(d.KelNumEditPoints->GetValue(), 1);
    d.KelNumEditPitch->BlockedSetValue(0.3, true);
    QTest::keyClick(edit, Qt::Key_Down); // -0.7: away from the stop
    EXPECT_TRUE(std::isnan(d.KelNumEditPoints->GetValue()));
    EXPECT_TRUE(d.KelNumEditPoints->ReadOnly());
    EXPECT_EQ(d.KelNumEditStart->GetCaption(), QStringLiteral("Старт"));
}

} // namespace
