// The side panel's containers scrolled by their triangles in the connected
// window: wherever a click stops a column, each row is shown whole or not
// at all, every row is shown whole at some stop, and the last stop shows
// the rows from right under the upper band to the last one; at the least
// size and at 1021 x 753 also on an X server.
#include "NamespacedXServer.h"
#include "SimMainFixture.h"

#include "buttons/KelBarButton.h"
#include "controls/KelGroupBox.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"

#include <QRegion>
#include <QTest>
#include <set>
#include <string>

namespace {

class SidePanelScrollTest : public SimMainTest {
protected:
    // A left click at a point of a widget, through the window it is in.
    static void ClickInWindow(QWidget* target, const QPoint& at) {
        QWidget* top = target->window();
        ASSERT_NE(top->windowHandle(), nullptr);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(top, at));
    }
    // A point inside a scroll triangle (the down one fills the lower left
    // half of its square, the up one the upper left).
    static QPoint InsideTriangle(const QWidget* button, bool down) {
        return down ? QPoint(8, button->height() - 8) : QPoint(8, 8);
    }
    void ScrollEveryContainer(TestMain& m, int& scrolled);
};

// What a column shows at a stop: every row lies whole between the title's
// band and the lower band, or is masked away whole. Rows shown whole go into
// `seen`.
void CheckWholeRows(TKelControlContainer* c, std::set<const QWidget*>& seen, const std::string& where) {
    SCOPED_TRACE(where);
    const int top = c->Header()->height() + (c->UpButton()->isVisible() ? c->UpButton()->height() : 0);
    const int bottom = c->DownButton()->isVisible() ? c->DownButton()->y() : c->height();
    for (const sMCItem& item : c->Controls()) {
        const TKelComponentBase* row = item.Control;
        if (!row->isVisibleTo(c) || row->IsChild())
            continue;
        const QRegion shown = row->mask().isEmpty() ? QRegion(row->rect()) : row->mask() & row->rect();
        const bool whole = row->y() >= top && row->geometry().bottom() < bottom;
        if (whole && shown == QRegion(row->rect())) {
            seen.insert(row);
            continue;
        }
        EXPECT_TRUE(shown.isEmpty()) << row->GetCaption().toStdString() << " at " << row->y() << ".."
                                     << row->geometry().bottom() << " in " << top << ".." << bottom
                                     << ", shown " << shown.boundingRect().height() << " of "
                                     << row->height();
    }
}

// Scrolled to its end, a column shows its rows from right under the upper
// band down to its last row, whole: no blank as high as a row above the
// first one shown (the row the band would cut had been left out there).
void CheckTheEndShownFromTheBand(TKelControlContainer* c) {
    const TKelComponentBase* first = nullptr;
    const TKelComponentBase* last = nullptr;
    for (const sMCItem& item : c->Controls()) {
        const TKelComponentBase* row = item.Control;
        if (!row->isVisibleTo(c) || row->IsChild())
            continue;
        last = row;
        if (!first && row->mask().isEmpty() && row->y() >= 0)
            first = row;
    }
    ASSERT_NE(first, nullptr);
    const int band = c->Header()->height() + (c->UpButton()->isVisible() ? c->UpButton()->height() : 0);
    // The rows stand 5 pixels under the title and 4 apart.
    EXPECT_GE(first->y(), band) << first->GetCaption().toStdString();
    EXPECT_LE(first->y() - band, 5) << first->GetCaption().toStdString() << " at " << first->y()
                                    << ", the band ends at " << band;
    const int foot = c->DownButton()->isVisible() ? c->DownButton()->y() : c->height();
    EXPECT_LE(last->geometry().bottom(), foot - 1) << last->GetCaption().toStdString();
    EXPECT_TRUE(last->mask().isEmpty()) << last->GetCaption().toStdString();
}

} // namespace

// Each container is opened by its bar button and scrolled to its end and
// back by clicks on its triangles; scrolled counts those that had to.
void SidePanelScrollTest::ScrollEveryContainer(TestMain& m, int& scrolled) {
    scrolled = 0;
    for (int i = 0; i < m.ControlPS->GetContainersCount(); ++i) {
        TKelControlContainer* c = m.ControlPS->GetContainer(i);
        const std::string name = c->GetCaption().toStdString();
        SCOPED_TRACE(name);
        // The shown one's button would roll the panel up.
        if (!(c->isVisible() && c->x() == 0))
            ClickInWindow(c->PanelButton(), c->PanelButton()->rect().center());
        ASSERT_TRUE(WaitFor([&] { return c->isVisible() && c->x() == 0; })) << name;
        std::set<const QWidget*> seen;
        CheckWholeRows(c, seen, "opened");
        int clicks = 0;
        while (c->DownButton()->isVisible()) {
            ASSERT_LT(++clicks, 30);
            ClickInWindow(c->DownButton(), InsideTriangle(c->DownButton(), true));
            ASSERT_TRUE(WaitFor([&] { return !ScrollStepsRunning(c->UpButton()); }));
            CheckWholeRows(c, seen, "down " + std::to_string(clicks));
        }
        if (clicks > 0) {
            ++scrolled;
            CheckTheEndShownFromTheBand(c);
        }
        clicks = 0;
        while (c->UpButton()->isVisible()) {
            ASSERT_LT(++clicks, 30);
            ClickInWindow(c->UpButton(), InsideTriangle(c->UpButton(), false));
            ASSERT_TRUE(WaitFor([&] { return !ScrollStepsRunning(c->UpButton()); }));
            CheckWholeRows(c, seen, "up " + std::to_string(clicks));
        }
        EXPECT_EQ(c->TopOffset(), 0);
        // Nothing is out of reach.
        for (const sMCItem& item : c->Controls()) {
            if (item.Control->isVisibleTo(c) && !item.Control->IsChild()) {
                EXPECT_TRUE(seen.count(item.Control)) << item.Control->GetCaption().toStdString();
            }
        }
        if (c == m.PowPan) {
            // The power limit's editor sits in the group at the column's
            // foot: whole in its group whenever the group is shown.
            EXPECT_TRUE(seen.count(m.LimitPowerGB));
        }
    }
}

// At 990 x 590 several containers are taller than the panel.
TEST_F(SidePanelScrollTest, AScrollStopShowsWholeRowsOnly) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.resize(990, 590);
    ASSERT_TRUE(WaitFor([&] { return m.size() == QSize(990, 590); })) << m.width() << 'x' << m.height();
    int scrolled = 0;
    ScrollEveryContainer(m, scrolled);
    // The window is low enough for the test to mean something.
    EXPECT_GE(scrolled, 3);
}

// The window as it opens: the tallest containers still scroll.
TEST_F(SidePanelScrollTest, AtTheOpeningSizeTheLastStopEndsAtTheLastRow) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    int scrolled = 0;
    ScrollEveryContainer(m, scrolled);
    EXPECT_GE(scrolled, 1) << m.width() << 'x' << m.height();
}

// Run by the test below on an X server, at the window sizes where a
// column's end had shown a blank band above its first row.
TEST_F(SidePanelScrollTest, TheEndOfAColumnShowsNoBlankBandAbove) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    for (const QSize size : {QSize(990, 590), QSize(1021, 753)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        m.resize(size);
        ASSERT_TRUE(WaitFor([&] { return m.size() == size; })) << m.width() << 'x' << m.height();
        int scrolled = 0;
        ScrollEveryContainer(m, scrolled);
        EXPECT_GE(scrolled, 1);
    }
}

TEST(SidePanelScrollOnAnXServer, TheEndOfAColumnShowsNoBlankBandAbove) {
    p9ktest::RunInANamespaceOnAnXServer("SidePanelScrollTest.TheEndOfAColumnShowsNoBlankBandAbove");
}
