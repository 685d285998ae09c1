/*
 * Docks a child widget to a side of its parent and checks its geometry after either is resized,
 * after undocking and after docking again.
 */
#include "panels/EdgeAlign.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

TEST(EdgeAlign, DockedWidgetFollowsItsParentsSize) {
    struct Case {
        TAlign align;
        QRect at400x300, at500x200;
    };
    // A right dock keeps the width 70: x = 400 - 70 = 330, then 500 - 70 = 430. A bottom dock
    // keeps the height 20: y = 300 - 20 = 280, then 180.
    const Case cases[] = {
        {alRight, {330, 0, 70, 300}, {430, 0, 70, 200}},  {alLeft, {0, 0, 70, 300}, {0, 0, 70, 200}},
        {alBottom, {0, 280, 400, 20}, {0, 180, 500, 20}}, {alTop, {0, 0, 400, 20}, {0, 0, 500, 20}},
        {alClient, {0, 0, 400, 300}, {0, 0, 500, 200}},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.resize(400, 300);
        auto* w = new QWidget(&parent);
        w->setGeometry(5, 5, 70, 20);
        parent.show();
        KeepAtParentEdge(w, c.align);
        EXPECT_EQ(ControlAlign(w), c.align);
        EXPECT_EQ(w->geometry(), c.at400x300) << c.align;
        parent.resize(500, 200);
        EXPECT_EQ(w->geometry(), c.at500x200) << c.align;
    }
}

TEST(EdgeAlign, OwnWidthChangeStaysAtTheEdgeAndNoneStopsDocking) {
    QWidget parent;
    parent.resize(400, 300);
    auto* w = new QWidget(&parent);
    w->resize(100, 10);
    parent.show();
    KeepAtParentEdge(w, alRight);
    w->resize(40, 300);
    EXPECT_EQ(w->geometry(), QRect(360, 0, 40, 300));
    // Still docked, the widget would move to x = 600 - 40 = 560.
    KeepAtParentEdge(w, alNone);
    parent.resize(600, 300);
    EXPECT_EQ(w->geometry(), QRect(360, 0, 40, 300));
}

TEST(EdgeAlign, UndockingLeavesTheWidgetsOtherChildren) {
    QWidget parent;
    parent.resize(400, 300);
    auto* w = new QWidget(&parent);
    // The QPointer turns null if undocking deletes this child.
    QPointer<QObject> helper = new QObject(w); // made before the docking
    parent.show();
    KeepAtParentEdge(w, alRight);
    KeepAtParentEdge(w, alNone);
    KeepAtParentEdge(w, alBottom);
    EXPECT_FALSE(helper.isNull());
    parent.resize(500, 200);
    // QRect::bottom() is y + height - 1, so 199 is the edge of a parent 200 high.
    EXPECT_EQ(w->geometry().bottom(), 199);
}
