// Parameter items: values by kind, labels and entries, the host's writes
// never coming back as notifications, the operator's input always does.
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "buttons/KelSmoothSlider.h"
#include "entry/KelNumEdit.h"
#include "params/ItemButton.h"
#include "params/ItemEdit.h"
#include "params/ItemSelect.h"
#include "params/ItemSwitch.h"
#include "text/NumberText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include "MouseInput.h"

namespace {

// Stands for "no value" in the tables below. NaN compares unequal even to itself, so results are
// checked with SameValue or std::isnan, not EXPECT_EQ.
const double kNaN = std::nan("");

// An item placed in a shown window, with counters on its two closures.
template <class Item> struct Placed {
    QWidget window;
    Item* item;
    int changes = 0, validates = 0;
    // The closures capture this, so the object must stay where it was built; the QWidget member
    // already rules out copying. A test that sets its own closure replaces the one here, and the
    // matching counter then stays still.
    template <class... A> explicit Placed(A&&... args) : item(new Item(std::forward<A>(args)...)) {
        window.resize(300, 200);
        item->SetParent(&window);
        item->GetControl()->setGeometry(10, 10, 200, 50);
        item->SetChangeEvent([this](IParamItem* i) {
            EXPECT_EQ(i, item);
            ++changes;
        });
        item->SetValidateEvent([this](IParamItem* i) {
            EXPECT_EQ(i, item);
            ++validates;
        });
        window.show();
    }
    // The body runs before the members are destroyed, so the item goes while the window and the
    // counters still exist.
    ~Placed() { delete item; }
};

// NaN matches NaN here; other values must be exactly equal, with no tolerance.
bool SameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// sendEvent delivers straight to w before returning, without needing the keyboard focus, so a test
// can check the outcome on its next line. A line edit inserts the event's text, not its key code,
// so digits need both.
void KeyTo(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST(ParamItems, SelectEntriesFromNullEmptyAndLines) {
    struct Case {
        QString entries;
        QStringList expected;
    };
    // A null string asks for the five built-in entries, while an empty one is a list holding a
    // single empty entry. A trailing newline also yields an empty last entry: "a\nb\n" gives
    // three. Tabs, carriage returns and spaces around an entry are cut.
    const Case cases[] = {
        {QString(), {"10 Гц", "100 Гц", "1 кГц", "10 кГц", "100 кГц"}},
        {QStringLiteral(""), {""}},
        {"a\nb\n", {"a", "b", ""}},
        {" один\t\r\n два ", {"один", "два"}},
    };
    for (const Case& c : cases) {
        CItemSelect item("sel", c.entries);
        auto* box = qobject_cast<TKelComboBox*>(item.GetControl());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Items(), c.expected) << c.entries.toStdString();
        // Filling the list selects nothing, so the value is NaN until something is chosen.
        EXPECT_TRUE(std::isnan(item.GetValue()));
        EXPECT_EQ(box->objectName(), "sel");
    }
}

TEST(ParamItems, SwitchLabelsFromNullEmptyAndLines) {
    struct Case {
        QString labels;
        QString off, on;
    };
    // Unlike the select item, null and empty both give the built-in labels. The first line is the
    // off label and the second the on label; lines after those are ignored, and a missing second
    // line gives "|".
    const Case cases[] = {
        {QString(), "ВЫКЛ", "ВКЛ"}, {QStringLiteral(""), "ВЫКЛ", "ВКЛ"},
        {"a\nb\n", "a", "b"},       {" Откл \t\r\nВкл\r\nлишнее", "Откл", "Вкл"},
        {"Один", "Один", "|"},
    };
    for (const Case& c : cases) {
        CItemSwitch item("sw", c.labels);
        auto* box = qobject_cast<TKelCheckBox*>(item.GetControl());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->OffLabel(), c.off) << c.labels.toStdString();
        EXPECT_EQ(box->OnLabel(), c.on) << c.labels.toStdString();
    }
}

TEST(ParamItems, SelectSetValueTableCallsNoHandler) {
    struct Case {
        double start, value, expected;
    };
    // With five entries the valid indices are 0 to 4. Fractions are cut toward zero: 2.7 selects
    // 2, and -1.5 becomes -1, which clears the selection just as NaN does. Indices outside -1 to
    // 4, such as 5, -3, huge values and minus infinity, leave the selection as it was.
    const Case cases[] = {
        {kNaN, 2.7, 2}, {1, 5, 1},     {1, -1.5, kNaN},   {1, -3, 1}, {1, kNaN, kNaN},
        {1, -1e300, 1}, {1, 1e300, 1}, {1, -INFINITY, 1}, {3, 0, 0},
    };
    for (const Case& c : cases) {
        Placed<CItemSelect> p("sel", QString());
        p.item->SetValue(c.start);
        p.item->SetValue(c.value);
        EXPECT_TRUE(SameValue(p.item->GetValue(), c.expected)) << c.value << " gave " << p.item->GetValue();
        // The sum covers both writes, so the one that sets the start state has to be silent too.
        EXPECT_EQ(p.changes + p.validates, 0) << c.value;
    }
}

TEST(ParamItems, SwitchSetValueTableCallsNoHandlerEvenAfterTheSlide) {
    struct Case {
        double value, expected;
    };
    // Nonzero numbers switch on, 0.5 and -1 included; zero and NaN switch off.
    for (const Case& c : {Case{0.5, 1}, Case{-1, 1}, Case{kNaN, 0}, Case{0, 0}}) {
        Placed<CItemSwitch> p("sw", QString());
        p.item->SetValue(1 - c.expected); // start from the other state
        p.item->SetValue(c.value);
        EXPECT_EQ(p.item->GetValue(), c.expected) << c.value;
        auto* box = static_cast<TKelCheckBox*>(p.item->GetControl());
        // The write starts an animated slide. Waiting for its end and then draining the event
        // queue gives a late notification the chance to reach the counters before they are read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box->Slider()->IsAnimating(); }, 20000));
        QApplication::processEvents();
        EXPECT_EQ(p.changes + p.validates, 0) << c.value;
    }
}

TEST(ParamItems, OperatorInputReportsChangeThenValidate) {
    Placed<CItemSwitch> sw("sw", QString());
    testinput::Click(sw.item->GetControl());
    EXPECT_EQ(sw.item->GetValue(), 1);
    EXPECT_EQ(sw.changes, 1);
    EXPECT_EQ(sw.validates, 1);

    Placed<CItemSelect> sel("sel", QString());
    // Selects entry 1 without being counted, so Down leads to 2 and the single change below
    // belongs to the key alone.
    sel.item->SetValue(1);
    KeyTo(sel.item->GetControl(), Qt::Key_Down);
    EXPECT_EQ(sel.item->GetValue(), 2);
    EXPECT_EQ(sel.changes, 1);
    EXPECT_EQ(sel.validates, 1);
}

TEST(ParamItems, EditorValueWrittenSilentlyAndAcceptedLoudly) {
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
    Placed<CItemEdit> p("freq", 0, 0.0, 1000.0, QString("Гц"), 0, false);
    auto* edit = static_cast<TKelNumEdit*>(p.item->GetControl());
    EXPECT_EQ(p.item->GetBestWidth(), 100);
    p.item->SetValue(250);
    EXPECT_EQ(p.item->GetValue(), 250);
    p.item->SetValue(250); // already shown
    // Neither the repeated 250 nor NaN may notify. Only the silence is checked for NaN, not the
    // value it leaves behind.
    p.item->SetValue(kNaN);
    p.item->SetValue(300);
    EXPECT_EQ(p.changes + p.validates, 0);
    // The operator types 400 and accepts it.
    edit->Edit()->selectAll();
    // The first digit replaces the selected text, so the field goes 4, 40, 400 instead of adding
    // digits to 300.
    KeyTo(edit->Edit(), Qt::Key_4, "4");
    KeyTo(edit->Edit(), Qt::Key_0, "0");
    KeyTo(edit->Edit(), Qt::Key_0, "0");
    KeyTo(edit->Edit(), Qt::Key_Return, "\r");
    EXPECT_EQ(p.item->GetValue(), 400);
    // The number of change calls while typing is left open; Return must validate exactly once.
    EXPECT_GE(p.changes, 1);
    EXPECT_EQ(p.validates, 1);
}

TEST(ParamItems, EditorUnits) {
    CItemEdit item("e", 0, 0, 10, QString(), 3, false);
    item.SetUnits(QString("В"));
    EXPECT_EQ(item.GetUnits(), "В");
    // An empty string leaves the units already set in place.
    item.SetUnits(QStringLiteral(""));
    EXPECT_EQ(item.GetUnits(), "В");
}

TEST(ParamItems, PlainButtonValueIsOneOnlyInsideItsHandlers) {
    Placed<CItemButton> p("go", QString("Пуск"), false);
    std::vector<double> seen;
    // These closures replace the counting ones, so seen records the value each handler reads: 1 in
    // both, although it is 0 before and after the click.
    p.item->SetChangeEvent([&](IParamItem* i) { seen.push_back(i->GetValue()); });
    p.item->SetValidateEvent([&](IParamItem* i) { seen.push_back(i->GetValue()); });
    // A plain button has no state to hold, so the host's write does not stick.
    p.item->SetValue(1);
    EXPECT_EQ(p.item->GetValue(), 0);
    testinput::Click(p.item->GetControl());
    EXPECT_EQ(seen, (std::vector<double>{1, 1}));
    EXPECT_EQ(p.item->GetValue(), 0);

    // A throwing handler leaves the flag down again.
    p.item->SetChangeEvent([](IParamItem*) { throw std::runtime_error("host"); });
    // OnClick is called directly so that the exception travels straight to EXPECT_THROW; Qt does
    // not support exceptions passing through its event delivery.
    EXPECT_THROW(static_cast<CItemButton*>(p.item)->OnClick(nullptr), std::runtime_error);
    EXPECT_EQ(p.item->GetValue(), 0);
}

TEST(ParamItems, LatchingButtonValueIsItsPressedState) {
    Placed<CItemButton> p("latch", QString("Удерж"), true);
    p.item->SetValue(1);
    EXPECT_EQ(p.item->GetValue(), 1);
    EXPECT_EQ(p.changes, 0);
    // The host's write left the button pressed, so this click releases it and the value goes from
    // 1 to 0.
    testinput::Click(p.item->GetControl());
    EXPECT_EQ(p.item->GetValue(), 0);
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(p.validates, 1);
    EXPECT_EQ(p.item->GetBestWidth(), 0);
}

TEST(ParamItems, HostBlockSurvivesTheSettersAndNoReentry) {
    Placed<CItemSelect> p("sel", QString());
    // The host's own block must outlast SetValue, AddString and Clear, none of which may lift it.
    p.item->BlockEvents(true);
    p.item->SetValue(1);
    EXPECT_GE(p.item->AddString(" новый "), 0);
    p.item->Clear();
    EXPECT_TRUE(p.item->EventsBlocked());
    EXPECT_GE(p.item->AddString("a"), 0);
    EXPECT_GE(p.item->AddString("b"), 0);
    p.item->SetValue(0);
    // Blocking silences the notifications but not the input: the selection still moves from 0 to
    // 1.
    KeyTo(p.item->GetControl(), Qt::Key_Down);
    EXPECT_EQ(p.item->GetValue(), 1);
    EXPECT_EQ(p.changes + p.validates, 0);

    // A change handler writing its own item is not called again by that write.
    p.item->BlockEvents(false);
    int calls = 0;
    p.item->SetChangeEvent([&](IParamItem* i) {
        ++calls;
        // Were this write to notify, the handler would be entered again and calls would pass 1.
        // The write must also leave events unblocked afterwards, which the last check covers.
        i->SetValue(0);
    });
    KeyTo(p.item->GetControl(), Qt::Key_Down);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.item->GetValue(), 0);
    EXPECT_FALSE(p.item->EventsBlocked());
}

TEST(ParamItems, AddStringTrimsAndCounts) {
    CItemSelect item("sel", QStringLiteral("a"));
    // The result is the new entry's index: 1, behind the existing "a".
    EXPECT_EQ(item.AddString("\t b \r\n"), 1);
    EXPECT_EQ(static_cast<TKelComboBox*>(item.GetControl())->Items(), (QStringList{"a", "b"}));
}

TEST(ParamItems, HintCaptionAndPlacement) {
    CItemSwitch item("sw", QString());
    item.SetHint("подсказка");
    item.SetCaption("Выход");
    EXPECT_EQ(static_cast<TKelCheckBox*>(item.GetControl())->GetCaption(), "Выход");
    // 50 is the width without a parent; inside the 180 wide parent below it becomes 176, 4 less
    // than the parent.
    EXPECT_EQ(item.GetBestWidth(), 50);
    QWidget parent;
    parent.resize(180, 100);
    // The hint was set before there was a parent and must still show as the tooltip once the
    // control is placed.
    item.SetParent(&parent);
    EXPECT_EQ(item.GetControl()->toolTip(), "подсказка");
    EXPECT_EQ(item.GetBestWidth(), 176);
    item.SetEnabled(false);
    EXPECT_FALSE(item.GetEnabled());
    item.SetVisible(false);
    EXPECT_FALSE(item.GetVisible());
    item.GetControl()->setParent(nullptr); // the host takes it away again
    // The item outlives its control here. It has to notice the deletion: the pointer reads null,
    // the value NaN, the best width is 50 again, and the item's own destructor must cope with the
    // control being gone.
    delete item.GetControl();
    EXPECT_EQ(item.GetControl(), nullptr);
    EXPECT_TRUE(std::isnan(item.GetValue()));
    EXPECT_EQ(item.GetBestWidth(), 50);
}

TEST(ParamItems, UnplacedItemTakesItsControlAlong) {
    // QPointer turns null when its widget is destroyed, so it can be read after the item's scope
    // has ended. The control never had a parent, which leaves the item to delete it.
    QPointer<QWidget> control;
    {
        CItemSelect item("sel", QString());
        control = item.GetControl();
    }
    EXPECT_TRUE(control.isNull());
}
