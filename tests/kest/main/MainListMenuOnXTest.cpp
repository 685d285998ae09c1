// The main window's lists open their menus from the keys as a right click
// opens them: the menu key and Shift+F10, pressed with xdotool on an X server
// of the test's own, open the list's menu under its current row, with the
// entries a right click shows, in the dark theme's menu look. The window is
// connected to the simulated generator, in a network namespace of its own.
#include "NamespacedXServer.h"
#include "SeenMenu.h"
#include "SimMainFixture.h"
#include "XvfbServer.h"

#include "controls/KelListView.h"
#include "theme/KelStyleManager.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QTabWidget>
#include <QTest>

namespace mainlistmenutest {

class ListMenuTest : public SimMainTest {};

bool Xdotool(const QString& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args.split(QLatin1Char(' ')));
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

using p9ktest::SeenMenu;
using p9ktest::SSeenMenu;

} // namespace mainlistmenutest

using namespace mainlistmenutest;

// Run by the test below on its X server, in its namespace.
TEST_F(ListMenuTest, MenuKeysUnderTheCurrentRow) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Connected to the simulated generator: the lists are live.
    TestMain& m = Connected();
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    struct SList {
        const char* name;
        TKelListView* list;
        QWidget* sheet;
    };
    const SList lists[] = {{"profiles", m.ProfLV, m.ParamSheet},
                           {"list sweep", m.ListLV, m.PointListSheet},
                           {"catalogue", m.CatLV, m.FileListSheet}};
    const auto escape = [] { Xdotool(QStringLiteral("key Escape")); };
    for (const SList& l : lists) {
        SCOPED_TRACE(l.name);
        m.PageControl->setCurrentWidget(l.sheet);
        TKelListView* list = l.list;
        while (list->ItemCount() < 5)
            list->AddItem(QString::number(list->ItemCount() + 1), {QStringLiteral("1"), QStringLiteral("2")});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list->isVisible() && list->viewport()->height() > 100; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isEnabled(); }, 30000)) << "the list stayed disabled";
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000))
            << "enabled " << list->isEnabled() << ", visible " << list->isVisible() << ", policy "
            << list->focusPolicy() << ", active " << m.isActiveWindow();

        // The right button's menu: its entries. Each list is clicked on
        // another row, so that no two clicks make a double click.
        QTreeWidgetItem* clickedRow = list->Item(int(&l - lists));
        const QPoint click = list->viewport()->mapTo(&m, list->visualItemRect(clickedRow).center());
        // The pointer first, seen there before the click: by the X server,
        // whose pointer QCursor reads, and by the program, which has then
        // taken the move.
        ASSERT_TRUE(Xdotool(
            QStringLiteral("mousemove --window %1 %2 %3").arg(m.winId()).arg(click.x()).arg(click.y())));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QApplication::widgetAt(QCursor::pos()) == list->viewport() &&
                       list->viewport()->underMouse();
            },
            5000));
        const SSeenMenu clicked = SeenMenu(
            list, [] { Xdotool(QStringLiteral("click 3")); }, escape);
        ASSERT_TRUE(clicked.shown) << "no menu on a right click";
        ASSERT_TRUE(clicked.closed);

        // The third row chosen: the menu opens under it.
        QTreeWidgetItem* chosen = list->Item(3);
        list->setCurrentItem(chosen);
        const QPoint under = list->viewport()->mapToGlobal(list->visualItemRect(chosen).bottomLeft());
        for (const char* key : {"Menu", "shift+F10"}) {
            SCOPED_TRACE(key);
            const SSeenMenu menu = SeenMenu(
                list, [&] { Xdotool(QStringLiteral("key ") + QLatin1String(key)); }, escape);
            ASSERT_TRUE(menu.shown) << "no menu";
            ASSERT_TRUE(menu.closed);
            EXPECT_LE((menu.at - under).manhattanLength(), 4)
                << "opened at " << menu.at.x() << "," << menu.at.y() << ", under the row is " << under.x()
                << "," << under.y();
            EXPECT_EQ(menu.entries, clicked.entries);
            EXPECT_LT(qGray(menu.face), 128) << std::hex << menu.face;
        }
    }
}

TEST(ListMenuOnAnXServer, TheMenuKeyAndShiftF10OpenTheMainWindowsListMenusUnderTheCurrentRow) {
    p9ktest::RunInANamespaceOnAnXServer("ListMenuTest.MenuKeysUnderTheCurrentRow");
}
