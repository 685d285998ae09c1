// The on-screen keypad: key sequences, unit keys, value buttons, step mode,
// closing without acceptance and its placement beside the editor.
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "text/NumberText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include "MouseInput.h"
#include "TextFit.h"
#include <memory>
#include <optional>
#include <ostream>

namespace {

struct KeypadFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TKelNumEdit* e = new TKelNumEdit(window.get());
    TEditKeyBoard* kb = nullptr;
    KeypadFixture() {
        Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        window->resize(300, 100);
        e->setGeometry(10, 10, 200, 50);
        window->show();
    }
    ~KeypadFixture() {
        if (kb)
            kb->hide();
    }
    void Open(bool stepMode = false) {
        if (stepMode)
            e->StepClick(e);
        else
            e->ShowKeyBoard(e, false);
        kb = TKelNumEdit::ClassKeyBoard();
        ASSERT_NE(kb, nullptr);
        ASSERT_TRUE(kb->isVisible());
    }
    void Click(const char* name) { kb->ButtonClickByName(QString::fromLatin1(name)); }
    void Type(int key, const QString& text) {
        QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(kb, &ev);
    }
    QStringList UnitKeys() const {
        QStringList out;
        for (int i = 0; i < 4; ++i) {
            auto* k = kb->Key(QStringLiteral("KeyUnit%1Button").arg(i));
            out << (k->GetEnabled() ? k->Text() : QString());
        }
        return out;
    }
};

struct SequenceCase {
    double start;
    double min;
    std::vector<const char*> keys;
    std::vector<const char*> texts;
};

TEST(TEditKeyBoard, KeySequences) {
    const SequenceCase cases[] = {
        {12.5,
         -100,
         {"Key3Button", "Key4Button", "KeyPlusButton", "KeyPlusButton"},
         {"3", "34", "-34", "34"}},
        {-5, -100, {"KeyPlusButton", "Key7Button", "KeyPlusButton"}, {"-5", "-7", "7"}},
        {7, -100, {"KeyBackButton", "Key2Button"}, {"0", "2"}},
        {7, -100, {"KeyPointButton", "KeyPointButton", "Key5Button"}, {"0.", "0.", "0.5"}},
        {7,
         -100,
         {"Key1Button", "Key2Button", "KeyBackButton", "ClearButton", "Key9Button"},
         {"1", "12", "1", "0", "9"}},
    };
    for (const auto& c : cases) {
        KeypadFixture f;
        f.e->SetAccuracy(-2);
        f.e->SetMinValue(c.min);
        f.e->SetMaxValue(100);
        f.e->SetValue(c.start);
        f.Open();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            f.Click(c.keys[i]);
            EXPECT_EQ(f.e->GetText(), QString::fromLatin1(c.texts[i])) << c.start << " key " << i;
        }
    }
}

TEST(TEditKeyBoard, SignKeyOnlyForRangesReachingBelowZero) {
    KeypadFixture f;
    f.e->SetMaxValue(100);
    f.Open();
    EXPECT_FALSE(f.kb->Key("KeyPlusButton")->GetEnabled());
    f.e->SetMinValue(-1);
    f.kb->AttachEditor(f.e, false);
    EXPECT_TRUE(f.kb->Key("KeyPlusButton")->GetEnabled());
}

TEST(TEditKeyBoard, UnitKeysOfTheRangeLargestOnTop) {
    KeypadFixture f;
    f.e->SetAccuracy(-2);
    f.e->SetMaxValue(6e9);
    f.e->SetUnits("Гц");
    f.e->SetValue(2e6);
    f.Open();
    EXPECT_EQ(f.UnitKeys(), (QStringList{"Гц", "кГц", "МГц", "ГГц"}));
    EXPECT_EQ(f.kb->DefaultButton()->Text(), "МГц"); // the editor's current prefix
    // Typing on the keypad: digits and a prefix letter press that unit key.
    f.Type(Qt::Key_1, "1");
    f.Type(Qt::Key_5, "5");
    f.Type(Qt::Key_K, "k");
    EXPECT_EQ(f.e->GetValue(), 15e3);
    EXPECT_FALSE(f.kb->isVisible());
}

TEST(TEditKeyBoard, StepModeTakesTheFourSmallestPrefixesBelowOne) {
    KeypadFixture f;
    f.e->SetAccuracy(-12);
    f.e->SetMaxValue(0.5);
    f.e->SetUnits("с");
    f.e->SetIncrement(1e-6);
    f.Open(true);
    EXPECT_EQ(f.UnitKeys(), (QStringList{"пс", "нс", "мкс", "мс"}));
}

TEST(TEditKeyBoard, AcceptKeyOnlyWithoutUnitsOrForAFactor) {
    for (bool percentStep : {false, true}) {
        KeypadFixture f;
        if (percentStep) {
            f.e->SetUnits("Гц");
            f.e->SetPercent(true);
            f.Open(true);
        } else {
            f.Open();
        }
        const QStringList keys = f.UnitKeys();
        EXPECT_TRUE(keys[0] == "OK" || keys[0] == QString(QChar(0x21B2))) << percentStep;
        EXPECT_EQ(keys.mid(1), (QStringList{"", "", ""})) << percentStep;
    }
}

TEST(TEditKeyBoard, AcceptKeyShowsItsGlyphFromCreation) {
    TEditKeyBoard kb;
    TKeyPadButton* accept = kb.Key(QStringLiteral("KeyUnit0Button"));
    const QString created = accept->Text();
    ASSERT_TRUE(created == "OK" || created == QString(QChar(0x21B2))) << created.toStdString();
    if (created != "OK") { // the arrow only in a font that draws it
        EXPECT_TRUE(QFontMetrics(accept->font()).inFont(QChar(0x21B2)));
    }
    EXPECT_TRUE(accept->GetEnabled());
    EXPECT_EQ(accept->Tag, 20);
    // Attaching a unitless editor keeps the same caption.
    KeypadFixture f;
    f.Open();
    EXPECT_EQ(f.UnitKeys()[0], created);
}

TEST(TEditKeyBoard, TwentyValueButtonsAtMostWithTheCurrentPressed) {
    KeypadFixture f;
    QStringList values;
    for (int i = 1; i <= 25; ++i)
        values << QString::number(i);
    f.e->SetValuesList(values.join(' '));
    f.e->SetValue(4);
    f.Open();
    EXPECT_EQ(f.kb->ValueTexts().size(), 25);
    int shown = 0;
    for (int i = 1; i <= 20; ++i)
        shown += f.kb->Key(QStringLiteral("Value%1Button").arg(i))->isVisible();
    EXPECT_EQ(shown, 20);
    EXPECT_TRUE(f.kb->Key("Value4Button")->Pressed());
    EXPECT_FALSE(f.kb->Key("Value5Button")->Pressed());
    const auto* last = f.kb->Key("Value20Button");
    EXPECT_EQ(f.kb->height(), last->geometry().bottom() + 1 + 8 + 4);
    f.Click("Value7Button");
    EXPECT_EQ(f.e->GetValue(), 7);
    EXPECT_FALSE(f.kb->isVisible());
}

TEST(TEditKeyBoard, WithoutValuesTheWindowEndsBelowTheDigitKeys) {
    KeypadFixture f;
    f.Open();
    EXPECT_EQ(f.kb->height(), 207 + 4);
    EXPECT_FALSE(f.kb->Key("Value1Button")->isVisible());
}

TEST(TEditKeyBoard, StepModeSetsTheStepAndRestoresTheValue) {
    KeypadFixture f;
    f.e->SetAccuracy(-2);
    f.e->SetMaxValue(6e9);
    f.e->SetUnits("Гц");
    f.e->SetValue(2.5e9);
    int changes = 0, validates = 0, stepEvents = 0;
    f.e->OnChange = [&](QObject*) { ++changes; };
    f.e->OnValidate = [&](QObject*) { ++validates; };
    f.e->OnSetIncrement = [&](QObject*) { ++stepEvents; };
    f.Open(true);
    ASSERT_TRUE(f.kb->StepMode());
    f.Click("Key5Button");
    f.Click("KeyUnit1Button"); // кГц
    EXPECT_EQ(f.e->GetIncrement(), 5000);
    EXPECT_EQ(f.e->GetValue(), 2.5e9);
    EXPECT_EQ(f.e->GetText(), "2.5");
    EXPECT_EQ(stepEvents, 1);
    EXPECT_EQ(changes + validates, 0);
    EXPECT_FALSE(f.kb->isVisible());
}

TEST(TEditKeyBoard, ClosingWithoutAcceptanceRestoresTheText) {
    KeypadFixture f;
    f.e->SetValue(42);
    f.Open();
    f.Click("Key7Button");
    EXPECT_EQ(f.e->GetText(), "7");
    f.kb->Deactivate(); // the keypad lost the activation
    EXPECT_EQ(f.e->GetText(), "42");
    EXPECT_FALSE(f.kb->isVisible());
}

// The keypad window closes when another window takes the activation, and
// its editor shows its value again.
TEST(TEditKeyBoard, TheKeypadWindowClosesWhenAnotherWindowIsActivated) {
    KeypadFixture f;
    f.e->SetValue(42);
    f.Open();
    f.Click("Key7Button");
    f.kb->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.kb));
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(f.kb->isVisible());
    EXPECT_EQ(f.e->GetText(), "42");
}

TEST(TEditKeyBoard, EscapeAndCancelClose) {
    for (bool escape : {false, true}) {
        KeypadFixture f;
        f.e->SetValue(1);
        f.Open();
        f.Click("Key3Button");
        if (escape)
            f.Type(Qt::Key_Escape, QString());
        else
            f.Click("CancelButton");
        EXPECT_FALSE(f.kb->isVisible());
        EXPECT_EQ(f.e->GetValue(), 1);
    }
}

TEST(TEditKeyBoard, Placement) {
    const QRect monitor(0, 0, 1920, 1080);
    const QSize size(230, 503), frame(4, 4);
    struct {
        QRect editor;
        QPoint expected;
    } cases[] = {
        {{100, 100, 200, 50}, {98, 148}},    // below the editor
        {{100, 900, 200, 50}, {98, 395}},    // above: it would pass the bottom
        {{1800, 100, 200, 50}, {1688, 148}}, // kept inside the right edge
        {{-100, 100, 200, 50}, {128, 148}},  // moved right off a left overhang
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEditKeyBoard::Placement(c.editor, size, monitor, frame), c.expected) << c.editor.x();
    // A screen too low for the keypad above and below the editor (1600 x 1000
    // at scale 2 less a 40 px panel): the keypad still opens whole on it.
    const QRect low(0, 0, 800, 460);
    struct {
        QRect editor;
        QPoint expected;
    } inside[] = {
        {{100, 100, 200, 50}, {98, 0}},  // over the top: at the top
        {{700, 300, 200, 50}, {568, 0}}, // and by the right edge
        {{-300, 10, 200, 50}, {0, 0}},   // at the left edge
    };
    for (const auto& c : inside)
        EXPECT_EQ(TEditKeyBoard::Placement(c.editor, size.boundedTo(QSize(230, 460)), low, frame), c.expected)
            << c.editor.x();
}

TEST(TEditKeyBoard, ThemeColoursReachTheKeys) {
    KeypadFixture f;
    f.Open();
    SThemeColorSet set;
    set.KeyDigitFontColor = 0x000011;
    set.KeyValueFontColor = 0x000022;
    set.KeyUnitFontColor = 0x000033;
    set.KeyEditFontColor = 0x000044;
    f.kb->SetColorSet(set);
    EXPECT_EQ(f.kb->Key("Key7Button")->FontColor(), 0x11);
    EXPECT_EQ(f.kb->Key("KeyPointButton")->FontColor(), 0x11);
    EXPECT_EQ(f.kb->Key("Value3Button")->FontColor(), 0x22);
    EXPECT_EQ(f.kb->Key("KeyUnit2Button")->FontColor(), 0x33);
    EXPECT_EQ(f.kb->Key("CancelButton")->FontColor(), 0x33);
    EXPECT_EQ(f.kb->Key("ClearButton")->FontColor(), 0x44);
}

TEST(TEditKeyBoard, FormStylerGivesTheWindowTheApplicationStyle) {
    ResetStyleManager();
    TKelAppStyler app(nullptr, tsOffice2010Blue);
    ASSERT_EQ(SetStyleManager(&app), 0);
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    const auto face = [](EKelTheme theme) { return TColorToQColor(StyleLook(KelThemeStyle(theme)).face); };
    ASSERT_NE(face(ktDark), face(ktLight));
    {
        TEditKeyBoard kb;
        ASSERT_NE(kb.FormStyler(), nullptr);
        EXPECT_EQ(kb.FormStyler()->AppStyle(), &app);
        // Styled at once, not only at the next theme change.
        EXPECT_EQ(kb.palette().color(QPalette::Window), face(ktDark));
        ASSERT_EQ(SetKelTheme(ktLight), 0);
        EXPECT_EQ(kb.palette().color(QPalette::Window), face(ktLight));
        SThemeColorSet set;
        ASSERT_EQ(GetThemeColorSet(set), 0);
        EXPECT_EQ(kb.Key("Key7Button")->FontColor(), set.KeyDigitFontColor);
    }
    // The destroyed keypad has left the style manager: a theme change does not reach it.
    EXPECT_EQ(SetKelTheme(ktDark), 0);
    ResetStyleManager();
}

// The theme's key colours through the program's theme step, on the faces
// the theme gives the keys: each key shows the hue of its colour in the set
// (the restyle had turned every caption black) and reads at 3:1 (the dark
// theme's unit and editing keys and the light theme's unit keys had faded).
TEST(TEditKeyBoard, KeyCaptionsShowTheThemesColoursAndReadInBothThemes) {
    ResetStyleManager();
    TKelAppStyler app;
    ASSERT_EQ(SetStyleManager(&app), 0);
    KeypadFixture f;
    f.Open();
    p9ktest::TextFitOptions contrastOnly;
    contrastOnly.checkFit = false;
    for (EKelTheme theme : {ktDark, ktLight, ktDark}) {
        SCOPED_TRACE(int(theme));
        ASSERT_EQ(SetKelTheme(theme), 0);
        QApplication::processEvents();
        const auto faults = p9ktest::CheckTextFit(f.kb, contrastOnly);
        EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
        SThemeColorSet set;
        ASSERT_EQ(GetThemeColorSet(set), 0);
        const std::pair<const char*, TColor> keys[] = {{"Key7Button", set.KeyDigitFontColor},
                                                       {"KeyUnit0Button", set.KeyUnitFontColor},
                                                       {"CancelButton", set.KeyUnitFontColor},
                                                       {"ClearButton", set.KeyEditFontColor}};
        for (const auto& [name, colour] : keys) {
            SCOPED_TRACE(name);
            TKeyPadButton* key = f.kb->Key(QString::fromLatin1(name));
            EXPECT_EQ(key->FontColor(), colour);
            const QColor shown = key->CentredLabel()->palette().color(QPalette::WindowText);
            const QColor given = TColorToQColor(colour);
            if (given.hslHue() < 0)
                EXPECT_LT(shown.hslHue(), 0) << qPrintable(shown.name());
            else
                EXPECT_NEAR(shown.hslHue(), given.hslHue(), 3) << qPrintable(shown.name());
        }
    }
    f.kb->hide();
    ResetStyleManager();
}

TEST(TEditKeyBoard, KeysAreButtonsThatClickWithTheMouseAndTheDefaultKeyTakesEnter) {
    KeypadFixture f;
    f.Open();
    TKeyPadButton* seven = f.kb->Key("Key7Button");
    EXPECT_EQ(seven->Color(), 15853540u);
    EXPECT_EQ(seven->BorderColor(), 13419713u);
    EXPECT_EQ(seven->DownColor(), 33023u);
    EXPECT_EQ(f.kb->Key("Value1Button")->Color(), 15919590u);
    // The editing keys leave the focus where it is; the unit keys may take it.
    for (const char* name :
         {"Key0Button", "Key9Button", "KeyPlusButton", "KeyPointButton", "KeyBackButton", "ClearButton"})
        EXPECT_TRUE(f.kb->Key(name)->BlockFocus()) << name;
    EXPECT_FALSE(f.kb->Key("KeyUnit0Button")->BlockFocus());
    // A mouse click on a key types.
    testinput::Click(seven);
    EXPECT_EQ(f.e->GetText(), "7");
    // Enter pressed on the default key itself accepts once.
    int validates = 0;
    f.e->OnValidate = [&](QObject*) { ++validates; };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(f.kb->DefaultButton(), &enter);
    EXPECT_EQ(validates, 1);
    EXPECT_EQ(f.e->GetValue(), 7);
}

// The keypad hands a value (or a step) over only when the editor's text
// reads as one number (a step: one above zero). Anything else beeps, leaves
// the keypad open for a correction and hands nothing over.
TEST(TEditKeyBoard, AcceptHandsOverOnlyANumber) {
    struct AcceptCase {
        bool stepMode;
        const char* text;
        std::optional<double> handed;
    };
    const AcceptCase cases[] = {
        {false, "12.5.3", {}}, {false, "1-2", {}},    {false, "--5", {}},      {false, "-", {}},
        {false, "1,2,3", {}},  {false, "12,5", 12.5}, {false, "-7.25", -7.25}, {true, "0", {}},
        {true, "0.000", {}},   {true, "-5", {}},      {true, "12.5.3", {}},    {true, "2.5", 2.5},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.stepMode ? "step " : "value ") + c.text;
        KeypadFixture f;
        f.e->SetAccuracy(-2);
        f.e->SetMinValue(-130);
        f.e->SetMaxValue(20);
        f.e->SetUnits("дБм");
        f.e->SetValue(-10);
        std::vector<double> validated;
        int changes = 0, steps = 0, beeps = 0;
        f.e->OnValidate = [&](QObject*) { validated.push_back(f.e->GetValue()); };
        f.e->OnSetIncrement = [&](QObject*) { ++steps; };
        // The operator types into the editor; Space opens the keypad (the
        // step entry opens it from the menu).
        const auto typeInEditor = [&](const QString& text) {
            f.e->Edit()->selectAll();
            for (QChar ch : text) {
                const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue()
                                : ch == '.'  ? Qt::Key_Period
                                : ch == ','  ? Qt::Key_Comma
                                             : Qt::Key_Minus;
                QTest::keyClick(f.e->Edit(), Qt::Key(key), Qt::NoModifier);
            }
        };
        if (c.stepMode) {
            f.Open(true);
            typeInEditor(c.text);
        } else {
            typeInEditor(c.text);
            QTest::keyClick(f.e->Edit(), Qt::Key_Space);
            f.kb = TKelNumEdit::ClassKeyBoard();
        }
        ASSERT_TRUE(f.kb && f.kb->isVisible()) << name;
        ASSERT_EQ(f.e->GetText(), c.text) << name;
        f.kb->OnBeep = [&] { ++beeps; };
        f.e->OnChange = [&](QObject*) { ++changes; };
        f.Type(Qt::Key_Return, "\r"); // Enter presses the default (dBm) key
        f.kb->OnBeep = nullptr;
        if (!c.handed) {
            EXPECT_EQ(beeps, 1) << name;
            EXPECT_TRUE(validated.empty()) << name;
            EXPECT_EQ(changes, 0) << name;
            EXPECT_EQ(steps, 0) << name;
            EXPECT_EQ(f.e->GetIncrement(), 1) << name;
            EXPECT_TRUE(f.kb->isVisible()) << name;
            EXPECT_EQ(f.e->GetText(), c.text) << name; // left for the correction
        } else if (c.stepMode) {
            EXPECT_EQ(beeps, 0) << name;
            EXPECT_EQ(steps, 1) << name;
            EXPECT_EQ(f.e->GetIncrement(), *c.handed) << name;
            EXPECT_TRUE(validated.empty()) << name;
            EXPECT_FALSE(f.kb->isVisible()) << name;
        } else {
            EXPECT_EQ(beeps, 0) << name;
            EXPECT_EQ(validated, std::vector<double>{*c.handed}) << name;
            EXPECT_FALSE(f.kb->isVisible()) << name;
        }
    }
}

} // namespace
