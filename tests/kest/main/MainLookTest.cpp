// The main window as drawn: the side control panel (its containers, widths
// and keyboard), the compact view, the value labels, the colours of the
// themes; through the real window with real key and mouse events.
#include "MainFixture.h"
#include "SimMainFixture.h"
#include "ScopedSeam.h"

#include "Contrast.h"
#include "buttons/KelBarButton.h"
#include "buttons/KelButton.h"
#include "buttons/ScrollButton.h"
#include "controls/KelLabel.h"
#include "PromptScript.h"
#include "list/ListTestSegments.h"
#include "main/ListEditorForm.h"
#include "text/NumberText.h"
#include "controls/KelListView.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "entry/KelNumEdit.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>
#include <functional>

namespace {

// The container the focus widget sits in, or null.
TKelControlContainer* ContainerOfFocus(TKelControlPanel* panel) {
    QWidget* f = QApplication::focusWidget();
    for (int i = 0; i < panel->GetContainersCount(); ++i)
        if (panel->GetContainer(i)->isAncestorOf(f))
            return panel->GetContainer(i);
    return nullptr;
}

int BarButtonOfFocus(TKelControlPanel* panel) {
    for (int i = 0; i < panel->GetContainersCount(); ++i)
        if (panel->Button(i) == QApplication::focusWidget())
            return i;
    return -1;
}

} // namespace

TEST_F(MainWindowTest, SidePanelOffersNineContainersControlFirstAndStartsOnControl) {
    TestMain& m = Shown();
    TKelControlPanel* ps = m.ControlPS;
    const TKelControlContainer* order[] = {m.ControlPan,   m.FreqPan, m.PowPan, m.SyncPan, m.OGPan,
                                           m.AnalogModPan, m.PMPan,   m.SGPan,  m.IQPan};
    const char* captions[] = {"Управление",
                              "Частота",
                              "Мощность",
                              "Синхронизация",
                              "Опорный генератор",
                              "Аналоговая модуляция",
                              "Импульсная модуляция",
                              "Векторная модуляция",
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

// Connected, so that the controls take the focus at all.
TEST_F(SimMainTest, TabFromTheSidePanelReachesOnlyTheShownContainerAndTheBar) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    TKelControlPanel* ps = m.ControlPS;
    ASSERT_EQ(ps->SelectedIndex(), 0);
    m.ModeCB->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ContainerOfFocus(ps) == m.ControlPan; }));
    int barButton = -1;
    // Around the whole window once, both ways.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 120; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            TKelControlContainer* c = ContainerOfFocus(ps);
            ASSERT_TRUE(c == nullptr || c == m.ControlPan)
                << "Tab reached " << c->objectName().toStdString() << " out of sight";
            const int b = BarButtonOfFocus(ps);
            if (b > 0)
                barButton = b;
        }
    }
    // A bar button reached by Tab switches with Space, and the focus stays on the bar.
    ASSERT_GT(barButton, 0);
    ps->Button(barButton)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ps->Button(barButton), Qt::Key_Space);
    EXPECT_EQ(ps->SelectedIndex(), barButton);
    EXPECT_EQ(ps->GetContainer(barButton)->x(), 0);
    EXPECT_EQ(BarButtonOfFocus(ps), barButton);
    // Tab now walks into that container, and no longer into the control one.
    bool reachedNew = false;
    for (int i = 0; i < 120; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TKelControlContainer* c = ContainerOfFocus(ps);
        ASSERT_NE(c, m.ControlPan);
        reachedNew = reachedNew || c == ps->GetContainer(barButton);
    }
    EXPECT_TRUE(reachedNew);
}

TEST_F(SimMainTest, CompactViewKeepsTheRFSwitchAndTheConnectionStateInSight) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.CompactViewMI->trigger();
    QWidget* rf = m.DeviceActionsTB->widgetForAction(m.ToolbarEnableRFAction);
    ASSERT_NE(rf, nullptr);
    QLabel* state = m.StatusPanels[3];
    const auto inSight = [&](QWidget* w, QWidget* bar) {
        return w->isVisible() && w->mapTo(bar, QPoint(w->width(), 0)).x() <= bar->width();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.width() <= 2 * m.FrameWidth() + 300; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSight(rf, m.DeviceActionsTB); }));
    EXPECT_TRUE(inSight(state, m.StatusBar));
    EXPECT_EQ(state->text(), QStringLiteral("Подключен"));
    EXPECT_LE(state->fontMetrics().horizontalAdvance(state->text()), state->contentsRect().width());
    // The switch in sight is the working one.
    const size_t before = RFCommands().size();
    QTest::mouseClick(rf, Qt::LeftButton, {}, rf->rect().center());
    const std::vector<std::string> rfCommands = RFCommands();
    ASSERT_EQ(rfCommands.size(), before + 1);
    EXPECT_EQ(rfCommands.back(), "OUTPut:STATe ON");
    // The full view shows the serial number and the address again.
    m.FullViewMI->trigger();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QTest::qWaitFor([&] { return inSight(m.StatusPanels[i], m.StatusBar); })) << i;
    EXPECT_EQ(m.DeviceActionsTB->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST_F(MainWindowTest, OnlyTheFrequencyLabelsNameTheirDigitGroupsUnits) {
    TestMain& m = Shown();
    for (TKelLabel* l : {m.F0Label, m.F1Label, m.F2Label})
        EXPECT_TRUE(l->ShowSignatures()) << l->Label().toStdString();
    for (TKelLabel* l : {m.P0Label, m.P1Label, m.P2Label}) {
        SCOPED_TRACE(l->Label().toStdString());
        EXPECT_FALSE(l->ShowSignatures());
        // As painted: nothing under the line of the value and its unit.
        const QImage image = l->grab().toImage();
        const QRect inside = image.rect().adjusted(1, 1, -2, -2);
        const QRgb face = p9ktest::FaceColour(image, inside);
        int lowestInk = -1;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (p9ktest::Contrast(image.pixel(x, y) | 0xFF000000u, face) > 1.5)
                    lowestInk = y;
        ASSERT_GE(lowestInk, 0);
        EXPECT_LE(lowestInk, l->Border() + l->fontMetrics().height());
    }
}

// The value labels stand whole inside their panels, at the window's
// default and least size: a label given less than its own least width grows
// past the panel's edge, and the panel cuts its value and unit.
TEST_F(MainWindowTest, ValueLabelsStandWholeInsideTheirPanels) {
    TestMain& m = Shown();
    for (const QSize size : {m.size(), m.minimumSize().expandedTo(m.minimumSizeHint())}) {
        SCOPED_TRACE(size.width());
        m.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.size() == size; }));
        QCoreApplication::processEvents();
        for (TKelLabel* l : {m.F0Label, m.F1Label, m.F2Label, m.P0Label, m.P1Label, m.P2Label}) {
            const QWidget* panel = l->parentWidget();
            EXPECT_TRUE(panel->rect().contains(l->geometry()))
                << l->Label().toStdString() << " at " << l->x() << "+" << l->width() << " in "
                << panel->width();
        }
    }
}

// Readable means a contrast of at least 3:1 against the face as painted.
TEST_F(SimMainTest, TheEditableLimitAndAHoveredToolbarButtonReadInBothThemes) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.ControlPS->SetItemIndex(2);
    ASSERT_FALSE(m.AllowLimitPowerCB->Checked());
    ASSERT_TRUE(m.PowLimit->GetEnabled());
    QWidget* rf = m.DeviceActionsTB->widgetForAction(m.ToolbarEnableRFAction);
    ASSERT_NE(rf, nullptr);
    // As started (dark), then through the theme items both ways.
    for (QAction* theme : {static_cast<QAction*>(nullptr), m.LightThemeMI, m.DarkThemeMI}) {
        SCOPED_TRACE(theme ? theme->text().toStdString() : "start");
        if (theme)
            theme->trigger();
        const QImage limit = m.PowLimit->Edit()->grab().toImage();
        EXPECT_GE(p9ktest::TextContrast(limit, limit.rect().adjusted(2, 2, -3, -3)), 3.0);
        QTest::mouseMove(rf, rf->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rf->underMouse(); }));
        const QImage hovered = rf->grab().toImage();
        // The caption, right of the picture.
        const QRect caption = hovered.rect().adjusted(32, 3, -3, -3);
        EXPECT_GE(p9ktest::TextContrast(hovered, caption), 3.0);
        QTest::mouseMove(m.MainPanel, m.MainPanel->rect().center());
    }
}

// The sweep's range readouts, inactive in the fixed mode, read at least
// 3:1 in both themes (the light theme's grey had read 2.9:1 on its face).
TEST_F(MainWindowTest, InactiveRangeReadoutsReadInBothThemes) {
    TestMain& m = Shown();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    ASSERT_EQ(m.CurrentSettings.Mode, 0);
    for (QAction* theme : {static_cast<QAction*>(nullptr), m.LightThemeMI, m.DarkThemeMI}) {
        SCOPED_TRACE(theme ? theme->text().toStdString() : "start");
        if (theme)
            theme->trigger();
        for (TKelLabel* readout : {m.F1Label, m.F2Label, m.P1Label, m.P2Label}) {
            ASSERT_FALSE(readout->LabelEnabled());
            const QImage shot = readout->grab().toImage();
            // Inside the border: the caption, the value and the units.
            EXPECT_GE(p9ktest::TextContrast(shot, shot.rect().adjusted(2, 2, -3, -3)), 3.0)
                << readout->objectName().toStdString();
        }
    }
}

// The segment dialog, reused as the program reuses it: a fixed value shows,
// in its disabled start, stop and span, the values the segment will get.
TEST(ListSegmentDialog, DisabledFieldsOfAFixedValueShowWhatWillBeUsed) {
    Torvel::PromptScript prompts;
    TListEditorForm form(nullptr);
    form.SetLimits(0, 6e9, 2501, -100, 20);
    // Runs the dialog on the segment: work on the shown dialog, then OK.
    const auto run = [&](SListPoint& segment, const std::function<void()>& work) {
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            r.dialog->show();
            work();
            QTest::mouseClick(form.OkButton, Qt::LeftButton, {}, form.OkButton->rect().center());
            Torvel::PromptReply reply;
            reply.result = r.dialog->result();
            return reply;
        });
        return form.Execute(segment);
    };
    const auto shows = [](TKelNumEdit* e, double v) {
        EXPECT_FALSE(e->GetEnabled()) << e->objectName().toStdString();
        EXPECT_DOUBLE_EQ(e->GetValue(), v) << e->objectName().toStdString();
    };
    // A range first, so that the fields hold other values.
    SListPoint range = ListSeg(11, 1e9, 3e9, -5, 5);
    ASSERT_EQ(run(range, [] {}), 1);
    SListPoint fixed = ListSeg(11, 2e9, 2e9, 0, 0);
    const auto work = [&] {
        for (TKelNumEdit* e : {form.edtStart, form.edtStop})
            shows(e, 2e9);
        for (TKelNumEdit* e : {form.PowStart, form.PowStop})
            shows(e, 0);
        shows(form.edtSpan, 0);
        shows(form.PowSpan, 0);
        // Typing the fixed value carries it into the disabled fields.
        form.PowCenter->Edit()->setFocus();
        form.PowCenter->Edit()->selectAll();
        QTest::keyClicks(form.PowCenter->Edit(), QStringLiteral("-7"));
        QTest::keyClick(form.PowCenter->Edit(), Qt::Key_Return);
        for (TKelNumEdit* e : {form.PowStart, form.PowStop})
            shows(e, -7);
        shows(form.PowSpan, 0);
    };
    ASSERT_EQ(run(fixed, work), 1);
    EXPECT_EQ(fixed.StartPow, -7);
    EXPECT_EQ(fixed.StopPow, -7);
}

// Under a C locale ("," between groups, "." before the fraction) the value
// labels still leave a space between their digit groups: every other number
// of the window groups its digits the same way.
TEST_F(MainWindowTest, DigitGroupsFollowOneRuleUnderACLocale) {
    struct CFormat {
        CFormat() { Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')}); }
        ~CFormat() { Torvel::UseSystemNumberFormat(); }
    } cFormat;
    SProfile s;
    s.Mode = 1;
    s.FreqStart = 1e9;
    s.FreqStop = 3e9;
    s.FreqPoints = 2001;
    s.FreqSpacing = 0;
    TestMain& m = ShownConnected(s);
    const QString nbsp(QChar(0x00A0));
    // The point count is a plain number beside the grouped step, as are the
    // list's count and maximum.
    EXPECT_EQ(m.ParamsLV1->Item(0)->text(1), QStringLiteral("2001"));
    EXPECT_EQ(m.ParamsLV1->Item(1)->text(1), "1" + nbsp + "000" + nbsp + "000 Гц");
    m.FListSegments = {SListPoint{}};
    m.FListSegments[0].Points = 1500;
    m.FListSegments[0].Used = 1;
    m.UpdateListPointsLabel();
    EXPECT_EQ(m.SelListPointsLabel->text(), QStringLiteral("1500 (макс. 2501)"));
    m.FDeviceMemory = 4LL * 16753216;
    m.UpdateMemoryLabel();
    EXPECT_TRUE(m.MemoryLabel->text().endsWith("16" + nbsp + "753" + nbsp + "216"))
        << m.MemoryLabel->text().toStdString();
}

// A point count typed into the side panel's editor reads the same in the
// editor and in the overview ("2001"), the sweep chosen by keys, against the
// simulated generator; the overview's frequency step beside it groups its
// digits.
TEST_F(SimMainTest, AnEditorsPointCountReadsTheSameInTheOverview) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.ModeCB->setFocus();
    QTest::keyClick(m.ModeCB, Qt::Key_Down); // fixed frequency to the frequency sweep
    ASSERT_EQ(m.ModeCB->GetItemIndex(), 1);
    // A prefix letter accepts the number in its unit: 1 to 3 GHz.
    Type(m.edtStart, QStringLiteral("1G"), false);
    Type(m.edtStop, QStringLiteral("3G"), false);
    ASSERT_EQ(m.CurrentSettings.FreqStart, 1e9);
    ASSERT_EQ(m.CurrentSettings.FreqStop, 3e9);
    Type(m.edtPoints, QStringLiteral("2001"));
    ASSERT_EQ(m.CurrentSettings.FreqPoints, 2001);
    EXPECT_EQ(m.edtPoints->GetText(), QStringLiteral("2001"));
    EXPECT_EQ(m.ParamsLV1->Item(0)->text(1), QStringLiteral("2001"));
    const QString step = m.ParamsLV1->Item(1)->text(1);
    EXPECT_EQ(QString(step).remove(QChar(0x00A0)).remove(QLatin1Char(' ')), QStringLiteral("1000000Гц"))
        << step.toStdString();
    EXPECT_NE(step.indexOf(QChar(0x00A0)), -1) << step.toStdString();
}

// The digital-correction container is taller than the side column of a 770
// pixel window: its corner triangles show, and no control of the column lies
// under a shown one (the first of them had hidden a check box's "Включить"),
// as started and scrolled to either end, in both themes.
TEST_F(SimMainTest, NoControlOfAScrolledContainerLiesUnderItsTriangles) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    const p9ktest::ScopedValue noPause(TScrollButton::StepDelayMs, 0);
    m.resize(m.width(), 770);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    TKelControlPanel* ps = m.ControlPS;
    TKelControlContainer* iq = m.IQPan;
    const auto under = [iq] {
        QStringList found;
        for (TScrollButton* marker : {iq->UpButton(), iq->DownButton()}) {
            if (marker->isHidden())
                continue;
            const QRegion triangle = marker->mask().translated(marker->pos());
            for (const auto& item : iq->Controls()) {
                TKelComponentBase* c = item.Control;
                if (c->isHidden())
                    continue;
                // What the control shows: its mask within its own rectangle
                // (a control left out whole is masked to a point outside it).
                const QRegion shown =
                    (c->mask().isEmpty() ? QRegion(c->rect()) : c->mask() & c->rect()).translated(c->pos());
                if (shown.intersects(triangle))
                    found << c->metaObject()->className() + QStringLiteral(" at %1").arg(c->y());
            }
        }
        return found.join(QStringLiteral(", ")).toStdString();
    };
    for (QAction* theme : {m.LightThemeMI, m.DarkThemeMI}) {
        SCOPED_TRACE(theme->text().toStdString());
        theme->trigger();
        TKelBarButton* bar = ps->Button(8);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return iq->isVisible(); }));
        ASSERT_EQ(iq->TopOffset(), 0);
        ASSERT_TRUE(iq->DownButton()->isVisible());
        EXPECT_EQ(under(), "");
        // Down to the end, then back up, through the triangles themselves.
        for (TScrollButton* marker : {iq->DownButton(), iq->UpButton()}) {
            for (int i = 0; i < 10 && marker->isVisible(); ++i) {
                QTest::mouseClick(marker, Qt::LeftButton, {}, QPoint(4, marker->height() / 2));
                EXPECT_EQ(under(), "") << "click " << i;
            }
            EXPECT_FALSE(marker->isVisible());
            if (marker == iq->DownButton()) { // the last control whole above the lower triangle's rows
                EXPECT_LE(m.IQCalibrationB->geometry().bottom(), iq->height() - marker->height());
            }
        }
        EXPECT_EQ(iq->TopOffset(), 0);
    }
}

// The indicator strip's widest text, "AWGN", keeps clear of its badge's
// rounded border in both themes, switched on and off on the instrument.
TEST_F(SimMainTest, IndicatorTextsKeepClearOfTheirBorders) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI}) {
        theme->trigger();
        for (const bool on : {false, true}) {
            m.CurrentSettings.IQWhiteNoiseOn = on;
            m.UpdateIndicatorImages();
            const QImage badge = m.WhiteNoiseIm->pixmap().toImage();
            ASSERT_FALSE(badge.isNull());
            const QRect inner = badge.rect().adjusted(2, 2, -3, -3);
            const QRgb face = p9ktest::FaceColour(badge, inner);
            int left = badge.width(), right = -1;
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x)
                    if (p9ktest::Contrast(badge.pixel(x, y) | 0xFF000000u, face) > 1.6) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            SCOPED_TRACE(std::string(theme == m.DarkThemeMI ? "dark" : "light") + (on ? ", on" : ", off"));
            ASSERT_GE(right, left);
            EXPECT_GE(left, 4);
            EXPECT_LE(right, badge.width() - 5);
        }
    }
}

// The first row of a choice box's value text under its caption: the first
// pixel row below the caption that holds a pixel standing out 3:1 from the
// box's face. -1 when none.
static int ValueTextTop(TKelComboBox* box) {
    const QImage shot = box->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    const QLabel* caption = box->GetCaptionLabel();
    const int from = qRound((caption->geometry().bottom() + 1) * scale);
    const QRgb face = p9ktest::FaceColour(shot, shot.rect());
    // Left of the drop-down arrow, inside the frame.
    for (int y = from; y < shot.height() - 2; ++y)
        for (int x = 3; x < shot.width() - qRound(16 * scale); ++x)
            if (p9ktest::Contrast(shot.pixel(x, y) | 0xFF000000u, face) >= 3.0)
                return qRound((y - from) / scale);
    return -1;
}

// Boxes that keep room for a second line show a one-line value as close
// under the caption as the one-line boxes do, in both themes.
TEST_F(SimMainTest, ChoiceValuesStandUnderTheirCaptionsAlike) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI}) {
        theme->trigger();
        for (TKelComboBox* box : {m.ModeCB, m.SyncOutModeCB, m.ALCModeCB, m.PMModeCB, m.TriggerModeCB}) {
            box->SetItemIndex(0); // one line: "Фикс. частота и мощность", "Не используется", ...
            box->show();
        }
        const int single = ValueTextTop(m.TriggerModeCB);
        ASSERT_GE(single, 0);
        for (TKelComboBox* box : {m.ModeCB, m.SyncOutModeCB, m.ALCModeCB, m.PMModeCB}) {
            SCOPED_TRACE(box->GetCaption().toStdString());
            // The box does keep its room for a second line.
            EXPECT_GT(box->height(), m.TriggerModeCB->height());
            EXPECT_NEAR(ValueTextTop(box), single, 1);
        }
    }
}
