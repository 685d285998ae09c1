// The step wizard: remaining time with a fake clock, the check box and the
// radio pair, closing, the caption of the last step and the theme colours.
#include "SampleWizard.h"
#include "TextFit.h"
#include "PromptScript.h"
#include "wizard/CustomWizard.h"
#include "wizard/StepView.h"
#include "ModalLoop.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

std::uint32_t gFakeNow = 0;
std::uint32_t FakeTicks() {
    return gFakeNow;
}

struct WizardClock {
    explicit WizardClock(std::uint32_t start = 1000) {
        gFakeNow = start;
        TCustomWizard::SetTickSource(&FakeTicks);
    }
    ~WizardClock() { TCustomWizard::SetTickSource(nullptr); }
    void Advance(std::uint32_t ms) { gFakeNow += ms; }
};

TEST(TCustomWizard, RemainingTime) {
    struct {
        double seconds; // elapsed when the half is reached, or the time to run at 1/2 ... see below
        double fraction;
        const char* text;
        int position;
    } cases[] = {
        {4, 0.5, "До завершения осталось  4 сек.", 50},
        {125, 0.5, "До завершения осталось 2 мин.  5 сек.", 50},
        {120, 0.5, "До завершения осталось 2 мин.  0 сек.", 50},
        {45, 0.5, "До завершения осталось  45 сек.", 50},
        {10, 1.5, "", 100},
        {2, 0.5, "", 50}, // less than 3 s elapsed: no estimate yet
    };
    for (const auto& c : cases) {
        WizardClock clock(0xFFFFF000u); // the tick counter wraps on the way
        TCustomWizard w;
        w.SetProgress(0);
        EXPECT_EQ(w.LabelProgress->text(), QString());
        clock.Advance(std::uint32_t(c.seconds * 1000));
        w.SetProgress(c.fraction);
        EXPECT_EQ(w.ProgressBar->value(), c.position) << c.seconds;
        EXPECT_EQ(w.LabelProgress->text(), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(TCustomWizard, RemainingTimeChangesOnceASecond) {
    WizardClock clock;
    TCustomWizard w;
    w.SetProgress(0);
    clock.Advance(10000);
    w.SetProgress(0.5);
    EXPECT_EQ(w.LabelProgress->text(), QStringLiteral("До завершения осталось  10 сек."));
    clock.Advance(500);
    w.SetProgress(0.6);
    EXPECT_EQ(w.LabelProgress->text(), QStringLiteral("До завершения осталось  10 сек."));
    EXPECT_EQ(w.ProgressBar->value(), 60);
    clock.Advance(600);
    w.SetProgress(0.6);
    EXPECT_EQ(w.LabelProgress->text(), QStringLiteral("До завершения осталось  7 сек."));
}

TEST(TCustomWizard, CheckBoxAndRadioPair) {
    TCustomWizard w;
    w.show();
    w.VisibleCheckBox(true, QString(), QString());
    EXPECT_TRUE(w.PanelCheckBox->isVisible());
    EXPECT_TRUE(w.CheckBox1->isVisible());
    EXPECT_FALSE(w.RadioButton1->isVisible());
    EXPECT_EQ(w.CheckBox1->text(), QStringLiteral("Пропустить шаг"));
    QTest::mouseClick(w.CheckBox1, Qt::LeftButton, Qt::NoModifier, QPoint(6, w.CheckBox1->height() / 2));
    EXPECT_FALSE(w.GetCheckBox()); // checked at design time, clicked off
    w.VisibleCheckBox(true, QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_TRUE(w.RadioButton1->isVisible());
    EXPECT_TRUE(w.RadioButton2->isVisible());
    EXPECT_FALSE(w.CheckBox1->isVisible());
    EXPECT_EQ(w.RadioButton1->text(), QStringLiteral("B"));
    EXPECT_EQ(w.RadioButton2->text(), QStringLiteral("A"));
    EXPECT_LT(w.RadioButton1->y(), w.RadioButton2->y());
    w.SetCheckBox(true);
    EXPECT_TRUE(w.RadioButton2->isChecked());
    EXPECT_TRUE(w.GetCheckBox());
    QTest::mouseClick(w.RadioButton1, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, w.RadioButton1->height() / 2));
    EXPECT_FALSE(w.GetCheckBox());
    w.VisibleCheckBox(false, QString(), QString());
    EXPECT_FALSE(w.PanelCheckBox->isVisible());
}

TEST(TCustomWizard, ClosingAModalRun) {
    struct {
        const char* name;
        std::function<void(TCustomWizard&)> act;
        int result;
        int closeCalls;
    } cases[] = {
        {"Close()", [](TCustomWizard& w) { w.Close(); }, 1, 0},
        {"Cancel", [](TCustomWizard& w) { QTest::mouseClick(w.ButtonCancel, Qt::LeftButton); }, 2, 1},
        {"Escape", [](TCustomWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 2, 1},
        {"system close", [](TCustomWizard& w) { w.close(); }, 0, 1},
    };
    for (const auto& c : cases) {
        Torvel::PromptScript prompts;
        TCustomWizard w;
        int closeCalls = 0;
        w.SetEvents({}, {}, [&](QObject*, TCloseAction&) { ++closeCalls; }, {}, {}, {});
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            QTimer::singleShot(0, &w, [&] { c.act(w); });
            Torvel::PromptReply reply;
            reply.result = p9ktest::ExecBounded(r.dialog);
            return reply;
        });
        EXPECT_EQ(w.ShowModal(), c.result) << c.name;
        EXPECT_EQ(closeCalls, c.closeCalls) << c.name;
    }
}

TEST(TCustomWizard, CloseClosureMayKeepTheWindow) {
    Torvel::PromptScript prompts;
    TCustomWizard w;
    int calls = 0;
    w.SetEvents({}, {},
                [&](QObject*, TCloseAction& a) {
                    if (++calls == 1)
                        a = caNone;
                },
                {}, {}, {});
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        QTimer::singleShot(0, &w, [&] {
            QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
            EXPECT_TRUE(w.isVisible());
            QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
        });
        Torvel::PromptReply reply;
        reply.result = p9ktest::ExecBounded(r.dialog);
        return reply;
    });
    EXPECT_EQ(w.ShowModal(), 2);
    EXPECT_EQ(calls, 2);
}

TEST(TCustomWizard, ShownWithoutModalRunCloseCallsTheClosure) {
    TCustomWizard w;
    int calls = 0;
    w.SetEvents({}, {}, [&](QObject*, TCloseAction&) { ++calls; }, {}, {}, {});
    w.show();
    w.Close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w.result(), 1);
}

TEST(TCustomWizard, ButtonsReachTheirClosures) {
    TCustomWizard w;
    w.show();
    std::vector<std::string> calls;
    auto note = [&](const char* name) { return [&calls, name](QObject*) { calls.push_back(name); }; };
    w.SetEvents(note("back"), note("next"), {}, note("abort"), note("tweak"), note("measure"));
    w.VisibleMeasure(true);
    w.VisibleProgressAbort(true);
    w.SetTweak(0x4000 | 'T'); // Ctrl+T
    QTest::mouseClick(w.ButtonBack, Qt::LeftButton);
    QTest::mouseClick(w.ButtonForward, Qt::LeftButton);
    QTest::mouseClick(w.ButtonAbort, Qt::LeftButton);
    QTest::mouseClick(w.ButtonMeasure, Qt::LeftButton);
    w.activateWindow();
    (void)QTest::qWaitForWindowActive(&w);
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"back", "next", "abort", "measure", "tweak"}));
    w.AllowForward(false);
    QTest::mouseClick(w.ButtonForward, Qt::LeftButton);
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_EQ(w.ButtonForward->text(), QStringLiteral("&Далее >>"));
    w.LastStep(true);
    EXPECT_EQ(w.ButtonForward->text(), QStringLiteral("&Готово"));
    w.LastStep(false);
    EXPECT_EQ(w.ButtonForward->text(), QStringLiteral("&Далее >>"));
}

TEST(TCustomWizard, ThemeColours) {
    TCustomWizard w;
    SThemeColorSet set;
    for (int i = 0; i < 32; ++i)
        set.SetField(i, 0x010101 * (i + 1)); // field i holds grey i + 1
    set.SetField(0, 0x202020);
    w.SetColorSet(set);
    TStepView* t = w.StepTree();
    t->SetColorSet(set);
    auto grey = [](int v) { return QColor(v, v, v); };
    EXPECT_EQ(t->FSelFrameColor, grey(13));
    EXPECT_EQ(t->FSelColor, grey(14));
    EXPECT_EQ(t->FSelColorTo, grey(15));
    EXPECT_EQ(t->FSelTextColor, grey(16));
    EXPECT_EQ(t->FInactiveSelFrameColor, grey(17));
    EXPECT_EQ(t->FInactiveSelColor, grey(18));
    EXPECT_EQ(t->FInactiveSelColorTo, grey(19));
    EXPECT_EQ(t->FLineColor, grey(23));
    EXPECT_EQ(t->FTreeColor, grey(0x20));
    EXPECT_EQ(t->FFontColor, QColor(245, 245, 245)); // a dark tree
    EXPECT_EQ(w.ProgressBar->palette().color(QPalette::Highlight), grey(24));
    EXPECT_EQ(w.PanelCaption->palette().color(QPalette::Window), grey(0x20));
    set.SetField(0, 0xE0E0E0);
    t->SetColorSet(set);
    EXPECT_EQ(t->FFontColor, QColor(Qt::black));
}

TEST(TCustomWizard, PictureAndFrame) {
    TCustomWizard w;
    EXPECT_EQ(w.PanelPicture->width(), 0);
    const QString file = QDir::temp().filePath("wizard_picture_test.png");
    QPixmap pm(64, 40);
    pm.fill(Qt::red);
    ASSERT_TRUE(pm.save(file));
    w.SetPictureFile(file);
    EXPECT_EQ(w.PanelPicture->maximumWidth(), 64);
    w.SetPictureFile(QStringLiteral("/nonexistent/picture.png"));
    EXPECT_EQ(w.PanelPicture->maximumWidth(), 0);
    EXPECT_FALSE(w.Picture->pixmap().isNull()); // kept, unseen
    QFile::remove(file);
    QWidget frame;
    w.SetFrame(&frame);
    EXPECT_EQ(frame.parentWidget(), w.PanelMain);
    w.SetFrame(nullptr);
    EXPECT_EQ(frame.parentWidget(), nullptr);
    w.SetErrorState(true);
    EXPECT_TRUE(w.ImageHeader->isHidden());
    EXPECT_FALSE(w.ImageError->isHidden());
}

} // namespace

namespace {

// At its designed size, with the step tree as wide as its steps need, the
// abort button stands inside the progress panel at its right edge and the
// bar ends 5 pixels before it; without the button the bar ends 5 pixels
// before the panel's edge.
TEST(TCustomWizard, AbortButtonAndBarFitTheDesignedSize) {
    TCustomWizard w;
    TStepView* tree = w.StepTree();
    const int item = tree->AddItem(QStringLiteral("Калибровка мощности"));
    EXPECT_EQ(tree->AddSubItem(item, QStringLiteral("Подключение измерителя")), 0);
    EXPECT_EQ(tree->AddSubItem(item, QStringLiteral("Измерение")), 0);
    w.SetTreeVisible(true);
    w.SetTreeWidth(tree->CalculateWidth() + 6);
    w.SetSize(606, 425);
    w.VisibleProgress(true);
    w.VisibleProgressAbort(true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.ButtonAbort->text(), QStringLiteral("Прервать"));
    ASSERT_TRUE(w.ButtonAbort->isVisible());
    const QRect panel = w.PanelProgress->rect();
    EXPECT_TRUE(panel.contains(w.ButtonAbort->geometry()))
        << w.ButtonAbort->geometry().x() << "+" << w.ButtonAbort->width() << " in " << panel.width();
    EXPECT_EQ(w.ProgressBar->geometry().right() + 1 + 5, w.ButtonAbort->x());
    // The button reaches the panel's right edge as designed (6 pixels short of it).
    EXPECT_EQ(w.ButtonAbort->geometry().right() + 1 + 6, panel.width());
    // Every text of the window has its room at this size, the abort button's caption too.
    const auto faults = p9ktest::CheckTextFit(&w);
    EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);

    w.VisibleProgressAbort(false);
    EXPECT_FALSE(w.ButtonAbort->isVisible());
    EXPECT_EQ(w.ProgressBar->geometry().right() + 1 + 5, panel.width());
}

// The wizard made as small as it goes shows its whole tree of steps, as the
// calling program lays it out (the tree as wide as its names need): no
// scroll bar over the end of a name, no row cut at the foot.
TEST(TCustomWizard, AtTheLeastSizeItAllowsTheStepTreeShowsEveryStep) {
    TCustomWizard w;
    // The sample wizard of the gallery, two groups of two steps and a last one.
    FillSampleWizard(&w);
    TStepView* tree = w.StepTree();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The names' room, as the tree measures it without a scroll bar.
    const int names = tree->CalculateWidth();
    w.resize(1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == w.minimumSize(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tree->verticalScrollBar()->isVisible()) << tree->height() << " px high";
    EXPECT_GE(tree->viewport()->width() + 2 * tree->frameWidth(), names);
    int rows = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int j = -1; j < top->childCount(); ++j) {
            QTreeWidgetItem* node = j < 0 ? top : top->child(j);
            SCOPED_TRACE(node->text(0).toStdString());
            EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualItemRect(node)))
                << "row at " << tree->visualItemRect(node).y() << " in " << tree->viewport()->height();
            ++rows;
        }
    }
    EXPECT_EQ(rows, 7);
}

} // namespace
