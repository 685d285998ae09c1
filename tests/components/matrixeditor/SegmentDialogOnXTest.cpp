// The segment dialog on an X server of the test's own, in both themes at
// scales 1 and 2: "ОК" and "Отмена" show their outline without the focus,
// as the editors above them do.
#include "Contrast.h"
#include "XvfbServer.h"
#include "buttons/KelButton.h"
#include "entry/KelNumEdit.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace segmentdialogonx {

// How far the pixel just inside the control's left edge stands from the
// dialog's face just outside it.
double EdgeContrast(const QImage& shot, const QWidget* control, const QWidget* dialog) {
    const qreal ratio = shot.devicePixelRatio();
    const QPoint at = control->mapTo(dialog, QPoint(0, control->height() / 2));
    const QRgb edge = shot.pixel(int(at.x() * ratio), int(at.y() * ratio));
    const QRgb face = shot.pixel(int((at.x() - 2) * ratio), int(at.y() * ratio));
    return p9ktest::Contrast(edge, face);
}

// Run by the test below in a copy of this program on its own X server.
TEST(SegmentDialogOnAnXServer, ButtonsOutlinedWithoutTheFocus) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        TKelAppStyler styler;
        ASSERT_EQ(SetStyleManager(&styler), 0);
        ASSERT_EQ(SetKelTheme(theme), 0);
        {
            TFormAdditionSegment dialog(nullptr);
            UpdateStyleManagerTheme();
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            dialog.KelNumEditStart->setFocus();
            ASSERT_FALSE(dialog.KelButtonOK->hasFocus() || dialog.KelButtonCancel->hasFocus());
            const QImage shot = dialog.grab().toImage();
            const double editor = EdgeContrast(shot, dialog.KelNumEditStop, &dialog);
            ASSERT_GT(editor, 1.1) << "the editors show no outline";
            for (const TKelButton* b : {dialog.KelButtonOK, dialog.KelButtonCancel}) {
                SCOPED_TRACE(b->GetCaption().toStdString());
                EXPECT_GE(EdgeContrast(shot, b, &dialog), editor);
            }
        }
        ResetStyleManager();
    }
}

TEST(SegmentDialogOnAnXServer, OkAndCancelAreOutlinedWithoutTheFocusInBothThemes) {
    p9ktest::RunTestOnScreens(QStringLiteral("SegmentDialogOnAnXServer.ButtonsOutlinedWithoutTheFocus"),
                              {{"1280x1024x24", "1"}, {"2560x2048x24", "2"}});
}

} // namespace segmentdialogonx
