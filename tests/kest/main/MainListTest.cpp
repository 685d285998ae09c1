// The list page connected to the simulated generator: the point-count label
// and its warning blink.
#include "SimMainFixture.h"

#include "controls/KelComboBox.h"
#include "gui/KelColor.h"

#include <QLabel>
#include <QTimer>

namespace {

class ListTest : public SimMainTest {
protected:
    static SListPoint Segment(int points, double f0, double f1, int used = 1) {
        SListPoint s;
        s.Points = points;
        s.StartFreq = f0;
        s.StopFreq = f1;
        s.Used = used;
        return s;
    }
    static QColor LabelColor(const QLabel* l) { return l->palette().color(QPalette::WindowText); }
};

TEST_F(ListTest, PointLabelCountsTickedSegmentsAndBlinksRedAboveTheMaximum) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    const QColor red = TColorToQColor(clRed);
    m.FListSegments = {SListPoint{}, SListPoint{}, Segment(7, 1, 2, 0)};
    m.UpdateListPointsLabel();
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("1002 (макс. 2501)"));
    EXPECT_NE(LabelColor(m.SelListPointsLabel), red);
    EXPECT_FALSE(m.ListWarnTimer->isActive());

    m.FListSegments.push_back(Segment(2000, 1, 2, 2)); // any non-zero Used counts
    m.UpdateListPointsLabel();
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("3002 (макс. 2501)"));
    EXPECT_EQ(LabelColor(m.SelListPointsLabel), red);
    ASSERT_TRUE(m.ListWarnTimer->isActive());
    int changes = 0;
    QColor last = LabelColor(m.SelListPointsLabel);
    for (int tick = 0; tick < 7; ++tick) {
        m.ListWarnTimerTimer(m.ListWarnTimer);
        if (LabelColor(m.SelListPointsLabel) != last)
            ++changes;
        last = LabelColor(m.SelListPointsLabel);
    }
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(last, red);
    EXPECT_FALSE(m.ListWarnTimer->isActive());
    EXPECT_EQ(m.FListWarnCount, 0);
}

} // namespace
