// Every form of the program takes the current theme when it is made: with the
// dark theme current, a new form's panels, buttons and list headers are dark
// at once; in either theme its buttons show their extent.
#include "FocusMark.h"
#include "ThemeFaces.h"
#include "buttons/KelButton.h"
#include "main/CatLoadPrgsForm.h"
#include "main/ListEditorForm.h"
#include "packet/Packetparams.h"
#include "profiles/ProfCommentForm.h"
#include "settings/About.h"
#include "settings/Settingsform.h"
#include "superuser/Changepassunit.h"
#include "superuser/Passqueryform.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::vector<p9ktest::SNewWindow> Forms() {
    return {
        {"profile comment", [] { return std::make_unique<TProfCommentForm>(nullptr); }},
        {"settings", [] { return std::make_unique<TSettingForm>(nullptr); }},
        {"about",
         [] {
             return std::make_unique<TAboutForm>(nullptr, QCoreApplication::applicationDirPath() +
                                                              QStringLiteral("/Kest.dat"));
         }},
        {"password query", [] { return std::make_unique<TPassForm>(nullptr); }},
        {"password change", [] { return std::make_unique<TChangePassForm>(nullptr); }},
        {"catalogue upload progress", [] { return std::make_unique<TCatLoadPrgsForm>(nullptr); }},
        {"list segment", [] { return std::make_unique<TListEditorForm>(nullptr); }},
        {"packet editor", [] { return std::make_unique<TPacketParamsForm>(nullptr); }},
    };
}

TEST(NewFormTheme, ANewFormIsDarkAtOnceUnderTheDarkTheme) {
    p9ktest::ExpectDarkAtOnce(Forms());
}

// A button whose face is the panel's own would show only its caption, like
// a label: every captioned button of every form is framed, in both themes
// (picture buttons show their glyph).
// Shows every form in each theme in turn, under the program's styler, and
// hands it to check.
void ForEachFormInBothThemes(const std::function<void(QWidget*)>& check) {
    TKelAppStyler styler;
    ASSERT_EQ(SetStyleManager(&styler), 0);
    for (const EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        ASSERT_EQ(SetKelTheme(theme), 0);
        for (const p9ktest::SNewWindow& w : Forms()) {
            SCOPED_TRACE(w.name);
            std::unique_ptr<QWidget> window = w.make();
            window->show();
            QApplication::setActiveWindow(window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            check(window.get());
        }
    }
    ResetStyleManager();
}

TEST(NewFormTheme, EveryFormsButtonsAreFramedInBothThemes) {
    int buttons = 0; // the package's buttons (some forms have the platform's)
    ForEachFormInBothThemes([&buttons](QWidget* window) {
        if (QWidget* focused = window->focusWidget())
            focused->clearFocus(); // no focus mark over a button's edge
        const QImage shot = window->grab().toImage();
        ASSERT_EQ(shot.devicePixelRatio(), 1.0);
        for (TKelButton* b : window->findChildren<TKelButton*>()) {
            if (!b->isVisible() || b->window() != window || b->GetCaption().isEmpty())
                continue;
            SCOPED_TRACE(b->GetCaption().toStdString());
            const QRect r(b->mapTo(window, QPoint()), b->size());
            // The panel: the band just above the button.
            const QRect above = QRect(r.left(), r.top() - 3, r.width(), 2) & shot.rect();
            ASSERT_FALSE(above.isEmpty());
            p9ktest::ExpectButtonFramed(shot, r, p9ktest::FaceColour(shot, above));
            ++buttons;
        }
    });
    EXPECT_GT(buttons, 0);
}

} // namespace

// The keyboard focus is plain on every control of every form that takes it,
// the platform's own buttons and edit boxes among them, in both themes: the
// focus coming to a control changes enough of its pixels by 3:1 to be seen.
// A text box's mark goes round its text: not one pixel of the text changes
// (the mark had covered the first column of every line and the last line).
TEST(NewFormTheme, EveryFormShowsTheFocusPlainlyInBothThemes) {
    ForEachFormInBothThemes([](QWidget* window) {
        QStringList faint;
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (!(c->focusPolicy() & Qt::TabFocus) || !c->isVisible() || !c->isEnabled() || c->focusProxy())
                continue;
            const p9ktest::FocusPictures pictures = p9ktest::FocusPicturesOf(c, window);
            if (pictures.focused.isNull())
                continue;
            if (auto* box = qobject_cast<QAbstractScrollArea*>(c)) {
                EXPECT_EQ(p9ktest::CoveredTextPixels(pictures, box->viewport()->geometry()), 0)
                    << c->objectName().toStdString() << ": the focus mark covers its text";
            }
            const int strong = p9ktest::StrongFocusPixels(pictures.unfocused, pictures.focused);
            if (p9ktest::PlainFocusMark(strong, c->size()))
                continue;
            faint << QStringLiteral("%1 %2: %3 of %4x%5")
                         .arg(QString::fromLatin1(c->metaObject()->className()), c->objectName())
                         .arg(strong)
                         .arg(c->width())
                         .arg(c->height());
        }
        EXPECT_TRUE(faint.isEmpty()) << faint.join(u'\n').toStdString();
    });
}
