// The step wizard on an X server of the test's own, in the light theme at
// scales 1 and 2: the current step stands out from the other steps at
// least 3:1, the tree without the focus, as a running wizard shows it.
#include "Contrast.h"
#include "SampleWizard.h"
#include "XvfbServer.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "wizard/CustomWizard.h"
#include "wizard/StepView.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace stepviewonx {

// Run by the test below in a copy of this program on its own X server.
TEST(StepViewOnAnXServer, CurrentStepStandsOut) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (EKelTheme theme : {ktLight}) {
        TKelAppStyler styler;
        ASSERT_EQ(SetStyleManager(&styler), 0);
        ASSERT_EQ(SetKelTheme(theme), 0);
        {
            TCustomWizard w;
            FillSampleWizard(&w);
            UpdateStyleManagerTheme();
            SThemeColorSet set;
            ASSERT_EQ(GetThemeColorSet(set), 0);
            TStepView* tree = w.StepTree();
            tree->SetColorSet(set);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            ASSERT_EQ(tree->SelectStep(1), 0);
            QTreeWidgetItem* current = tree->currentItem();
            ASSERT_NE(current, nullptr);
            {
                // The step tree takes no focus of its own in a running wizard.
                ASSERT_FALSE(tree->hasFocus());
                tree->viewport()->repaint();
                const QImage shot = tree->viewport()->grab().toImage();
                const QRect row = tree->visualItemRect(current);
                const qreal ratio = shot.devicePixelRatio();
                // Right of the name, inside the row's frame, and the same
                // place in the row below (another step).
                const QPoint fill(int((row.right() - 6) * ratio), int(row.center().y() * ratio));
                const QPoint other(fill.x(), int((row.center().y() + row.height()) * ratio));
                const double standsOut = p9ktest::Contrast(shot.pixel(fill), shot.pixel(other));
                EXPECT_GE(standsOut, 3.0) << QColor(shot.pixel(fill)).name().toStdString() << " on "
                                          << QColor(shot.pixel(other)).name().toStdString();
            }
        }
        ResetStyleManager();
    }
}

TEST(StepViewOnAnXServer, TheCurrentStepStandsOutInTheLightTheme) {
    p9ktest::RunTestOnScreens(QStringLiteral("StepViewOnAnXServer.CurrentStepStandsOut"),
                              {{"1280x1024x24", "1"}, {"2560x2048x24", "2"}});
}

} // namespace stepviewonx
