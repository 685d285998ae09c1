// The help window as the operator uses it, driven with real mouse and key
// events on the shipped help file: back and forward, the contents and the
// index, the title, its own menu, where it opens, and over a modal dialog.
#include "connect/FormConnect.h"
#include "PromptScript.h"
#include "core/Translate.h"
#include "help/HelpManager.h"
#include "help/HelpSitemap.h"
#include "help/HelpWindow.h"
#include "ThemeFaces.h"
#include "ModalLoop.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <vector>

namespace helpwindowtest {

QString HelpFilePath() {
    return Torvel::ExecutableDir() + QStringLiteral("/Help/Kest.chm");
}

// The middle of the link to href on the page shown, in viewport coordinates.
QPoint LinkPoint(QTextBrowser* browser, const QString& href) {
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && f.charFormat().anchorHref() == href) {
                QTextCursor c(doc);
                c.setPosition(f.position() + f.length() / 2);
                return browser->cursorRect(c).center();
            }
        }
    return QPoint(-1, -1);
}

// A click delivered to the window as the window system delivers it, so a
// window blocked by a modal one does not get it.
void ClickInWindow(QWidget* target, const QPoint& at) {
    QWidget* top = target->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(top, at));
}

void ClickLink(THelpWindow* w, const QString& href) {
    const QPoint at = LinkPoint(w->Browser(), href);
    ASSERT_GE(at.x(), 0) << href.toStdString();
    ClickInWindow(w->Browser()->viewport(), at);
}

void ClickAction(THelpWindow* w, QAction* action) {
    QWidget* button = w->ToolBar()->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    ClickInWindow(button, button->rect().center());
}

QStringList Names(const std::vector<SHelpSitemapEntry>& list) {
    QStringList out;
    for (const SHelpSitemapEntry& e : list) {
        QString s = e.Name + QLatin1Char('=') + QString::fromStdString(e.Local);
        if (!e.Children.empty())
            s += QLatin1Char('(') + Names(e.Children).join(QLatin1Char(',')) + QLatin1Char(')');
        out << s;
    }
    return out;
}

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(help.SetHtmlHelpFile(HelpFilePath()), 0); }
    void TearDown() override {
        help.CloseHtmlHelp();
        ResetStyleManager();
    }
    // Shown under the package's styler in a theme.
    THelpWindow* ShownInTheme(EKelTheme theme, int context) {
        ResetStyleManager();
        EXPECT_EQ(SetStyleManager(&styler), 0);
        EXPECT_EQ(SetKelTheme(theme), 0);
        return Shown(context);
    }
    THelpWindow* Shown(int context) {
        EXPECT_EQ(help.ShowContext(context), 0);
        THelpWindow* w = THelpWindow::Instance(false);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }
    Torvel::PromptScript prompts;
    TKelAppStyler styler;
    CHelpManager help;
};

} // namespace helpwindowtest

using namespace helpwindowtest;

TEST(HelpSitemap, ListsNestEntitiesDecodeAndOtherMarkupIsSkipped) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="A"><param name="Local" value="a.htm">
            </OBJECT><UL><LI><OBJECT type="text/sitemap"><param name="Name" value="B"><param name="Local"
            value="b.htm#x"></OBJECT></UL><LI><OBJECT type="text/sitemap"><param name="Name" value="C"></OBJECT></UL>)",
         "A=a.htm(B=b.htm#x)|C="},
        // Attribute case, single quotes, unquoted values, entities, a comment.
        {"<ul><!-- <object type=\"text/sitemap\"><param name=Name value=X></object> --><li>"
         "<object TYPE='Text/Sitemap'><PARAM NAME=name VALUE='Q &amp; A &#1055;&#x41f;'>"
         "<param name=local value=q.htm></object></ul>",
         "Q & A ПП=q.htm"},
        // Objects of another type, a list before any entry, stray closing tags.
        {"</ul></ul><ul><ul><li><object type=\"text/site properties\"><param name=\"Name\" value=\"no\">"
         "</object><object type=\"text/sitemap\"><param name=\"Name\" value=\"yes\"></object></ul>",
         "yes="},
        // Unterminated tag and value: nothing read, nothing past the end.
        {"<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"cut", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(ParseHelpSitemap(c.text)).join(QLatin1Char('|')), QString::fromUtf8(c.expected))
            << c.text;
    // Lists deeper than the limit join the deepest level.
    std::string deep;
    for (int i = 0; i < kMaxSitemapDepth + 10; ++i)
        deep += "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"n\"></object>";
    std::vector<SHelpSitemapEntry> entries = ParseHelpSitemap(deep);
    int depth = 0;
    for (const std::vector<SHelpSitemapEntry>* level = &entries; !level->empty();
         level = &level->back().Children)
        ++depth;
    EXPECT_EQ(depth, kMaxSitemapDepth);
}

TEST(HelpWindowPlacement, BesideTheAskingWindowWhereTheScreenHasRoom) {
    const QRect screen(0, 0, 1400, 900);
    const QSize wanted(760, 560);
    const struct {
        QRect asking;
        QRect expected;
    } cases[] = {
        {QRect(0, 100, 500, 400), QRect(500, 100, 760, 560)},    // right
        {QRect(800, 100, 500, 400), QRect(40, 100, 760, 560)},   // left
        {QRect(300, 0, 500, 400), QRect(800, 0, 600, 560)},      // right, narrower
        {QRect(0, 500, 1400, 300), QRect(0, 0, 760, 500)},       // above, lower
        {QRect(0, 0, 1400, 300), QRect(0, 300, 760, 560)},       // below
        {QRect(0, 400, 500, 400), QRect(500, 340, 760, 560)},    // kept on the screen
        {QRect(100, 100, 1200, 700), QRect(640, 100, 760, 560)}, // no room: over the roomier side
    };
    for (const auto& c : cases) {
        const QRect r = THelpWindow::PlaceBeside(c.asking, screen, wanted);
        EXPECT_EQ(r, c.expected) << c.asking.x() << "," << c.asking.y();
        EXPECT_TRUE(screen.contains(r));
    }
}

// Beside a dialog that leaves no side the room, the help window is never
// narrower than its page needs, and it covers none of the dialog's buttons.
TEST(HelpWindowPlacement, NeverNarrowerThanThePageAndClearOfTheDialogsButtons) {
    const QRect screen(0, 0, 1400, 900);
    const QSize wanted(760, 560);
    const QRect small(0, 0, 960, 540);
    // The packet editor as it opens on the main window at twice the scale.
    const QRect dialog(270, 150, 840, 520);
    const std::vector<QRect> buttons = {QRect(280, 160, 30, 30), QRect(900, 630, 90, 25),
                                        QRect(1010, 630, 90, 25)};
    const struct {
        const char* name;
        QRect area;
        QRect asking;
        int least;
        std::vector<QRect> keepClear;
        QRect expected;
        int leastHeight = 0;
    } cases[] = {
        {"a strip narrower than the page",
         screen,
         QRect(0, 0, 1000, 900),
         420,
         {QRect(10, 860, 90, 25)},
         QRect(980, 0, 420, 560)},
        {"a strip as wide as the page", screen, QRect(0, 0, 1000, 900), 400, {}, QRect(1000, 0, 400, 560)},
        {"above the buttons it would cover", screen, dialog, 330, buttons, QRect(1040, 70, 360, 560)},
        {"no button in its way", screen, dialog, 330, {QRect(280, 160, 30, 30)}, QRect(1040, 150, 360, 560)},
        // The connection dialog filling a screen of 960x540 (twice the scale
        // on 1920x1080): its column of buttons on the right, OK and Отмена
        // at the bottom middle; the left side leaves the taller window.
        {"the side whose buttons leave it taller",
         small,
         QRect(53, 0, 854, 540),
         330,
         {QRect(697, 30, 200, 49), QRect(697, 82, 200, 49), QRect(697, 135, 200, 49),
          QRect(697, 188, 200, 49), QRect(697, 300, 200, 30), QRect(697, 333, 200, 30),
          QRect(322, 505, 105, 25), QRect(437, 505, 105, 25)},
         QRect(0, 0, 360, 505)},
        // The same dialog filling 512x384 (twice the scale on 1024x768): no
        // band between its buttons holds the help window's least height
        // (171), so it stays clear of Подключиться and Отмена only.
        {"no band between the buttons as tall as the window",
         QRect(0, 0, 512, 384),
         QRect(0, 0, 512, 384),
         224,
         {QRect(308, 33, 200, 49), QRect(308, 88, 200, 49), QRect(308, 143, 200, 49),
          QRect(308, 277, 200, 49), QRect(146, 351, 105, 25), QRect(261, 351, 105, 25)},
         QRect(152, 0, 360, 351),
         171},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r =
            THelpWindow::PlaceBeside(c.asking, c.area, wanted, c.least, c.keepClear, c.leastHeight);
        EXPECT_EQ(r, c.expected) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_TRUE(c.area.contains(r));
        EXPECT_GE(r.width(), c.least);
        EXPECT_GE(r.height(), c.leastHeight);
        // Without a least height every button stays clear; with one, where
        // the window does not fit between them, the lowest row.
        for (const QRect& b : c.keepClear) {
            if (c.leastHeight == 0 || b.top() >= 351) {
                EXPECT_FALSE(r.intersects(b)) << b.x() << "," << b.y();
            }
        }
    }
}

TEST_F(HelpWindowTest, BackForwardContentsIndexAndTheTitleFollowThePage) {
    THelpWindow* w = Shown(1000);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Главное окно"));
    EXPECT_FALSE(w->BackAction()->isEnabled());
    ClickLink(w, QStringLiteral("connect.htm"));
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("/connect.htm"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Подключение к прибору"));
    ASSERT_TRUE(w->BackAction()->isEnabled());
    ClickAction(w, w->BackAction());
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("/main.htm"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Главное окно"));
    ASSERT_TRUE(w->ForwardAction()->isEnabled());
    ClickAction(w, w->ForwardAction());
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("/connect.htm"));
    // Alt+Left in the page, as the operator goes back from the keyboard.
    w->Browser()->setFocus();
    QTest::keyClick(w->Browser(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("/main.htm"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Главное окно"));

    // The contents: the file's tree, the page shown selected; a click opens one.
    QTreeWidget* tree = w->ContentsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("Главное окно"));
    ASSERT_EQ(top->childCount(), 6);
    EXPECT_EQ(tree->currentItem(), top);
    QTreeWidgetItem* theme = top->child(5);
    EXPECT_EQ(theme->text(0), QStringLiteral("Тема оформления"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(theme).center());
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("/theme.htm"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Тема оформления"));
    ClickAction(w, w->BackAction());
    EXPECT_EQ(tree->currentItem(), top);

    // The index: typing selects the first keyword that starts so, Enter opens it.
    QTabBar* tabs = w->Tabs()->tabBar();
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Содержание"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Указатель"));
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    ASSERT_EQ(w->Tabs()->currentIndex(), 1);
    EXPECT_GE(w->IndexList()->count(), 10);
    QTest::mouseClick(w->IndexFilter(), Qt::LeftButton);
    for (QChar c : QStringLiteral("пар"))
        QTest::sendKeyEvent(QTest::Click, w->IndexFilter(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    ASSERT_NE(w->IndexList()->currentItem(), nullptr);
    EXPECT_EQ(w->IndexList()->currentItem()->text(), QStringLiteral("Пароль"));
    QTest::keyClick(w->IndexFilter(), Qt::Key_Return);
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("/superuser.htm"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Режим суперпользователя"));
}

// Every title of the contents is shown whole (the pane scrolls sideways
// rather than cut "Параметры пачки радиоимпульсов" short).
TEST_F(HelpWindowTest, TheContentsShowWholeTitles) {
    THelpWindow* w = Shown(1000);
    ASSERT_NE(w, nullptr);
    QTreeWidget* tree = w->ContentsTree();
    tree->expandAll();
    int items = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++items) {
        const QString text = (*it)->text(0);
        EXPECT_GE(tree->visualItemRect(*it).width(), tree->fontMetrics().horizontalAdvance(text))
            << text.toStdString();
    }
    EXPECT_GE(items, 7);
    // At the window's first size the pane is wide enough for all of them.
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
}

TEST_F(HelpWindowTest, ThePagesMenuIsRussian) {
    THelpWindow* w = Shown(500);
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    const QPoint link = LinkPoint(w->Browser(), QStringLiteral("main.htm"));
    ASSERT_GE(link.x(), 0);
    // The right button's menu request, as the window system sends it with the press.
    QContextMenuEvent request(QContextMenuEvent::Mouse, link, w->Browser()->viewport()->mapToGlobal(link));
    QApplication::sendEvent(w->Browser()->viewport(), &request);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 5000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Назад"), QStringLiteral("Вперёд"), QStringLiteral("Копировать"),
                           QStringLiteral("Копировать адрес ссылки"), QStringLiteral("Выделить всё")}));
    menu->close();
}

// F1 in a modal dialog opens the help beside it, and the help window takes
// clicks while the dialog is up; it stays open when the dialog closes.
TEST_F(HelpWindowTest, OverAModalDialogItIsUsableAndBesideIt) {
    TFormConnect dialog(nullptr, QString(), QStringLiteral("Подключение"), "P9K");
    dialog.resize(360, 300);
    dialog.move(10, 10);
    bool ran = false;
    QPointer<THelpWindow> shown;
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        dialog.AddressFrame->FavoriteList->setFocus();
        QTest::keyClick(dialog.AddressFrame->FavoriteList, Qt::Key_F1);
        shown = THelpWindow::Instance(false);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        EXPECT_EQ(shown->CurrentPage(), QStringLiteral("/connect.htm"));
        EXPECT_FALSE(shown->frameGeometry().intersects(dialog.frameGeometry()))
            << shown->frameGeometry().x() << "," << shown->frameGeometry().y();
        // Placed beside it, the contents still show their titles whole.
        EXPECT_EQ(shown->ContentsTree()->horizontalScrollBar()->maximum(), 0);
        ClickLink(shown, QStringLiteral("main.htm"));
        EXPECT_EQ(shown->CurrentPage(), QStringLiteral("/main.htm"));
        ClickAction(shown, shown->BackAction());
        EXPECT_EQ(shown->CurrentPage(), QStringLiteral("/connect.htm"));
        ran = true;
        dialog.reject();
    });
    p9ktest::ExecBounded(&dialog);
    EXPECT_TRUE(ran);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->parentWidget(), nullptr);
    ClickLink(shown, QStringLiteral("main.htm"));
    EXPECT_EQ(shown->CurrentPage(), QStringLiteral("/main.htm"));
}

// The help window follows the program's theme step: made under the light
// theme, it turns dark with the theme and light again (it had kept the
// platform's light faces under the dark theme).
TEST_F(HelpWindowTest, FollowsTheThemeWhenItChanges) {
    THelpWindow* w = ShownInTheme(ktLight, 1000);
    ASSERT_NE(w, nullptr);
    const auto none = [](QWidget*) { return false; };
    EXPECT_FALSE(p9ktest::LightFaces(w, none).empty());
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    EXPECT_EQ(p9ktest::LightFaces(w, none), std::vector<std::string>{});
    EXPECT_EQ(w->palette().color(QPalette::Window), TColorToQColor(StyleLook(KelThemeStyle(ktDark)).face));
    ASSERT_EQ(SetKelTheme(ktLight), 0);
    EXPECT_FALSE(p9ktest::LightFaces(w, none).empty());
    help.CloseHtmlHelp();
    ResetStyleManager();
}

// The contents entry the reader is on stands out from the other entries at
// 3:1 and its title reads on its fill, in both themes, whether the focus is
// on the page or in the contents (the dark theme drew white on mid grey,
// the light one a fill barely apart from the white rows).
TEST_F(HelpWindowTest, TheChosenContentsEntryStandsOutAndReadsInBothThemes) {
    THelpWindow* w = ShownInTheme(ktDark, 1000);
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    // Made in the dark theme, then following the switch to the light one.
    for (const EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        ASSERT_EQ(SetKelTheme(theme), 0);
        QTreeWidget* tree = w->ContentsTree();
        tree->expandAll();
        QTreeWidgetItem* top = tree->topLevelItem(0);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(tree->currentItem(), top);
        ASSERT_GE(top->childCount(), 1);
        for (const bool inContents : {false, true}) {
            SCOPED_TRACE(inContents ? "focus in the contents" : "focus on the page");
            QWidget* target = inContents ? tree->viewport() : w->Browser()->viewport();
            const QPoint at = inContents ? tree->visualItemRect(top).center() : QPoint(5, 5);
            ClickInWindow(target, at);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return inContents ? tree->hasFocus() : w->Browser()->hasFocus(); }));
            ASSERT_EQ(tree->currentItem(), top);
            const QImage shot = w->grab().toImage();
            ASSERT_EQ(shot.devicePixelRatio(), 1.0);
            const auto inWindow = [&](QTreeWidgetItem* item) {
                const QRect r = tree->visualItemRect(item);
                return QRect(tree->viewport()->mapTo(w, r.topLeft()), r.size()).adjusted(1, 1, -1, -1);
            };
            const QRect chosen = inWindow(top);
            const QRgb fill = p9ktest::FaceColour(shot, chosen);
            const QRgb rows = p9ktest::FaceColour(shot, inWindow(top->child(0)));
            EXPECT_GE(p9ktest::Contrast(fill, rows), 3.0);
            // The title's colour on the fill: body text's 4.5:1 at least.
            EXPECT_GE(p9ktest::TextContrast(shot, chosen), 4.5);
        }
    }
    help.CloseHtmlHelp();
    ResetStyleManager();
}

// The index's empty search box shows its hint ("Введите ключевое слово")
// as readable as body text, 4.5:1 on the box, in both themes (the dark
// theme drew it near black on dark grey).
TEST_F(HelpWindowTest, TheIndexSearchHintReadsInBothThemes) {
    THelpWindow* w = ShownInTheme(ktLight, 1000);
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    QTabBar* tabs = w->Tabs()->tabBar();
    ClickInWindow(tabs, tabs->tabRect(1).center());
    QLineEdit* filter = w->IndexFilter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter->isVisible(); }));
    ASSERT_TRUE(filter->text().isEmpty());
    ASSERT_FALSE(filter->placeholderText().isEmpty());
    ClickInWindow(w->Browser()->viewport(), QPoint(5, 5));
    for (const EKelTheme theme : {ktLight, ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        ASSERT_EQ(SetKelTheme(theme), 0);
        const QImage shot = filter->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QRect inner = filter->rect().adjusted(3, 3, -3, -3);
        EXPECT_GE(p9ktest::TextContrast(shot, QRect(inner.topLeft() * ratio, inner.size() * ratio)), 4.5);
    }
    help.CloseHtmlHelp();
    ResetStyleManager();
}

// Opened beside a dialog that leaves it a narrow strip of the screen, the
// help window breaks the lines of a page between words only ("Параметры
// пачки радиоимпульсов" had lost its last letter to a line of its own).
TEST_F(HelpWindowTest, BesideADialogInANarrowStripPagesBreakBetweenWords) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    constexpr int kStrip = 391;
    QDialog dialog;
    // No room left of it, above or below: only the strip on the right.
    dialog.setGeometry(screen.left() + 40, screen.top() + 40, screen.width() - 40 - kStrip,
                       screen.height() - 80);
    bool ran = false;
    const auto check = [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        ASSERT_EQ(help.ShowContext(1000), 0); // as the dialog's F1 asks
        THelpWindow* w = THelpWindow::Instance(false);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_LE(w->frameGeometry().width(), kStrip + 2);
        QTreeWidget* tree = w->ContentsTree();
        tree->expandAll();
        const auto found = tree->findItems(QStringLiteral("Параметры пачки радиоимпульсов"),
                                           Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        tree->scrollToItem(found.first());
        const QRect item = tree->visualItemRect(found.first());
        ASSERT_TRUE(
            tree->viewport()->rect().contains(QPoint(std::max(item.left(), 0) + 5, item.center().y())));
        ClickInWindow(tree->viewport(), QPoint(std::max(item.left(), 0) + 5, item.center().y()));
        ASSERT_NE(w->CurrentPage(), QStringLiteral("/main.htm"));
        QTextDocument* doc = w->Browser()->document();
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc->lastBlock().layout()->lineCount() > 0; }));
        int lines = 0;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            QTextLayout* layout = block.layout();
            for (int i = 0; i + 1 < layout->lineCount(); ++i, ++lines) {
                const int end = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
                ASSERT_GT(end, 0);
                ASSERT_LT(end, text.size());
                EXPECT_FALSE(text[end - 1].isLetterOrNumber() && text[end].isLetterOrNumber())
                    << "broken inside a word: " << text.left(end).toStdString() << " | "
                    << text.mid(end).toStdString();
            }
        }
        EXPECT_GT(lines, 0) << "the page wraps at all";
        // Every word, the heading's too, whole on the page: nothing runs
        // past its right edge.
        EXPECT_EQ(w->Browser()->horizontalScrollBar()->maximum(), 0)
            << "the page is " << w->Browser()->viewport()->width() << " px wide for " << doc->idealWidth()
            << " px of text";
        ran = true;
    };
    QTimer::singleShot(0, &dialog, [&] {
        check();
        dialog.reject();
    });
    p9ktest::ExecBounded(&dialog);
    EXPECT_TRUE(ran);
}

// The help window made as narrow and low as it goes shows the page's words
// whole, the heading's too: the contents pane gives way (down to folding)
// and the window is never narrower than the page's widest word. Pages with
// wide and with short words, each after the window was made small.
TEST_F(HelpWindowTest, AtTheLeastSizeItAllowsThePageShowsItsWordsWhole) {
    THelpWindow* w = Shown(1000);
    ASSERT_NE(w, nullptr);
    QTreeWidget* tree = w->ContentsTree();
    std::vector<QTreeWidgetItem*> pages;
    for (QTreeWidgetItemIterator it(tree); *it && pages.size() < 4; ++it)
        pages.push_back(*it);
    ASSERT_GE(pages.size(), 2u);
    for (QTreeWidgetItem* page : pages) {
        SCOPED_TRACE(page->text(0).toStdString());
        w->resize(w->size() + QSize(200, 0));
        w->resize(1, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->size() == w->minimumSize(); }))
            << w->width() << "x" << w->height() << " for " << w->minimumWidth() << "x" << w->minimumHeight();
        tree->setCurrentItem(page);
        QTextBrowser* b = w->Browser();
        QTextDocument* doc = b->document();
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc->lastBlock().layout()->lineCount() > 0; }));
        QCoreApplication::processEvents();
        // Nothing of the page runs past its right edge.
        EXPECT_EQ(b->horizontalScrollBar()->maximum(), 0)
            << "the page is " << b->viewport()->width() << " px wide for " << doc->idealWidth()
            << " px of text";
        // Every word of the heading (the first block) on a line whole.
        const QTextBlock heading = doc->begin();
        QTextLayout* layout = heading.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            EXPECT_LE(line.naturalTextWidth(), b->viewport()->width())
                << heading.text().mid(line.textStart(), line.textLength()).toStdString();
        }
        // The contents pane is folded or shows its tabs whole.
        const int pane = w->Tabs()->width();
        EXPECT_TRUE(!w->Tabs()->isVisible() || pane == 0 || pane >= w->Tabs()->minimumSizeHint().width())
            << pane << " px";
    }
}

// Every row of a navigation list shows its text whole within the list's
// width: wrapped between words where it is longer, never run past the edge
// behind a sideways scroll bar or cut short.
void ExpectRowsWhole(QAbstractItemView* view, const std::vector<QModelIndex>& rows) {
    SCOPED_TRACE(view->metaObject()->className());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the list scrolls sideways";
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const QFontMetrics fm = view->fontMetrics();
    for (const QModelIndex& row : rows) {
        const QString text = row.data().toString();
        SCOPED_TRACE(text.toStdString());
        const QRect r = view->visualRect(row);
        EXPECT_LE(r.right(), view->viewport()->width() - 1) << "runs past the list's edge";
        const QRect needed =
            fm.boundingRect(QRect(0, 0, r.width() - margins, 100000), Qt::TextWordWrap, text);
        EXPECT_LE(needed.width(), r.width() - margins) << "a word wider than the row";
        EXPECT_LE(needed.height(), r.height())
            << "the row shows " << r.height() << " of " << needed.height() << " px of its lines";
    }
}

// Run by the test below: the help window beside a window that leaves it
// 450 px on the right (as beside the main window on a 1600 px screen),
// both tabs of its navigation pane and every title of the contents and
// the index shown whole, the page beside them whole too.
TEST_F(HelpWindowTest, NavigationTextsWholeAtTheNormalSize) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget asking;
    asking.setGeometry(screen.left(), screen.top(), screen.width() - 450, 600);
    asking.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&asking));
    asking.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&asking));
    THelpWindow* w = Shown(1000);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->frameGeometry().width(), 450);

    QTabBar* bar = w->Tabs()->tabBar();
    ASSERT_TRUE(bar->isVisible() && bar->width() > 0) << "the navigation pane is folded";
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(bar->tabText(i).toStdString());
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << "the tab runs past the pane";
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
    }
    for (const QWidget* arrow : bar->findChildren<QWidget*>())
        EXPECT_FALSE(arrow->isVisible()) << "the tabs scroll";

    QTreeWidget* tree = w->ContentsTree();
    std::vector<QModelIndex> titles;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        titles.push_back(tree->indexFromItem(*it));
    EXPECT_GE(titles.size(), 7u);
    ExpectRowsWhole(tree, titles);

    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    ASSERT_EQ(w->Tabs()->currentIndex(), 1);
    QListWidget* index = w->IndexList();
    std::vector<QModelIndex> keywords;
    for (int i = 0; i < index->count(); ++i)
        keywords.push_back(index->indexFromItem(index->item(i)));
    EXPECT_GE(keywords.size(), 10u);
    ExpectRowsWhole(index, keywords);

    EXPECT_EQ(w->Browser()->horizontalScrollBar()->maximum(), 0) << "a word runs past the page";
}

TEST(HelpWindowOnAnXServer, NavigationTextsWholeAtTheNormalSize) {
    p9ktest::RunTestOnScreens(QStringLiteral("HelpWindowTest.NavigationTextsWholeAtTheNormalSize"),
                              {{"1600x1000x24", "1"}, {"2800x1800x24", "2"}});
}
