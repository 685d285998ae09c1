// The connection dialog on an X server of the test's own: driven by keys
// alone (they go through the server by XTest, the dialog a real window with
// the server's keyboard focus), opened at a size from its file and at large
// scale factors. Each test runs its dialog in a copy of this program on that
// display.
#include "ConnectDialogFixture.h"
#include "Contrast.h"
#include "XvfbServer.h"
#include "x11/XTestKeyboard.h"
#include "xml/XMLDocument.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using connecttest::BigBook;
using connecttest::ConnectDialog;

namespace {

// X key symbols.
constexpr unsigned long kTab = 0xff09, kReturn = 0xff0d, kHome = 0xff50, kUp = 0xff52, kDown = 0xff54,
                        kPageUp = 0xff55, kPageDown = 0xff56, kEnd = 0xff57, kControl = 0xffe3, kF5 = 0xffc2,
                        kInsert = 0xff63, kDelete = 0xffff, kEscape = 0xff1b, kSpace = 0x20;

// Presses Tab until the widget has the focus; false when a round of the
// window's controls did not reach it.
bool TabTo(CXTestKeyboard& keys, QWidget* target) {
    for (int i = 0; i < 40 && !target->hasFocus(); ++i) {
        QWidget* before = QApplication::focusWidget();
        keys.Tap(kTab);
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000))
            return false;
    }
    return target->hasFocus();
}

// The dialog shown and active on the display.
void ShowOnTheServer(ConnectDialog& d) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    d.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog.get()));
}

int CurrentRow(const TKelListView* list) {
    return list->RowOf(list->currentItem());
}

// The keyboard's row is the chosen row, drawn highlighted and wholly in sight.
void ExpectChosenInSight(const TKelListView* list, int row) {
    EXPECT_EQ(CurrentRow(list), row);
    EXPECT_EQ(list->ItemIndex(), row);
    EXPECT_EQ(list->SelCount(), 1);
    ASSERT_NE(list->Item(row), nullptr);
    EXPECT_TRUE(list->Highlighted(list->Item(row)));
    const QRect r = list->visualItemRect(list->Item(row));
    EXPECT_TRUE(r.top() >= 0 && r.bottom() < list->viewport()->height())
        << r.top() << ".." << r.bottom() << " in " << list->viewport()->height();
}

struct KeyStep {
    const char* name;
    unsigned long key;
    unsigned long modifier;
    int row; // the row it leads to; -1: some other row, up (PgUp) or down (PgDn) a page
};

// Run by the test below in a copy of this program on its own X server.
TEST(ConnectDialogOnAnXServer, FavouritesByKeys) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    const std::string book = BigBook(500);
    ConnectDialog d(book.c_str());
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    TKelListView* list = d.favorites();
    ASSERT_EQ(list->ItemCount(), 500);
    ASSERT_TRUE(TabTo(keys, list));

    // The list opens on its first row. Each step leads off the row before
    // it: a wait for the row a key leads to sees that key's effect.
    const KeyStep steps[] = {
        {"Down", kDown, 0, 1},
        {"Home", kHome, 0, 0},
        {"Down", kDown, 0, 1},
        {"Down", kDown, 0, 2},
        {"Ctrl+End", kEnd, kControl, 499},
        {"Up", kUp, 0, 498},
        {"PgUp", kPageUp, 0, -1},
        {"PgDn", kPageDown, 0, -1},
        {"Ctrl+Home", kHome, kControl, 0},
        {"End", kEnd, 0, 499},
        {"PgUp", kPageUp, 0, -1},
        {"Down", kDown, 0, -1},
    };
    for (const KeyStep& s : steps) {
        SCOPED_TRACE(s.name);
        const int before = CurrentRow(list);
        keys.Tap(s.key, s.modifier);
        if (s.row >= 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(list) == s.row; }, 5000))
                << "at row " << CurrentRow(list);
            ExpectChosenInSight(list, s.row);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(list) != before; }, 5000));
            const int row = CurrentRow(list);
            if (s.key == kPageUp) {
                EXPECT_LT(row, before - 1);
            } else if (s.key == kPageDown) {
                EXPECT_GT(row, before + 1);
            }
            ExpectChosenInSight(list, row);
        }
    }
    // Only the chosen row is drawn highlighted, and Enter connects to it.
    const int chosen = list->ItemIndex();
    for (int row : {0, 2, 499}) {
        if (row != chosen) {
            EXPECT_FALSE(list->Highlighted(list->Item(row))) << row;
        }
    }
    const QString host = list->Item(chosen)->text(2);
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.addresses.empty(); }, 5000));
    EXPECT_EQ(d.addresses, std::vector<QString>{host});
    EXPECT_EQ(d.frame()->LastHost, host);
}

// Run by the test below: a favourite chosen by keys, then Tab on through
// the search list, which found nothing, to "Подключиться" and Return: the
// chosen favourite, the only row shown chosen, is connected to.
TEST(ConnectDialogOnAnXServer, TabPastAnEmptySearchList) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    const std::string book = BigBook(30);
    ConnectDialog d(book.c_str());
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    ASSERT_TRUE(d.frame()->GetShowSearch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 10000));
    ASSERT_EQ(d.frame()->FindList->ItemCount(), 0);
    TKelListView* list = d.favorites();
    ASSERT_TRUE(TabTo(keys, list));
    for (int row = 1; row <= 4; ++row) {
        keys.Tap(kDown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(list) == row; }, 5000));
    }
    ASSERT_TRUE(TabTo(keys, d.frame()->FindList));
    ASSERT_TRUE(TabTo(keys, d.dialog->ButtonOK));
    EXPECT_TRUE(list->Highlighted(list->Item(4)));
    const QString host = list->Item(4)->text(2);
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.addresses.empty(); }, 5000));
    EXPECT_EQ(d.addresses, std::vector<QString>{host});
    EXPECT_EQ(d.frame()->LastHost, host);
}

// Run by the test below: Return on the status page after a disconnect, on
// the address page it leads to, and on "Отмена".
TEST(ConnectDialogOnAnXServer, ReturnOnEachPage) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    // The book with the auto-connect switch on: after a disconnect the
    // dialog opens on the status page.
    std::string book = connecttest::kBook;
    book.replace(book.find("AutoConnect=\"false\" LastHost=\"\""), 31,
                 "AutoConnect=\"true\" LastHost=\"10.0.0.1\"");
    ConnectDialog d(book.c_str(), false);
    ASSERT_TRUE(d.frame()->CheckBoxAutoConnect->Checked());
    // As the program leaves it after a disconnect, and shows it again.
    d.dialog->SetState(ecsDisconnected);
    d.dialog->Error(QStringLiteral("Disconnected"));
    d.dialog->SetState(ecsNotConnected);
    d.dialog->show();
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    ASSERT_EQ(d.dialog->CurFrame, d.dialog->StatusFrame);
    // Return presses OK: back to the book, its list taking the keys.
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->CurFrame == d.dialog->AddressFrame; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.favorites()->hasFocus(); }, 5000));
    EXPECT_TRUE(d.addresses.empty());
    keys.Tap(kDown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(d.favorites()) == 1; }, 5000));
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.addresses.empty(); }, 5000));
    EXPECT_EQ(d.addresses, std::vector<QString>{QStringLiteral("10.0.0.2")});
    // Back on the book: Return on "Отмена" closes the dialog and connects nothing.
    d.dialog->SetState(ecsDisconnected);
    ASSERT_TRUE(TabTo(keys, d.dialog->ButtonCancel));
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.dialog->isVisible(); }, 5000));
    EXPECT_EQ(d.addresses.size(), 1u);
}

// The window and what the operator must reach of it lie inside the screen's
// available area, and the favourites are whole.
void ExpectInsideTheScreen(const ConnectDialog& d) {
    const QRect area = d.dialog->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(d.dialog->frameGeometry()))
        << "frame " << d.dialog->frameGeometry().x() << ',' << d.dialog->frameGeometry().y() << ' '
        << d.dialog->frameGeometry().width() << 'x' << d.dialog->frameGeometry().height() << " on "
        << area.width() << 'x' << area.height();
    for (QWidget* w : std::initializer_list<QWidget*>{d.dialog->ButtonOK, d.dialog->ButtonCancel,
                                                      d.frame()->ButtonAdd, d.frame()->KelButtonFind})
        EXPECT_TRUE(area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
            << w->metaObject()->className() << ' ' << w->objectName().toStdString();
    EXPECT_GE(d.frame()->FavShader->height(), TFrameAddress::kFavMinHeight);
    EXPECT_TRUE(d.frame()->FavShader->rect().contains(d.frame()->FavoriteList->geometry()));
    EXPECT_GT(d.frame()->FavoriteList->viewport()->height(), 0);
}

// Each list's columns fit beside each other in it, each at least as wide as
// the list allows it, and no horizontal scroll bar takes a row's height.
void ExpectColumnsFitWithoutAScrollBar(const ConnectDialog& d) {
    for (const TKelListView* list : {d.favorites(), d.frame()->FindList}) {
        SCOPED_TRACE(list == d.favorites() ? "favourites" : "search results");
        const QHeaderView* header = list->header();
        EXPECT_TRUE(QTest::qWaitFor([&] { return header->length() <= list->viewport()->width(); }))
            << header->length() << " px of columns in " << list->viewport()->width();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->horizontalScrollBar()->isVisible(); }))
            << list->horizontalScrollBar()->maximum() << " px to scroll";
        for (int c = 0; c < list->ColumnCount(); ++c) {
            if (!list->isColumnHidden(c)) {
                EXPECT_GE(list->columnWidth(c), list->ColumnMinWidth(c)) << "column " << c;
            }
        }
    }
}

// Run by the tests below: a dialog whose file asks for far more than the screen.
TEST(ConnectDialogOnAnXServer, StoredSizesOnTheScreen) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    const std::string book = BigBook(20, R"(height="99999" width="99999")", "99999");
    ConnectDialog d(book.c_str());
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    ExpectInsideTheScreen(d);
    // The search panel gives the favourites their room.
    EXPECT_LE(d.frame()->FindShader->height(), d.dialog->height());
}

// Run by the tests below at a scale factor: the dialog at its file's size,
// and at a size far over the screen's, opens inside the screen, also in the
// X server's own pixels, and works by keys.
TEST(ConnectDialogOnAnXServer, OnTheScreenAtTheScale) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    for (const char* size : {R"(height="600" width="853")", R"(height="99999" width="99999")"}) {
        SCOPED_TRACE(size);
        const std::string book = BigBook(30, size);
        ConnectDialog d(book.c_str());
        ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
        ExpectInsideTheScreen(d);
        EXPECT_EQ(p9ktest::XWindowOffScreen(d.dialog->winId()), "");
        ExpectColumnsFitWithoutAScrollBar(d);
        TKelListView* list = d.favorites();
        ASSERT_TRUE(TabTo(keys, list));
        keys.Tap(kEnd);
        ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(list) == 29; }, 5000));
        ExpectChosenInSight(list, 29);
        keys.Tap(kReturn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.addresses.empty(); }, 5000));
        EXPECT_EQ(d.addresses, std::vector<QString>{QStringLiteral("gen-29.lab")});
    }
}

// The part of a widget its panels and window leave in sight, in its own
// coordinates.
QRect InSight(const QWidget* w) {
    QRect r = w->rect();
    for (const QWidget* p = w; !p->isWindow(); p = p->parentWidget())
        r &= p->parentWidget()->rect().translated(-w->mapTo(p->parentWidget(), QPoint(0, 0)));
    return r;
}

// The widget is shown whole: nothing of it cut off by its panel or window.
bool ShownWhole(const QWidget* w) {
    return w->isVisible() && InSight(w) == w->rect();
}

// How much of a widget shows, for a failure's message.
std::string Shown(const QWidget* w) {
    const QRect r = InSight(w);
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " of " +
           std::to_string(w->width()) + "x" + std::to_string(w->height()) + " shown";
}

// Walks a round of Tab stops from the favourites back to them; each stop
// the focus lands on is a control the operator sees whole.
void ExpectEveryTabStopInSight(CXTestKeyboard& keys, ConnectDialog& d) {
    ASSERT_TRUE(TabTo(keys, d.favorites()));
    for (int i = 0; i < 40; ++i) {
        QWidget* before = QApplication::focusWidget();
        keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000));
        QWidget* f = QApplication::focusWidget();
        if (f == d.favorites())
            return;
        EXPECT_TRUE(ShownWhole(f)) << "stop " << i << ": " << f->metaObject()->className() << " at "
                                   << f->mapTo(d.dialog.get(), QPoint(0, 0)).y() << ": " << Shown(f);
    }
    ADD_FAILURE() << "the Tab stops never came back to the favourites";
}

// Run by the test below: the search panel folded away by its button.
TEST(ConnectDialogOnAnXServer, FoldedSearchPanelTakesNoFocus) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ConnectDialog d;
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    ASSERT_TRUE(TabTo(keys, d.frame()->KelButtonFind));
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.frame()->GetShowSearch(); }, 5000));
    ASSERT_TRUE(TabTo(keys, d.favorites()));
    keys.Tap(kDown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(d.favorites()) == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(ExpectEveryTabStopInSight(keys, d));
    // The stop after the panel's button, then Return: the highlighted favourite.
    ASSERT_TRUE(TabTo(keys, d.frame()->KelButtonFind));
    QWidget* before = QApplication::focusWidget();
    keys.Tap(kTab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000));
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.addresses.empty(); }, 5000));
    EXPECT_EQ(d.addresses, std::vector<QString>{QStringLiteral("10.0.0.2")});
}

// Run by the test below: the dialog at the least size it allows, where the
// search panel is lower than its column of buttons and switches.
TEST(ConnectDialogOnAnXServer, LeastSizeTabStopsInSight) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    const std::string book = BigBook(30, R"(height="600" width="900")", "245");
    ConnectDialog d(book.c_str());
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    const QSize least = d.dialog->minimumSize();
    d.dialog->resize(least);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->size() == least; }, 5000));
    QTest::qWait(0);
    ExpectInsideTheScreen(d);
    ASSERT_TRUE(d.frame()->GetShowSearch());
    ASSERT_LT(d.frame()->FindShader->height(), d.frame()->SearchWholeHeight());
    ExpectEveryTabStopInSight(keys, d);
}

// Every control the dialog shows, down to the lists' headers and scroll
// bars, is drawn whole: none is cut by the panel or window it lies in.
void ExpectNothingDrawnCut(const ConnectDialog& d) {
    int shown = 0;
    for (const QWidget* w : d.dialog->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        ++shown;
        EXPECT_TRUE(ShownWhole(w)) << w->metaObject()->className() << ' ' << w->objectName().toStdString()
                                   << " at " << w->mapTo(d.dialog.get(), QPoint(0, 0)).x() << ','
                                   << w->mapTo(d.dialog.get(), QPoint(0, 0)).y() << ": " << Shown(w);
    }
    EXPECT_GT(shown, 10);
}

// The search panel's column of buttons and switches.
std::vector<QWidget*> SearchColumn(const ConnectDialog& d) {
    return {d.frame()->ButtonAddFav, d.frame()->ButtonUpdate, d.frame()->AllCheckBox,
            d.frame()->CheckBoxAutoConnect};
}

// The search list is folded away or shows a whole row below its header,
// never the header over a strip.
void ExpectSearchListUsableOrFolded(const ConnectDialog& d, const char* when) {
    SCOPED_TRACE(when);
    const TKelListView* list = d.frame()->FindList;
    if (!list->isVisible())
        return;
    const int row = list->fontMetrics().height();
    EXPECT_GE(list->viewport()->height(), row) << "the list shows " << list->viewport()->height() << " px";
}

// Run by the test below: a file whose size is below the least the dialog
// allows opens it at that least size, where the search panel is far lower
// than its column of buttons and switches; grown, the column is back whole.
TEST(ConnectDialogOnAnXServer, LeastSizeDrawsNothingCut) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    const std::string book = BigBook(30, R"(height="1" width="1")", "245");
    ConnectDialog d(book.c_str());
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->size() == d.dialog->minimumSize(); }, 5000))
        << d.dialog->width() << 'x' << d.dialog->height();
    QTest::qWait(0);
    ASSERT_TRUE(d.frame()->GetShowSearch());
    ASSERT_LT(d.frame()->FindShader->height(), d.frame()->SearchWholeHeight());
    ExpectNothingDrawnCut(d);
    ExpectSearchListUsableOrFolded(d, "at the least size");
    // The column does not fit: it is folded away as a whole.
    for (QWidget* w : SearchColumn(d))
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    // A search by F5 disables and enables its controls; none comes back.
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    const int searches = d.frame()->SearchCount();
    keys.Tap(kF5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->SearchCount() > searches; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 5000));
    QTest::qWait(0);
    ExpectNothingDrawnCut(d);
    for (QWidget* w : SearchColumn(d))
        EXPECT_FALSE(w->isVisible()) << "after the search: " << w->metaObject()->className();
    ExpectSearchListUsableOrFolded(d, "after the search");

    d.dialog->resize(d.dialog->width(), 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->height() == 700; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ButtonAddFav->isVisible(); }, 5000));
    QTest::qWait(0);
    for (QWidget* w : SearchColumn(d))
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    EXPECT_TRUE(d.frame()->FindList->isVisible());
    ExpectSearchListUsableOrFolded(d, "grown");
    ExpectNothingDrawnCut(d);
}

// The chosen row's fill against the next row's, and the text on the fill,
// as painted.
void ExpectChosenRowStandsOut(TKelListView* list, int chosen, const char* when) {
    SCOPED_TRACE(when);
    list->viewport()->repaint();
    const QImage shot = list->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    auto inner = [&](int row) {
        const QRect r = list->visualItemRect(list->Item(row)).adjusted(2, 2, -2, -2);
        return QRect((r.topLeft() * ratio), (r.size() * ratio));
    };
    const QRgb fill = p9ktest::FaceColour(shot, inner(chosen));
    const QRgb other = p9ktest::FaceColour(shot, inner(chosen + 1));
    EXPECT_GE(p9ktest::Contrast(fill, other), 3.0)
        << std::hex << "chosen #" << (fill & 0xFFFFFF) << ", other #" << (other & 0xFFFFFF);
    EXPECT_GE(p9ktest::TextContrast(shot, inner(chosen)), 4.5);
}

// Run by the test below: the chosen favourite with the focus in the list
// and, after Tab, elsewhere, in both themes.
TEST(ConnectDialogOnAnXServer, ChosenFavouriteStandsOut) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    connecttest::InEachTheme([&](ConnectDialog& d) {
        ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
        TKelListView* list = d.favorites();
        ASSERT_TRUE(TabTo(keys, list));
        // Off the first row, on which the list opens, and back by Home.
        keys.Tap(kDown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(list) == 1; }, 5000));
        keys.Tap(kHome);
        ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(list) == 0; }, 5000));
        ExpectChosenRowStandsOut(list, 0, "the list focused");
        keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->hasFocus(); }, 5000));
        ExpectChosenRowStandsOut(list, 0, "the focus beyond the list");
    });
}

// Run by the test below: a dialog stored at 1600x1000 on a screen of that
// size, a favourite chosen by PgDn at the bottom of the list's page, then
// the list made lower: by the search panel opened with its button, or by the
// dialog made lower (as the fit to a screen with less room makes it as it
// opens). The chosen row stays in sight, and Return connects to it.
TEST(ConnectDialogOnAnXServer, ChosenFavouriteStaysInSight) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    const struct {
        const char* name;
        bool searchShown; // else opened by its button
    } cases[] = {{"the search panel opened", false}, {"the dialog made lower", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string book = BigBook(500, R"(height="1000" width="1600")");
        if (!c.searchShown)
            book.replace(book.find(R"(ShowSearch="true")"), 17, R"(ShowSearch="false")");
        ConnectDialog d(book.c_str());
        ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
        TKelListView* list = d.favorites();
        ASSERT_TRUE(TabTo(keys, list));
        keys.Tap(kPageDown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(list) > 1; }, 5000));
        const int row = CurrentRow(list);
        ExpectChosenInSight(list, row);
        const int before = list->viewport()->height();
        if (c.searchShown)
            d.dialog->resize(d.dialog->width(), d.dialog->height() - 300);
        else
            QTest::mouseClick(d.frame()->KelButtonFind, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->height() < before - 100; }, 5000))
            << list->viewport()->height() << " of " << before;
        ExpectChosenInSight(list, row);
        ASSERT_TRUE(TabTo(keys, list));
        const QString host = list->Item(row)->text(2);
        keys.Tap(kReturn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.addresses.empty(); }, 5000));
        EXPECT_EQ(d.addresses, std::vector<QString>{host});
    }
}

// Run by the test below: a search result taken into the favourites by
// the server's Insert key, its entry dialog a window of its own on the
// display. With the keyboard back in the search list, the new favourite,
// chosen, is the one "Изменить", "Удалить" and Delete take.
TEST(ConnectDialogOnAnXServer, FavouriteTakenFromTheSearchList) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ConnectDialog d;
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 10000));
    TKelListView* fav = d.favorites();
    TKelListView* found = d.frame()->FindList;
    TFrameAddress::AddDeviceRow(found, {"P9K-40 (077)", "10.0.0.9", "P9K-40", "077", ""});
    // Clicks through the window system: a press takes the focus.
    auto click = [](TKelListView* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->Item(row)).center());
    };
    click(fav, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fav->hasFocus(); }, 5000));
    ASSERT_TRUE(d.frame()->ButtonDel->isEnabled());
    click(found, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->hasFocus(); }, 5000));
    ASSERT_FALSE(d.frame()->ButtonDel->isEnabled());

    d.prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        auto* form = qobject_cast<TFormEditItem*>(r.dialog);
        if (!form)
            return reply;
        // Modal as in the program: OK pressed once it has the keyboard.
        QTimer::singleShot(0, form, [form] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
        });
        reply.result = form->exec();
        return reply;
    });
    keys.Tap(kInsert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fav->ItemCount() == 4; }, 5000));
    d.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->hasFocus(); }, 5000));
    EXPECT_EQ(fav->ItemIndex(), 0);
    EXPECT_EQ(fav->Item(0)->text(2), "10.0.0.9");
    EXPECT_TRUE(d.frame()->ButtonChange->isEnabled());
    EXPECT_TRUE(d.frame()->ButtonDel->isEnabled());

    const int before = d.prompts.Count();
    d.prompts.Reply(IDNO);
    keys.Tap(kDelete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.prompts.Count() > before; }, 5000));
    EXPECT_EQ(d.prompts.Last().text, U("Удалить запись\"P9K-40 (077)\"?"));
    EXPECT_EQ(fav->ItemCount(), 4);
}

// The keys of a text: printable ASCII characters are their own key symbols.
std::vector<unsigned long> KeysOf(const char* text) {
    std::vector<unsigned long> out;
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<unsigned char>(*c));
    return out;
}

// Answers a question with its real window, worked by the server's keys once
// it has the keyboard; `seen` gets an entry dialog's address.
Torvel::PromptScript::Answer ByKeys(CXTestKeyboard& keys, std::vector<unsigned long> taps,
                                    QString* seen = nullptr) {
    return [&keys, taps, seen](const Torvel::PromptRequest& r) {
        if (auto* form = qobject_cast<TFormEditItem*>(r.dialog); form && seen)
            *seen = form->EditAddr->text();
        QTimer::singleShot(0, [&keys, taps] {
            QWidget* box = nullptr;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    box = QApplication::activeModalWidget();
                    return box && box->isVisible();
                },
                5000));
            if (!box)
                return;
            // As a window manager gives a new window the keyboard.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
            box->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            for (unsigned long k : taps)
                keys.Tap(k);
        });
        return Torvel::DefaultPromptHandler(r);
    };
}

// A question window closed: the window system gives the dialog the keyboard back.
void TakeTheKeyboardBack(ConnectDialog& d) {
    d.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog.get()));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 5000));
}

// Presses a key and waits for the question it asks, answered by `answer`.
void AskByKey(CXTestKeyboard& keys, ConnectDialog& d, unsigned long key,
              Torvel::PromptScript::Answer answer) {
    const int asked = d.prompts.Count();
    d.prompts.ReplyWith(std::move(answer));
    keys.Tap(key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.prompts.Count() > asked; }, 5000)) << "no question came";
    EXPECT_EQ(d.prompts.Count(), asked + 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    ASSERT_NO_FATAL_FAILURE(TakeTheKeyboardBack(d));
}

// Run by the test below: after the search list was clicked, a favourite
// added by "Добавить", by Insert there or by "В избранное", the entry dialog
// typed in by keys (a space in the description by the Space key). Space
// then opens "Изменить запись" for the new entry, also after Delete asked
// about it and was answered by Escape, as on a book of 500 entries.
TEST(ConnectDialogOnAnXServer, SpaceChangesTheFavouriteJustAdded) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    enum class EWay { Add, Insert, Take };
    const struct {
        const char* name;
        EWay way;
        const char* host;
        const char* description;
    } ways[] = {{"\"Добавить\" clicked", EWay::Add, "10.7.7.7", "ins key"},
                {"Insert in the search list", EWay::Insert, "127.0.0.2", "ins key"},
                {"\"В избранное\" clicked", EWay::Take, "10.0.0.9", "P9K-40 (077)"}};
    // Each way on a dialog of its own; a failed step ends only its way.
    auto run = [&](const auto& w) {
        const std::string book = BigBook(500);
        ConnectDialog d(book.c_str());
        ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 10000));
        TKelListView* fav = d.favorites();
        TKelListView* found = d.frame()->FindList;
        if (w.way == EWay::Take)
            TFrameAddress::AddDeviceRow(found, {"P9K-40 (077)", "10.0.0.9", "P9K-40", "077", ""});
        // A click in the search list, on its row or on its empty part.
        const QPoint at =
            found->ItemCount() > 0 ? found->visualItemRect(found->Item(0)).center() : QPoint(50, 30);
        QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return found->hasFocus(); }, 5000));
        ASSERT_FALSE(d.frame()->ActionChange->isEnabled());

        std::vector<unsigned long> entry = KeysOf(w.host);
        entry.push_back(kTab);
        for (unsigned long k : KeysOf(w.description))
            entry.push_back(k);
        entry.push_back(kReturn);
        if (w.way == EWay::Add) {
            d.prompts.ReplyWith(ByKeys(keys, entry));
            QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
        } else if (w.way == EWay::Insert) {
            // Space there first: it edits no favourite, Insert then asks.
            const int asked = d.prompts.Count();
            keys.Tap(kSpace);
            ASSERT_NO_FATAL_FAILURE(AskByKey(keys, d, kInsert, ByKeys(keys, entry)));
            EXPECT_EQ(d.prompts.Requests()[asked].caption, U("Добавить запись"));
        } else {
            QTest::mouseClick(d.frame()->ButtonAddFav, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return fav->ItemCount() == 501; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
        ASSERT_NO_FATAL_FAILURE(TakeTheKeyboardBack(d));
        ASSERT_EQ(fav->ItemIndex(), 0);
        EXPECT_EQ(fav->Item(0)->text(2), U(w.host));
        EXPECT_EQ(fav->Item(0)->text(1), U(w.description));

        QString shown;
        ASSERT_NO_FATAL_FAILURE(AskByKey(keys, d, kSpace, ByKeys(keys, {kEscape}, &shown)));
        EXPECT_EQ(d.prompts.Last().caption, U("Изменить запись"));
        EXPECT_EQ(shown, U(w.host));
        ASSERT_NO_FATAL_FAILURE(AskByKey(keys, d, kDelete, ByKeys(keys, {kEscape})));
        EXPECT_EQ(d.prompts.Last().text, U("Удалить запись\"") + U(w.description) + U("\"?"));
        EXPECT_EQ(fav->ItemCount(), 501);
        shown.clear();
        ASSERT_NO_FATAL_FAILURE(AskByKey(keys, d, kSpace, ByKeys(keys, {kEscape}, &shown)));
        EXPECT_EQ(d.prompts.Last().caption, U("Изменить запись"));
        EXPECT_EQ(shown, U(w.host));
        EXPECT_EQ(fav->ItemCount(), 501);
        EXPECT_EQ(fav->ItemIndex(), 0);
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        run(w);
    }
}

// Run by the test below: on the favourite chosen by keys, the menu key and
// Shift+F10 each open the favourites' menu under that row; Escape closes it.
TEST(ConnectDialogOnAnXServer, MenuKeysOnAFavourite) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    constexpr unsigned long kMenu = 0xff67, kF10 = 0xffc7, kShift = 0xffe1;
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ConnectDialog d;
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    TKelListView* list = d.favorites();
    ASSERT_TRUE(TabTo(keys, list));
    keys.Tap(kHome);
    keys.Tap(kDown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->ItemIndex() == 1; }, 5000));
    TKelPopupMenu* menu = d.frame()->MenuFavorite;
    const int rowHeight = list->visualItemRect(list->Item(0)).height();
    const QPoint under = list->mapToGlobal(QPoint(0, list->header()->height() + rowHeight * 2));
    const struct {
        const char* name;
        unsigned long key;
        unsigned long modifier;
    } cases[] = {{"Menu", kMenu, 0}, {"Shift+F10", kF10, kShift}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys.Tap(c.key, c.modifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
        EXPECT_EQ(menu->pos(), under);
        EXPECT_TRUE(d.frame()->ItemMenuConnect->isEnabled());
        keys.Tap(kEscape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible() && list->hasFocus(); }, 5000));
        EXPECT_EQ(list->ItemIndex(), 1);
    }
}

// Run by the test below: a stored search height no dialog on the screen
// can give (a damaged file, one written on a taller screen) opens the panel
// at what the dialog, as tall as the screen, leaves it; the save stores that
// height, the one shown, not the height the file asked for.
TEST(ConnectDialogOnAnXServer, SearchHeightOverTheScreen) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    for (const char* stored : {"99999999999999999999", "2147483647", "5000"}) {
        SCOPED_TRACE(stored);
        const std::string book = BigBook(3, R"(height="2147483647" width="853")", stored);
        ConnectDialog d(book.c_str());
        ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
        const QRect area = d.dialog->screen()->availableGeometry();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->frameGeometry().height() == area.height(); }))
            << d.dialog->frameGeometry().height() << " of " << area.height();
        TKelShader* find = d.frame()->FindShader;
        // Shown, with all the room the favourites leave it.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return find->isVisible() && d.frame()->FavShader->height() == TFrameAddress::kFavMinHeight;
        })) << d.frame()->FavShader->height();
        ASSERT_GT(find->height(), 0);
        ASSERT_TRUE(d.dialog->Save());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(d.File().c_str()));
        EXPECT_EQ(doc.child("Config").child("ConnectManager").attribute("SearchHeight").as_int(-1),
                  find->height())
            << d.File();
    }
}

// Run by the test below: a search started from a control of the search
// panel (a click on "Повторить поиск", F5 in the search list, a click on
// "Все приборы") disables that control while it runs. No other control takes the
// focus meanwhile, and once the results are in, the control the operator
// used has it again.
TEST(ConnectDialogOnAnXServer, FocusAfterASearch) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ConnectDialog d;
    d.visa.Descriptors = {
        FakeFindList::Descriptor("TCPIP0::10.0.0.9::5025::SOCKET", "\tfree\tP9K 009\t10.0.0.9\t")};
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
    TFrameAddress* frame = d.frame();
    TKelListView* found = frame->FindList;
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->ActionUpdate->isEnabled(); }));
    const struct {
        const char* name;
        QWidget* control;
        std::function<void()> start;
    } cases[] = {
        {"click on the search button", frame->ButtonUpdate,
         [&] { QTest::mouseClick(frame->ButtonUpdate, Qt::LeftButton); }},
        {"F5 in the search list", found,
         [&] {
             QTest::mouseClick(found->viewport(), Qt::LeftButton, {},
                               found->visualItemRect(found->Item(0)).center());
             ASSERT_TRUE(QTest::qWaitFor([&] { return found->hasFocus(); }));
             keys.Tap(kF5);
         }},
        {"click on the switch", frame->AllCheckBox,
         [&] { QTest::mouseClick(frame->AllCheckBox, Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int searches = frame->SearchCount();
        {
            std::lock_guard<std::mutex> l(d.visa.Lock);
            d.visa.Blocking = true;
        }
        c.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->SearchCount() > searches; }));
        ASSERT_FALSE(c.control->isEnabled());
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == nullptr || focus == c.control)
            << "the focus went to " << focus->metaObject()->className() << " "
            << focus->toolTip().toStdString();
        {
            std::lock_guard<std::mutex> l(d.visa.Lock);
            d.visa.Blocking = false;
        }
        d.visa.Release();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frame->ActionUpdate->isEnabled() && c.control->isEnabled(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.control->hasFocus(); }))
            << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
    }
}

// Shows the dialog, searching over the network, with a host that records
// each address and reports its connection failed.
void ShowRefusingEveryConnection(ConnectDialog& d) {
    d.dialog->OnConnect = [&](const QString& a) {
        d.addresses.push_back(a);
        d.dialog->Error(U("Прибор не отвечает"));
    };
    d.dialog->SetInterface("TCP");
    d.dialog->show();
    ASSERT_NO_FATAL_FAILURE(ShowOnTheServer(d));
}

// Run by the test below: the operator chooses a found instrument by keys
// and Return; it refuses the connection. OK on the status page brings the
// book back with a new search under way: no other list takes the keys
// meanwhile, and once the results are in, the focus and the chosen row are
// where the operator left them, so Return tries the same instrument again.
TEST(ConnectDialogOnAnXServer, FocusAndChoiceStayAfterAFailedAttempt) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ConnectDialog d(connecttest::kBook, false);
    d.visa.Descriptors = {
        FakeFindList::Descriptor("TCPIP0::10.0.0.8::5025::SOCKET", "\tfree\tP9K 008\t10.0.0.8\t"),
        FakeFindList::Descriptor("TCPIP0::10.0.0.9::5025::SOCKET", "\tfree\tP9K 009\t10.0.0.9\t")};
    ASSERT_NO_FATAL_FAILURE(ShowRefusingEveryConnection(d));
    TFrameAddress* frame = d.frame();
    TKelListView* found = frame->FindList;
    keys.Tap(kF5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->ActionUpdate->isEnabled() && found->ItemCount() == 2; }));
    ASSERT_TRUE(TabTo(keys, found));
    keys.Tap(kEnd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(found) == 1; }, 5000));
    const QString host = found->Item(1)->text(2);
    ASSERT_NE(host, frame->FavoriteList->Item(0)->text(2));
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->CurFrame == d.dialog->StatusFrame; }, 5000));
    ASSERT_EQ(d.addresses, std::vector<QString>{host});

    {
        std::lock_guard<std::mutex> l(d.visa.Lock);
        d.visa.Blocking = true;
    }
    const int searches = frame->SearchCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->ButtonOK->hasFocus(); }, 5000));
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->CurFrame == d.dialog->AddressFrame; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->SearchCount() > searches; }, 5000));
    ASSERT_FALSE(found->isEnabled());
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == nullptr || focus == found)
        << "during the search the focus is on " << focus->metaObject()->className();
    {
        std::lock_guard<std::mutex> l(d.visa.Lock);
        d.visa.Blocking = false;
    }
    d.visa.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->ActionUpdate->isEnabled() && found->isEnabled(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return found->hasFocus(); }))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    ASSERT_EQ(found->ItemCount(), 2);
    EXPECT_EQ(found->ItemIndex(), 1);
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.addresses.size() == 2; }, 5000));
    EXPECT_EQ(d.addresses.back(), host);
}

// Run by the test below: a favourite chosen, then a found instrument
// chosen by keys; it refuses the connection and is gone from the new search
// that OK on the status page starts. Return on the emptied search list,
// which the operator worked in last, connects to no address at all, not
// to the favourite, which the operator did not choose this time.
TEST(ConnectDialogOnAnXServer, ReturnAfterTheChosenFoundInstrumentIsGone) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    ConnectDialog d(connecttest::kBook, false);
    d.visa.Descriptors = {
        FakeFindList::Descriptor("TCPIP0::10.0.0.9::5025::SOCKET", "\tfree\tP9K 009\t10.0.0.9\t")};
    ASSERT_NO_FATAL_FAILURE(ShowRefusingEveryConnection(d));
    TFrameAddress* frame = d.frame();
    TKelListView* found = frame->FindList;
    TKelListView* favourites = d.favorites();
    keys.Tap(kF5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->ActionUpdate->isEnabled() && found->ItemCount() == 1; }));
    ASSERT_TRUE(TabTo(keys, favourites));
    keys.Tap(kHome);
    keys.Tap(kDown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentRow(favourites) == 1; }, 5000));
    ASSERT_TRUE(TabTo(keys, found));
    keys.Tap(kHome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->ItemIndex() == 0; }, 5000));
    const QString host = found->Item(0)->text(2);
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->CurFrame == d.dialog->StatusFrame; }, 5000));
    ASSERT_EQ(d.addresses, std::vector<QString>{host});

    // The instrument stops answering the search.
    {
        std::lock_guard<std::mutex> l(d.visa.Lock);
        d.visa.Descriptors.clear();
    }
    const int searches = frame->SearchCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->ButtonOK->hasFocus(); }, 5000));
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialog->CurFrame == d.dialog->AddressFrame; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return frame->SearchCount() > searches && frame->ActionUpdate->isEnabled() && found->isEnabled();
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->hasFocus(); }))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    ASSERT_EQ(found->ItemCount(), 0);
    ASSERT_EQ(favourites->ItemIndex(), 1);
    keys.Tap(kReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.addresses.size() == 2; }, 5000));
    EXPECT_EQ(d.addresses.back(), QString());
}

void RunOnOwnServer(const char* test, const char* screen, const char* scale = nullptr) {
    CXvfbServer x({}, QLatin1String(screen));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    QProcessEnvironment env;
    if (scale)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("ConnectDialogOnAnXServer.") + QLatin1String(test), exitCode, env);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(ConnectDialogOnAnXServer, FavouritesFollowTheKeysAndEnterConnectsToTheChosenOne) {
    RunOnOwnServer("FavouritesByKeys", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, TabPastAnEmptySearchListReturnConnectsToTheChosenFavourite) {
    RunOnOwnServer("TabPastAnEmptySearchList", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, ReturnPressesOkOnEachPageAndConnectsOnTheBook) {
    RunOnOwnServer("ReturnOnEachPage", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, SizesFromTheFileAreKeptInsideTheScreen) {
    RunOnOwnServer("StoredSizesOnTheScreen", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, ASearchHeightOverTheScreenIsSavedAsTheHeightShown) {
    RunOnOwnServer("SearchHeightOverTheScreen", "1600x1000x24");
    SCOPED_TRACE("2");
    RunOnOwnServer("SearchHeightOverTheScreen", "2560x1600x24", "2");
}

TEST(ConnectDialogOnAnXServer, OpensInsideTheScreenAtLargeScaleFactors) {
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        RunOnOwnServer("OnTheScreenAtTheScale", "1600x1000x24", scale);
    }
}

TEST(ConnectDialogOnAnXServer, AFoldedSearchPanelIsNoTabStopAndReturnTakesTheHighlightedFavourite) {
    RunOnOwnServer("FoldedSearchPanelTakesNoFocus", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, AtItsLeastSizeEveryTabStopIsInSight) {
    RunOnOwnServer("LeastSizeTabStopsInSight", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, AtItsLeastSizeNoControlIsDrawnCut) {
    RunOnOwnServer("LeastSizeDrawsNothingCut", "1280x1024x24");
    SCOPED_TRACE("2");
    RunOnOwnServer("LeastSizeDrawsNothingCut", "2560x1600x24", "2");
}

TEST(ConnectDialogOnAnXServer, TheChosenFavouriteStaysInSightWhenTheListGetsLower) {
    RunOnOwnServer("ChosenFavouriteStaysInSight", "1600x1000x24");
}

TEST(ConnectDialogOnAnXServer, AFavouriteTakenFromTheSearchListCanBeChangedAndDeletedAtOnce) {
    RunOnOwnServer("FavouriteTakenFromTheSearchList", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, SpaceChangesAFavouriteJustAddedInEachWay) {
    RunOnOwnServer("SpaceChangesTheFavouriteJustAdded", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, TheChosenFavouriteStandsOutFromTheOthersWithOrWithoutTheFocus) {
    RunOnOwnServer("ChosenFavouriteStandsOut", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, AfterASearchTheFocusIsBackOnTheControlThatStartedIt) {
    RunOnOwnServer("FocusAfterASearch", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, AfterAFailedAttemptTheFocusAndTheChosenRowStayWhereTheOperatorLeftThem) {
    RunOnOwnServer("FocusAndChoiceStayAfterAFailedAttempt", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, ReturnOnASearchListEmptiedAfterAFailedAttemptConnectsToNoFavourite) {
    RunOnOwnServer("ReturnAfterTheChosenFoundInstrumentIsGone", "1280x1024x24");
}

TEST(ConnectDialogOnAnXServer, TheMenuKeyAndShiftF10OpenTheFavouritesMenuUnderTheChosenRow) {
    RunOnOwnServer("MenuKeysOnAFavourite", "1280x1024x24");
}

} // namespace
