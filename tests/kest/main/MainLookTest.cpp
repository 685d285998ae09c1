// The main window as drawn: the side control panel (its containers, widths
// and keyboard), the compact view, the value labels, the colours of the
// themes; through the real window with real key and mouse events.
#include "MainFixture.h"

#include "buttons/KelBarButton.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"

#include <QTest>

TEST_F(MainWindowTest, SidePanelOffersNineContainersControlFirstAndStartsOnControl) {
    TestMain& m = Shown();
    TKelControlPanel* ps = m.ControlPS;
    const TKelControlContainer* order[] = {m.ControlPan, m.FreqPan,      m.PowPan, m.SyncPan, m.OGPan,
                                           m.AnalogModPan, m.PMPan, m.SGPan,  m.IQPan};
    const char* captions[] = {"Управление",           "Частота",
                              "Мощность",             "Синхронизация",
                              "Опорный генератор",    "Аналоговая модуляция",
                              "Импульсная модуляция", "Векторная модуляция",
                              "Цифровая коррекция"};
    ASSERT_EQ(ps->GetContainersCount(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ps->GetContainer(i), order[i]);
        EXPECT_EQ(ps->GetContainer(i)->Order(), i);
        EXPECT_EQ(ps->GetContainer(i)->GetCaption(), QString::fromUtf8(captions[i]));
    }
    // The bar's first button is the control container's, and it is shown.
    EXPECT_EQ(ps->SelectedIndex(), 0);
    EXPECT_EQ(m.ControlPan->x(), 0);
    EXPECT_TRUE(m.ControlPan->isVisible());
    EXPECT_LT(ps->Button(0)->y(), ps->Button(1)->y());
    EXPECT_EQ(ps->CollapsedWidth(), 300);
    EXPECT_EQ(ps->FullWidth(), 300);
    EXPECT_FALSE(ps->ShowCollapseButton());
    EXPECT_FALSE(ps->ExpButton()->isVisible());
}

TEST_F(MainWindowTest, ClickingTheShownContainersButtonListsWholeCaptionsAndComesBackAtItsWidth) {
    TestMain& m = Shown();
    TKelControlPanel* ps = m.ControlPS;
    const int column = m.SideControlPanel->width();
    TKelBarButton* shown = ps->Button(ps->SelectedIndex());
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
    ASSERT_FALSE(ps->Expanded());
    // The caption bar: every caption whole beside its picture, within the column.
    EXPECT_LE(ps->width(), column);
    for (int i = 0; i < ps->GetContainersCount(); ++i) {
        TKelBarButton* b = ps->Button(i);
        if (!b->isVisible())
            continue;
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(b->ShowCaption());
        // 4 px margins, a picture of at most 32 px and 6 px before the text.
        const int room = b->width() - 8 - 32 - 6;
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room);
        EXPECT_LE(b->mapTo(m.SideControlPanel, QPoint(b->width(), 0)).x(), column);
    }
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
    ASSERT_TRUE(ps->Expanded());
    // Back at the column's width: the bar stands whole at its right edge.
    EXPECT_EQ(ps->width(), column);
    const QRect bar = ps->ButtonPanel()->geometry();
    EXPECT_EQ(bar.right() + 1, ps->width());
    EXPECT_EQ(bar.width(), 44);
    EXPECT_EQ(ps->GetContainer(ps->SelectedIndex())->x(), 0);
}
