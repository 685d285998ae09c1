// The boxes in which the generator's refusals reach the operator, and the
// catalogue's upload progress window, take the theme the operator chose and
// follow it when it changes, as the program's other windows do; the texts
// of the progress window read at 4.5:1 on its panel and its button.
#include "SimMainFixture.h"
#include "TestFiles.h"
#include "ThemeFaces.h"

#include "buttons/KelButton.h"
#include "core/MessageBoxLook.h"
#include "device/DeviceHost.h"
#include "main/CatLoadPrgsForm.h"
#include "profiles/ProfCommentForm.h"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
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

// The progress bar's border (field 3 of the theme's colour set) and its
// level colour (field 23), as RGB: the dark theme's style 19 and the light
// theme's style 17.
struct SBarLook {
    QRgb border, level;
};
constexpr SBarLook kDarkBar{qRgb(0x6D, 0x6D, 0x6D), qRgb(0x7E, 0xB4, 0xEA)};
constexpr SBarLook kLightBar{qRgb(0x9F, 0xB2, 0xC7), qRgb(0xE0, 0xEE, 0x8E)};

// The shown upload window in the theme: a dark or light face, the file name
// on the panel and "Отмена" on its button at 4.5:1 as painted, the bar in
// the theme's colours over its filled part.
void ExpectUploadFormInTheme(TCatLoadPrgsForm* form, bool dark) {
    SCOPED_TRACE(dark ? "upload window, dark" : "upload window, light");
    ASSERT_FALSE(form->LoadFileLabel->text().isEmpty());
    ASSERT_GT(form->Position(), 5);
    // Unfocused, so that the button's edge is its own (the focus mark lies
    // over it).
    form->FormCloseButton->clearFocus();
    const QImage shot = form->grab().toImage();
    ASSERT_EQ(shot.devicePixelRatio(), 1.0);
    auto inside = [&](QWidget* w, int inset) {
        return QRect(w->mapTo(form, QPoint()), w->size()).adjusted(inset, inset, -inset, -inset) &
               shot.rect();
    };
    const QRect bar = inside(form->CatProgressBar, 0);
    // The bar's empty part shows the form's face through it.
    const int filled = bar.width() * form->Position() / 100;
    const QRect empty(bar.left() + filled + 4, bar.top() + 3, bar.width() - filled - 8, bar.height() - 6);
    const double face = p9ktest::Luminance(p9ktest::FaceColour(shot, shot.rect()));
    if (dark) {
        EXPECT_LT(face, 0.3);
        EXPECT_LT(p9ktest::Luminance(p9ktest::FaceColour(shot, empty)), 0.3);
        EXPECT_EQ(p9ktest::LightFaces(form, IsPackageFace), std::vector<std::string>{});
    } else {
        EXPECT_GT(face, 0.6);
        EXPECT_GT(p9ktest::Luminance(p9ktest::FaceColour(shot, empty)), 0.6);
    }
    // Each text's colour as painted against the face it stands on (WCAG's
    // measure): the label's area shows the panel, the button inside its
    // two-pixel focus frame its own face.
    EXPECT_GE(p9ktest::TextContrast(shot, inside(form->LoadFileLabel, 0)), 4.5) << "file name";
    EXPECT_GE(p9ktest::TextContrast(shot, inside(form->FormCloseButton, 4)), 4.5) << "Отмена";
    // The button shows its extent: a frame that is neither the panel's face
    // nor its own.
    const QRect button = inside(form->FormCloseButton, 0);
    p9ktest::ExpectButtonFramed(shot, button, p9ktest::FaceColour(shot, inside(form->LoadFileLabel, 0)));
    const SBarLook look = dark ? kDarkBar : kLightBar;
    EXPECT_EQ(shot.pixel(bar.left(), bar.center().y()) | 0xFF000000u, look.border | 0xFF000000u);
    const QRect level(bar.left() + 2, bar.top() + 2, filled - 4, bar.height() - 4);
    EXPECT_EQ(p9ktest::FaceColour(shot, level), look.level | 0xFF000000u);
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
        ExpectUploadFormInTheme(form, dark);
        form->hide();
    }
}

// The operator switches the theme while an upload's window is open: the
// window follows each change at once, its texts still reading on their faces.
TEST_F(BoxThemeTest, TheUploadWindowFollowsThemeChangesWhileItIsOpen) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    m.DarkThemeMI->trigger();
    // Seven blocks of at most 65536 bytes, each with its progress step.
    const p9ktest::TempFolder files;
    const std::string path = files.File("wave.bin");
    ASSERT_TRUE(p9ktest::WriteFile(path, std::string(400000, '\x5A')));
    ASSERT_TRUE(m.AddFileToCatalogue(QString::fromStdString(path), false));
    // At each step the window shows, it is looked at in the theme then
    // current and the theme is switched: dark, light, dark.
    struct Switcher : QObject {
        TestMain* main = nullptr;
        std::vector<bool> seen; // dark at each look
        bool eventFilter(QObject*, QEvent* e) override {
            if (int(e->type()) != WM_UPLOAD_PROGRESS || !main->FCatLoadForm->isVisible() || seen.size() == 3)
                return false;
            const bool dark = seen.size() != 1;
            ExpectUploadFormInTheme(main->FCatLoadForm, dark);
            seen.push_back(dark);
            if (seen.size() < 3)
                (dark ? main->LightThemeMI : main->DarkThemeMI)->trigger();
            return false;
        }
    } switcher;
    switcher.main = &m;
    m.installEventFilter(&switcher);
    m.LoadCatAction->trigger();
    m.removeEventFilter(&switcher);
    EXPECT_EQ(switcher.seen, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(m.FCatLoadForm->isVisible());
    EXPECT_TRUE(sim->FindWaveform("wave.bin").has_value());
}

// The profile comment dialog's ОК and Отмена show their extent in both
// themes, framed as the other dialogs' buttons.
TEST_F(BoxThemeTest, ProfileCommentButtonsAreFramedInBothThemes) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI}) {
        SCOPED_TRACE(theme == m.DarkThemeMI ? "dark" : "light");
        theme->trigger();
        int shown = 0;
        prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
            ++shown;
            auto* form = qobject_cast<TProfCommentForm*>(r.dialog);
            EXPECT_NE(form, nullptr);
            if (form) {
                form->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
                form->CommentEdit->setFocus(); // no focus mark over a button's edge
                const QImage shot = form->grab().toImage();
                EXPECT_EQ(shot.devicePixelRatio(), 1.0);
                const QRect controls(form->ProfileControlBase->mapTo(form, QPoint()),
                                     form->ProfileControlBase->size());
                const QRgb panel = p9ktest::FaceColour(shot, controls);
                for (TKelButton* b : {form->ButOK, form->ButCancel}) {
                    SCOPED_TRACE(b->GetCaption().toStdString());
                    p9ktest::ExpectButtonFramed(shot, QRect(b->mapTo(form, QPoint()), b->size()), panel);
                }
                static_cast<QDialog*>(form)->reject();
            }
            return Torvel::PromptReply{};
        });
        m.AddProfileAction->trigger();
        EXPECT_EQ(shown, 1);
        prompts.Clear();
    }
}
