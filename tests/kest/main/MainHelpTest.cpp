// The main window's help: the help command opens the main window's page, F1
// in the connection dialog opens the dialog's page, and F1 in the superuser
// and theme submenus opens theirs.
#include "MainFixture.h"

#include "connect/FormConnect.h"
#include "help/HelpWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

class MainHelpTest : public MainWindowTest {
protected:
    // The menu of the main menu bar, or the submenu of a menu, captioned text.
    static QMenu* MenuHelpSubmenu(const QList<QAction*>& actions, const QString& text) {
        for (QAction* a : actions)
            if (a->text() == text && a->menu())
                return a->menu();
        return nullptr;
    }
};

TEST_F(MainHelpTest, HelpCommandAndF1InTheDialogShowTheirPages) {
    TestMain& m = Shown();
    ASSERT_TRUE(m.HelpAction->isEnabled());
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    QTest::keyClick(&m, Qt::Key_F1);
    THelpWindow* help = THelpWindow::Instance(false);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->CurrentPage(), QStringLiteral("/main.htm"));

    // The dialog belongs to the main window, whose own F1 is the help command.
    auto* dialog = new TFormConnect(&m, QString(), QStringLiteral("Подключение к прибору П9К"), "P9K");
    dialog->show();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->AddressFrame->FavoriteList->setFocus();
    QTest::keyClick(dialog->AddressFrame->FavoriteList, Qt::Key_F1);
    EXPECT_EQ(help->CurrentPage(), QStringLiteral("/connect.htm"));
    main.reset();
    EXPECT_EQ(THelpWindow::Instance(false), nullptr);
}

// The menu is opened with a click on the menu bar and the submenu with the
// arrow keys, as the operator reaches an item; F1 then asks for its page.
TEST_F(MainHelpTest, F1OnTheSuperuserAndThemeItemsShowsTheirPages) {
    TestMain& m = Shown();
    m.FSecureDevice = true; // the superuser submenu is usable with a secure instrument only
    m.UpdateSuperuserMenu();
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    const struct {
        const char* menu;
        const char* submenu;
        const char* page;
    } cases[] = {
        {"&Управление", "Режим суперпользователя", "/superuser.htm"},
        {"&Вид", "Тема", "/theme.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.submenu);
        QMenu* menu = MenuHelpSubmenu(m.menuBar()->actions(), QString::fromUtf8(c.menu));
        ASSERT_NE(menu, nullptr);
        QMenu* submenu = MenuHelpSubmenu(menu->actions(), QString::fromUtf8(c.submenu));
        ASSERT_NE(submenu, nullptr);
        QTest::mouseClick(m.menuBar(), Qt::LeftButton, Qt::NoModifier,
                          m.menuBar()->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
        for (int i = 0; i < menu->actions().size() && menu->activeAction() != submenu->menuAction(); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), submenu->menuAction());
        QTest::keyClick(menu, Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([&] { return submenu->isVisible() && submenu->activeAction(); }, 5000));
        QTest::keyClick(submenu, Qt::Key_F1);
        THelpWindow* help = THelpWindow::Instance(false);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->CurrentPage(), QString::fromUtf8(c.page));
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}
