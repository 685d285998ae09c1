// The editor's context menu: step captions, step types, read-only state and
// the recent-value items, served through the editor interface.
#include "entry/KelEditPopup.h"
#include "entry/KelNumEdit.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "text/NumberText.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

struct PopupFixture {
    std::unique_ptr<TKelNumEdit> e = std::make_unique<TKelNumEdit>();
    // Bound to the menu the editor hands out, so e has to be declared first and must not be
    // replaced while the fixture lives.
    TEditPopup& menu = *e->Popup();
    PopupFixture() { Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')}); }
    QString Caption(int item) {
        // Refreshing first makes the caption reflect the editor's present settings.
        menu.UpdateItems();
        return menu.Item(item)->text();
    }
};

struct CaptionCase {
    const char* name;
    const char* units;
    double increment;
    // 0 is additive, 1 multiplicative and 2 automatic; the same number indexes StepTypeItem.
    int stepType;
    // A non-empty list takes over the step caption, whatever the increment: "1 2 5" with increment
    // 10 reads "по списку", not "x10".
    const char* valuesList;
    const char* step;
    const char* type;
};

// The unit дБм shows its step in дБ, as a difference of two levels is a plain ratio. A
// multiplicative step is a factor and so carries no unit.
TEST(TEditPopup, StepAndStepTypeCaptions) {
    const CaptionCase cases[] = {
        {"additive with unit", "Гц", 1e6, 0, "", "Шаг (1 МГц)", "Тип шага (Аддитивный)"},
        {"decibels", "дБм", 1, 0, "", "Шаг (1 дБ)", "Тип шага (Аддитивный)"},
        {"multiplicative", "Гц", 10, 1, "", "Шаг (x10)", "Тип шага (Мультипликативный)"},
        {"value list", "Гц", 10, 1, "1 2 5", "Шаг (по списку)", "Тип шага (Мультипликативный)"},
        {"automatic", "Гц", 1000, 2, "", "Шаг (1 кГц)", "Тип шага (Автоматический)"},
        {"no unit", "", 5, 0, "", "Шаг (5)", "Тип шага (Аддитивный)"},
    };
    for (const auto& c : cases) {
        PopupFixture f;
        f.e->SetUnits(QString::fromUtf8(c.units));
        f.e->SetStepType(c.stepType);
        f.e->SetIncrement(c.increment);
        f.e->SetValuesList(QString::fromUtf8(c.valuesList));
        EXPECT_EQ(f.Caption(4), QString::fromUtf8(c.step)) << c.name;
        EXPECT_EQ(f.Caption(5), QString::fromUtf8(c.type)) << c.name;
        EXPECT_TRUE(f.menu.StepTypeItem(c.stepType)->isChecked()) << c.name;
        // True when the text has a first character, that is, when the case supplies a list. Steps
        // then come from the list, so both step items are disabled. The automatic case keeps them
        // enabled, because it sets type 2 without SetAutoIncrementEnabled.
        const bool list = *c.valuesList != 0;
        EXPECT_EQ(f.menu.Item(4)->isEnabled(), !list) << c.name;
        EXPECT_EQ(f.menu.Item(5)->isEnabled(), !list) << c.name;
    }
}

// The other tests address items by these positions: 0 copy, 1 paste, 4 step and 5 step type. An
// inserted or moved item shifts them all.
TEST(TEditPopup, ItemsInOrderWithTheirNames) {
    PopupFixture f;
    const char* names[] = {"CopyItem",  "PasteItem", "DeleteItem", "SepItem0",
                           "StepValue", "StepType",  "SepItem1"};
    ASSERT_EQ(f.menu.ItemCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(f.menu.Item(i)->objectName(), names[i]);
    EXPECT_FALSE(f.menu.Item(2)->isVisible()); // delete stays hidden
    // The automatic type is offered only after SetAutoIncrementEnabled(true).
    EXPECT_FALSE(f.menu.StepTypeItem(2)->isVisible());
    f.e->SetAutoIncrementEnabled(true);
    EXPECT_TRUE(f.menu.StepTypeItem(2)->isVisible());
    // Forbidding step changes outweighs the automatic step enabled just above, so its item is
    // hidden again together with both step items.
    f.e->SetAllowStepChange(false);
    EXPECT_FALSE(f.menu.Item(4)->isVisible());
    EXPECT_FALSE(f.menu.Item(5)->isVisible());
    EXPECT_FALSE(f.menu.StepTypeItem(2)->isVisible());
}

// With the automatic step enabled and type 2 chosen, the step cannot be entered by hand. The
// checks follow the setters directly, with no UpdateItems call in between.
TEST(TEditPopup, AutomaticStepDisablesTheStepItem) {
    PopupFixture f;
    f.e->SetAutoIncrementEnabled(true);
    f.e->SetStepType(2);
    EXPECT_FALSE(f.menu.Item(4)->isEnabled());
    EXPECT_TRUE(f.menu.StepTypeItem(2)->isChecked());
    f.e->SetStepType(0);
    EXPECT_TRUE(f.menu.Item(4)->isEnabled());
}

// Paste needs both text in the clipboard and a writable editor. UpdateItems is called after each
// change so that the menu looks at both again.
TEST(TEditPopup, PasteFollowsTheClipboardAndReadOnly) {
    PopupFixture f;
    QGuiApplication::clipboard()->setText("");
    f.menu.UpdateItems();
    EXPECT_FALSE(f.menu.Item(1)->isEnabled());
    QGuiApplication::clipboard()->setText("5");
    f.menu.UpdateItems();
    EXPECT_TRUE(f.menu.Item(1)->isEnabled());
    // The clipboard still holds "5", so read-only alone disables the item here.
    f.e->SetReadOnly(true);
    f.menu.UpdateItems();
    EXPECT_FALSE(f.menu.Item(1)->isEnabled());
    EXPECT_FALSE(f.menu.Item(4)->isEnabled());
}

TEST(TEditPopup, RecentItemsFollowTheSecondSeparator) {
    PopupFixture f;
    f.e->SetUnits("Гц");
    f.e->SetMaxValue(6e9);
    f.menu.UpdateItems();
    EXPECT_EQ(f.menu.ItemCount(), 7);
    // Values accepted through SetValueByKeyBoard enter the recent list, one menu item for each of
    // these three: 7 fixed items + 3 = 10.
    for (double v : {1e3, 2e6, 3e9})
        f.e->SetValueByKeyBoard(v);
    f.menu.UpdateItems();
    f.menu.UpdateItems(); // rebuilt, not appended
    ASSERT_EQ(f.menu.ItemCount(), 10);
    EXPECT_EQ(f.menu.Item(7)->objectName(), "rec0");
    EXPECT_EQ(f.menu.Item(9)->objectName(), "rec2");
    EXPECT_EQ(f.menu.Item(7)->text(), f.e->GetRecent(0));
    int clicked = -1;
    f.menu.OnSetRecentClick = [&](int i) { clicked = i; };
    f.menu.Item(9)->trigger();
    // The handler gets the position in the recent list, not in the menu: item 9 less the 7 fixed
    // items is 2.
    EXPECT_EQ(clicked, 2);
}

TEST(TEditPopup, RecentChoiceThroughTheEditorSetsTheValue) {
    PopupFixture f;
    f.e->SetUnits("Гц");
    f.e->SetMaxValue(6e9);
    f.e->SetValueByKeyBoard(1e3);
    f.e->SetValueByKeyBoard(2e6);
    f.menu.UpdateItems();
    // The newest value comes first, so item 7 is 2e6 and item 8 is 1e3.
    f.menu.Item(8)->trigger(); // the older one
    EXPECT_EQ(f.e->GetValue(), 1e3);
}

TEST(TEditPopup, StepTypeItemsChangeTheEditorUnlessReadOnly) {
    PopupFixture f;
    f.menu.UpdateItems();
    f.menu.StepTypeItem(1)->trigger();
    EXPECT_TRUE(f.e->Percent());
    EXPECT_EQ(f.menu.StepType(), 1);
    // The choice below must leave both the editor and the menu's own step type at 1, so that the
    // two do not drift apart.
    f.e->SetReadOnly(true);
    f.menu.StepTypeItem(0)->trigger();
    EXPECT_TRUE(f.e->Percent());
    EXPECT_EQ(f.menu.StepType(), 1);
}

TEST(TEditPopup, CopyAndPasteReachTheEditor) {
    PopupFixture f;
    f.e->SetAccuracy(-2);
    f.e->SetValue(12.5);
    f.menu.Item(0)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12.5");
    // A decimal comma is accepted on paste although the number format set by the fixture uses a
    // point.
    QGuiApplication::clipboard()->setText("7,25");
    // QAction ignores a trigger while disabled, so the paste item has to see the new clipboard
    // text before it is triggered.
    f.menu.UpdateItems();
    f.menu.Item(1)->trigger();
    EXPECT_EQ(f.e->GetValue(), 7.25);
}

TEST(TEditPopup, StepItemStartsTheStepEntry) {
    PopupFixture f;
    f.e->SetUnits("Гц");
    f.e->SetMaxValue(6e9);
    f.e->SetIncrement(1e6);
    f.e->SetValue(2.5e9);
    // Step entry puts the increment in place of the value: 1e6 shows as "1" with the unit "МГц".
    // RestoreValue then brings back 2.5e9.
    f.menu.Item(4)->trigger();
    EXPECT_EQ(f.e->GetText(), "1");
    EXPECT_EQ(f.e->GetCurentUnit(), "МГц");
    f.e->RestoreValue();
    EXPECT_EQ(f.e->GetValue(), 2.5e9);
}

// A recent value is chosen as the number that was accepted, and the menu
// shows recent values and steps without rounding them to other numbers.
TEST(TEditPopup, RecentValuesAndStepCaptionsKeepTheNumber) {
    struct KeptCase {
        const char* units;
        // Limits of 0 and 0 do not restrict the value: 2.5e12 is accepted unchanged in the last
        // case.
        double min, max;
        double value;
        const char* text;
    };
    const KeptCase cases[] = {
        {"рад", -3.2, 3.2, 0.7854, "0.7854 рад"}, {"Hz", 100e3, 20e9, 2.45e9, "2.45 ГHz"},
        {"Hz", 100e3, 20e9, 1.5e6, "1.5 МHz"},    {"°", -360, 360, 0.001, "0.001 °"},
        {"Гц", 0, 0, 0.0015, "1.5 мГц"},          {"Гц", 0, 0, 2.5e12, "2.5 ТГц"},
    };
    for (const auto& c : cases) {
        PopupFixture f;
        std::vector<double> validated;
        f.e->OnValidate = [&](QObject*) { validated.push_back(f.e->GetValue()); };
        f.e->SetMinValue(c.min);
        f.e->SetMaxValue(c.max);
        f.e->SetUnits(QString::fromUtf8(c.units));
        f.e->SetValueByKeyBoard(c.value);
        // The later value takes item 7 and pushes the tested one to item 8. It has to differ from
        // the tested value, so the upper limit is used, or 1 where that limit is 0.
        f.e->SetValueByKeyBoard(c.max != 0 ? c.max : 1); // another value after it
        ASSERT_EQ(validated.size(), 2u) << c.text;
        f.menu.UpdateItems();
        ASSERT_EQ(f.menu.ItemCount(), 9) << c.text;
        EXPECT_EQ(f.menu.Item(8)->text(), QString::fromUtf8(c.text));
        f.menu.Item(8)->trigger();
        ASSERT_EQ(validated.size(), 3u) << c.text;
        // Compared without a tolerance: choosing the item must return the stored number itself,
        // not one rounded for its caption.
        EXPECT_EQ(validated[2], validated[0]) << c.text; // exactly what was accepted
        EXPECT_EQ(validated[2], c.value) << c.text;

        // The increment goes through the same captions: 0.7854 рад must read "Шаг (0.7854 рад)".
        f.e->SetIncrement(c.value);
        EXPECT_EQ(f.Caption(4), QStringLiteral("Шаг (") + QString::fromUtf8(c.text) + QLatin1Char(')'));
    }
}

// Sum of the three channel differences, from 0 for equal colours to 765 between black and white.
// Alpha is left out.
int ColourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Disabled items must look disabled: the menu's style sheet paints their
// text in the theme's disabled text colour, in both themes.
TEST(TEditPopup, DisabledItemsAreDrawnInTheDisabledTextColour) {
    for (EKelTheme theme : {ktDark, ktLight}) {
        QGuiApplication::clipboard()->setText(""); // "Вставить" disabled
        PopupFixture f;
        f.e->SetValuesList("1 2 5"); // "Шаг (по списку)" and "Тип шага" disabled
        TKelMenuStyler styler;
        styler.SetStyle(KelThemeStyle(theme));
        f.menu.setWindowFlags(Qt::Widget); // drawn in place, as the gallery shows it
        f.menu.SetMenuStyler(&styler);
        f.menu.UpdateItems();
        // The menu is never shown, so it gets its size here, after UpdateItems has settled the
        // captions that the size hint depends on.
        f.menu.resize(f.menu.sizeHint());
        ASSERT_FALSE(f.menu.Item(1)->isEnabled());
        ASSERT_FALSE(f.menu.Item(4)->isEnabled());
        const QImage img = f.menu.grab().toImage();
        const SStyleLook look = StyleLook(KelThemeStyle(theme));
        const QColor face = TColorToQColor(look.face), text = TColorToQColor(look.text);
        // The text colour of an item: its pixel farthest from the face.
        const auto ink = [&](QAction* item) {
            const QRect r = f.menu.actionGeometry(item);
            QColor best = face;
            // Starting below zero lets the first pixel count even when it equals the face.
            // Smoothed glyph edges lie between face and text colour, so the farthest pixel comes
            // nearest to the true ink.
            int far = -1;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor p = img.pixelColor(x, y);
                    const int d = ColourDistance(p, face);
                    if (d > far) {
                        far = d;
                        best = p;
                    }
                }
            return best;
        };
        // The theme's disabled text colour, as a themed window has it.
        QWidget form;
        TKelAppStyler app(&form, KelThemeStyle(theme));
        auto* formStyler = new TKelFormStyler(&form);
        // The form styler takes its look from the application styler, so the link must be made
        // before ApplyStyle fills the palette read below.
        formStyler->SetAppStyle(&app);
        formStyler->ApplyStyle();
        const QColor disabled = form.palette().color(QPalette::Disabled, QPalette::WindowText);
        // The checks below ask which of two colours is nearer, which tells little unless the two
        // are clearly apart.
        ASSERT_GT(ColourDistance(disabled, text), 60);
        const char* name = theme == ktDark ? "dark" : "light";
        // The enabled item is the control: it shows that the measure can also answer "ordinary
        // text". Nearness is used rather than equality because smoothing may leave no pixel in the
        // exact colour.
        const QColor enabledInk = ink(f.menu.Item(0)); // "Копировать" is enabled
        EXPECT_LT(ColourDistance(enabledInk, text), ColourDistance(enabledInk, disabled)) << name;
        for (int item : {1, 4, 5}) {
            const QColor c = ink(f.menu.Item(item));
            EXPECT_LT(ColourDistance(c, disabled), ColourDistance(c, text)) << name << " item " << item;
        }
        // The styler is declared after the fixture and so is destroyed before the menu, which must
        // let go of it first.
        f.menu.SetMenuStyler(nullptr);
    }
}

} // namespace

TEST(TEditPopup, TheStyleManagersMenuStylerDrawsTheEditorsMenu) {
    // The style manager is shared by the whole process, so it is reset before and after to keep
    // stylers from passing between tests.
    ResetStyleManager();
    TKelMenuStyler styler;
    styler.SetStyle(tsOffice2013Gray);
    ASSERT_EQ(SetStyleManager(&styler), 0);
    {
        // The inner block destroys the editor and its menu while the styler they use still exists.
        QWidget window;
        // The editor is created after the styler was registered and finds it without being told.
        auto* e = new TKelNumEdit(&window);
        EXPECT_EQ(e->Popup()->MenuStyler(), &styler);
        EXPECT_EQ(e->Popup()->styleSheet(), styler.StyleSheet());
        styler.SetStyle(tsOffice2013White); // a theme change restyles it
        // Compared with the styler's present sheet, so the menu has to follow the change by
        // itself; nothing here touches the editor after SetStyle.
        EXPECT_EQ(e->Popup()->styleSheet(), styler.StyleSheet());
    }
    ResetStyleManager();
}
