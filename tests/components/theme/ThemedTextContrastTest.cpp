// Text against face, measured in each control's own grab, in the dark and
// the light theme, enabled and disabled: enabled text at least as readable
// as the theme's own text and face colours make it, dimmed text still
// readable (3:1) and clearly below the enabled text.
#include "Contrast.h"
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelGroupBox.h"
#include "buttons/KelSmoothSlider.h"
#include "entry/KelSpinEdit.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using p9ktest::Contrast;
using p9ktest::TextContrast;

struct Theme {
    const char* name;
    EKelTheme theme;
    // The theme's text colour (field 19 of its colour set) on the value
    // controls' face (its style's main colour), as RGB.
    QRgb text, face;
};

const Theme kThemes[] = {
    {"dark", ktDark, qRgb(0xF0, 0xF0, 0xF0), qRgb(0x8A, 0x8A, 0x8A)},
    {"light", ktLight, qRgb(0, 0, 0), qRgb(0xFF, 0xFF, 0xFF)},
};

// One text of one control: how to make the control and where its text is
// (in the control's coordinates). Texts on a face of their own (the
// switch's track) give that face for each theme: the colour of the track
// nearest to the theme's text.
struct Part {
    const char* name;
    std::function<TKelComponentBase*(QWidget* form)> make;
    std::function<QRect(TKelComponentBase*)> area;
    QRgb darkFace = 0, lightFace = 0;
};

QRect CaptionArea(TKelComponentBase* c) {
    return c->GetCaptionLabel()->geometry();
}

TKelComponentBase* Sized(TKelComponentBase* c, int w, int h) {
    c->resize(w, h);
    return c;
}

TKelComponentBase* MakeCheckBox(QWidget* form) {
    auto* b = new TKelCheckBox(form);
    b->SetCaption("Выход РЧ");
    return Sized(b, 200, 48);
}

TKelComponentBase* MakeComboBox(QWidget* form) {
    auto* b = new TKelComboBox(form);
    b->SetCaption("Режим");
    b->SetItems({"Непрерывный"});
    b->SetItemIndex(0);
    return Sized(b, 200, 48);
}

const Part kParts[] = {
    {"button caption",
     [](QWidget* form) {
         auto* b = new TKelButton(form);
         b->SetCaption("Пуск");
         return Sized(b, 120, 36);
     },
     [](TKelComponentBase* c) { return static_cast<TKelButton*>(c)->CentredLabel()->geometry(); }},
    {"check box caption", MakeCheckBox, CaptionArea},
    {"switch text", MakeCheckBox,
     [](TKelComponentBase* c) {
         // Off: the knob stands at the left, the "O" right of it.
         TKelSmoothSlider* s = static_cast<TKelCheckBox*>(c)->Slider();
         const int knob = s->ButtonAppearance.Size;
         return s->geometry().adjusted(knob + 2, 2, -2, -2);
     },
     qRgb(0x6E, 0x6E, 0x6E), qRgb(0xAD, 0xD1, 0xFF)},
    {"combo box caption", MakeComboBox, CaptionArea},
    {"combo box value", MakeComboBox,
     [](TKelComponentBase* c) {
         const int top = c->GetMainControlTop();
         return QRect(c->BorderWidth(), top, c->width() - 2 * c->BorderWidth() - 14,
                      c->height() - top - c->BorderWidth());
     }},
    {"group box caption",
     [](QWidget* form) {
         auto* g = new TKelGroupBox(form);
         g->SetCaption("Ограничение мощности");
         return Sized(g, 240, 80);
     },
     [](TKelComponentBase* c) {
         const QFontMetrics fm(c->font());
         return QRect(static_cast<TKelGroupBox*>(c)->CornerRadius() + 5, 0,
                      fm.horizontalAdvance("Ограничение мощности"), fm.height());
     }},
};

// The text contrast of one part in one theme, enabled or not.
double Measure(const Theme& theme, const Part& part, bool enabled) {
    ResetStyleManager();
    QWidget form;
    QFont font("Tahoma");
    font.setPixelSize(16);
    form.setFont(font);
    form.resize(300, 120);
    TKelComponentBase* control = part.make(&form);
    control->move(10, 10);
    TKelAppStyler app(nullptr, KelThemeStyle(theme.theme));
    TKelFormStyler styler(&form);
    styler.SetAppStyle(&app);
    styler.ApplyStyle();
    control->SetEnabled(enabled);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage image = control->grab().toImage();
    return TextContrast(image, part.area(control));
}

} // namespace

TEST(ThemedTextContrast, EnabledAndDisabledTextsStayReadable) {
    for (const Theme& theme : kThemes) {
        for (const Part& part : kParts) {
            SCOPED_TRACE(std::string(theme.name) + ", " + part.name);
            const double enabled = Measure(theme, part, true);
            const double disabled = Measure(theme, part, false);
            // Rounded to what the eye can tell apart, so that anti-aliasing
            // does not decide.
            const QRgb ownFace = theme.theme == ktDark ? part.darkFace : part.lightFace;
            EXPECT_GE(enabled, Contrast(theme.text, ownFace ? ownFace : theme.face) - 0.05);
            EXPECT_GE(disabled, 3.0);
            EXPECT_LT(disabled, enabled - 0.3);
            RecordProperty(std::string(theme.name) + " " + part.name,
                           QString("%1 / %2").arg(enabled, 0, 'f', 2).arg(disabled, 0, 'f', 2).toStdString());
            std::printf("%s, %s: enabled %.2f, disabled %.2f\n", theme.name, part.name, enabled, disabled);
        }
    }
    ResetStyleManager();
}

// The compact editor's selected text, left selected when its window is no
// longer the active one, reads on the selection's face in both themes.
TEST(ThemedTextContrast, SelectionOfAnInactiveCompactEditorStaysReadable) {
    for (const Theme& theme : kThemes) {
        SCOPED_TRACE(theme.name);
        ResetStyleManager();
        QWidget form;
        form.resize(300, 80);
        auto* editor = new TKelSpinEdit(&form);
        editor->setGeometry(10, 10, 200, 30);
        editor->SetValue(3.27);
        TKelAppStyler app(nullptr, KelThemeStyle(theme.theme));
        TKelFormStyler styler(&form);
        styler.SetAppStyle(&app);
        styler.ApplyStyle();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(editor->hasSelectedText());
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_TRUE(editor->hasSelectedText());
        const QImage image = editor->grab().toImage();
        // The selection: where the inactive highlight is painted.
        const QRgb highlight = editor->palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
        QRect selection;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) | 0xFF000000u) == (highlight | 0xFF000000u))
                    selection |= QRect(x, y, 1, 1);
        ASSERT_GT(selection.width(), 10);
        EXPECT_GE(TextContrast(image, selection), 3.0);
    }
    ResetStyleManager();
}
