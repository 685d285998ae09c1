// Parameter panels and their manager: panels, rows and group boxes built
// from names, the side panel's life, focus, and what stays behind when a
// panel or the host's window goes first.
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelGroupBox.h"
#include "panels/KelControlPanel.h"
#include "params/ItemButton.h"
#include "params/ItemEdit.h"
#include "params/ItemSelect.h"
#include "params/ItemSwitch.h"
#include "params/PanelsManager.h"
#include "params/ParamPanel.h"
#include "ScopedSeam.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include "MouseInput.h"

namespace {

// A window with a panels manager on it. The window is held by pointer so that a test can destroy
// it ahead of the manager. Otherwise the destructor's body removes the manager first, while the
// window still exists.
struct Host {
    p9ktest::ScopedValue<int> noPause{TScrollButton::StepDelayMs, 0};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    IPanelsManager* manager;
    int changes = 0;
    Host() {
        window->resize(800, 600);
        manager = CreatePanelsManager(window.get());
        window->show();
    }
    ~Host() { DestroyPanelsManager(manager); }
    // Looked up on each call, because the side panel comes with the first panel and goes with the
    // last one; it is null in between.
    TKelControlPanel* Side() const { return window->findChild<TKelControlPanel*>(); }
    // A switch item counting its changes.
    IParamItem* Switch(const char* name) {
        // The manager takes over the item it is given and deletes it with its panel. The handler
        // refers to this host, so the host must outlive the item.
        auto* item = new CItemSwitch(name, QString());
        item->SetChangeEvent([this](IParamItem*) { ++changes; });
        return item;
    }
    // Panels are numbered in the order of creation. GetPanel gives null past the end, so callers
    // must keep the index in range before going on to a row.
    CParamPanel* Panel(unsigned i) const { return static_cast<CParamPanel*>(manager->GetPanel(i)); }
    CParamRow* Row(unsigned panel, int row) const {
        return static_cast<CParamRow*>(Panel(panel)->GetRow(row));
    }
};

} // namespace

TEST(PanelsManager, SidePanelComesWithTheFirstItemDockedRightAndHidden) {
    Host h;
    EXPECT_EQ(h.Side(), nullptr);
    EXPECT_EQ(h.manager->GetPanelCount(), 0u);
    // The arguments after the item are panel name, row name, row caption, group number and order.
    // The panel and the row are created on first use.
    h.manager->AddItem(h.Switch("a"), "P", "r", "Строка", 0, 0);
    TKelControlPanel* side = h.Side();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->width(), 320);
    EXPECT_EQ(side->geometry(), QRect(800 - 320, 0, 320, 600));
    EXPECT_FALSE(side->isVisible());
    h.manager->SetVisible(true);
    EXPECT_TRUE(side->isVisible());
    // The side panel keeps its width of 320 and follows the window's right edge and height: 900 -
    // 320 = 580.
    h.window->resize(900, 500);
    EXPECT_EQ(side->geometry(), QRect(900 - 320, 0, 320, 500));
}

TEST(PanelsManager, OrdersPlaceItemsAndRows) {
    struct Case {
        int first, second;
        int firstIndexAfter; // where the first-added item ends up
    };
    // The smaller order comes first, so adding 5 and then 3 pushes the first item to index 1. With
    // equal orders the earlier item keeps index 0.
    for (const Case& c : {Case{5, 3, 1}, Case{3, 3, 0}, Case{3, 5, 0}}) {
        Host h;
        IParamItem* a = h.manager->AddItem(new CItemSelect("a", QString()), "P", "r", "", 1, c.first);
        IParamItem* b = h.manager->AddItem(new CItemSelect("b", QString()), "P", "r", "", 1, c.second);
        ASSERT_EQ(h.manager->GetPanelCount(), 1u);
        ASSERT_EQ(h.Panel(0)->GetRowCount(), 1);
        EXPECT_EQ(h.Row(0, 0)->GetItem(c.firstIndexAfter), a) << c.first << "," << c.second;
        EXPECT_EQ(h.Row(0, 0)->GetItem(1 - c.firstIndexAfter), b);
    }
    // Rows: equal orders keep the order of adding.
    Host h;
    h.manager->AddItem(h.Switch("x"), "P", "r1", "", 0, 2);
    h.manager->AddItem(h.Switch("y"), "P", "r2", "", 0, 1);
    h.manager->AddItem(h.Switch("z"), "P", "r3", "", 0, 2);
    std::vector<QString> rows;
    for (int i = 0; i < h.Panel(0)->GetRowCount(); ++i)
        rows.push_back(h.Panel(0)->GetRow(i)->GetName());
    // Order 1 puts r2 in front; r1 and r3 share order 2 and stay as added.
    EXPECT_EQ(rows, (std::vector<QString>{"r2", "r1", "r3"}));
}

TEST(PanelsManager, GroupsShareOneBoxCaptionedByTheFirstRow) {
    Host h;
    // Group 0 means no box: the control sits directly in the container.
    IParamItem* plain = h.manager->AddItem(h.Switch("plain"), "P", "r0", "Без группы", 0, 1);
    IParamItem* a = h.manager->AddItem(new CItemSelect("a", QString()), "P", "r1", "Первая", 7, 1);
    IParamItem* b = h.manager->AddItem(new CItemSelect("b", QString()), "P", "r2", "Вторая", 7, 2);
    TKelControlContainer* container = h.Panel(0)->GetContainer();
    EXPECT_EQ(plain->GetControl()->parentWidget(), container);
    auto* box = qobject_cast<TKelGroupBox*>(a->GetControl()->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(b->GetControl()->parentWidget(), box);
    EXPECT_EQ(box->GetCaption(), "Первая");
    EXPECT_EQ(box->CornerRadius(), 0);
    // Three items make two entries, because both controls of group 7 are inside the one box.
    ASSERT_EQ(container->GetControlCount(), 2);
    EXPECT_EQ(container->Controls()[1].Control, box);
    EXPECT_EQ(container->Controls()[1].Order, 7); // the group number
    // Items of order 1 and above take the row's caption.
    EXPECT_EQ(static_cast<TKelComboBox*>(b->GetControl())->GetCaption(), "Вторая");
}

TEST(PanelsManager, OrderZeroInAGroupRowIsThirtyHighWithoutCaption) {
    // Zero and a negative order are handled alike: the control gets no caption, a fixed height of
    // 30 and the order 0, even for -4.
    for (int order : {0, -4}) {
        Host h;
        IParamItem* item = h.manager->AddItem(new CItemSelect("a", QString()), "P", "r", "Строка", 3, order);
        auto* box = static_cast<TKelComboBox*>(item->GetControl());
        EXPECT_EQ(box->height(), 30) << order;
        EXPECT_EQ(box->GetCaption(), "") << order;
        EXPECT_FALSE(box->AutoHeight());
        EXPECT_EQ(box->Order(), 0);
    }
}

TEST(PanelsManager, SecondControlOfARowWithoutGroupJoinsTheFirst) {
    Host h;
    IParamItem* first = h.manager->AddItem(new CItemButton("on", "Вкл", true), "P", "r", "Строка", 0, 2);
    IParamItem* second = h.manager->AddItem(h.Switch("sw"), "P", "r", "", 0, 3);
    auto* host = static_cast<TKelComponentBase*>(first->GetControl());
    // In a row without a group the second control becomes the child of the first, instead of an
    // entry of its own in the container.
    EXPECT_EQ(host->GetChild(), second->GetControl());
    // A later item with the smallest order becomes the first; nothing is attached to it.
    IParamItem* earliest = h.manager->AddItem(h.Switch("early"), "P", "r", "", 0, 1);
    // The row's item order and the pairing of controls are separate: the newcomer takes index 0,
    // but the pair already made is not rearranged around it.
    EXPECT_EQ(h.Row(0, 0)->GetItem(0), earliest);
    EXPECT_FALSE(static_cast<TKelComponentBase*>(earliest->GetControl())->HasChild());
}

TEST(PanelsManager, ThirdControlOfARowStaysAnEntryOfItsOwn) {
    Host h;
    h.manager->SetVisible(true);
    IParamItem* a = h.manager->AddItem(new CItemButton("a", "А", true), "P", "r", "Строка", 0, 4);
    IParamItem* b = h.manager->AddItem(h.Switch("b"), "P", "r", "", 0, 5);
    // The first control already has its child, so this one goes into the container as a second
    // entry.
    IParamItem* c = h.manager->AddItem(h.Switch("c"), "P", "r", "", 0, 6);
    auto* first = static_cast<TKelComponentBase*>(a->GetControl());
    auto* third = static_cast<TKelComponentBase*>(c->GetControl());
    EXPECT_EQ(first->GetChild(), b->GetControl());
    EXPECT_FALSE(third->IsChild());
    TKelControlContainer* container = h.Panel(0)->GetContainer();
    EXPECT_EQ(third->parentWidget(), container);
    ASSERT_EQ(container->GetControlCount(), 2);
    EXPECT_EQ(container->Controls()[1].Control, third);
    // The entry carries 4, the order of the row's first item, and not the 6 given to this control,
    // which keeps the row's entries together among the other rows.
    EXPECT_EQ(container->Controls()[1].Order, 4); // the row's order
    // Laid out explicitly, so that the rectangles compared next are final.
    container->ArrangeControls();
    EXPECT_FALSE(first->geometry().intersects(third->geometry()));
}

TEST(PanelsManager, AddPanelCaptions) {
    Host h;
    IParamPanel* p = h.manager->AddPanel("P", "Частота");
    TKelControlContainer* container = static_cast<CParamPanel*>(p)->GetContainer();
    EXPECT_EQ(container->GetCaption(), "Частота");
    // A null caption and an empty one both leave the caption alone; only text replaces it. Each
    // call with the same name returns the panel that exists.
    EXPECT_EQ(h.manager->AddPanel("P", QString()), p);
    EXPECT_EQ(container->GetCaption(), "Частота");
    h.manager->AddPanel("P", QStringLiteral(""));
    EXPECT_EQ(p->GetCaption(), "Частота");
    h.manager->AddPanel("P", "Мощность");
    EXPECT_EQ(container->GetCaption(), "Мощность");
    EXPECT_EQ(h.manager->GetPanelCount(), 1u);
    EXPECT_NE(h.manager->AddPanel("p", QString()), p); // names are case-sensitive
}

TEST(PanelsManager, CreatedHandlerForEveryLaterPanel) {
    std::vector<std::pair<TKelControlContainer*, QString>> created;
    Host h;
    // Created before the handler is set, so it isn't reported, then or later.
    h.manager->AddPanel("before", QString());
    h.manager->SetPanelCreateEvent(
        [&](TKelControlContainer* c, const QString& t) { created.emplace_back(c, t); });
    h.manager->AddPanel("A", "А");
    // A panel that comes into being through an item is reported as well, while the repeated "A"
    // below finds its panel and reports nothing: two calls in all.
    h.manager->AddItem(h.Switch("s"), "B", "r", "", 0, 0);
    h.manager->AddPanel("A", "А");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].first, h.Panel(1)->GetContainer());
    EXPECT_EQ(created[1].first, h.Panel(2)->GetContainer());
    // The handler's text is empty but not null, although "A" was given a caption.
    EXPECT_TRUE(created[0].second.isEmpty() && !created[0].second.isNull());
}

TEST(PanelsManager, RemovingPanels) {
    Host h;
    IParamPanel* p = h.manager->AddPanel("P", "П");
    // This pointer can only be matched by its address; reading through it as a panel would be
    // invalid. Like null, it must leave the panels as they are.
    h.manager->RemovePanel(reinterpret_cast<IParamPanel*>(&h)); // not one of its panels
    h.manager->RemovePanel(nullptr);
    EXPECT_EQ(h.manager->GetPanelCount(), 1u);
    // A QPointer turns null when its widget is destroyed, which shows that removing the last panel
    // destroys the side panel as well.
    QPointer<TKelControlPanel> side = h.Side();
    h.manager->RemovePanel(p);
    EXPECT_EQ(h.manager->GetPanelCount(), 0u);
    EXPECT_TRUE(side.isNull());
    h.manager->AddPanel("Q", QString());
    ASSERT_NE(h.Side(), nullptr);
    // The next panel brings a new side panel, hidden again until SetVisible(true).
    EXPECT_FALSE(h.Side()->isVisible());
    EXPECT_EQ(h.manager->GetPanel(1), nullptr);
}

TEST(PanelsManager, SetItemIndexOnlyInsideTheContainers) {
    Host h;
    h.manager->AddPanel("A", "А");
    h.manager->AddPanel("B", "Б");
    h.manager->SetVisible(true);
    h.manager->SetItemIndex(1);
    EXPECT_EQ(h.Side()->ItemIndex(), 1);
    // With two containers the valid indexes are 0 and 1. Both -1 and 2 are ignored, so the
    // selection stays at 1.
    h.manager->SetItemIndex(-1);
    h.manager->SetItemIndex(2);
    EXPECT_EQ(h.Side()->ItemIndex(), 1);
}

TEST(PanelsManager, FocusRowGivesTheLastItemOfTheRowTheFocus) {
    Host h;
    h.manager->SetVisible(true);
    h.window->activateWindow();
    // A widget has the focus only in an active window, so without this wait the checks below could
    // fail for reasons outside the manager.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    for (const char* row : {"r1", "r2", "r3"})
        h.manager->AddItem(new CItemSelect(QString(row) + "a", QString()), "P", row, "", 1, 1);
    // Gives r2 a second item of higher order, so that the last item differs from the first.
    IParamItem* last = h.manager->AddItem(new CItemSelect("r2b", QString()), "P", "r2", "", 1, 2);
    h.manager->FocusRow("P", "r2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return last->GetControl()->hasFocus(); }, 20000));
    // The last item of r3 is now disabled. FocusRow doesn't fall back to the enabled one before
    // it, and unknown row or panel names do nothing, so the focus stays in r2.
    IParamItem* off = h.manager->AddItem(new CItemSelect("r3b", QString()), "P", "r3", "", 1, 2);
    off->SetEnabled(false);
    h.manager->FocusRow("P", "r3");
    h.manager->FocusRow("P", "none");
    h.manager->FocusRow("none", "r1");
    QApplication::processEvents();
    EXPECT_TRUE(last->GetControl()->hasFocus());
}

// Destroying no manager touches none; destroying one takes its side panel
// and every control it built out of the window, and leaves the others.
TEST(PanelsManager, NullManagerIsIgnored) {
    Host h;
    h.manager->SetVisible(true);
    h.manager->AddItem(h.Switch("a"), "P", "r", "Строка", 0, 0);
    auto widgets = [&] {
        // Delivers pending deleteLater calls first, so that widgets already given up are not
        // counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return h.window->findChildren<QWidget*>().size();
    };
    const qsizetype built = widgets();
    ASSERT_NE(h.Side(), nullptr);
    DestroyPanelsManager(nullptr);
    EXPECT_EQ(widgets(), built);
    EXPECT_EQ(h.manager->GetPanelCount(), 1u);
    EXPECT_NE(h.Side(), nullptr);

    QWidget other;
    IPanelsManager* second = CreatePanelsManager(&other);
    second->SetVisible(true);
    second->AddItem(h.Switch("b"), "Q", "r", "Строка", 0, 0);
    EXPECT_GT(other.findChildren<QWidget*>().size(), 0);
    DestroyPanelsManager(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Nothing else was put into this window, so a single widget left over would be something the
    // manager failed to remove.
    EXPECT_EQ(other.findChildren<QWidget*>().size(), 0);
    EXPECT_EQ(widgets(), built);
    EXPECT_EQ(h.manager->GetPanelCount(), 1u);
}

TEST(PanelsManager, RemovedPanelsControlsCallNothing) {
    // Declared before the host, because the host's destructor destroys the manager while the panel
    // "other" still exists, and the handler may refer to this list then.
    std::vector<TKelControlContainer*> destroyed;
    int clicks = 0;
    Host h;
    h.manager->SetVisible(true);
    h.manager->SetPanelDestroyEvent([&](TKelControlContainer* c) { destroyed.push_back(c); });
    IParamItem* sw = h.manager->AddItem(h.Switch("sw"), "P", "r", "", 0, 1);
    auto* button = new CItemButton("b", "Пуск", false);
    button->SetChangeEvent([&](IParamItem*) { ++clicks; });
    h.manager->AddItem(button, "P", "r2", "", 0, 2);
    TKelControlContainer* container = h.Panel(0)->GetContainer();
    // Watches the controls without owning them, so the test can tell whether they outlive the
    // items.
    QPointer<QWidget> swControl = sw->GetControl();
    QPointer<QWidget> buttonControl = button->GetControl();
    // Removing the only panel would destroy the side panel and the controls with it, leaving
    // nothing to click.
    h.manager->AddPanel("other", QString()); // keeps the side panel
    h.manager->RemovePanel(h.manager->GetPanel(0));
    EXPECT_EQ(destroyed, std::vector<TKelControlContainer*>{container});
    // The controls stay in the side panel, unhooked from the deleted items.
    ASSERT_FALSE(swControl.isNull());
    ASSERT_FALSE(buttonControl.isNull());
    // The handlers must be empty: a control that stays behind would otherwise call into its
    // deleted item on the next click.
    EXPECT_FALSE(static_cast<TKelCheckBox*>(swControl.data())->OnChange);
    EXPECT_FALSE(static_cast<TKelButton*>(buttonControl.data())->OnClick);
    testinput::Click(swControl);
    testinput::Click(buttonControl);
    EXPECT_EQ(h.changes, 0);
    EXPECT_EQ(clicks, 0);
}

TEST(PanelsManager, HostWindowDestroyedFirst) {
    int destroyedCalls = 0;
    Host h;
    h.manager->SetPanelDestroyEvent([&](TKelControlContainer*) { ++destroyedCalls; });
    h.manager->AddItem(h.Switch("sw"), "P", "r", "", 2, 1);
    h.manager->AddItem(new CItemEdit("e", 0, 0, 10, "В", 0, false), "P", "r", "", 2, 2);
    // Destroys the side panel and the built controls as children of the window, while the manager
    // and its items live on. The calls that follow must cope with widgets that are gone.
    h.window.reset();
    h.manager->SetVisible(true);
    h.manager->SetItemIndex(0);
    h.manager->FocusRow("P", "r");
    DestroyPanelsManager(h.manager);
    // The host's destructor destroys the manager again; null makes that second call do nothing.
    h.manager = nullptr;
    // The containers went with the window, so the manager has none left to report when it is
    // destroyed.
    EXPECT_EQ(destroyedCalls, 0);
    EXPECT_EQ(h.changes, 0);
}
