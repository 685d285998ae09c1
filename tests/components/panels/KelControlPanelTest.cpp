#include "Contrast.h"
#include "gui/GuiLibrary.h"
#include "buttons/KelBarButton.h"
#include "buttons/KelButton.h"
#include "panels/KelControlPanel.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "ScopedSeam.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <gtest/gtest.h>

namespace {

// A shown side panel with `count` containers, none selected yet.
struct SidePanel {
    p9ktest::ScopedValue<int> noPause{TScrollButton::StepDelayMs, 0};
    QWidget form;
    TKelControlPanel* panel;
    std::vector<TKelControlContainer*> boxes;

    explicit SidePanel(int count, int height = 500) {
        form.resize(600, height);
        panel = new TKelControlPanel(&form);
        panel->resize(panel->width(), height);
        for (int i = 0; i < count; ++i) {
            TKelControlContainer* c = panel->AddNewContainer();
            c->SetCaption(QString("Панель %1").arg(i));
            boxes.push_back(c);
        }
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Containers whose left edge is in sight (0).
    std::vector<int> Shown() const {
        std::vector<int> out;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[size_t(i)]->x() == 0 && boxes[size_t(i)]->isVisible())
                out.push_back(i);
        return out;
    }
};

struct PpiOverride {
    explicit PpiOverride(int ppi) { Torvel::SetScreenPPIOverride(ppi); }
    ~PpiOverride() { Torvel::SetScreenPPIOverride(0); }
};

} // namespace

TEST(KelControlPanel, WidthsFollowTheScreenScale) {
    struct Case {
        int ppi, collapsed, full, collapsed300, full300;
    };
    for (const Case& c : {Case{96, 170, 320, 300, 300}, Case{120, 212, 357, 375, 335}}) {
        PpiOverride ppi(c.ppi);
        TKelControlPanel p;
        EXPECT_EQ(p.CollapsedWidth(), c.collapsed) << c.ppi;
        EXPECT_EQ(p.FullWidth(), c.full) << c.ppi;
        p.SetCollapsedWidth(300);
        p.SetFullWidth(300);
        EXPECT_EQ(p.CollapsedWidth(), c.collapsed300) << c.ppi;
        EXPECT_EQ(p.FullWidth(), c.full300) << c.ppi;
    }
}

TEST(KelControlPanel, CollapseButtonCyclesThroughBars) {
    SidePanel s(2);
    s.panel->SetItemIndex(0);
    EXPECT_EQ(s.panel->width(), s.panel->FullWidth());
    EXPECT_EQ(s.Shown(), std::vector<int>{0});
    std::vector<int> widths;
    for (int i = 0; i < 5; ++i) {
        s.panel->ExpButtonClick(nullptr);
        widths.push_back(s.panel->width());
    }
    const int full = s.panel->FullWidth(), caption = s.panel->CollapsedWidth();
    EXPECT_EQ(widths, (std::vector<int>{44, full, caption, 44, full}));
    EXPECT_TRUE(s.panel->Expanded());
    EXPECT_EQ(s.panel->ButtonPanel()->geometry(), QRect(full - 44, 0, 44, 500));
    // In the caption bar the buttons show their captions beside the picture.
    s.panel->ExpButtonClick(nullptr);
    ASSERT_EQ(s.panel->width(), caption);
    EXPECT_TRUE(s.panel->Button(1)->ShowCaption());
    EXPECT_EQ(s.panel->Button(1)->text(), "Панель 1");
    EXPECT_EQ(s.panel->Button(1)->width(), caption - 4);
}

TEST(KelControlPanel, SelectionShowsOneContainerAndHighlightsItsButton) {
    SidePanel s(3);
    s.panel->ButtonClick(s.panel->Button(1));
    EXPECT_EQ(s.panel->SelectedIndex(), 1);
    EXPECT_EQ(s.Shown(), std::vector<int>{1});
    EXPECT_EQ(s.panel->Button(1)->BorderColor(), s.panel->SelectedBorderColor());
    EXPECT_EQ(s.panel->Button(1)->BevelWidth(), 1);
    s.panel->ButtonClick(s.panel->Button(2));
    EXPECT_EQ(s.Shown(), std::vector<int>{2});
    EXPECT_EQ(s.panel->Button(1)->BorderColor(), s.panel->ButtonBorderColor());
    EXPECT_EQ(s.panel->Button(1)->BevelWidth(), 0);
    // The selected button of an expanded panel collapses it; again expands.
    s.panel->ButtonClick(s.panel->Button(2));
    EXPECT_FALSE(s.panel->Expanded());
    EXPECT_EQ(s.panel->SelectedIndex(), 2);
    s.panel->ButtonClick(s.panel->Button(2));
    EXPECT_TRUE(s.panel->Expanded());
    EXPECT_EQ(s.Shown(), std::vector<int>{2});
    // The same index on an expanded panel changes nothing; -1 hides.
    const int width = s.panel->width();
    s.panel->SetItemIndex(2);
    EXPECT_EQ(s.Shown(), std::vector<int>{2});
    s.panel->SetItemIndex(-1);
    EXPECT_TRUE(s.Shown().empty());
    EXPECT_EQ(s.panel->width(), width);
    EXPECT_EQ(s.panel->ItemIndex(), -1);
    // On a collapsed panel a selection expands it.
    s.panel->SetItemIndex(0);
    s.panel->RollUp(false);
    s.panel->SetItemIndex(0);
    EXPECT_TRUE(s.panel->Expanded());
    EXPECT_EQ(s.Shown(), std::vector<int>{0});
}

TEST(KelControlPanel, StyleChoosesSelectedBorderColour) {
    SidePanel s(2);
    s.panel->SetItemIndex(0);
    s.panel->ButtonClick(s.panel->Button(1));
    const std::pair<int, TColor> table[] = {{6, 13003057},  {13, 5819121}, {15, 5819121},
                                            {17, 15381630}, {19, 9367264}, {3, 3979007}};
    for (const auto& [style, colour] : table) {
        s.panel->SetComponentStyle(style);
        EXPECT_EQ(s.panel->SelectedBorderColor(), colour) << style;
        EXPECT_EQ(s.panel->Button(1)->BorderColor(), colour) << style;
        EXPECT_EQ(s.panel->Button(0)->BorderColor(), s.panel->ButtonBorderColor()) << style;
    }
    EXPECT_EQ(s.panel->ButtonPanel()->Color(), BrightColor(s.panel->Color(), 2));
}

TEST(KelControlPanel, ButtonColumnAndCollapseButton) {
    SidePanel s(3);
    EXPECT_EQ(s.panel->Button(0)->y(), 40 + 5);
    EXPECT_EQ(s.panel->Button(1)->y(), 45 + 43);
    // The first container turned the bar's scroll buttons into bars 40 high.
    EXPECT_EQ(s.panel->BPUpButton()->Kind(), 2);
    EXPECT_EQ(s.panel->BPDownButton()->height(), 40);
    s.panel->SetShowCollapseButton(false);
    EXPECT_EQ(s.panel->ExpButton()->height(), 0);
    EXPECT_EQ(s.panel->Button(0)->y(), 2);
    s.panel->ExpButtonClick(nullptr);
    EXPECT_TRUE(s.panel->Expanded());
    EXPECT_EQ(s.panel->CollapseMode(), 1);
}

TEST(KelControlPanel, TooManyButtonsScrollTheBar) {
    SidePanel s(12, 300);
    // 40 + 3 + 12 * 43 = 559 in a bar of 300.
    EXPECT_EQ(s.panel->BPBottomOffset(), 559 - 300);
    EXPECT_TRUE(s.panel->BPDownButton()->isVisible());
    s.panel->OnBPScrollButtonClick(s.panel->BPDownButton());
    EXPECT_EQ(s.panel->BPTopOffset(), 200);
    EXPECT_EQ(s.panel->BPBottomOffset(), 59);
    EXPECT_TRUE(s.panel->BPUpButton()->isVisible());
}

TEST(KelControlPanel, HidingTheShownContainerCollapsesAndClosesTheColumn) {
    SidePanel s(3);
    // The bar's menu follows the style manager's menu styler.
    TKelMenuStyler menuStyler;
    ASSERT_EQ(SetStyleManager(&menuStyler), 0);
    EXPECT_EQ(s.panel->PopupMenu()->MenuStyler(), &menuStyler);
    ResetStyleManager();
    s.panel->SetItemIndex(1);
    s.panel->ButtonRightClick(s.panel->Button(1));
    QList<QAction*> items = s.panel->PopupMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), "item_Hide");
    EXPECT_EQ(items[0]->text(), "Cкрыть панель");
    EXPECT_EQ(items[1]->objectName(), "item_VisibilityForm");
    EXPECT_EQ(items[1]->text(), "Настройка панелей управления...");
    items[0]->trigger();
    s.panel->PopupMenu()->close();
    EXPECT_FALSE(s.boxes[1]->isVisible());
    EXPECT_FALSE(s.panel->Expanded());
    EXPECT_FALSE(s.panel->Button(1)->isVisible());
    EXPECT_EQ(s.panel->Button(2)->y(), 45 + 43);
    // A right click on the bar itself offers the visibility form only.
    s.panel->ButtonRightClick(s.panel->ButtonPanel());
    items = s.panel->PopupMenu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->objectName(), "item_VisibilityForm");
    s.panel->PopupMenu()->close();
}

TEST(KelControlPanel, RemovingContainersKeepsTheSelection) {
    SidePanel s(3);
    s.panel->SetItemIndex(2);
    delete s.boxes[0];
    EXPECT_EQ(s.panel->GetContainersCount(), 2);
    EXPECT_EQ(s.panel->SelectedIndex(), 1);
    EXPECT_EQ(s.panel->GetContainer(1), s.boxes[2]);
    // Reordering follows the selected container too.
    s.boxes[2]->SetOrder(-1);
    EXPECT_EQ(s.panel->GetContainer(0), s.boxes[2]);
    EXPECT_EQ(s.panel->SelectedIndex(), 0);
    s.panel->DeleteContainer(s.boxes[2]);
    EXPECT_EQ(s.panel->SelectedIndex(), -1);
    EXPECT_EQ(s.panel->GetContainersCount(), 1);
    s.panel->DeleteContainer(5); // nothing
    EXPECT_EQ(s.panel->GetContainer("nothing"), nullptr);
}

TEST(KelControlPanel, RollDownWithoutContainersStaysCollapsed) {
    SidePanel s(0);
    s.panel->RollUp(false);
    const int w = s.panel->width();
    s.panel->RollDown(false);
    EXPECT_FALSE(s.panel->Expanded());
    EXPECT_EQ(s.panel->width(), w);
}

TEST(KelControlPanel, ContainerMovesBetweenPanels) {
    SidePanel a(1), b(0);
    a.boxes[0]->setParent(b.panel);
    EXPECT_EQ(a.panel->GetContainersCount(), 0);
    EXPECT_EQ(b.panel->GetContainersCount(), 1);
    EXPECT_EQ(b.panel->GetContainer(0), a.boxes[0]);
    EXPECT_NE(a.boxes[0]->PanelButton(), nullptr);
}

TEST(KelControlPanel, SnapshotOfTheShownContainer) {
    SidePanel s(1);
    EXPECT_FALSE(s.panel->DrawClientBitmap());
    s.panel->SetItemIndex(0);
    ASSERT_TRUE(s.panel->DrawClientBitmap());
    EXPECT_EQ(s.panel->ClientBitmap()->size(), s.boxes[0]->size());
    s.panel->ClearClientBitmap();
    EXPECT_EQ(s.panel->ClientBitmap(), nullptr);
}

TEST(KelControlPanel, SharedImageListGivesIconsToTitlesAndBarButtons) {
    SidePanel s(2);
    TImageList icons(32, 32);
    for (Qt::GlobalColor c : {Qt::red, Qt::green}) {
        QPixmap pm(32, 32);
        pm.fill(c);
        icons.Add(pm);
    }
    s.panel->SetImageList(&icons);
    s.panel->SetContainerImageIndex(0, 1);
    s.panel->SetContainerImageIndex(1, 0);
    EXPECT_EQ(s.boxes[0]->ImageList(), &icons);
    const QRgb colours[] = {QColor(Qt::green).rgb(), QColor(Qt::red).rgb()};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.boxes[size_t(i)]->GetIcon().toImage().pixel(16, 16), colours[i]);
        EXPECT_EQ(s.panel->Button(i)->Picture().toImage().pixel(16, 16), colours[i]);
    }
}

// Bar buttons clicked with the mouse come up again: only the border and
// bevel show which container is selected.
TEST(KelControlPanel, ClickedBarButtonsComeUp) {
    SidePanel s(3);
    for (int i : {0, 1, 2}) {
        TKelBarButton* b = s.panel->Button(i);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        EXPECT_EQ(s.panel->SelectedIndex(), i);
        EXPECT_EQ(s.Shown(), std::vector<int>{i});
    }
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        TKelBarButton* b = s.panel->Button(i);
        EXPECT_FALSE(b->isDown());
        // The face (inside the border and bevel) is the plain button colour.
        const QImage face = b->grab().toImage();
        EXPECT_EQ(QColor(face.pixel(5, b->height() - 4)), TColorToQColor(b->Color()));
        EXPECT_EQ(b->BevelWidth(), i == 2 ? 1 : 0);
    }
}

// Hiding the selected container of a collapsed panel keeps it collapsed;
// on an expanded panel it collapses it.
TEST(KelControlPanel, HidingTheSelectedContainerNeverExpands) {
    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        SidePanel s(3);
        TKelBarButton* b = s.panel->Button(1);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        ASSERT_TRUE(s.panel->Expanded());
        if (!expanded) { // the selected button collapses the panel
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            ASSERT_FALSE(s.panel->Expanded());
        }
        const int collapsedWidth = s.panel->CollapsedWidth();
        s.boxes[1]->setVisible(false);
        EXPECT_FALSE(s.panel->Expanded());
        EXPECT_EQ(s.panel->width(), collapsedWidth);
        EXPECT_FALSE(b->isVisible());
        EXPECT_TRUE(s.Shown().empty());
    }
}

// A bar button reached by Tab shows the package's focus frame: two solid
// pixels inside its border, each at 3:1 at least against the same pixel
// without the focus, in the dark and the light style; the chosen button's
// ring outside it stays as it was.
TEST(KelControlPanel, TabShowsASolidFocusFrameOnTheBarButtons) {
    for (int style : {5, 6}) {
        SCOPED_TRACE(style == 5 ? "dark" : "light");
        SidePanel s(3);
        auto* start = new QLineEdit(&s.form);
        start->move(300, 10);
        start->show();
        s.panel->SetComponentStyle(style);
        s.panel->ButtonClick(s.panel->Button(0));
        QApplication::setActiveWindow(&s.form);
        start->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }, 5000));
        for (int index : {0, 1}) {
            SCOPED_TRACE(index == 0 ? "chosen" : "plain");
            TKelBarButton* b = s.panel->Button(index);
            ASSERT_FALSE(b->hasFocus());
            const QImage before = b->grab().toImage();
            for (int i = 0; i < 20 && !b->hasFocus(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(b->hasFocus());
            const QImage after = b->grab().toImage();
            ASSERT_EQ(before.size(), after.size());
            int faint = 0, changedOutside = 0;
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x) {
                    const int edge = std::min({x, y, after.width() - 1 - x, after.height() - 1 - y});
                    const QRgb a = before.pixel(x, y), f = after.pixel(x, y);
                    if (edge == 2 || edge == 3)
                        faint += p9ktest::Contrast(a, f) < 3.0;
                    else if (edge < 2)
                        changedOutside += a != f;
                }
            EXPECT_EQ(faint, 0) << "frame pixels below 3:1 against the unfocused look";
            EXPECT_EQ(changedOutside, 0) << "the border or the chosen button's ring changed";
            start->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }, 5000));
        }
    }
}

// Tab from a field beside the panel goes round the form: it stops only on
// widgets lying wholly inside the panel's own rectangle, never on a
// control of a container out of sight (beside the panel, or behind the bar
// of a collapsed panel), and Space at each stop off the bar leaves those
// controls as they were. Controls put in before and after the panel chose
// its container are both kept out.
TEST(KelControlPanel, TabReachesOnlyTheControlsInSight) {
    for (bool boxesFirst : {true, false}) {
        SCOPED_TRACE(boxesFirst ? "controls made first" : "controls made after the choice");
        SidePanel s(3);
        auto* start = new QLineEdit(&s.form);
        start->move(400, 10);
        start->show();
        std::vector<QCheckBox*> boxes;
        const auto makeBoxes = [&] {
            for (TKelControlContainer* c : s.boxes) {
                auto* box = new QCheckBox(QStringLiteral("Выход"), c);
                box->move(10, 60);
                box->show();
                boxes.push_back(box);
            }
        };
        if (boxesFirst)
            makeBoxes();
        s.panel->ButtonClick(s.panel->Button(0));
        if (!boxesFirst)
            makeBoxes();
        QApplication::setActiveWindow(&s.form);

        struct Step {
            const char* name;
            std::function<void()> act;
            int inSight; // the box that may take the focus, or -1
        };
        const Step steps[] = {
            {"first chosen", [] {}, 0},
            {"third chosen", [&] { s.panel->ButtonClick(s.panel->Button(2)); }, 2},
            {"collapsed", [&] { s.panel->RollUp(false); }, -1},
            {"expanded again", [&] { s.panel->ButtonClick(s.panel->Button(1)); }, 1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            start->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }, 5000));
            for (QCheckBox* box : boxes)
                box->setChecked(false);
            bool reachedInSight = false;
            for (int press = 0; press < 40; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* now = QApplication::focusWidget();
                ASSERT_NE(now, nullptr);
                if (now == start)
                    break;
                ASSERT_TRUE(s.panel->isAncestorOf(now)) << now->metaObject()->className();
                const QRect r(now->mapTo(s.panel, QPoint(0, 0)), now->size());
                EXPECT_TRUE(s.panel->rect().contains(r))
                    << now->metaObject()->className() << " at " << r.x() << "," << r.y() << " " << r.width()
                    << "x" << r.height() << ", panel " << s.panel->width() << "x" << s.panel->height();
                reachedInSight |= step.inSight >= 0 && now == boxes[size_t(step.inSight)];
                // Space on the bar chooses or collapses; elsewhere it must
                // not reach a hidden box.
                if (!qobject_cast<TKelBarButton*>(now))
                    QTest::keyClick(now, Qt::Key_Space);
                for (int i = 0; i < int(boxes.size()); ++i)
                    ASSERT_FALSE(i != step.inSight && boxes[size_t(i)]->isChecked())
                        << "Space changed the hidden box " << i;
            }
            ASSERT_TRUE(start->hasFocus()) << "Tab did not come round";
            EXPECT_EQ(reachedInSight, step.inSight >= 0);
        }
    }
}

namespace {

// A window with a field first in the Tab order and, beside it, a side panel
// of three containers with a switch each, the first chosen. The window is
// either a plain widget with the given focus policy or a scroll area over
// the form (which takes the focus on a click anywhere inside).
struct HostedPanel {
    std::unique_ptr<QWidget> window;
    QWidget* form;
    QLineEdit* start;
    TKelControlPanel* panel;
    std::vector<QCheckBox*> boxes;

    HostedPanel(bool scrollArea, Qt::FocusPolicy policy) {
        if (scrollArea) {
            auto* area = new QScrollArea;
            form = new QWidget;
            form->resize(700, 500);
            area->setWidget(form);
            area->resize(500, 400);
            window.reset(area);
        } else {
            window = std::make_unique<QWidget>();
            window->setFocusPolicy(policy);
            window->resize(700, 500);
            form = window.get();
        }
        start = new QLineEdit(form);
        start->move(400, 10);
        panel = new TKelControlPanel(form);
        panel->resize(panel->width(), 400);
        for (int i = 0; i < 3; ++i) {
            TKelControlContainer* c = panel->AddNewContainer();
            c->SetCaption(QString("Панель %1").arg(i));
            auto* box = new QCheckBox(QStringLiteral("Выход"), c);
            box->move(10, 60);
            boxes.push_back(box);
        }
        panel->ButtonClick(panel->Button(0));
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Tab from the field until the focus is on `target`.
    bool TabTo(QWidget* target) {
        start->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 20 && !target->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return target->hasFocus();
    }
};

std::string NameOf(const QWidget* w) {
    return w ? w->metaObject()->className() : "nothing";
}

} // namespace

// The keyboard focus on a switch of the page in sight, a mouse click on the
// bar takes the page out of sight (another page's button, or the collapse
// button): the focus goes to the old page's bar button, which shows it, and
// Tab goes on from the bar. A window taking the focus by click changes none
// of it.
TEST(KelControlPanel, ClickTakingThePageAwayLeavesTheFocusOnItsBarButton) {
    struct Host {
        const char* name;
        bool scrollArea;
        Qt::FocusPolicy policy;
    };
    const Host hosts[] = {{"window taking no focus", false, Qt::NoFocus},
                          {"window taking the focus by click", false, Qt::StrongFocus},
                          {"scroll area", true, Qt::NoFocus}};
    const std::pair<const char*, std::function<QWidget*(TKelControlPanel*)>> clicks[] = {
        {"another page's button", [](TKelControlPanel* p) -> QWidget* { return p->Button(1); }},
        {"collapse button", [](TKelControlPanel* p) -> QWidget* { return p->ExpButton(); }}};
    for (const Host& host : hosts)
        for (const auto& [clickName, target] : clicks) {
            SCOPED_TRACE(std::string(host.name) + ", " + clickName);
            HostedPanel h(host.scrollArea, host.policy);
            ASSERT_TRUE(h.TabTo(h.boxes[0]));
            QWidget* button = target(h.panel);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            ASSERT_TRUE(h.panel->IsOutOfSight(h.boxes[0]));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_EQ(focus, h.panel->Button(0)) << NameOf(focus);
            EXPECT_FALSE(focus->visibleRegion().isEmpty());
            const QImage marked = focus->grab().toImage();
            QTest::keyClick(focus, Qt::Key_Tab);
            QWidget* next = QApplication::focusWidget();
            ASSERT_NE(next, nullptr);
            EXPECT_TRUE(h.panel->isAncestorOf(next)) << NameOf(next);
            EXPECT_FALSE(h.panel->IsOutOfSight(next)) << NameOf(next);
            EXPECT_FALSE(next->visibleRegion().isEmpty()) << NameOf(next);
            // The bar button showed the focus: it looks otherwise without.
            EXPECT_NE(h.panel->Button(0)->grab().toImage(), marked);
        }
}

// A mouse click on the panel where nothing takes the focus by click (a
// page's empty room, the bar below its buttons, a page's button while the
// focus is beside the panel) leaves the keyboard focus where it was, in a
// window that takes the focus by click too.
TEST(KelControlPanel, ClickWhereNothingTakesTheFocusLeavesIt) {
    struct Place {
        const char* name;
        std::function<QWidget*(TKelControlPanel*)> widget;
        bool fromInside; // the focus may start on the switch in sight
    };
    const Place places[] = {
        {"page's empty room", [](TKelControlPanel* p) -> QWidget* { return p->GetContainer(0); }, true},
        {"bar below its buttons", [](TKelControlPanel* p) -> QWidget* { return p->ButtonPanel(); }, true},
        {"another page's button", [](TKelControlPanel* p) -> QWidget* { return p->Button(1); }, false}};
    for (bool scrollArea : {true, false})
        for (const Place& place : places)
            for (bool inside : {false, true}) {
                if (inside && !place.fromInside)
                    continue;
                SCOPED_TRACE(std::string(scrollArea ? "scroll area" : "window taking the focus by click") +
                             ", " + place.name +
                             (inside ? ", focus on the switch" : ", focus beside the panel"));
                HostedPanel h(scrollArea, Qt::StrongFocus);
                QWidget* owner = inside ? static_cast<QWidget*>(h.boxes[0]) : h.start;
                ASSERT_TRUE(h.TabTo(owner));
                QWidget* w = place.widget(h.panel);
                // Low in the widget, below any control or button.
                QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() - 5));
                EXPECT_EQ(QApplication::focusWidget(), owner) << NameOf(QApplication::focusWidget());
            }
}

// Collapsed and expanded again by mouse clicks (the collapse button twice,
// or the collapse button and then a page's button), the panel comes back
// to the width it had: the width its host's layout gave it, or the width
// the program set.
TEST(KelControlPanel, ExpandingGivesBackTheWidthItHad) {
    const std::pair<const char*, bool> hosts[] = {{"in a layout", true}, {"resized by the program", false}};
    const std::pair<const char*, int> expanders[] = {{"collapse button twice", -1}, {"a page's button", 1}};
    for (const auto& [hostName, layout] : hosts)
        for (const auto& [expander, page] : expanders) {
            SCOPED_TRACE(std::string(hostName) + ", " + expander);
            QWidget form;
            form.resize(800, 400);
            auto* panel = new TKelControlPanel(&form);
            for (int i = 0; i < 3; ++i)
                panel->AddNewContainer()->SetCaption(QString("Панель %1").arg(i));
            panel->SetItemIndex(0);
            if (layout) {
                // As the control gallery sets it beside a table.
                auto* row = new QHBoxLayout(&form);
                row->addWidget(panel);
                panel->setMinimumWidth(panel->FullWidth());
                auto* beside = new QWidget(&form);
                beside->setMinimumWidth(200);
                row->addWidget(beside);
            } else {
                panel->resize(450, 400);
            }
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            const int before = panel->width();
            ASSERT_GT(before, panel->FullWidth() + 50);
            QTest::mouseClick(panel->ExpButton(), Qt::LeftButton, {}, panel->ExpButton()->rect().center());
            ASSERT_FALSE(panel->Expanded());
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() < before; }));
            QWidget* b = page < 0 ? static_cast<QWidget*>(panel->ExpButton()) : panel->Button(page);
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            ASSERT_TRUE(panel->Expanded());
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->width() == before; })) << panel->width();
            // The chosen container fills the room left of the bar.
            TKelControlContainer* shown = panel->GetContainer(panel->SelectedIndex());
            EXPECT_EQ(shown->geometry(),
                      QRect(0, 0, before - panel->ButtonPanel()->width(), panel->height()));
        }
}

// A control of a container out of sight that gives itself Tab back (a
// button no longer blocking the focus, a widget setting its own policy)
// stays out of the Tab walk both ways until its container is chosen again.
TEST(KelControlPanel, ControlOutOfSightTakingTabBackIsStillPassedBy) {
    const std::pair<const char*, std::function<void(TKelButton*)>> changes[] = {
        {"button no longer blocking the focus",
         [](TKelButton* b) {
             b->SetBlockFocus(true);
             b->SetBlockFocus(false);
         }},
        {"policy set by the widget", [](TKelButton* b) { b->setFocusPolicy(Qt::StrongFocus); }}};
    for (const auto& [name, change] : changes)
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Tab ? ", Tab" : ", Shift+Tab"));
            HostedPanel h(false, Qt::NoFocus);
            std::vector<TKelButton*> buttons;
            for (int i = 0; i < 3; ++i) {
                auto* b = new TKelButton(h.panel->GetContainer(i));
                b->setGeometry(10, 120, 100, 30);
                b->show();
                buttons.push_back(b);
            }
            for (TKelButton* b : {buttons[1], buttons[2]})
                change(b);
            ASSERT_TRUE(buttons[1]->focusPolicy() & Qt::TabFocus) << "the change gave no Tab back";
            h.start->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return h.start->hasFocus(); }));
            bool reachedShown = false;
            for (int press = 0; press < 40; ++press) {
                QTest::keyClick(QApplication::focusWidget(), key);
                QWidget* now = QApplication::focusWidget();
                ASSERT_NE(now, nullptr);
                if (now == h.start)
                    break;
                ASSERT_TRUE(h.panel->isAncestorOf(now)) << NameOf(now);
                const QRect r(now->mapTo(h.panel, QPoint(0, 0)), now->size());
                ASSERT_TRUE(h.panel->rect().contains(r)) << NameOf(now) << " out of sight";
                reachedShown |= now == buttons[0];
            }
            EXPECT_TRUE(h.start->hasFocus()) << "Tab did not come round";
            EXPECT_TRUE(reachedShown);
            // Chosen again, the container's button takes Tab as before.
            h.panel->ButtonClick(h.panel->Button(1));
            ASSERT_TRUE(h.TabTo(buttons[1]));
        }
}
