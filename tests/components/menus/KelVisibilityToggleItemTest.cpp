/*
 * Checks, through a popup and a mouse click, that a menu item bound to a widget takes its title,
 * shows its visibility as the check mark, toggles it, and lets go of it once it is deleted.
 */
#include "menus/KelVisibilityToggleItem.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

TEST(KelVisibilityToggleItem, FollowsAndTogglesTheControl) {
    QWidget form;
    auto* control = new QWidget(&form);
    control->setWindowTitle(QStringLiteral("Панель"));
    control->hide();
    form.show();
    QMenu menu;
    auto* item = new TKelVisibilityToggleItem(&menu);
    menu.addAction(item);
    // Set against the hidden control, so that the unchecked state after the popup proves a
    // refresh.
    item->setChecked(true);
    item->SetControl(control);
    EXPECT_EQ(item->text(), QStringLiteral("Панель"));

    menu.popup(QPoint(0, 0)); // about to show: the check follows the control
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    EXPECT_FALSE(item->isChecked());
    const QRect r = menu.actionGeometry(item);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(control->isHidden());
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    EXPECT_TRUE(item->isChecked());
    menu.hide();

    // The control was last visible, so a stale state would leave the item checked at the next
    // popup.
    delete control;
    EXPECT_EQ(item->Control(), nullptr);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    EXPECT_FALSE(item->isChecked());
    item->trigger(); // nothing bound: nothing to toggle
    EXPECT_FALSE(item->isChecked());
}
