// The compact numeric editor: limits on exit, paste filtering, steps, prefix
// letters in the text, recent values and the step entry through its keypad.
#include "entry/KelEditKeyBoard.h"
#include "entry/KelSpinEdit.h"
#include "text/NumberText.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <cmath>
#include <ostream>

namespace {

// Hosts one editor in a shown window and counts its change and validate notifications. Tests feed
// it key, focus and wheel events through QApplication::sendEvent, which delivers synchronously, so
// the result can be read on the next line. The window is the editor's Qt parent and deletes it, so
// a test must not delete e itself.
struct SpinFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TKelSpinEdit* e = new TKelSpinEdit(window.get());
    int changes = 0, validates = 0;
    SpinFixture() {
        // The number format is shared state outside the editor. Setting it here gives a test that
        // uses the fixture a known start, "." as decimal mark and "," between groups; a test that
        // needs another format has to set it after constructing the fixture.
        Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        window->resize(300, 100);
        e->setGeometry(10, 10, 150, 24);
        window->show();
        // Both callbacks capture this, so a fixture must stay where it was built; a copy would
        // leave the editor counting into the old object.
        e->OnChange = [this](QObject*) { ++changes; };
        e->OnValidate = [this](QObject*) { ++validates; };
    }
    // The keypad is reached through the class, not through this editor, and may not have been
    // created. Hiding it stops a keypad opened by one test from staying visible into the next.
    ~SpinFixture() {
        if (auto* kb = TKelSpinEdit::ClassKeyBoard())
            kb->hide();
    }
    void Press(int key, const QString& text = QString()) {
        QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(e, &ev);
    }
    void Leave() {
        QFocusEvent ev(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e, &ev);
    }
    // Qt gives the angle delta in eighths of a degree, and a usual notch is 120. So 360 stands for
    // three notches and 60 for half a notch.
    void Wheel(int delta) {
        const QPointF pos(5, 5);
        QWheelEvent ev(pos, e->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(e, &ev);
    }
};

// setText stores the text as it is, and the limits apply when focus leaves: 25 in -10..10 becomes
// 10. Equal limits mean no limits, which is why 25 survives in the 5..5 row. Leaving corrects the
// value but raises no validation.
TEST(TKelSpinEdit, LeavingLimitsTheTypedValue) {
    struct {
        double min, max;
        const char* typed;
        double expected;
    } cases[] = {{-10, 10, "25", 10}, {-10, 10, "-25", -10}, {5, 5, "25", 25}, {-10, 10, "3", 3}};
    for (const auto& c : cases) {
        SpinFixture f;
        f.e->MinValue = c.min;
        f.e->MaxValue = c.max;
        f.e->setText(c.typed);
        f.Leave();
        EXPECT_EQ(f.e->GetValue(), c.expected) << c.typed;
        EXPECT_EQ(f.validates, 0);
    }
}

// A comma is read as a decimal mark even while "." is the set one, so "12,5" gives 12.5 and
// validates once. One letter refuses the whole clip: "12a" does not paste as 12. A lone "-"
// consists of permitted characters but is no number, so it must not validate.
TEST(TKelSpinEdit, PasteIsAcceptedOnlyWhenEveryCharacterIsANumberCharacter) {
    struct {
        const char* clip;
        double expected;
        int validates;
    } cases[] = {{"12,5", 12.5, 1}, {"12a", 7, 0}, {"-", 7, 0}};
    for (const auto& c : cases) {
        SpinFixture f;
        f.e->SetValue(7);
        // With the old 7 selected, an accepted clip replaces it instead of being inserted beside
        // it.
        f.e->selectAll();
        f.validates = 0;
        QGuiApplication::clipboard()->setText(c.clip);
        f.e->WndProc(EEditMessage::Paste);
        // After a clip that gives no number the editor may keep 7 or hold a text that reads as
        // NaN. Both pass; the fixed requirement is that no validation was raised.
        if (c.validates)
            EXPECT_EQ(f.e->GetValue(), c.expected) << c.clip;
        else
            EXPECT_TRUE(f.e->GetValue() == c.expected || std::isnan(f.e->GetValue())) << c.clip;
        EXPECT_EQ(f.validates, c.validates) << c.clip;
    }
}

// With a value list the step starts from the nearest entry: 3.4 is 1.4 away from 2 and 1.6 from 5,
// so it counts as 2 and steps up to 5. At the last entry, 10, the value stays but the step still
// validates, hence two validations.
TEST(TKelSpinEdit, StepsValidateAndFollowTheListAndFactor) {
    SpinFixture f;
    f.e->SetValuesList("1 2 5 10");
    f.e->SetValue(10);
    f.e->DoStepUp();
    EXPECT_EQ(f.e->GetValue(), 10);
    f.e->SetValue(3.4);
    f.e->DoStepUp();
    EXPECT_EQ(f.e->GetValue(), 5);
    EXPECT_EQ(f.validates, 2);

    SpinFixture g;
    g.e->SetPercent(true);
    g.e->SetIncrement(10);
    g.e->SetValue(5);
    g.e->DoStepUp();
    EXPECT_EQ(g.e->GetValue(), 50);
    // Multiplying zero would never leave it, so a step up from 0 goes back to a remembered value.
    // Here that is 5, where the previous step started, and not its result 50.
    g.e->SetValue(0);
    g.e->DoStepUp();
    EXPECT_EQ(g.e->GetValue(), 5);
    g.Wheel(360);
    EXPECT_EQ(g.e->GetValue(), 50); // without units three notches multiply once
    g.e->SetUnits("Гц");
    // With units the factor applies once per notch: 50 * 10 * 10 * 10 = 50000.
    g.Wheel(360);
    EXPECT_EQ(g.e->GetValue(), 50000);
}

// The letter typed behind "12" scales the number to 12000 and the text is rewritten with its unit.
// The second "k" must neither scale again, which would give 12000000, nor validate again.
TEST(TKelSpinEdit, PrefixLetterInTheTextAppliesOnce) {
    SpinFixture f;
    f.e->SetUnits("Гц");
    f.e->setText("12");
    f.e->setCursorPosition(2);
    f.validates = 0;
    f.Press(Qt::Key_K, "k");
    EXPECT_EQ(f.e->GetValue(), 12000);
    EXPECT_EQ(f.e->text(), "12 кГц");
    f.Press(Qt::Key_K, "k");
    EXPECT_EQ(f.e->GetValue(), 12000);
    EXPECT_EQ(f.validates, 1);
}

TEST(TKelSpinEdit, AccuracyRoundsTheShownValue) {
    SpinFixture f;
    // Accuracy is a power of ten: -2 rounds to 0.01.
    f.e->Accuracy = -2;
    f.e->SetValue(1.23456);
    EXPECT_EQ(f.e->text(), "1.23");
}

// Each row is written and then read back, so readBack shows what the format dropped: 1234.56 with
// precision 4 becomes "1235" and reads as 1235. A fixed format whose precision is too small for
// the number changes to exponent form, as 12345 with precision 3 does. A value that rounds to zero
// loses its minus sign.
TEST(TKelSpinEdit, TextOfAValueWithoutUnitsFollowsFormatPrecisionAndDigits) {
    const QChar nbsp(char16_t(0xA0));
    struct {
        bool russian; // "," decimal mark and no-break blank groups, else "." and ","
        TFloatFormat format;
        int precision, digits;
        double value;
        const char* text;
        double readBack;
    } cases[] = {
        {false, ffGeneral, 12, 12, 1234.5, "1234.5", 1234.5},
        {false, ffGeneral, 4, 0, 1234.56, "1235", 1235},
        {false, ffGeneral, 12, 12, 1e-7, "1E-0007", 1e-7},
        {false, ffExponent, 4, 2, 1234.5, "1.235E+03", 1235},
        {false, ffFixed, 12, 2, 2.5, "2.50", 2.5},
        {false, ffFixed, 12, 2, -0.001, "0.00", 0},
        {false, ffFixed, 3, 2, 12345, "1.23E4", 12300},
        // groups separated by "," would read back as a decimal mark: none then
        {false, ffNumber, 12, 1, 1234567.25, "1234567.3", 1234567.3},
        {false, ffCurrency, 12, 2, 1234.5, "1234.50", 1234.5},
        {true, ffNumber, 12, 1, 1234567.25, "1\u00A0234\u00A0567,3", 1234567.3},
        {true, ffCurrency, 12, 2, 1234.5, "1\u00A0234,50", 1234.5},
        {true, ffFixed, 12, 2, 1234.5, "1234,50", 1234.5},
    };
    for (const auto& c : cases) {
        SpinFixture f;
        if (c.russian)
            Torvel::SetNumberFormat({QLatin1Char(','), nbsp});
        f.e->Format = c.format;
        f.e->Precision = c.precision;
        f.e->Digits = c.digits;
        f.e->SetValue(c.value);
        EXPECT_EQ(f.e->text(), QString::fromUtf8(c.text)) << c.value;
        EXPECT_DOUBLE_EQ(f.e->GetValue(), c.readBack) << c.text;
    }
    // The last rows leave the Russian format set, and tests that build no SpinFixture would
    // inherit it.
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
}

// A fixed format with three digits would write 1.500; with units set the number keeps its short
// form, "1.5 кГц".
TEST(TKelSpinEdit, FormatDefaultsToGeneralAndLeavesPrefixedTextsAlone) {
    SpinFixture f;
    EXPECT_EQ(f.e->Format, ffGeneral);
    EXPECT_EQ(f.e->text(), "0");
    f.e->Format = ffFixed;
    f.e->Digits = 3;
    f.e->SetUnits("Гц");
    f.e->SetValue(1500);
    EXPECT_EQ(f.e->text(), "1.5 кГц");
}

TEST(TKelSpinEdit, RecentValueWithPrefixMovesToTheTopWithoutANewEntry) {
    SpinFixture f;
    f.e->SetUnits("Гц");
    f.e->SetValueByKeyBoard(1500);
    f.e->SetValueByKeyBoard(2e6);
    ASSERT_EQ(f.e->GetRecentCount(), 2);
    // The newest value is at index 0, so 1500 is at index 1. Its text is saved before the
    // selection because the move to the top changes the indexes.
    const QString older = f.e->GetRecent(1);
    f.e->MenuItemSelect(1);
    EXPECT_EQ(f.e->GetValue(), 1500);
    EXPECT_EQ(f.e->GetRecentCount(), 2);
    EXPECT_EQ(f.e->GetRecent(0), older);
}

// Step entry borrows the editor's own text: the step 1000 appears as "1 кГц" in place of the
// value. Deactivating the keypad after a typed 7 must bring back the value, keep the step at 1000
// and raise no change event for the temporary texts.
TEST(TKelSpinEdit, StepEntryLeftWithoutAcceptingRestoresTextAndOnChange) {
    SpinFixture f;
    f.e->SetUnits("Гц");
    f.e->SetIncrement(1000);
    f.e->SetValue(2.5e6);
    f.changes = 0;
    f.e->MenuStepClick();
    auto* kb = TKelSpinEdit::ClassKeyBoard();
    ASSERT_TRUE(kb && kb->isVisible() && kb->StepMode());
    EXPECT_EQ(f.e->text(), "1 кГц");
    kb->ButtonClickByName("Key7Button");
    kb->Deactivate();
    EXPECT_EQ(f.e->GetValue(), 2.5e6);
    EXPECT_EQ(f.e->GetIncrement(), 1000);
    EXPECT_EQ(f.changes, 0);
    f.e->SetValue(3);
    EXPECT_EQ(f.changes, 1); // OnChange is back
}

// Parts of a notch add up: 60 + 60 = 120 makes one step of the default size 1.
TEST(TKelSpinEdit, WheelBelowOneNotchWaitsForTheRest) {
    SpinFixture f;
    f.Wheel(60);
    EXPECT_EQ(f.e->GetValue(), 0);
    f.Wheel(60);
    EXPECT_EQ(f.e->GetValue(), 1);
}

TEST(TKelSpinEdit, EnterOnUnreadableTextValidatesNothing) {
    SpinFixture f;
    f.e->setText("-");
    f.Press(Qt::Key_Return, "\r");
    EXPECT_EQ(f.validates, 0);
    EXPECT_EQ(f.e->text(), "-");
}

TEST(TKelSpinEdit, KeypadIsSeparateFromTheNumericEditors) {
    SpinFixture f;
    f.e->StepClick();
    auto* kb = TKelSpinEdit::ClassKeyBoard();
    ASSERT_TRUE(kb && kb->IsAttachedTo(f.e));
    // The digit key only types. The unit key ends the entry, so the value is taken and the keypad
    // closes.
    kb->ButtonClickByName("Key4Button");
    kb->ButtonClickByName("KeyUnit0Button");
    EXPECT_EQ(f.e->GetValue(), 4);
    EXPECT_FALSE(kb->isVisible());
}

TEST(TKelSpinEdit, HeightBelowTheTextIsRaisedAndTheSpinButtonFollows) {
    QWidget form;
    auto* e = new TKelSpinEdit(&form);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(18);
    e->setFont(font);
    form.show();
    EXPECT_GT(e->GetMinHeight(), QFontMetrics(font).height());
    e->resize(120, 6);
    EXPECT_EQ(e->height(), e->GetMinHeight());
    e->resize(120, e->GetMinHeight() + 10);
    EXPECT_EQ(e->height(), e->GetMinHeight() + 10);
    // The button leaves a one pixel border at the top, bottom and right, so its size must be
    // worked out again whenever the editor's height changes.
    EXPECT_EQ(e->SpinButton()->height(), e->height() - 2);
    EXPECT_EQ(e->SpinButton()->x() + e->SpinButton()->width(), e->width() - 1);
}

TEST(TKelSpinEdit, SpinButtonSitsAtTheRightEdgeInALayout) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* e = new TKelSpinEdit(&form);
    e->SetUnits("Гц");
    e->setFixedWidth(210);
    layout->addWidget(e);
    form.show();
    // Pending layout work has to run before the geometry is read.
    QApplication::processEvents();
    EXPECT_GE(e->height(), e->GetMinHeight());
    EXPECT_EQ(e->SpinButton()->x() + e->SpinButton()->width(), e->width() - 1);
    EXPECT_EQ(e->SpinButton()->height(), e->height() - 2);
}

// Logarithmic units take no SI prefix: the "m" of "dBm" (or "м" of "дБм")
// typed after the number is no milli. The letter ends the entry like a
// prefix key of the numeric editor, with the number as typed.
TEST(TKelSpinEdit, LogarithmicUnitsTakeNoPrefix) {
    struct LogCase {
        const char* units;
        const char* typed;
    };
    const LogCase cases[] = {{"dBm", "-10.25dBm"}, {"дБм", "-10.25дБм"}, {"dB", "3m"}};
    for (const auto& c : cases) {
        SpinFixture f;
        f.e->SetUnits(QString::fromUtf8(c.units));
        f.e->SetValue(0);
        std::vector<double> validated;
        // This replaces the fixture's counter, so f.validates stays 0 here. The value is read
        // inside the callback to check what a listener sees at that moment.
        f.e->OnValidate = [&](QObject*) { validated.push_back(f.e->GetValue()); };
        f.e->selectAll();
        for (QChar ch : QString::fromUtf8(c.typed)) {
            // Letters such as "d" and "B" arrive as Key_unknown with only their text set.
            int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue()
                      : ch == '-'  ? Qt::Key_Minus
                      : ch == '.'  ? Qt::Key_Period
                                   : Qt::Key_unknown;
            if (ch == 'm' || ch == u'м')
                key = Qt::Key_M; // the M key and its Russian twin
            f.Press(key, QString(ch));
        }
        // Keeps what stands before the first character that cannot belong to a plain number: "3m"
        // gives "3", so 3 is expected and not 0.003.
        const QString number = QString::fromUtf8(c.typed).section(QRegularExpression("[^-0-9.]"), 0, 0);
        const double expected = number.toDouble();
        ASSERT_FALSE(validated.empty()) << c.typed;
        EXPECT_EQ(validated.back(), expected) << c.typed;
        EXPECT_EQ(f.e->GetValue(), expected) << c.typed;
        EXPECT_EQ(f.e->text(), number + " " + QString::fromUtf8(c.units)) << c.typed;
    }
    // Shown values carry no prefix either: -0.5 dBm is not "-500 mdBm".
    SpinFixture f;
    f.e->SetUnits("dBm");
    f.e->SetValue(-0.5);
    EXPECT_EQ(f.e->text(), "-0.5 dBm");
    EXPECT_EQ(f.e->GetValue(), -0.5);
}

} // namespace

namespace spin_edit_memory_test {

// An editor whose text cannot be copied: the memory ran out.
class ExhaustedSpinEdit : public TKelSpinEdit {
public:
    using TKelSpinEdit::TKelSpinEdit;
    // Off at first, so that the editor can be built and filled normally before the one read that
    // has to fail.
    bool Exhausted = false;
    QString GetText() override {
        if (Exhausted)
            throw std::bad_alloc();
        return TKelSpinEdit::GetText();
    }
};

// A text that is no number reads as NaN; running out of memory while the
// text is read is no such text and reaches the caller.
TEST(TKelSpinEdit, ATextThatIsNoNumberReadsAsNaNAndAnExhaustedMemoryIsNotHidden) {
    QWidget window;
    auto* e = new ExhaustedSpinEdit(&window);
    for (const char* text : {"", "abc", "-"}) {
        e->setText(QString::fromUtf8(text));
        EXPECT_TRUE(std::isnan(e->GetValue())) << text;
    }
    e->setText(QStringLiteral("12"));
    e->Exhausted = true;
    EXPECT_THROW(e->GetValue(), std::bad_alloc);
    // Reading works again before the window destroys the editor.
    e->Exhausted = false;
}

} // namespace spin_edit_memory_test
