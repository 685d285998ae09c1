// The boxes in which the generator's refusals reach the operator, and the
// catalogue's upload progress window, take the theme the operator chose and
// follow it when it changes, as the program's other windows do.
#include "SimMainFixture.h"
#include "ThemeFaces.h"

#include "core/MessageBoxLook.h"
#include "main/CatLoadPrgsForm.h"

#include <QAction>
#include <QMessageBox>
#include <QProgressBar>
#include <string>

namespace {

class BoxThemeTest : public SimMainTest {};

// The relative luminance of the commonest colour of a shown window's area.
double FaceLuminance(QWidget* window, const QRect& area) {
    const QImage shot = window->grab().toImage();
    return p9ktest::Luminance(p9ktest::FaceColour(shot, area & shot.rect()));
}

bool IsPackageFace(QWidget* w) {
    return qobject_cast<TKelShader*>(w) != nullptr;
}

} // namespace

TEST_F(BoxThemeTest, RefusalBoxesAndTheUploadProgressFollowTheTheme) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI, m.DarkThemeMI}) {
        const bool dark = theme == m.DarkThemeMI;
        SCOPED_TRACE(dark ? "dark" : "light");
        theme->trigger();
        // A setting the generator answers with garbage and an error entry:
        // the refusal's box, as the program shows it, is looked at before it
        // is answered.
        int boxes = 0;
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            ++boxes;
            const std::unique_ptr<QMessageBox> box = Torvel::MakeMessageBox(r);
            box->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
            const double face = FaceLuminance(box.get(), box->rect());
            if (dark) {
                EXPECT_LT(face, 0.3) << r.text.toStdString();
                EXPECT_EQ(p9ktest::LightFaces(box.get(), IsPackageFace), std::vector<std::string>{});
            } else {
                EXPECT_GT(face, 0.6) << r.text.toStdString();
            }
            box->hide();
            return Torvel::PromptReply{Torvel::pbYes, {}, {}};
        });
        sim->GarbageReplies(1);
        sim->PushErrors({-222});
        Type(m.edtCenter, QStringLiteral("2G"), false);
        EXPECT_EQ(boxes, 1);
        ASSERT_TRUE(WaitFor([&] { return m.FConnected; }));
        // The upload window, made once at the start.
        TCatLoadPrgsForm* form = m.FCatLoadForm;
        ASSERT_NE(form, nullptr);
        form->Start(100);
        form->Step(QStringLiteral("a.wv"), 50);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        const QRect bar(form->CatProgressBar->mapTo(form, QPoint()), form->CatProgressBar->size());
        // The bar's empty half shows the form's face through it.
        const QRect empty(bar.center().x() + 4, bar.top() + 3, bar.width() / 2 - 8, bar.height() - 6);
        if (dark) {
            EXPECT_LT(FaceLuminance(form, form->rect()), 0.3);
            EXPECT_LT(FaceLuminance(form, empty), 0.3);
            EXPECT_EQ(p9ktest::LightFaces(form, IsPackageFace), std::vector<std::string>{});
        } else {
            EXPECT_GT(FaceLuminance(form, form->rect()), 0.6);
            EXPECT_GT(FaceLuminance(form, empty), 0.6);
        }
        form->hide();
    }
}
