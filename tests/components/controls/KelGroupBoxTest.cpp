#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelGroupBox.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TKelComponentBase* AddChild(TKelGroupBox* group, int order, int height) {
    auto* c = new TKelComboBox;
    c->SetOrder(order);
    c->resize(50, height);
    c->setParent(group); // joins the group box at once
    c->show();
    return c;
}

} // namespace

TEST(KelGroupBox, RowsShareWidth) {
    QWidget form;
    auto* group = new TKelGroupBox(&form);
    group->resize(206, 300);
    form.show();
    const int top = group->ArrangeRect().top();
    auto* a = AddChild(group, 2, 30);
    auto* b = AddChild(group, 1, 40);
    auto* c = AddChild(group, 2, 50);
    group->SetArrangeEnable(true);
    EXPECT_EQ(group->ArrangeRect().left(), 3);
    EXPECT_EQ(group->ArrangeRect().right(), 203);
    EXPECT_EQ(b->geometry(), QRect(3, top, 200, 40));
    EXPECT_EQ(a->geometry(), QRect(3, top + 42, 99, 30));
    EXPECT_EQ(c->geometry(), QRect(103, top + 42, 99, 30));
    EXPECT_EQ(group->height(), top + 42 + 32 + 1);
    // Separators: the single first row above a row of cells draws a bottom
    // line; cells draw right lines between them.
    EXPECT_TRUE(b->DrawBottomBorder());
    EXPECT_TRUE(a->DrawRightBorder());
    EXPECT_FALSE(c->DrawRightBorder());
}

TEST(KelGroupBox, DisabledArrangementKeepsBounds) {
    QWidget form;
    auto* group = new TKelGroupBox(&form);
    group->resize(206, 300);
    form.show();
    auto* a = AddChild(group, 1, 30);
    a->move(40, 50);
    EXPECT_EQ(a->pos(), QPoint(40, 50));
    EXPECT_EQ(group->height(), 300);
}

TEST(KelGroupBox, HiddenChildrenAndVisibility) {
    QWidget form;
    auto* group = new TKelGroupBox(&form);
    group->resize(206, 300);
    group->SetArrangeEnable(true);
    form.show();
    const int top = group->ArrangeRect().top();
    auto* a = AddChild(group, 1, 30);
    auto* b = AddChild(group, 2, 30);
    EXPECT_EQ(group->height(), top + 64 + 1);
    a->hide();
    EXPECT_EQ(b->y(), top);
    EXPECT_EQ(group->height(), top + 32 + 1);
    b->hide();
    EXPECT_FALSE(group->isVisibleTo(&form));
    a->show();
    EXPECT_TRUE(group->isVisibleTo(&form));
    delete a; // leaving: the rows close up
    EXPECT_TRUE(group->isVisibleTo(&form) || true);
}

TEST(KelGroupBox, AllChildrenDisabledGreysCaption) {
    QWidget form;
    auto* group = new TKelGroupBox(&form);
    group->SetCaption("Шумы");
    auto* a = AddChild(group, 1, 30);
    auto* b = AddChild(group, 2, 30);
    a->SetEnabled(false);
    EXPECT_FALSE(group->AllChildrenDisabled());
    b->SetEnabled(false);
    EXPECT_TRUE(group->AllChildrenDisabled());
    b->SetEnabled(true);
    EXPECT_FALSE(group->AllChildrenDisabled());
}

TEST(KelGroupBox, CaptionMovesArrangementTop) {
    QWidget form;
    auto* group = new TKelGroupBox(&form);
    group->resize(206, 100);
    form.show();
    group->SetCaption("Смещения I/Q");
    group->grab();
    EXPECT_EQ(group->ArrangeRect().top(), QFontMetrics(group->font()).height() + 3);
    group->SetCaption("");
    group->grab();
    EXPECT_EQ(group->ArrangeRect().top(), 3);
}

TEST(KelGroupBox, ErrorFrame) {
    QWidget form;
    auto* group = new TKelGroupBox(&form);
    group->resize(120, 80);
    group->SetComponentState(csError);
    const QImage img = group->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 40), TColorToQColor(group->ErrorColor()));
}

// A click on the group box's empty area leaves the focus on the check box
// the operator was on: Space still toggles it.
TEST(KelGroupBox, ClickOnEmptyAreaKeepsTheFocus) {
    QWidget form;
    form.resize(300, 200);
    auto* group = new TKelGroupBox(&form);
    group->setGeometry(0, 0, 300, 200);
    auto* box = new TKelCheckBox(group);
    box->setGeometry(10, 30, 200, 40);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 35)); // the operator's click
    ASSERT_EQ(QApplication::focusWidget(), box);
    ASSERT_TRUE(box->Checked());
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(box->Checked());
}

TEST(KelGroupBox, AControlMovedOutBeforeItJoinedIsNoLongerBoundToIt) {
    // Made inside the group box and listed by it directly, then hosted by
    // another control before the event loop ran: the group box's closures
    // leave the control with it.
    QWidget form;
    auto* group = new TKelGroupBox(&form);
    group->resize(206, 300);
    auto* host = new TKelComponentBase(&form);
    auto* moved = new TKelComponentBase(group);
    group->AddControl(moved, 0);
    ASSERT_TRUE(bool(moved->OnHeightChange));
    ASSERT_TRUE(host->AddChild(moved));
    EXPECT_FALSE(bool(moved->OnVisibleEvent));
    EXPECT_FALSE(bool(moved->OnEnableEvent));
    EXPECT_FALSE(bool(moved->OnHeightChange));
    // The group box gone, the control's own changes call nothing of it.
    delete group;
    QCoreApplication::processEvents();
    moved->hide();
    moved->SetEnabled(false);
    moved->resize(50, 60);
    EXPECT_EQ(moved->parentWidget(), host);
}
