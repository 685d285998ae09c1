// The numeric editor control: which user action raises OnChange and
// OnValidate, focus handling, clipboard and the class keypad's lifetime.
#include "KelEditKeyBoard.h"
#include "KelEditPopup.h"
#include "KelNumEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include "NumberText.h"
#include <memory>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

struct EditorFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TKelNumEdit* e = new TKelNumEdit(window.get());
    int changes = 0, validates = 0;
    std::vector<double> validated;
    EditorFixture() {
        Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        window->resize(400, 200);
        e->setGeometry(10, 10, 200, 50);
        window->show();
        e->OnChange = [this](QObject*) { ++changes; };
        e->OnValidate = [this](QObject*) {
            ++validates;
            validated.push_back(e->GetValue());
        };
    }
    ~EditorFixture() {
        if (TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard())
            kb->hide();
    }
    void Reset() { changes = validates = 0; }
    void Key(int key, const QString& text = QString(), bool autoRepeat = false, bool release = false) {
        QKeyEvent ev(release ? QEvent::KeyRelease : QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(e->Edit(), &ev);
    }
    void Press(int key, const QString& text = QString()) {
        Key(key, text);
        Key(key, text, false, true);
    }
    void Wheel(int delta) {
        const QPointF pos(20, 20);
        QWheelEvent ev(pos, e->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(e, &ev);
    }
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* target = e->Edit();
        QMouseEvent ev(type, pos, target->mapToGlobal(pos), button,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                       Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
    }
};

struct ActionCase {
    const char* name;
    std::function<void(EditorFixture&)> setup;
    std::function<void(EditorFixture&)> action;
    int changes;
    int validates;
};

TEST(KelNumEdit, ActionsRaiseChangeAndValidateAsTheTableSays) {
    const auto hz = [](EditorFixture& f) {
        f.e->SetAccuracy(-2);
        f.e->SetMaxValue(6e9);
        f.e->SetUnits("Гц");
        f.e->SetValue(1000);
    };
    const auto none = [](EditorFixture&) {};
    const ActionCase cases[] = {
        {"typing", none,
         [](EditorFixture& f) {
             f.e->Edit()->selectAll();
             f.Press(Qt::Key_1, "1");
             f.Press(Qt::Key_2, "2");
         },
         2, 0},
        {"refused character", none, [](EditorFixture& f) { f.Press(Qt::Key_A, "a"); }, 0, 0},
        {"Enter, same text", none, [](EditorFixture& f) { f.Press(Qt::Key_Return, "\r"); }, 0, 1},
        {"Enter, re-shown text", none,
         [](EditorFixture& f) {
             f.e->Edit()->setText("07");
             f.Reset();
             f.Press(Qt::Key_Return, "\r");
         },
         1, 1},
        {"Enter on unreadable text", none,
         [](EditorFixture& f) {
             f.e->Edit()->setText("-");
             f.Reset();
             f.Press(Qt::Key_Return, "\r");
         },
         0, 0},
        {"prefix key", hz,
         [](EditorFixture& f) {
             f.e->Edit()->setText("1500");
             f.Reset();
             f.Press(Qt::Key_K, "k");
             EXPECT_EQ(f.e->GetValue(), 1.5e6);
         },
         1, 1},
        {"prefix key that changes nothing", hz, [](EditorFixture& f) { f.Press(Qt::Key_K, "k"); }, 0, 1},
        {"held Up key", none,
         [](EditorFixture& f) {
             f.Key(Qt::Key_Up);
             f.Key(Qt::Key_Up, {}, true, true);
             f.Key(Qt::Key_Up, {}, true);
             f.Key(Qt::Key_Up, {}, true, true);
             f.Key(Qt::Key_Up, {}, true);
             EXPECT_EQ(f.validates, 0);
             f.Key(Qt::Key_Up, {}, false, true);
         },
         3, 1},
        {"step button", none, [](EditorFixture& f) { f.e->StepButtons()->UpButton()->click(); }, 1, 1},
        {"SetValue by code", none, [](EditorFixture& f) { f.e->SetValue(5); }, 1, 0},
        {"property setters", hz,
         [](EditorFixture& f) {
             f.e->SetAccuracy(0);
             f.e->SetMinValue(2000);
             f.e->SetUseFSM(true);
             f.e->SetFSM(3);
         },
         0, 0},
        {"keypad value", none,
         [](EditorFixture& f) {
             f.e->ShowKeyBoard(f.e, false);
             auto* kb = TKelNumEdit::ClassKeyBoard();
             kb->ButtonClickByName("Key4Button");
             kb->ButtonClickByName("Key2Button");
             EXPECT_EQ(f.validates, 0);
             kb->ButtonClickByName("KeyUnit0Button");
             EXPECT_FALSE(kb->isVisible());
         },
         3, 1},
        {"keypad closed without acceptance", none,
         [](EditorFixture& f) {
             f.e->SetValue(7);
             f.e->ShowKeyBoard(f.e, false);
             auto* kb = TKelNumEdit::ClassKeyBoard();
             f.e->OnChange = nullptr;
             kb->ButtonClickByName("Key4Button");
             f.e->OnChange = [&f](QObject*) { ++f.changes; };
             f.Reset();
             kb->ButtonClickByName("CancelButton");
             EXPECT_EQ(f.e->GetText(), "7");
         },
         0, 0},
        {"keypad accept of a lone minus", none,
         [](EditorFixture& f) {
             f.e->ShowKeyBoard(f.e, false);
             f.e->SetText("-");
             f.Reset();
             TKelNumEdit::ClassKeyBoard()->ButtonClickByName("KeyUnit0Button");
         },
         0, 0},
        {"recent value from the menu", none,
         [](EditorFixture& f) {
             f.e->SetValueByKeyBoard(3);
             f.e->SetValueByKeyBoard(4);
             f.Reset();
             f.e->MenuItemSelect(1);
         },
         1, 1},
        {"paste", none,
         [](EditorFixture& f) {
             QGuiApplication::clipboard()->setText("12,5");
             f.e->WndProc(EEditMessage::Paste);
         },
         1, 1},
        {"paste of a refused text", none,
         [](EditorFixture& f) {
             QGuiApplication::clipboard()->setText("12a");
             f.e->WndProc(EEditMessage::Paste);
         },
         0, 0},
        {"paste of a lone sign", none,
         [](EditorFixture& f) {
             QGuiApplication::clipboard()->setText("-");
             f.e->WndProc(EEditMessage::Paste);
         },
         0, 0},
        {"focus loss with unreadable text", none,
         [](EditorFixture& f) {
             f.e->Edit()->setText("abc");
             f.Reset();
             f.e->CMExit();
             EXPECT_EQ(f.e->GetText(), "");
         },
         1, 0},
        {"left click opens the keypad", none,
         [](EditorFixture& f) {
             f.Mouse(QEvent::MouseButtonPress, {20, 10});
             f.Mouse(QEvent::MouseButtonRelease, {20, 10});
             ASSERT_NE(TKelNumEdit::ClassKeyBoard(), nullptr);
             EXPECT_TRUE(TKelNumEdit::ClassKeyBoard()->isVisible());
             EXPECT_TRUE(TKelNumEdit::ClassKeyBoard()->IsAttachedTo(f.e));
         },
         0, 0},
        {"vertical drag", none,
         [](EditorFixture& f) {
             f.Mouse(QEvent::MouseButtonPress, {20, 50});
             f.Mouse(QEvent::MouseMove, {20, 10});
             f.Mouse(QEvent::MouseButtonRelease, {20, 10});
             EXPECT_EQ(f.e->GetValue(), 1);
             auto* kb = TKelNumEdit::ClassKeyBoard();
             EXPECT_TRUE(!kb || !kb->isVisible());
         },
         1, 1},
    };
    for (const auto& c : cases) {
        EditorFixture f;
        c.setup(f);
        f.Reset();
        c.action(f);
        EXPECT_EQ(f.changes, c.changes) << c.name;
        EXPECT_EQ(f.validates, c.validates) << c.name;
        for (double v : f.validated)
            EXPECT_TRUE(std::isfinite(v)) << c.name;
    }
}

TEST(KelNumEdit, WheelBurstValidatesOnceAfterTheLastNotch) {
    EditorFixture f;
    f.Wheel(120);
    f.Wheel(60); // half notches add up
    f.Wheel(60);
    f.Wheel(120);
    EXPECT_EQ(f.e->GetValue(), 3);
    EXPECT_EQ(f.validates, 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.validates, 1, 2000);
    QTest::qWait(150);
    EXPECT_EQ(f.validates, 1);
    EXPECT_EQ(f.e->GetRecentCount(), 0); // a step's validation records no recent value
}

TEST(KelNumEdit, WheelDoesNothingWithoutStepChange) {
    EditorFixture f;
    f.e->SetAllowStepChange(false);
    f.Wheel(120);
    EXPECT_EQ(f.e->GetValue(), 0);
    // The arrow keys and the step buttons still step.
    f.Press(Qt::Key_Up);
    f.e->StepButtons()->UpButton()->click();
    EXPECT_EQ(f.e->GetValue(), 2);
}

TEST(KelNumEdit, FocusAddsAndRemovesDigitGroups) {
    EditorFixture f;
    Torvel::SetNumberFormat({QLatin1Char(','), QChar(0xA0)});
    f.e->Edit()->setText("12345678");
    f.e->CMExit();
    EXPECT_EQ(f.e->GetText(), QString("12") + QChar(0xA0) + "345" + QChar(0xA0) + "678");
    EXPECT_EQ(f.e->GetValue(), 12345678);
    f.e->CMEnter();
    EXPECT_EQ(f.e->GetText(), "12345678");
    EXPECT_EQ(f.e->GetValue(), 12345678);
    Torvel::SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
}

TEST(KelNumEdit, CommaTypedAsDecimalMarkIsNotTakenForDigitGroups) {
    EditorFixture f;
    f.e->Edit()->setText("12,5");
    f.Press(Qt::Key_Return, "\r");
    EXPECT_EQ(f.e->GetValue(), 12.5);
    f.e->CMExit();
    EXPECT_EQ(f.e->GetValue(), 12.5);
}

TEST(KelNumEdit, CopyPutsTheBaseUnitValueWithAccuracyDecimals) {
    EditorFixture f;
    f.e->SetAccuracy(-3);
    f.e->SetUnits("Гц");
    f.e->SetValue(1234.5678);
    f.e->WndProc(EEditMessage::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1234.568");
}

TEST(KelNumEdit, ReadOnlyRefusesStepsKeypadAndPaste) {
    EditorFixture f;
    f.e->SetValue(5);
    f.e->SetReadOnly(true);
    f.Reset();
    f.Press(Qt::Key_Up);
    f.Wheel(120);
    f.e->ShowKeyBoard(f.e, false);
    QGuiApplication::clipboard()->setText("7");
    f.e->WndProc(EEditMessage::Paste);
    EXPECT_EQ(f.e->GetValue(), 5);
    EXPECT_EQ(f.changes + f.validates, 0);
    auto* kb = TKelNumEdit::ClassKeyBoard();
    EXPECT_TRUE(!kb || !kb->isVisible());
}

TEST(KelNumEdit, StepEntryParksOnChangeAndRestores) {
    EditorFixture f;
    f.e->SetUnits("дБм");
    f.e->SetCaption("Уровень");
    f.e->SetValue(-10);
    f.Reset();
    f.e->StepClick(f.e);
    EXPECT_EQ(f.e->UnitLabel()->text(), "дБ");
    EXPECT_EQ(f.e->GetCaptionLabel()->text(), "Уровень [задание шага]");
    EXPECT_EQ(f.e->GetText(), "1");
    int stepEvents = 0;
    f.e->OnSetIncrement = [&](QObject*) { ++stepEvents; };
    auto* kb = TKelNumEdit::ClassKeyBoard();
    ASSERT_TRUE(kb && kb->StepMode());
    kb->ButtonClickByName("Key5Button");
    kb->ButtonClickByName("KeyUnit0Button");
    EXPECT_EQ(f.e->GetIncrement(), 5);
    EXPECT_EQ(stepEvents, 1);
    EXPECT_EQ(f.e->GetText(), "-10");
    EXPECT_EQ(f.e->UnitLabel()->text(), "дБм");
    EXPECT_EQ(f.e->GetCaptionLabel()->text(), "Уровень");
    EXPECT_EQ(f.changes + f.validates, 0);
    EXPECT_FALSE(kb->isVisible());
    // OnChange is back.
    f.e->SetValue(3);
    EXPECT_EQ(f.changes, 1);
}

TEST(KelNumEdit, ValidatingAnyEditorClosesTheSharedKeypad) {
    EditorFixture f;
    auto* other = new TKelNumEdit(f.window.get());
    other->setGeometry(10, 100, 200, 50);
    f.e->ShowKeyBoard(f.e, false);
    auto* kb = TKelNumEdit::ClassKeyBoard();
    ASSERT_TRUE(kb->isVisible());
    other->SetValueByKeyBoard(3);
    EXPECT_FALSE(kb->isVisible());
}

TEST(KelNumEdit, DestroyedEditorLeavesTheKeypadDetached) {
    EditorFixture f;
    auto* doomed = new TKelNumEdit(f.window.get());
    doomed->SetAllowStepChange(false);
    doomed->ShowKeyBoard(doomed, false);
    QPointer<TEditKeyBoard> kb = TKelNumEdit::ClassKeyBoard();
    ASSERT_TRUE(kb && kb->IsAttachedTo(doomed));
    delete doomed;
    ASSERT_TRUE(kb); // the class keeps its keypad
    EXPECT_EQ(kb->Editor(), nullptr);
    EXPECT_FALSE(kb->isVisible());
    kb->ButtonClickByName("Key1Button"); // nothing to call: no crash
    f.e->ShowKeyBoard(f.e, false);
    EXPECT_EQ(TKelNumEdit::ClassKeyBoard(), kb.data());
    EXPECT_TRUE(kb->IsAttachedTo(f.e));
}

TEST(KelNumEdit, UnitLabelWidthAndLayout) {
    EditorFixture f;
    EXPECT_EQ(f.e->UnitLabel()->width(), 0);
    f.e->SetMaxValue(6e9);
    f.e->SetUnits("Гц");
    const int w = f.e->UnitLabel()->width();
    EXPECT_GT(w, 0);
    EXPECT_EQ(w % 10, 0);
    EXPECT_EQ(f.e->UnitLabel()->x(), f.e->Edit()->x() + f.e->Edit()->width() + 5);
    EXPECT_EQ(f.e->Edit()->x(), f.e->BorderWidth());
}

} // namespace
