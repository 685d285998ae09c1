// The main window's help: the help command opens the main window's page, and
// F1 in the connection dialog opens the dialog's page.
#include "MainFixture.h"

#include "connect/FormConnect.h"
#include "help/HelpWindow.h"

#include <QAction>
#include <QTest>

class MainHelpTest : public MainWindowTest {};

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
