// The main window's help: the help command opens the main window's page, F1
// in the connection dialog opens the dialog's page, and F1 in the superuser
// and theme submenus opens theirs. The help window works over the modal
// connection dialog and does not keep the program from ending.
#include "MainFixture.h"
#include "ModalLoop.h"
#include "SimMainFixture.h"

#include "connect/FormConnect.h"
#include "help/HelpWindow.h"
#include "XvfbServer.h"
#include "gui/ScreenFit.h"
#include "buttons/KelButton.h"
#include "packet/Packetparams.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

class MainHelpTest : public MainWindowTest {
public:
    // The menu of the main menu bar, or the submenu of a menu, captioned text.
    static QMenu* MenuHelpSubmenu(const QList<QAction*>& actions, const QString& text) {
        for (QAction* a : actions)
            if (a->text() == text && a->menu())
                return a->menu();
        return nullptr;
    }
    // A click delivered to the window as the window system delivers it, so
    // a window blocked by a modal one does not get it.
    static void ClickInWindow(QWidget* target, const QPoint& at) {
        QWidget* top = target->window();
        ASSERT_NE(top->windowHandle(), nullptr);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(top, at));
    }
    // Clicks the link to href on the help window's page.
    static void ClickHelpLink(THelpWindow* help, const QString& href) {
        QTextDocument* doc = help->Browser()->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorHref() == href) {
                    QTextCursor c(doc);
                    c.setPosition(it.fragment().position() + it.fragment().length() / 2);
                    ClickInWindow(help->Browser()->viewport(), help->Browser()->cursorRect(c).center());
                    return;
                }
        ADD_FAILURE() << "no link to " << href.toStdString();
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

// The connection dialog as the program shows it (modal): F1 in it opens its
// page beside it, and the help window's link and back button answer clicks
// while the dialog is up.
TEST_F(MainHelpTest, OverTheModalConnectionDialogTheHelpWindowAnswers) {
    TestMain& m = Shown();
    QPointer<THelpWindow> help;
    bool ran = false;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        QDialog* dialog = r.dialog;
        if (!dialog)
            return reply;
        QTimer::singleShot(0, dialog, [&, dialog] {
            auto* form = qobject_cast<TFormConnect*>(dialog);
            ASSERT_NE(form, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
            QApplication::setActiveWindow(form);
            form->AddressFrame->FavoriteList->setFocus();
            QTest::keyClick(form->AddressFrame->FavoriteList, Qt::Key_F1);
            help = THelpWindow::Instance(false);
            ASSERT_NE(help, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
            EXPECT_EQ(help->CurrentPage(), QStringLiteral("/connect.htm"));
            ClickHelpLink(help, QStringLiteral("main.htm"));
            EXPECT_EQ(help->CurrentPage(), QStringLiteral("/main.htm"));
            QWidget* back = help->ToolBar()->widgetForAction(help->BackAction());
            ClickInWindow(back, back->rect().center());
            EXPECT_EQ(help->CurrentPage(), QStringLiteral("/connect.htm"));
            ran = true;
            form->reject();
        });
        reply.result = p9ktest::ExecBounded(dialog);
        return reply;
    });
    m.ConnectActionExecute();
    EXPECT_TRUE(ran);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
}

// Closing the main window ends the message loop although the help window is
// open, and the window's end closes the help window.
TEST_F(MainHelpTest, ClosingTheMainWindowEndsTheProgramWithTheHelpOpen) {
    TestMain& m = Shown();
    QPointer<THelpWindow> help = HelpByF1(m);
    ASSERT_NE(help, nullptr);
    // Windows left by earlier tests of this program are not the program's.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &m && w != help)
            w->hide();
    QTimer::singleShot(0, &m, [&] { m.close(); });
    EXPECT_EQ(p9ktest::ExecApplicationBounded(), 0);
    EXPECT_FALSE(m.isVisible());
    main.reset();
    EXPECT_EQ(help, nullptr);
}

// The help window is open when the operator opens a dialog that has no help
// of its own (the settings, the profile comment): its contents, its index
// and its links still answer clicks while the dialog is up.
// The connected window: its settings and profile commands are enabled.
class MainHelpSimTest : public SimMainTest {
protected:
    static void ClickInWindow(QWidget* target, const QPoint& at) { MainHelpTest::ClickInWindow(target, at); }
    static void ClickHelpLink(THelpWindow* help, const QString& href) {
        MainHelpTest::ClickHelpLink(help, href);
    }
};

TEST_F(MainHelpSimTest, AHelpWindowOpenBeforeAModalDialogStaysUsable) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    QPointer<THelpWindow> help = HelpByF1(m);
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->CurrentPage(), QStringLiteral("/main.htm"));
    const struct {
        const char* dialog;
        QAction* action;
        const char* entry; // a contents entry and its page
        const char* page;
    } cases[] = {{"settings", m.SettingsAction, "Каталог сигналов", "/catalogue.htm"},
                 {"profile comment", m.AddProfileAction, "Сегмент списка", "/listsegment.htm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        bool ran = false;
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            Torvel::PromptReply reply;
            QDialog* dialog = r.dialog;
            if (!dialog)
                return reply;
            QTimer::singleShot(0, dialog, [&, dialog] {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                // A contents entry, then the page's link, then an index entry.
                QTreeWidget* contents = help->ContentsTree();
                help->Tabs()->setCurrentWidget(contents);
                const QList<QTreeWidgetItem*> found =
                    contents->findItems(QString::fromUtf8(c.entry), Qt::MatchExactly | Qt::MatchRecursive);
                ASSERT_EQ(found.size(), 1);
                // The help window goes over to the dialog as it opens.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return help->isVisible() && help->parentWidget() == dialog; }, 5000));
                ClickInWindow(contents->viewport(), contents->visualItemRect(found[0]).center());
                EXPECT_EQ(help->CurrentPage(), QString::fromUtf8(c.page));
                ClickHelpLink(help, QStringLiteral("main.htm"));
                EXPECT_EQ(help->CurrentPage(), QStringLiteral("/main.htm"));
                QWidget* back = help->ToolBar()->widgetForAction(help->BackAction());
                ClickInWindow(back, back->rect().center());
                EXPECT_EQ(help->CurrentPage(), QString::fromUtf8(c.page));
                QTabBar* tabs = help->Tabs()->tabBar();
                ClickInWindow(tabs, tabs->tabRect(1).center());
                QListWidget* index = help->IndexList();
                ASSERT_TRUE(index->isVisible());
                const QList<QListWidgetItem*> entry =
                    index->findItems(QStringLiteral("Пароль"), Qt::MatchExactly);
                ASSERT_EQ(entry.size(), 1);
                QWidget* top = index->window();
                QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                   index->viewport()->mapTo(top, index->visualItemRect(entry[0]).center()));
                EXPECT_EQ(help->CurrentPage(), QStringLiteral("/superuser.htm"));
                ClickInWindow(tabs, tabs->tabRect(0).center());
                ran = true;
                dialog->reject();
            });
            reply.result = p9ktest::ExecBounded(dialog);
            return reply;
        });
        c.action->trigger();
        EXPECT_TRUE(ran);
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        // Back on its own once the dialog is gone.
        EXPECT_EQ(help->parentWidget(), nullptr);
        QTest::keyClick(&m, Qt::Key_F1);
    }
}

// Run by the test below on its X server, at the scale it is given: F1 in the
// pulse-packet editor opens the help beside it. The help covers neither
// "ОК" nor "Отмена", shows its page's every word whole, and stays on the
// screen; once the editor is closed, F1 in the main window gives the help
// window back the size it had there before.
TEST_F(MainHelpTest, HelpBesideThePacketEditor) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestMain& m = Shown();
    // F1 on the main window as the X server delivers it there, once the
    // window is active. The X server drops a request to activate that is
    // stamped before its last change of focus (the editor's closing moved
    // it, and the program may not yet have read a later time): the request
    // is made again until the window is active.
    const auto helpByF1 = [&m]() -> THelpWindow* {
        const bool active = QTest::qWaitFor(
            [&m] {
                if (m.windowHandle() && m.windowHandle()->isActive())
                    return true;
                m.activateWindow();
                return false;
            },
            30000);
        if (!active)
            return nullptr;
        QTest::keyClick(&m, Qt::Key_F1);
        THelpWindow* w = THelpWindow::Instance(false);
        return w && QTest::qWaitForWindowExposed(w, 30000) ? w : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QPointer<THelpWindow> help = helpByF1();
    ASSERT_NE(help, nullptr);
    const QSize normal = help->size();

    bool ran = false;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        auto* editor = qobject_cast<TPacketParamsForm*>(r.dialog);
        if (!editor)
            return reply;
        QTimer::singleShot(0, editor, [&, editor] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
            editor->PacketLV->setFocus();
            QTest::keyClick(editor->PacketLV, Qt::Key_F1);
            help = THelpWindow::Instance(false);
            ASSERT_NE(help, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(help))
                << help->geometry().x() << ',' << help->geometry().y() << ' ' << help->width() << 'x'
                << help->height() << (help->isVisible() ? " shown" : " hidden");
            ASSERT_TRUE(QTest::qWaitFor([&] { return help->parentWidget() == editor; }, 5000));
            QTextDocument* doc = help->Browser()->document();
            ASSERT_TRUE(QTest::qWaitFor([&] { return doc->lastBlock().layout()->lineCount() > 0; }));
            const QRect frame = help->frameGeometry();
            for (const TKelButton* b : {editor->OkButton, editor->CancelButton}) {
                const QRect button(b->mapToGlobal(QPoint(0, 0)), b->size());
                EXPECT_FALSE(frame.intersects(button))
                    << b->GetCaption().toStdString() << " covered: help " << frame.x() << ',' << frame.y()
                    << ' ' << frame.width() << 'x' << frame.height();
            }
            EXPECT_TRUE(help->screen()->availableGeometry().contains(frame));
            EXPECT_EQ(help->Browser()->horizontalScrollBar()->maximum(), 0)
                << "a word runs past the page's " << help->Browser()->viewport()->width() << " px";
            ClickInWindow(editor->CancelButton, editor->CancelButton->rect().center());
            ran = true;
        });
        p9ktest::ExecBounded(editor);
        return reply;
    });
    std::vector<SPulse> pulses{{1e-6, 1e-5, 0.1, 1}};
    double period = 1e-4;
    bool accepted = false;
    m.ThePacketParamsForm()->Execute(pulses, period, 1e-8, accepted);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(accepted);
    ASSERT_NE(help, nullptr);

    help = helpByF1();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->size(), normal) << help->width() << 'x' << help->height();
}

TEST(MainHelpOnAnXServer, BesideThePacketEditorTheHelpLeavesItsButtonsAndTextWhole) {
    p9ktest::RunTestOnScreens(QStringLiteral("MainHelpTest.HelpBesideThePacketEditor"),
                              {{"1600x1000x24", "1"}, {"2800x1800x24", "2"}});
}

// Run by the test below on its X server, at the scale it is given: F1 in the
// connection dialog, shown modal as the program shows it, opens the help
// beside it; the help covers neither "Подключиться" nor "Отмена" and stays
// on the screen, however little room the dialog leaves.
TEST_F(MainHelpTest, HelpBesideTheConnectionDialog) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Torvel::KeepWindowsOnScreen();
    TestMain& m = Shown();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    bool ran = false;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        auto* form = qobject_cast<TFormConnect*>(r.dialog);
        if (!form)
            return reply;
        QTimer::singleShot(0, form, [&, form] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            form->AddressFrame->FavoriteList->setFocus();
            QTest::keyClick(form->AddressFrame->FavoriteList, Qt::Key_F1);
            THelpWindow* help = THelpWindow::Instance(false);
            ASSERT_NE(help, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
            ASSERT_TRUE(QTest::qWaitFor([&] { return help->parentWidget() == form; }, 5000));
            const QRect frame = help->frameGeometry();
            for (const QPushButton* b : {form->ButtonOK, form->ButtonCancel}) {
                const QRect button(b->mapToGlobal(QPoint(0, 0)), b->size());
                EXPECT_FALSE(frame.intersects(button))
                    << b->text().toStdString() << ' ' << button.x() << ',' << button.y() << ' '
                    << button.width() << 'x' << button.height() << " covered: help " << frame.x() << ','
                    << frame.y() << ' ' << frame.width() << 'x' << frame.height() << " beside the dialog "
                    << form->frameGeometry().width() << 'x' << form->frameGeometry().height();
            }
            EXPECT_TRUE(help->screen()->availableGeometry().contains(frame));
            ClickInWindow(form->ButtonCancel, form->ButtonCancel->rect().center());
            ran = true;
        });
        reply.result = p9ktest::ExecBounded(form);
        return reply;
    });
    m.ConnectActionExecute();
    EXPECT_TRUE(ran);
}

TEST(MainHelpOnAnXServer, BesideTheConnectionDialogTheHelpLeavesItsButtonsInSight) {
    p9ktest::RunTestOnScreens(QStringLiteral("MainHelpTest.HelpBesideTheConnectionDialog"),
                              {{"1024x768x24", "2"}, {"1600x1000x24", "1"}});
}
