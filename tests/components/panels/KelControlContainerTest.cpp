#include "gui/KelColor.h"
#include "controls/KelComponentBase.h"
#include "panels/KelControlContainer.h"
#include "ScopedSeam.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A shown container with value controls of the given heights and orders.
struct ContainerColumn {
    p9ktest::ScopedValue<int> noPause{TScrollButton::StepDelayMs, 0};
    QWidget form;
    TKelControlContainer* box;
    std::vector<TKelComponentBase*> controls;

    explicit ContainerColumn(int height = 400) {
        form.resize(300, 600);
        box = new TKelControlContainer(&form);
        box->setGeometry(0, 0, 200, height);
        box->SetBorderWidth(5);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    TKelComponentBase* Add(int height, int order = 0) {
        auto* c = new TKelComponentBase(box);
        c->resize(100, height);
        box->AddControl(c, order);
        controls.push_back(c);
        return c;
    }
};

} // namespace

TEST(KelControlContainer, StacksControlsUnderTheTitle) {
    ContainerColumn col;
    auto* a = col.Add(49);
    auto* b = col.Add(30);
    auto* c = col.Add(49);
    ASSERT_EQ(col.box->Header()->height(), 43);
    EXPECT_EQ(a->geometry(), QRect(5, 48, 190, 49));
    EXPECT_EQ(b->geometry(), QRect(5, 101, 190, 30));
    EXPECT_EQ(c->geometry(), QRect(5, 135, 190, 49));
    col.box->CalcControlArea();
    EXPECT_EQ(col.box->ControlAreaHeight(), 188);
    // A hidden control takes no place.
    b->hide();
    col.box->ArrangeControls();
    EXPECT_EQ(c->y(), 101);
    col.box->CalcControlArea();
    EXPECT_EQ(col.box->ControlAreaHeight(), 154);
}

TEST(KelControlContainer, OrdersControlsStably) {
    ContainerColumn col;
    auto* c0 = col.Add(20, 2);
    auto* c1 = col.Add(20, 0);
    auto* c2 = col.Add(20, 2);
    auto* c3 = col.Add(20, 1);
    col.Add(20, 0); // added twice: listed once
    col.box->AddControl(c1, 5);
    ASSERT_EQ(col.box->GetControlCount(), 5);
    std::vector<TKelComponentBase*> order;
    for (int i = 0; i < col.box->GetControlCount(); ++i)
        order.push_back(col.box->GetControl(i));
    EXPECT_EQ(order, (std::vector<TKelComponentBase*>{c1, col.controls[4], c3, c0, c2}));
    EXPECT_LT(c1->y(), c3->y());
    EXPECT_LT(c0->y(), c2->y());
    col.box->SetControlOrder(c2, -1);
    EXPECT_EQ(col.box->GetControl(0), c2);
    EXPECT_EQ(col.box->GetControl(-1), nullptr);
    EXPECT_EQ(col.box->GetControl(5), nullptr);
    c3->setObjectName("power");
    EXPECT_EQ(col.box->GetControl("power"), c3);
    EXPECT_EQ(col.box->GetControl("Power"), nullptr);
    col.box->RemoveControl(c3);
    EXPECT_EQ(col.box->GetControlCount(), 4);
    col.box->RemoveControl(17); // invalid index: nothing
    EXPECT_EQ(col.box->GetControlCount(), 4);
}

TEST(KelControlContainer, ScrollsTallColumnInFourSteps) {
    ContainerColumn col(100);
    col.Add(49);
    col.Add(30);
    col.Add(49);
    EXPECT_EQ(col.box->TopOffset(), 0);
    EXPECT_EQ(col.box->BottomOffset(), 88);
    EXPECT_FALSE(col.box->UpButton()->isVisible());
    EXPECT_TRUE(col.box->DownButton()->isVisible());
    // Two thirds of the view (66) would cut the second row under the upper
    // bar: the column stops with that row's top 5 pixels under the bar.
    col.box->OnScrollButtonClick(col.box->DownButton());
    EXPECT_EQ(col.box->TopOffset(), 37);
    EXPECT_EQ(col.box->BottomOffset(), 51);
    EXPECT_TRUE(col.box->UpButton()->isVisible());
    EXPECT_TRUE(col.box->DownButton()->isVisible());
    EXPECT_EQ(col.controls[0]->y(), 48 - 37);
    EXPECT_EQ(col.controls[1]->y(), 43 + 16 + 5);
    col.box->OnScrollButtonClick(col.box->UpButton());
    EXPECT_EQ(col.box->TopOffset(), 0);
    EXPECT_EQ(col.box->BottomOffset(), 88);
    // Growing until the column fits hides both buttons.
    col.box->OnScrollButtonClick(col.box->DownButton());
    col.box->resize(200, 300);
    EXPECT_EQ(col.box->TopOffset(), 0);
    EXPECT_EQ(col.box->BottomOffset(), 0);
    EXPECT_FALSE(col.box->UpButton()->isVisible());
    EXPECT_FALSE(col.box->DownButton()->isVisible());
}

TEST(KelControlContainer, ScrollStepsLeaveTheGuiThreadFree) {
    ContainerColumn col(100);
    col.Add(49);
    col.Add(30);
    col.Add(49);
    const p9ktest::ScopedValue pause(TScrollButton::StepDelayMs, 50);
    // An event posted before the click is handled once the click returns:
    // while the steps run, not after them.
    int seenOffset = -1;
    QTimer::singleShot(0, col.box, [&] { seenOffset = col.box->TopOffset(); });
    QTest::mouseClick(col.box->DownButton(), Qt::LeftButton, {}, QPoint(8, 8));
    QTRY_VERIFY(seenOffset != -1);
    EXPECT_GE(seenOffset, 0);
    EXPECT_LT(seenOffset, 37);
    // The steps end where the scroll without pauses ends.
    QTRY_COMPARE(col.box->TopOffset(), 37);
    QTRY_VERIFY(col.box->UpButton()->isVisible());
    EXPECT_EQ(col.box->BottomOffset(), 51);
    EXPECT_TRUE(col.box->DownButton()->isVisible());
    EXPECT_EQ(col.controls[0]->y(), 48 - 37);
    EXPECT_EQ(col.controls[1]->y(), 43 + 16 + 5);
    // A click while a scroll runs first completes it: two clicks scroll twice.
    QTest::mouseClick(col.box->UpButton(), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(col.box->DownButton(), Qt::LeftButton, {}, QPoint(8, 8));
    QTRY_COMPARE(col.box->TopOffset(), 37);
    QTRY_VERIFY(col.box->UpButton()->isVisible());
    EXPECT_EQ(col.box->BottomOffset(), 51);
}

TEST(KelControlContainer, ScrollButtonShapes) {
    ContainerColumn col(100);
    col.box->SetScrollType(stTriangleScroll);
    TScrollButton* up = col.box->UpButton();
    TScrollButton* down = col.box->DownButton();
    EXPECT_EQ(up->size(), QSize(48, 48));
    EXPECT_EQ(down->Kind(), 1);
    // Triangles: the top-left and the bottom-left halves of the square.
    EXPECT_TRUE(up->mask().contains(QPoint(2, 2)));
    EXPECT_FALSE(up->mask().contains(QPoint(45, 45)));
    EXPECT_TRUE(down->mask().contains(QPoint(2, 45)));
    EXPECT_FALSE(down->mask().contains(QPoint(45, 2)));
    const int c = 48 / 8;
    EXPECT_EQ(up->ArrowPoints()[0], QPoint(2 * c, c + 1));
    EXPECT_EQ(down->ArrowPoints()[2], QPoint(2 * c, 7 * c - 1));
    col.box->SetScrollType(stRectangleScroll);
    EXPECT_EQ(up->Kind(), 2);
    EXPECT_EQ(up->size(), QSize(200, 16));
    EXPECT_EQ(up->mask().boundingRect(), QRect(0, 0, 200, 16));
    EXPECT_EQ(up->ArrowPoints()[1], QPoint(100, 8 - 3));
    EXPECT_EQ(down->ArrowPoints()[1], QPoint(100, 8 + 3));
}

TEST(KelControlContainer, TitleMouseShiftNeedsMoreThanTenPixels) {
    ContainerColumn col;
    QLabel* title = col.box->GetCaptionLabel();
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(title, QPoint(5, 15));
    EXPECT_FALSE(col.box->GetMouseShifted());
    QTest::mouseMove(title, QPoint(5, 26));
    EXPECT_TRUE(col.box->GetMouseShifted());
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(5, 26));
    EXPECT_FALSE(col.box->GetMouseShifted());
}

TEST(KelControlContainer, NameCaptionAndIcons) {
    ContainerColumn col;
    col.box->SetName("FreqContainer");
    EXPECT_EQ(col.box->GetCaption(), "FreqContainer");
    col.box->SetCaption("Частота");
    col.box->SetName("Other");
    EXPECT_EQ(col.box->GetCaption(), "Частота");

    QPixmap red(24, 24), blue(24, 24);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    TImageList images(24, 24);
    images.Add(red);
    images.Add(blue);
    col.box->SetImageList(&images);
    col.box->SetImageIndex(1);
    EXPECT_EQ(col.box->GetIcon().toImage().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(col.box->IconImage()->y(), (43 - 24) / 2);
    col.box->SetImageIndex(2); // the list's count: unchanged
    EXPECT_EQ(col.box->GetIcon().toImage().pixelColor(5, 5), QColor(Qt::blue));
    col.box->SetImageIndex(-1); // a picture without an image
    EXPECT_EQ(col.box->GetIcon().toImage().pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(col.box->GetIcon().size(), QSize(24, 24));
    col.box->SetImageList(nullptr);
    // A list takes its picture size on the title even for an index it lacks.
    ContainerColumn other;
    other.box->SetImageIndex(7);
    other.box->SetImageList(&images);
    EXPECT_EQ(other.box->IconImage()->size(), QSize(24, 24));
}

TEST(KelControlContainer, StyleDarkensTheTitle) {
    ContainerColumn col;
    auto* c = col.Add(30);
    col.box->SetComponentStyle(13);
    EXPECT_EQ(col.box->Header()->Color(), BrightColor(col.box->Color(), -2));
    EXPECT_EQ(col.box->Header()->SecondColor(), BrightColor(col.box->Header()->Color(), -4));
    // Leaving the container takes a control off the list.
    c->setParent(&col.form);
    EXPECT_EQ(col.box->GetControlCount(), 0);
}

TEST(KelControlContainer, TitleTextFollowsTheFormPalette) {
    // The styles that let the form's style paint (17 to 19) take its button
    // text colour for the title, the others its window text colour.
    ContainerColumn col;
    QPalette pal = col.form.palette();
    pal.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    pal.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x30));
    col.form.setPalette(pal);
    const std::pair<int, QPalette::ColorRole> cases[] = {
        {19, QPalette::ButtonText}, {17, QPalette::ButtonText}, {13, QPalette::WindowText}};
    for (const auto& [style, role] : cases) {
        col.box->SetComponentStyle(style);
        EXPECT_EQ(col.box->GetCaptionLabel()->palette().color(QPalette::WindowText), pal.color(role))
            << style;
    }
}

TEST(KelControlContainer, AControlMovedUnderAnotherLeavesTheColumn) {
    // A control listed by the container and then hosted by another control
    // is no longer an entry of the column: on a shown form or on one not
    // shown yet (whose widgets are not created), moved at once or after the
    // event loop ran, made inside the container or placed there later.
    struct Case {
        bool shown;
        bool madeInside;
        bool runLoopFirst;
    };
    const Case cases[] = {
        {true, true, false},  {true, true, true},  {true, false, false},  {true, false, true},
        {false, true, false}, {false, true, true}, {false, false, false}, {false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << ", made inside " << c.madeInside
                                        << ", loop first " << c.runLoopFirst);
        QWidget form;
        auto* box = new TKelControlContainer(&form);
        box->setGeometry(0, 0, 200, 400);
        if (c.shown) {
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        }
        auto* host = new TKelComponentBase(box);
        box->AddControl(host, 0);
        auto* moved = new TKelComponentBase(c.madeInside ? box : nullptr);
        moved->resize(100, 30);
        box->AddControl(moved, 1);
        ASSERT_EQ(box->GetControlCount(), 2);
        if (c.runLoopFirst)
            QCoreApplication::processEvents();
        ASSERT_TRUE(host->AddChild(moved));
        QCoreApplication::processEvents();
        ASSERT_EQ(box->GetControlCount(), 1);
        EXPECT_EQ(box->GetControl(0), host);
        EXPECT_EQ(moved->parentWidget(), host);
        // Deleted where it is now, it leaves nothing behind in the column.
        delete moved;
        box->ArrangeControls();
        EXPECT_EQ(box->GetControlCount(), 1);
    }
}

TEST(KelControlContainer, AControlDeletedBeforeItJoinedLeavesTheColumn) {
    // Hidden on a form not shown, the control joins the container only when
    // the event loop runs.
    QWidget form;
    auto* box = new TKelControlContainer(&form);
    auto* c = new TKelComponentBase(box);
    c->hide();
    box->AddControl(c, 0);
    ASSERT_EQ(box->GetControlCount(), 1);
    delete c;
    EXPECT_EQ(box->GetControlCount(), 0);
    box->ArrangeControls();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->GetControlCount(), 0);
}

TEST(KelControlContainer, AStyleReachesEachOfItsControlsOnce) {
    // Styling a control sets palettes on it and its parts: the window's one
    // styling pass goes over each control of a column once.
    class CCountedControl : public TKelComponentBase {
    public:
        using TKelComponentBase::TKelComponentBase;
        std::vector<int> styles;
        void SetComponentStyle(int style) override {
            styles.push_back(style);
            TKelComponentBase::SetComponentStyle(style);
        }
    };
    QWidget form;
    auto* box = new TKelControlContainer(&form);
    auto* inside = new CCountedControl(box);
    box->AddControl(inside, 0);
    auto* placed = new CCountedControl(nullptr);
    box->AddControl(placed, 1);
    auto* plain = new TKelComponentBase(box);
    box->AddControl(plain, 2);
    for (int style : {13, 6}) {
        inside->styles.clear();
        placed->styles.clear();
        box->SetComponentStyle(style);
        EXPECT_EQ(inside->styles, std::vector<int>{style});
        EXPECT_EQ(placed->styles, std::vector<int>{style});
        // Styled as a control styled on its own is.
        TKelComponentBase alone;
        alone.SetComponentStyle(style);
        EXPECT_EQ(plain->Color(), alone.Color()) << style;
    }
}
