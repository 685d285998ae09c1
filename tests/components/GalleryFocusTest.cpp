// The control gallery worked by keys on an X server of the test's own: the
// focus leaving the XML control backwards with Ctrl+Shift+Tab lands on a
// control that shows it, and Tab brings it back; every Tab stop is on the
// screen, and each of the marked kinds shows the focus plainly.
#include "FocusMark.h"
#include "GallerySections.h"
#include "XvfbServer.h"
#include "buttons/KelBarButton.h"
#include "entry/KelLSpinEdit.h"
#include "gui/ScreenFit.h"
#include "panels/KelControlPanel.h"
#include "x11/XTestKeyboard.h"
#include "xmltext/XMLMemo.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVariant>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace galleryfocus {

// X key symbols.
constexpr unsigned long kTab = 0xff09, kControl = 0xffe3, kShift = 0xffe1, kSpace = 0x20;

bool Holds(const QWidget* control) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

std::string Described(const QWidget* w) {
    if (!w)
        return "nothing";
    std::string s = w->metaObject()->className();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        s += std::string(" in ") + p->metaObject()->className();
    return s + " " + std::to_string(w->width()) + "x" + std::to_string(w->height());
}

// Runs the layout passes the window has asked for.
void LayOutNow() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The gallery's window, shown, active and with a control focused.
void ShowGallery(QScrollArea& window) {
    FillGalleryWindow(window);
    // As the gallery opens: no larger than the screen.
    Torvel::KeepWindowsOnScreen();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus comes a moment after the window turns active: a key pressed
    // before it goes nowhere, and a control focused before it may lose it.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }))
        << "the gallery's window took no focus";
}

// Run by the test below in a copy of this program on its own X server.
TEST(GalleryFocus, BackwardsOutOfTheXmlControl) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QScrollArea window;
    ASSERT_NO_FATAL_FAILURE(ShowGallery(window));
    const QList<TXMLMemo*> memos = window.findChildren<TXMLMemo*>();
    ASSERT_EQ(memos.size(), 2); // one in each theme's column
    for (TXMLMemo* memo : memos) {
        SCOPED_TRACE(memo == memos.first() ? "first column" : "second column");
        window.ensureWidgetVisible(memo);
        QWidget* text = memo->focusProxy() ? memo->focusProxy() : memo;
        for (QWidget* w : memo->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::ClickFocus)
                text = w;
        QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(memo); })) << Described(QApplication::focusWidget());

        keys.Chord(kTab, {kControl, kShift});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Holds(memo); }));
        QWidget* before = QApplication::focusWidget();
        ASSERT_NE(before, nullptr);
        SCOPED_TRACE(Described(before));
        EXPECT_TRUE(before->isVisible() && before->isEnabled());
        EXPECT_NE(before, &window);
        EXPECT_NE(before, window.viewport());
        window.ensureWidgetVisible(before);
        QApplication::processEvents();
        const QImage focused = before->grab().toImage();

        keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(memo); })) << Described(QApplication::focusWidget());
        const QImage unfocused = before->grab().toImage();
        // The control showed the focus plainly while it had it.
        const int strong = p9ktest::StrongFocusPixels(unfocused, focused);
        EXPECT_TRUE(p9ktest::PlainFocusMark(strong, before->size())) << strong << " pixels changed by 3:1";
    }
}

TEST(GalleryFocus, CtrlShiftTabOutOfTheXmlControlGoesToAControlThatShowsTheFocus) {
    p9ktest::RunTestOnScreens(QStringLiteral("GalleryFocus.BackwardsOutOfTheXmlControl"),
                              {{"1600x1000x24", "1"}, {"2560x1600x24", "2"}});
}

// The control a Tab stop belongs to: the focus goes to the widget a control
// names as its focus proxy, and the control draws round it.
QWidget* ControlOf(QWidget* focus) {
    QWidget* control = focus;
    while (control->parentWidget() && control->parentWidget()->focusProxy() == control)
        control = control->parentWidget();
    return control;
}

// A grid moving between its cells and a text box taking a tab character
// (the XML control's among them) keep the Tab key to themselves; Ctrl+Tab leaves them.
bool KeepsTab(const QWidget* w) {
    if (auto* view = qobject_cast<const QAbstractItemView*>(w))
        return view->tabKeyNavigation();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(w))
        return !text->tabChangesFocus();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->tabChangesFocus();
    return false;
}

// The kinds of control whose every Tab stop the walk looks at.
const char* const kMarkedKinds[] = {
    // The value editors, the combo boxes and the buttons and switches.
    "TKelNumEdit", "TKelSpinEdit", "TKelLSpinEdit", "TKelComboBox", "TKelComboBoxThemed", "TKelButton",
    "TKelBarButton", "TKelBitBtn", "TKelAutoButton", "TKelSpeedButton", "TKelToggleButton", "TKelCheckBox",
    "QCheckBox", "QPushButton",
    // Lists, pages, roll panels and the keypad.
    "TKelListView", "TKelPageControl", "TKelRollPanel", "TEditKeyBoard",
    // The XML control, round its text, and the matrix editor's grid, round
    // its headers and cells.
    "TXMLMemo", "TMatrixGridBox"};

struct SStop {
    QWidget* control;
    QImage focused, unfocused;
};

// Run by the test below in a copy of this program on its own X server: Tab
// (Ctrl+Tab out of a grid or a text box) goes round the whole gallery, both
// themes' columns, and each control of the kinds above, focused, differs
// from its look once the focus has gone on by at least half its outline's
// worth of pixels changed by 3:1.
TEST(GalleryFocus, EveryTabStop) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QScrollArea window;
    ASSERT_NO_FATAL_FAILURE(ShowGallery(window));
    std::vector<SStop> stops;
    QWidget* first = nullptr;
    for (int press = 0; press < 400; ++press) {
        QWidget* was = QApplication::focusWidget();
        if (KeepsTab(was))
            keys.Chord(kTab, {kControl});
        else
            keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != was; }))
            << "Tab left the focus on " << Described(was);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        QApplication::processEvents();
        // A grab draws a control even where its parents clip it away: the
        // stop must also be on the screen, not just drawn.
        EXPECT_FALSE(now->visibleRegion().isEmpty()) << "Tab stop out of sight: " << Described(now);
        // A control's unfocused picture is taken once the focus is neither
        // on it nor on a control inside it.
        for (SStop& s : stops)
            if (s.unfocused.isNull() && s.control != now && !s.control->isAncestorOf(now))
                s.unfocused = s.control->grab().toImage();
        if (now == first)
            break;
        if (!first)
            first = now;
        QWidget* control = ControlOf(now);
        // The focus may come back to a control from a control inside it (a
        // grid from its cell editor) before it ever leaves: the control's
        // last focused picture is the one its unfocused look follows.
        const auto held = std::find_if(stops.begin(), stops.end(), [&](const SStop& s) {
            return s.control == control && s.unfocused.isNull();
        });
        if (held != stops.end())
            held->focused = control->grab().toImage();
        else
            stops.push_back({control, control->grab().toImage(), {}});
    }
    ASSERT_EQ(QApplication::focusWidget(), first) << "Tab did not come round";
    std::map<std::string, int> seen;
    for (const SStop& s : stops) {
        const std::string kind = s.control->metaObject()->className();
        if (!std::count(std::begin(kMarkedKinds), std::end(kMarkedKinds), kind))
            continue;
        ++seen[kind];
        SCOPED_TRACE(Described(s.control));
        ASSERT_FALSE(s.unfocused.isNull()) << "the focus never left it";
        const int strong = p9ktest::StrongFocusPixels(s.unfocused, s.focused);
        EXPECT_TRUE(p9ktest::PlainFocusMark(strong, s.control->size())) << strong << " pixels changed by 3:1";
    }
    // Both columns' controls of each kind were reached.
    for (const char* kind : kMarkedKinds)
        EXPECT_GE(seen[kind], 2) << kind;
}

TEST(GalleryFocus, EveryTabStopShowsTheFocus) {
    p9ktest::RunTestOnScreens(QStringLiteral("GalleryFocus.EveryTabStop"),
                              {{"1600x1000x24", "1"}, {"2560x1600x24", "2"}});
}

// The first control inside `w` that Tab stops at; null when none.
QWidget* FirstTabStop(QWidget* w) {
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->focusPolicy() & Qt::TabFocus)
            return c;
    return nullptr;
}

// The panels of the section on panels that the gallery shows expanded (not
// those the parameter panels' section builds), one in each column, once
// the gallery has chosen their second page; the window active again.
void ExpandedSidePanels(QScrollArea& window, std::vector<TKelControlPanel*>& panels) {
    for (TKelControlPanel* p : window.findChildren<TKelControlPanel*>())
        if (p->Expanded() && p->GetContainersCount() == 3 && p->GetContainer(0)->GetCaption() == "Частота")
            panels.push_back(p);
    ASSERT_EQ(panels.size(), 2u);
    // The set-up also opened and closed a list, which may have taken the
    // window's activation away.
    for (TKelControlPanel* panel : panels)
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->SelectedIndex() == 1; }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Run by the test below in a copy of this program on its own X server: in
// each column's side panel, with the keyboard focus on a switch of the
// page in sight, a mouse click on another page's bar button, or on the
// collapse button, leaves the focus on the old page's bar button, on the
// screen, and Tab goes on to a control of the panel in sight; collapsed
// and expanded again by clicks, the panel has its width again.
TEST(GalleryFocus, SidePanelByMouse) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QScrollArea window;
    ASSERT_NO_FATAL_FAILURE(ShowGallery(window));
    std::vector<TKelControlPanel*> panels;
    ASSERT_NO_FATAL_FAILURE(ExpandedSidePanels(window, panels));
    for (TKelControlPanel* panel : panels) {
        SCOPED_TRACE(panel == panels.front() ? "first column" : "second column");
        window.ensureWidgetVisible(panel, 0, 0);
        const int width = panel->width();
        const auto focusOnSwitch = [&] {
            QWidget* sw = FirstTabStop(panel->GetContainer(1));
            ASSERT_NE(sw, nullptr);
            sw->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sw->hasFocus(); }))
                << Described(sw) << " focus: " << Described(QApplication::focusWidget()) << " active "
                << window.isActiveWindow();
        };
        const auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
        for (const char* step : {"another page's button", "collapse button"}) {
            SCOPED_TRACE(step);
            ASSERT_NO_FATAL_FAILURE(focusOnSwitch());
            click(step[0] == 'a' ? static_cast<QWidget*>(panel->Button(0)) : panel->ExpButton());
            QWidget* focus = QApplication::focusWidget();
            ASSERT_EQ(focus, panel->Button(1)) << Described(focus);
            EXPECT_FALSE(focus->visibleRegion().isEmpty());
            keys.Tap(kTab);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != focus; }));
            QWidget* next = QApplication::focusWidget();
            ASSERT_NE(next, nullptr);
            EXPECT_TRUE(panel->isAncestorOf(next)) << Described(next);
            EXPECT_FALSE(panel->IsOutOfSight(next)) << Described(next);
            EXPECT_FALSE(next->visibleRegion().isEmpty()) << Described(next);
            // Back to the second page, expanded.
            click(panel->Button(1));
            ASSERT_TRUE(panel->Expanded());
            ASSERT_EQ(panel->SelectedIndex(), 1);
        }
        // Collapsed by the button, and expanded again by it: it goes round
        // the caption and the icon bar.
        click(panel->ExpButton());
        ASSERT_FALSE(panel->Expanded());
        for (int i = 0; i < 3 && !panel->Expanded(); ++i)
            click(panel->ExpButton());
        ASSERT_TRUE(panel->Expanded());
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->width() == width; }))
            << panel->width() << " wide, " << width << " before";
    }
    // The panels the gallery built collapsed open at their full width, by
    // a page's button and by the collapse button.
    std::vector<TKelControlPanel*> collapsed;
    for (TKelControlPanel* p : window.findChildren<TKelControlPanel*>())
        if (!p->Expanded() && p->GetContainersCount() == 3 && p->GetContainer(0)->GetCaption() == "Частота")
            collapsed.push_back(p);
    ASSERT_EQ(collapsed.size(), 2u);
    for (TKelControlPanel* panel : collapsed) {
        SCOPED_TRACE(panel == collapsed.front() ? "first column, collapsed" : "second column, collapsed");
        window.ensureWidgetVisible(panel, 0, 0);
        const auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
        click(panel->Button(1));
        ASSERT_TRUE(panel->Expanded());
        // The width must hold once its host's layout has placed it again.
        LayOutNow();
        EXPECT_EQ(panel->width(), panel->FullWidth());
        EXPECT_TRUE(panel->GetContainer(1)->isVisible());
        for (int i = 0; i < 3 && panel->Expanded(); ++i)
            click(panel->ExpButton());
        for (int i = 0; i < 3 && !panel->Expanded(); ++i)
            click(panel->ExpButton());
        ASSERT_TRUE(panel->Expanded());
        LayOutNow();
        EXPECT_EQ(panel->width(), panel->FullWidth());
    }
}

TEST(GalleryFocus, SidePanelClickedKeepsTheFocusInSightAndItsWidth) {
    p9ktest::RunTestOnScreens(QStringLiteral("GalleryFocus.SidePanelByMouse"),
                              {{"1600x1000x24", "1"}, {"2560x1600x24", "2"}});
}

// The point of the X server's screen under `p` of `w`, in the server's
// pixels (the window lies at the screen's origin or past it).
QPoint OnScreen(const QWidget* w, QPoint p) {
    return (QPointF(w->mapToGlobal(p)) * w->devicePixelRatioF()).toPoint();
}

// Counts the mouse button releases a widget receives.
class CReleases : public QObject {
public:
    explicit CReleases(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~CReleases() override {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::MouseButtonRelease)
            ++m_count;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    int m_count = 0;
};

// Counts the key releases that reach the application.
class CKeyReleases : public QObject {
public:
    CKeyReleases() { qApp->installEventFilter(this); }
    ~CKeyReleases() override { qApp->removeEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// A point of `room` in the window's sight where nothing but `room` itself
// lies, as low as it may be; (-1,-1) when none.
QPoint EmptyPoint(QScrollArea& window, QWidget* room) {
    const QRect sight(room->mapFrom(window.viewport(), QPoint(0, 0)), window.viewport()->size());
    const QRect r = room->rect().intersected(sight).adjusted(4, 4, -4, -4);
    for (int y = r.bottom(); y > r.top(); y -= 4)
        for (int x = r.center().x(); x > r.left(); x -= 8)
            if (!room->childAt(x, y))
                return {x, y};
    return {-1, -1};
}

// Run by the test below in a copy of this program on its own X server: the
// gallery opens with the focus on a control in sight; in each column, with
// the keyboard focus on a switch of a side panel's page, a mouse click on
// empty room (the page's background, the column's background) leaves the
// focus on the switch, and Tab goes on from it.
TEST(GalleryFocus, ClickOnEmptyRoom) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    QScrollArea window;
    ASSERT_NO_FATAL_FAILURE(ShowGallery(window));
    std::vector<TKelControlPanel*> panels;
    ASSERT_NO_FATAL_FAILURE(ExpandedSidePanels(window, panels));
    // The window takes the focus a moment after it is shown.
    QWidget* opening = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (opening = QApplication::focusWidget()) != nullptr; }));
    EXPECT_FALSE(opening->visibleRegion().isEmpty()) << Described(opening);
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    for (TKelControlPanel* panel : panels) {
        SCOPED_TRACE(panel == panels.front() ? "first column" : "second column");
        QWidget* page = panel->GetContainer(1);
        QWidget* sw = FirstTabStop(page);
        ASSERT_NE(sw, nullptr);
        QWidget* column = panel->parentWidget();
        while (column->parentWidget() != window.widget())
            column = column->parentWidget();
        const auto focusOnSwitch = [&] {
            sw->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sw->hasFocus(); }))
                << Described(QApplication::focusWidget());
            window.ensureWidgetVisible(sw);
        };
        // Where Tab goes from the switch.
        ASSERT_NO_FATAL_FAILURE(focusOnSwitch());
        keys.Tap(kTab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sw->hasFocus(); }));
        QWidget* next = QApplication::focusWidget();
        for (QWidget* room : {page, column}) {
            SCOPED_TRACE(room == page ? "the page's background" : "the column's background");
            ASSERT_NO_FATAL_FAILURE(focusOnSwitch());
            const QPoint p = EmptyPoint(window, room);
            ASSERT_GE(p.x(), 0) << "no empty room in sight on " << Described(room);
            CReleases releases(room);
            const QPoint at = OnScreen(room, p);
            keys.Click(at.x(), at.y());
            ASSERT_TRUE(QTest::qWaitFor([&] { return releases.Count() > 0; })) << at.x() << "," << at.y();
            QApplication::processEvents();
            QWidget* const clicked = QApplication::focusWidget();
            EXPECT_EQ(clicked, sw) << Described(clicked);
            keys.Tap(kTab);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != clicked; }));
            EXPECT_EQ(QApplication::focusWidget(), next) << Described(QApplication::focusWidget());
        }
    }
}

TEST(GalleryFocus, ClickOnEmptyRoomLeavesTheFocusWhereItWas) {
    p9ktest::RunTestOnScreens(QStringLiteral("GalleryFocus.ClickOnEmptyRoom"),
                              {{"1600x1000x24", "1"}, {"2560x1600x24", "2"}});
}

// Run by the test below in a copy of this program on its own X server: an
// XML control in sight only at its start (the second column's can be), and
// clicked there: blanks typed one after another keep the caret in the
// window's sight.
TEST(GalleryFocus, TypedTextInTheXmlControl) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    QScrollArea window;
    ASSERT_NO_FATAL_FAILURE(ShowGallery(window));
    // The window takes the focus a moment after it is shown.
    QWidget* opening = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (opening = QApplication::focusWidget()) != nullptr; }));
    QWidget* sight = window.viewport();
    QScrollBar* across = window.horizontalScrollBar();
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    const QList<TXMLMemo*> memos = window.findChildren<TXMLMemo*>();
    ASSERT_EQ(memos.size(), 2); // one in each theme's column
    int tried = 0;
    for (TXMLMemo* memo : memos) {
        SCOPED_TRACE(memo == memos.first() ? "first column" : "second column");
        auto* editor = qobject_cast<QAbstractScrollArea*>(memo->EditorWidget());
        ASSERT_NE(editor, nullptr);
        QWidget* text = editor->viewport();
        // The control's first 200 pixels in sight at the window's right edge.
        window.ensureWidgetVisible(memo, 0, 0);
        const int shown = 200;
        ASSERT_GT(memo->width(), shown + 100);
        const int scroll = across->value() + memo->mapTo(sight, QPoint(0, 0)).x() - (sight->width() - shown);
        if (scroll < across->minimum() || scroll > across->maximum())
            continue;
        ++tried;
        across->setValue(scroll);
        QApplication::processEvents();
        ASSERT_EQ(memo->mapTo(sight, QPoint(0, 0)).x(), sight->width() - shown);
        const QPoint at = OnScreen(text, QPoint(60, 6));
        keys.Click(at.x(), at.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(memo); })) << Described(QApplication::focusWidget());
        const auto caret = [&] { return text->mapTo(sight, memo->CaretPoint()); };
        const auto inSight = [&] {
            return sight->rect().contains(caret()) && text->rect().contains(memo->CaretPoint());
        };
        for (int press = 0; press < 120; ++press) {
            SCOPED_TRACE(press);
            const QPoint was = memo->CaretPoint();
            keys.Tap(kSpace);
            ASSERT_TRUE(QTest::qWaitFor([&] { return memo->CaretPoint() != was; }));
            ASSERT_TRUE(QTest::qWaitFor(inSight))
                << "caret at " << caret().x() << "," << caret().y() << " of a " << sight->width() << "x"
                << sight->height() << " sight";
        }
    }
    EXPECT_GE(tried, 1);
    // The focus leaving the text for a control with no caret (the opening
    // button), or a modifier pressed alone there, leaves the view where it
    // is: a Ctrl+click or Shift+click aimed at what is in sight must land
    // there.
    opening->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opening->hasFocus(); }));
    QScrollBar* down = window.verticalScrollBar();
    down->setValue(down->maximum());
    across->setValue(across->maximum());
    QApplication::processEvents(); // a follow the focus change queued, had it been
    QApplication::processEvents();
    EXPECT_EQ(down->value(), down->maximum());
    EXPECT_EQ(across->value(), across->maximum());
    ASSERT_TRUE(opening->visibleRegion().isEmpty()) << Described(opening);
    const int downWas = down->value(), acrossWas = across->value();
    CKeyReleases releases;
    for (unsigned long key : {kShift, kControl}) {
        SCOPED_TRACE(key);
        const int before = releases.Count();
        keys.Tap(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases.Count() > before; }));
        QApplication::processEvents(); // the queued follow, had it been asked
        QApplication::processEvents();
        EXPECT_EQ(down->value(), downWas);
        EXPECT_EQ(across->value(), acrossWas);
    }
}

TEST(GalleryFocus, TypedTextKeepsTheXmlControlsCaretInSight) {
    p9ktest::RunTestOnScreens(QStringLiteral("GalleryFocus.TypedTextInTheXmlControl"),
                              {{"1600x1000x24", "1"}, {"2560x1600x24", "2"}});
}

// Run by the test below in a copy of this program on its own X server: in
// the XML control and in a one-line field, the caret scrolled out of the
// window's sight by the wheel, keys that neither type nor move the caret
// leave the view where the wheel put it, and one that moves the caret brings
// it back; Page Down in the one-line field, which leaves the key to the
// window, pages the window each time.
TEST(GalleryFocus, KeysThatMoveNoCaret) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    constexpr unsigned long kEscape = 0xff1b, kF5 = 0xffc2, kEnd = 0xff57, kLeft = 0xff51, kPageDown = 0xff56,
                            kC = 0x63, kS = 0x73;
    QScrollArea window;
    ASSERT_NO_FATAL_FAILURE(ShowGallery(window));
    CXTestKeyboard keys(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(keys.Ok()) << "no XTest on the display";
    QWidget* sight = window.viewport();
    QScrollBar* down = window.verticalScrollBar();
    QScrollBar* across = window.horizontalScrollBar();
    ASSERT_TRUE(down->isVisible());
    CKeyReleases releases;
    const auto tap = [&](unsigned long key, unsigned long modifier) {
        const int before = releases.Count();
        keys.Tap(key, modifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases.Count() >= before + (modifier ? 2 : 1); }));
        QApplication::processEvents(); // the queued follow, had it been asked
        QApplication::processEvents();
    };
    const QList<TXMLMemo*> memos = window.findChildren<TXMLMemo*>();
    const QList<TKelLSpinEdit*> fields = window.findChildren<TKelLSpinEdit*>();
    ASSERT_FALSE(memos.isEmpty());
    ASSERT_FALSE(fields.isEmpty());
    auto* editor = qobject_cast<QAbstractScrollArea*>(memos.first()->EditorWidget());
    ASSERT_NE(editor, nullptr);
    QLineEdit* field = fields.first()->Edit();
    struct SControl {
        const char* name;
        QWidget* focus;
        QWidget* clicked; // at `at`
        QPoint at;
    };
    struct SKey {
        const char* name;
        unsigned long key, modifier;
    };
    for (const SControl& c : {SControl{"the XML control", editor, editor->viewport(), QPoint(60, 6)},
                              SControl{"a one-line field", field, field, field->rect().center()}}) {
        SCOPED_TRACE(c.name);
        const QPoint point = c.clicked->mapTo(window.widget(), c.at);
        window.ensureVisible(point.x(), point.y(), 50, 50);
        QApplication::processEvents();
        const QPoint at = OnScreen(c.clicked, c.at);
        keys.Click(at.x(), at.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.focus; }))
            << Described(QApplication::focusWidget());
        const auto caretInSight = [&] {
            const QRect caret = c.focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            return sight->rect().contains(c.focus->mapTo(sight, caret.center()));
        };
        ASSERT_NO_FATAL_FAILURE(tap(kEnd, 0));
        ASSERT_TRUE(QTest::qWaitFor(caretInSight));
        // The wheel on the window's bar, towards the end with more room.
        const QPoint bar = OnScreen(down, down->rect().center());
        const int notch = down->value() - down->minimum() > down->maximum() - down->value() ? -1 : 1;
        for (int turn = 0; turn < 100 && caretInSight(); ++turn) {
            const int was = down->value();
            keys.Wheel(bar.x(), bar.y(), notch);
            ASSERT_TRUE(QTest::qWaitFor([&] { return down->value() != was; })) << "the wheel moved nothing";
        }
        ASSERT_FALSE(caretInSight());
        const int downWas = down->value(), acrossWas = across->value();
        for (const SKey& k : {SKey{"Escape", kEscape, 0}, SKey{"F5", kF5, 0}, SKey{"Ctrl+C", kC, kControl},
                              SKey{"Ctrl+S", kS, kControl}}) {
            SCOPED_TRACE(k.name);
            ASSERT_NO_FATAL_FAILURE(tap(k.key, k.modifier));
            EXPECT_EQ(down->value(), downWas);
            EXPECT_EQ(across->value(), acrossWas);
        }
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        ASSERT_NO_FATAL_FAILURE(tap(kLeft, 0));
        EXPECT_TRUE(QTest::qWaitFor(caretInSight)) << "a key that moved the caret left it out of sight";
    }
    // The field at the foot of the window's sight, with more than a page
    // below: the second press pages too, as far as there is room.
    SCOPED_TRACE("Page Down in a one-line field");
    down->setValue(field->mapTo(window.widget(), QPoint(0, field->height())).y() + 20 - sight->height());
    QApplication::processEvents();
    ASSERT_LT(down->value() + down->pageStep(), down->maximum());
    const QPoint at = OnScreen(field, field->rect().center());
    keys.Click(at.x(), at.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }))
        << Described(QApplication::focusWidget());
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const int was = down->value();
        ASSERT_NO_FATAL_FAILURE(tap(kPageDown, 0));
        EXPECT_EQ(down->value(), std::min(was + down->pageStep(), down->maximum()));
    }
}

TEST(GalleryFocus, KeysThatMoveNoCaretLeaveTheViewWhereTheUserScrolledIt) {
    p9ktest::RunTestOnScreens(QStringLiteral("GalleryFocus.KeysThatMoveNoCaret"),
                              {{"1600x1000x24", "1"}, {"2560x1600x24", "2"}});
}

} // namespace galleryfocus
