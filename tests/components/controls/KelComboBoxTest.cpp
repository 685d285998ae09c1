/*
 * Drives a combo box through its public calls and through synthetic key and wheel events, then
 * compares index, text and counters. A shared fixture puts the box on a form and counts the
 * change, validation and beep callbacks, so a test can tell a silent setter from a reported step.
 * Index setters stay silent, while steps and menu choices report a change together with a
 * validation. The layout and paint tests grab the box into an image and look at single pixels.
 */
#include "controls/KelComboBox.h"
#include "controls/KelImageList.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The form owns the box through Qt parenting, so the raw pointer needs no delete. The callbacks
// capture this, so a fixture must stay where it was built and not be copied or moved.
struct ComboFixture {
    QWidget form;
    TKelComboBox* box = new TKelComboBox(&form);
    int changes = 0, validations = 0, beeps = 0;
    ComboFixture(int items = 3) {
        box->setGeometry(0, 0, 200, 40);
        // Items are named by index from 0, so item 1 reads "Пункт 1". With items = 0 the list is
        // empty, which the empty-step test relies on.
        QStringList list;
        for (int i = 0; i < items; ++i)
            list << QStringLiteral("Пункт %1").arg(i);
        box->SetItems(list);
        // Attached after SetItems, so nothing the filling might report gets into the counters.
        box->OnChange = [this](QObject*) { ++changes; };
        box->OnValidate = [this](QObject*) { ++validations; };
        box->OnBeep = [this] { ++beeps; };
    }
    // The delta goes in as the angle delta, with the pixel delta left null. Qt counts 120 to a
    // wheel notch; a positive delta moves towards index 0. sendEvent delivers at once, so results
    // can be checked on the next line.
    void Wheel(int delta) {
        QWheelEvent e(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &e);
    }
};

} // namespace

TEST(KelComboBox, NewAndEmpty) {
    QWidget form;
    TKelComboBox box(&form);
    // A new box answers 0 even though it has no items; -1 appears after Clear.
    EXPECT_EQ(box.GetItemIndex(), 0);
    box.SetItemIndex(0); // ignored while there are no items
    EXPECT_EQ(box.GetItemIndex(), 0);
    box.Clear();
    EXPECT_EQ(box.GetItemIndex(), -1);
}

TEST(KelComboBox, SetItemIndexRules) {
    ComboFixture f;
    // The rows run on one box, so an ignored value shows as the previous row's index: 3 and -2
    // leave 2 standing, and 100 leaves 0. With three items the accepted range is -1 to 2.
    const std::pair<int, int> rows[] = {{2, 2}, {3, 2}, {-2, 2}, {-1, -1}, {0, 0}, {100, 0}};
    for (auto [set, expected] : rows) {
        f.box->SetItemIndex(set);
        EXPECT_EQ(f.box->GetItemIndex(), expected) << set;
    }
    f.box->SetItemIndex(-1);
    EXPECT_EQ(f.box->GetText(), "");
    f.box->SetItemIndex(1);
    EXPECT_EQ(f.box->GetText(), "Пункт 1");
    EXPECT_EQ(f.changes + f.validations, 0); // silent
    f.box->SetText("x");
    EXPECT_EQ(f.box->GetText(), "x");
    EXPECT_EQ(f.box->GetItemIndex(), 1);
    f.box->SetItems({"a", "b", "c", "d"});
    EXPECT_EQ(f.box->GetText(), "x"); // until the next SetItemIndex
}

TEST(KelComboBox, SteppingWithKeysAndWheel) {
    // There is no column for validations because their number has to equal the number of changes.
    struct Row {
        int start;
        std::function<void(ComboFixture&)> act;
        int index, changes, beeps;
    };
    // A step that is stopped at an end still reports: Down at index 2 stays at 2 with one change.
    // A delta of 240 is two notches in one event, so 2 becomes 0 with a single change. Step(0)
    // changes nothing and beeps.
    const Row rows[] = {
        {2, [](ComboFixture& f) { QTest::keyClick(f.box, Qt::Key_Down); }, 2, 1, 0},
        {0, [](ComboFixture& f) { QTest::keyClick(f.box, Qt::Key_Up); }, 0, 1, 0},
        {-1, [](ComboFixture& f) { f.box->Step(-1); }, 0, 1, 0},
        {-1, [](ComboFixture& f) { f.box->Step(1); }, 0, 1, 0},
        {2, [](ComboFixture& f) { f.Wheel(240); }, 0, 1, 0},
        {0, [](ComboFixture& f) { f.Wheel(-120); }, 1, 1, 0},
        {0, [](ComboFixture& f) { f.box->Step(0); }, 0, 0, 1},
        // Touchpad deltas add up to one notch.
        {0,
         [](ComboFixture& f) {
             f.Wheel(-60);
             f.Wheel(-60);
         },
         1, 1, 0},
        {1, [](ComboFixture& f) { f.Wheel(-60); }, 1, 0, 0},
    };
    for (const Row& r : rows) {
        // A fresh box per row keeps part of a wheel notch, such as the lone -60, from leaking into
        // the next row.
        ComboFixture f;
        f.box->SetItemIndex(r.start);
        r.act(f);
        EXPECT_EQ(f.box->GetItemIndex(), r.index) << r.start;
        EXPECT_EQ(f.changes, r.changes) << r.start;
        EXPECT_EQ(f.validations, r.changes) << r.start;
        EXPECT_EQ(f.beeps, r.beeps) << r.start;
    }
}

TEST(KelComboBox, ReadOnlyAndEmptySteps) {
    ComboFixture f;
    f.box->SetItemIndex(1);
    f.box->SetReadOnly(true);
    // Read-only refuses the key without a sound but answers the wheel with a beep.
    QTest::keyClick(f.box, Qt::Key_Down);
    EXPECT_EQ(f.box->GetItemIndex(), 1);
    EXPECT_EQ(f.beeps, 0);
    f.Wheel(-120);
    EXPECT_EQ(f.beeps, 1);
    // UpdateMenu fills the actions, so it has to run before at(2) picks one.
    f.box->Popup()->UpdateMenu();
    f.box->Popup()->actions().at(2)->trigger(); // the menu still chooses
    EXPECT_EQ(f.box->GetItemIndex(), 2);
    ComboFixture empty(0);
    empty.box->Step(1);
    EXPECT_EQ(empty.beeps, 1);
}

TEST(KelComboBox, MenuContents) {
    ComboFixture f;
    f.box->SetItemIndex(1);
    f.box->Popup()->UpdateMenu();
    const QList<QAction*> actions = f.box->Popup()->actions();
    // ASSERT, since the loop below indexes three actions.
    ASSERT_EQ(actions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->objectName(), QStringLiteral("item%1").arg(i));
        EXPECT_EQ(actions[i]->text(), QStringLiteral("Пункт %1").arg(i));
        EXPECT_TRUE(actions[i]->isCheckable());
        EXPECT_EQ(actions[i]->isChecked(), i == 1);
    }
    actions[1]->trigger(); // the checked entry again: reported again
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.validations, 1);
}

TEST(KelComboBox, PictureLayout) {
    ComboFixture f;
    TImageList list(16, 16);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    for (int i = 0; i < 3; ++i)
        list.Add(red);
    f.box->SetImages(&list);
    f.box->SetItemIndex(0);
    ASSERT_NE(f.box->PictureLabel(), nullptr);
    EXPECT_EQ(f.box->PictureLabel()->geometry(), QRect(4, f.box->GetMainControlTop() + 2, 16, 16));
    // 4 px of border, 16 px of picture and a 2 px gap give 22; without a picture the text goes
    // back to 4.
    EXPECT_EQ(f.box->ValueLabel()->x(), 22);
    f.box->SetImages(nullptr);
    EXPECT_EQ(f.box->PictureLabel(), nullptr);
    EXPECT_EQ(f.box->ValueLabel()->x(), 4);
}

TEST(KelComboBox, PopupPointAndArrow) {
    ComboFixture f;
    f.form.show();
    // The x is 30 less than the point passed in; its y of 5 plays no part, as the popup hangs from
    // the bottom edge at 40.
    EXPECT_EQ(f.box->PopupPoint(QPoint(100, 5)), QPoint(70, f.box->mapToGlobal(QPoint(0, 40)).y()));
    const QImage img = f.box->grab().toImage();
    // Triangle corners: (186, 31), (196, 31), (191, 36).
    EXPECT_EQ(img.pixelColor(191, 33), TColorToQColor(f.box->ArrowColor()));
    // At y = 35 the triangle spans x from 190 to 192, so 186 there is outside it, though inside
    // its bounding box.
    EXPECT_NE(img.pixelColor(186, 35), TColorToQColor(f.box->ArrowColor()));
}

// The error frame runs round the whole box, inner edge included, wherever
// the value's text and the arrow stand over it.
TEST(KelComboBox, ErrorFrameIsWholeUnderTheValue) {
    QWidget form;
    form.resize(260, 80);
    auto* box = new TKelComboBox(&form);
    box->setGeometry(10, 10, 200, 48);
    box->SetCaption(QStringLiteral("Источник"));
    box->SetItems({QStringLiteral("Генератор")});
    box->SetItemIndex(0);
    box->SetDrawBorder(true);
    box->SetComponentState(csError);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage image = box->grab().toImage();
    const QRgb error = TColorToQColor(box->ErrorColor()).rgb();
    const int w = box->width(), h = box->height();
    // The 4-pixel frame is 3 pixels deep inside the box on every side, as
    // deep at the right end of a side as at its left.
    int bad = 0;
    // d is the depth from the outer edge. At 200 by 48 the loops visit 3 * 194 pixels along the
    // bottom and 3 * 23 along the right side, leaving out the 3-pixel corners, and one total is
    // checked instead of 651 values.
    for (int d = 0; d < 3; ++d) {
        for (int x = 3; x < w - 3; ++x)
            bad += (image.pixel(x, h - 1 - d) | 0xFF000000u) != error;
        for (int y = 22; y < h - 3; ++y) // below the error marker
            bad += (image.pixel(w - 1 - d, y) | 0xFF000000u) != error;
    }
    EXPECT_EQ(bad, 0);
}
