// The step wizard on an X server of the test's own, in the light and the
// dark theme at scales 1 and 2: the current step stands out from the other
// steps at least 3:1, the tree without the focus, as a running wizard shows
// it.
#include "Contrast.h"
#include "SampleWizard.h"
#include "XvfbServer.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "wizard/CustomWizard.h"
#include "wizard/StepView.h"

#include <QApplication>
#include <QRectF>
#include <QTest>
#include <gtest/gtest.h>

namespace stepviewonx {

// Run by the test below in a copy of this program on its own X server.
TEST(StepViewOnAnXServer, CurrentStepStandsOut) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (EKelTheme theme : {ktLight, ktDark}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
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
                // The face painted inside the row's frame (its commonest
                // colour: the step's name runs to the tree's edge), and
                // that of the row below (another step).
                const auto inPixels = [ratio](const QRect& r) {
                    return QRectF(QPointF(r.topLeft()) * ratio, QPointF(r.bottomRight()) * ratio).toRect();
                };
                const QRect inside = row.adjusted(2, 1, -2, -2);
                const QRgb fill = p9ktest::FaceColour(shot, inPixels(inside));
                const QRgb other = p9ktest::FaceColour(shot, inPixels(inside.translated(0, row.height())));
                const double standsOut = p9ktest::Contrast(fill, other);
                EXPECT_GE(standsOut, 3.0)
                    << QColor(fill).name().toStdString() << " on " << QColor(other).name().toStdString();
            }
        }
        ResetStyleManager();
    }
}

TEST(StepViewOnAnXServer, TheCurrentStepStandsOutInBothThemes) {
    p9ktest::RunTestOnScreens(QStringLiteral("StepViewOnAnXServer.CurrentStepStandsOut"),
                              {{"1280x1024x24", "1"}, {"2560x2048x24", "2"}});
}

} // namespace stepviewonx
