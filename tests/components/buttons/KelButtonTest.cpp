#include "buttons/KelButton.h"
#include "controls/KelImageList.h"
#include "themed/KelBitBtn.h"
#include "themed/KelSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>
#include "MouseInput.h"
#include "TextFit.h"

// The using-declaration stays inside this file when test sources are compiled in batches.
namespace kel_button_test {
namespace {

using testinput::Click;

struct ButtonFixture {
    QWidget form;
    TKelButton* button = new TKelButton(&form);
    int clicks = 0;
    ButtonFixture() {
        button->setGeometry(0, 0, 100, 30);
        button->SetMainColor(0x404040);
        button->OnClick = [this](QObject* s) {
            EXPECT_EQ(s, button);
            ++clicks;
        };
    }
};

} // namespace

TEST(KelButton, PressShowsDownColourAndReleaseInsideClicks) {
    ButtonFixture f;
    testinput::SendMouse(f.button, QEvent::MouseButtonPress, {50, 15});
    EXPECT_TRUE(f.button->Pressed());
    EXPECT_EQ(f.button->Color(), TKelButton::kDefaultDownColor);
    testinput::SendMouse(f.button, QEvent::MouseButtonRelease, {50, 15});
    EXPECT_FALSE(f.button->Pressed());
    EXPECT_EQ(f.button->Color(), 0x404040);
    EXPECT_EQ(f.clicks, 1);
    EXPECT_FALSE(f.button->IsFlashing());
}

TEST(KelButton, ReleaseOutsideFlashesWithoutClick) {
    ButtonFixture f;
    Click(f.button, {50, 15}, {150, 15});
    EXPECT_EQ(f.clicks, 0);
    EXPECT_FALSE(f.button->Pressed());
    EXPECT_TRUE(f.button->IsFlashing());
    EXPECT_EQ(f.button->Color(), 0x757BFB);
    // A second press and release outside during the flash: the colour still comes back.
    Click(f.button, {50, 15}, {150, 15});
    EXPECT_EQ(f.button->Color(), 0x757BFB);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.button->IsFlashing(); }, 5000));
    EXPECT_EQ(f.button->Color(), 0x404040);
    EXPECT_EQ(f.button->ToColor(), 0x404040);
}

// A press on a standard button of the same window released away from it
// is ignored by that button and travels up to the window; a click on a bare
// part of the window does too. Neither is a press on a TKelButton of that
// window, shown or hidden: it neither clicks nor takes the focus.
TEST(KelButton, MouseMeantForTheWindowNeitherClicksNorFocuses) {
    struct Case {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
    };
    const Case cases[] = {
        {"tool button", [](QWidget* w) { return new QToolButton(w); }},
        {"push button", [](QWidget* w) { return new QPushButton(w); }},
        {"bit button", [](QWidget* w) { return new TKelBitBtn(w); }},
        {"speed button", [](QWidget* w) { return new TKelSpeedButton(w); }},
        {"bare window", [](QWidget*) { return nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 200);
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(0, 0, 100, 24);
        auto* hidden = new TKelButton(&window);
        hidden->setGeometry(120, 100, 100, 30);
        auto* shown = new TKelButton(&window);
        shown->setGeometry(0, 100, 100, 30);
        int clicks = 0;
        shown->OnClick = hidden->OnClick = [&](QObject*) { ++clicks; };
        QAbstractButton* standard = c.make(&window);
        int standardClicks = 0;
        if (standard) {
            standard->setText(QStringLiteral("Пуск"));
            standard->setGeometry(0, 40, 100, 30);
            QObject::connect(standard, &QAbstractButton::clicked, [&] { ++standardClicks; });
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        hidden->hide(); // it was shown once, and so watches the window
        edit->setFocus();
        if (standard) {
            // The press grabs the mouse: the release comes to the button,
            // at a point outside it.
            QTest::mousePress(standard, Qt::LeftButton, {}, {50, 15});
            QTest::mouseMove(standard, {300, 150});
            QTest::mouseRelease(standard, Qt::LeftButton, {}, {300, 150});
        } else {
            QTest::mouseClick(&window, Qt::LeftButton, {}, {300, 150});
        }
        EXPECT_EQ(standardClicks, 0);
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(shown->Pressed());
        EXPECT_FALSE(hidden->Pressed());
        EXPECT_FALSE(shown->IsFlashing());
        // A push button takes the focus on its own press; nothing else moves it.
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == edit || (standard && focused == standard));
        EXPECT_NE(focused, shown);
        EXPECT_NE(focused, hidden);
    }
}

TEST(KelButton, LatchingButton) {
    ButtonFixture f;
    f.button->SetDownButton(true);
    Click(f.button, {50, 15}, {50, 15});
    EXPECT_TRUE(f.button->Pressed());
    EXPECT_EQ(f.button->Color(), TKelButton::kDefaultDownColor);
    EXPECT_EQ(f.clicks, 1);
    testinput::SendMouse(f.button, QEvent::MouseButtonPress, {50, 15});
    EXPECT_TRUE(f.button->Pressed()); // stays down while held
    testinput::SendMouse(f.button, QEvent::MouseButtonRelease, {50, 15});
    EXPECT_FALSE(f.button->Pressed());
    EXPECT_EQ(f.button->Color(), 0x404040);
    EXPECT_EQ(f.clicks, 2);
}

TEST(KelButton, LatchingWithCheckableAction) {
    ButtonFixture f;
    QAction action("Пуск");
    action.setCheckable(true);
    int executed = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++executed; });
    f.button->SetDownButton(true);
    f.button->SetAction(&action);
    EXPECT_EQ(f.button->GetCaption(), "Пуск");
    Click(f.button, {50, 15}, {50, 15});
    EXPECT_TRUE(action.isChecked());
    Click(f.button, {50, 15}, {50, 15});
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ(executed, 2);
    EXPECT_EQ(f.clicks, 0); // the action takes the click
    // The action's checked state and caption reach the button.
    action.setChecked(true);
    EXPECT_TRUE(f.button->Pressed());
    action.setText("Стоп");
    EXPECT_EQ(f.button->GetCaption(), "Стоп");
    f.button->SetCaption("Другое");
    action.setText("Снова");
    EXPECT_EQ(f.button->GetCaption(), "Другое"); // no longer linked
}

// A button its owner hid (a panel too low for it) stays hidden while its
// action is disabled and enabled again; the action's own visibility rules.
TEST(KelButton, AnActionShowsOrHidesItsButtonOnlyByItsVisibility) {
    ButtonFixture f;
    QAction action("Повторить поиск");
    f.button->SetAction(&action);
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    f.button->hide();
    action.setEnabled(false);
    action.setEnabled(true);
    action.setText("Поиск");
    EXPECT_FALSE(f.button->isVisible());
    EXPECT_TRUE(f.button->GetEnabled());
    action.setVisible(false);
    EXPECT_FALSE(f.button->isVisible());
    action.setVisible(true);
    EXPECT_TRUE(f.button->isVisible());
    action.setVisible(false);
    EXPECT_FALSE(f.button->isVisible());
    action.setEnabled(false);
    EXPECT_FALSE(f.button->isVisible());
    EXPECT_FALSE(f.button->GetEnabled());
}

TEST(KelButton, SpaceClicksOnKeyUp) {
    ButtonFixture f;
    f.form.show();
    f.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.button->setFocus();
    ASSERT_TRUE(f.button->hasFocus());
    QTest::keyPress(f.button, Qt::Key_Space);
    EXPECT_TRUE(f.button->Pressed());
    EXPECT_EQ(f.clicks, 0);
    QTest::keyRelease(f.button, Qt::Key_Space);
    EXPECT_FALSE(f.button->Pressed());
    EXPECT_EQ(f.clicks, 1);
}

TEST(KelButton, DefaultAndCancelInDialog) {
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    auto* ok = new TKelButton(&dialog);
    auto* cancel = new TKelButton(&dialog);
    ok->setGeometry(0, 30, 80, 30);
    cancel->setGeometry(90, 30, 80, 30);
    ok->SetDefault(true);
    cancel->SetCancel(true);
    int okClicks = 0, cancelClicks = 0;
    ok->OnClick = [&](QObject*) { ++okClicks; };
    cancel->OnClick = [&](QObject*) { ++cancelClicks; };
    dialog.show();
    edit->setFocus();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(okClicks, 1);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1);
    QTest::keyClick(&dialog, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(cancelClicks, 1);
    // Another plain button taking the focus takes over Enter.
    ok->CMFocusChanged(cancel);
    EXPECT_FALSE(ok->IsActive());
    ok->CMFocusChanged(edit);
    EXPECT_TRUE(ok->IsActive());
    // A disabled default button does not click.
    ok->SetEnabled(false);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
}

TEST(KelButton, ModalResultClosesDialog) {
    QDialog dialog;
    auto* b = new TKelButton(&dialog);
    b->SetModalResult(QDialog::Accepted);
    dialog.show();
    Click(b, {5, 5}, {5, 5});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// Enter and Escape pressed on a focused button of a dialog, as key events
// to the focused widget: Escape belongs to a shown cancel button first.
TEST(KelButton, DialogKeysOnFocusedButton) {
    enum Focus { OnOk, OnCancel };
    struct Case {
        const char* name;
        Focus focus;
        int key;
        bool cancelShown;
        int result;
    };
    const Case cases[] = {
        {"Escape on OK", OnOk, Qt::Key_Escape, true, 2},
        {"Escape on Cancel", OnCancel, Qt::Key_Escape, true, 2},
        {"Enter on OK", OnOk, Qt::Key_Return, true, 1},
        {"Enter on Cancel", OnCancel, Qt::Key_Return, true, 2},
        {"Escape on OK without a shown cancel button", OnOk, Qt::Key_Escape, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* ok = new TKelButton(&dialog);
        auto* cancel = new TKelButton(&dialog);
        ok->setGeometry(0, 0, 80, 30);
        cancel->setGeometry(90, 0, 80, 30);
        ok->SetDefault(true);
        ok->SetModalResult(1);
        cancel->SetCancel(true);
        cancel->SetModalResult(2);
        cancel->setVisible(c.cancelShown);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        (c.focus == OnOk ? ok : cancel)->setFocus();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, c.focus == OnOk ? ok : cancel);
        QTest::keyClick(focused, Qt::Key(c.key));
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// A caption too long to stay clear of the icon when centred on the whole
// button is laid out beside the icon; a short one stays centred.
TEST(KelButton, IconAndLongCaptionSideBySide) {
    struct Case {
        const char* caption;
        bool beside;
    };
    for (const Case& c : {Case{"Обновить профиль", true}, Case{"OK", false}}) {
        SCOPED_TRACE(c.caption);
        QWidget form;
        auto* b = new TKelButton(&form);
        QPixmap red(16, 16);
        red.fill(Qt::red);
        b->SetIcon(red);
        const int textWidth = p9ktest::TextWidth(b->font(), QString::fromUtf8("Обновить профиль"));
        // Room for icon and caption side by side, but not for the caption
        // centred on the button clear of the icon.
        b->setGeometry(0, 0, 2 * b->BorderWidth() + 16 + TKelButton::kIconSpacing + textWidth + 6, 30);
        b->SetCaption(QString::fromUtf8(c.caption));
        form.resize(b->width() + 20, 50);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const auto faults = p9ktest::CheckTextFit(&form);
        EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
        QLabel* shown = nullptr;
        for (QLabel* l : b->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(c.caption))
                shown = l;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->x() > 16, c.beside) << shown->x();
    }
}

TEST(KelButton, GreyIconFormula) {
    struct Row {
        int r, g, b, grey;
    };
    const Row rows[] = {
        {0, 0, 0, 25}, {255, 255, 255, 227}, {255, 0, 0, 68}, {0, 255, 0, 170}, {0, 0, 255, 39}};
    for (const Row& row : rows)
        EXPECT_EQ(TKelButton::GreyLevel(row.r, row.g, row.b), row.grey)
            << row.r << "," << row.g << "," << row.b;
}

TEST(KelButton, IconsFromImageListAndPictures) {
    ButtonFixture f;
    TImageList list(16, 16);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    list.Add(red);
    f.button->SetImageList(&list);
    f.button->SetImageIndex(0);
    EXPECT_EQ(f.button->ShownIcon().toImage().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(f.button->GreyIconCopy().toImage().pixelColor(3, 3), QColor(68, 68, 68));
    f.button->SetEnabled(false);
    EXPECT_EQ(f.button->ShownIcon().toImage().pixelColor(3, 3), QColor(68, 68, 68));
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    f.button->SetPictureDisabled(blue);
    f.button->SetEnabled(true);
    f.button->SetEnabled(false);
    EXPECT_EQ(f.button->ShownIcon().toImage().pixelColor(3, 3), QColor(Qt::blue));
    f.button->SetEnabled(true);
    EXPECT_EQ(f.button->ShownIcon().toImage().pixelColor(3, 3), QColor(Qt::red));
    f.button->SetImageIndex(5); // out of range: unchanged
    EXPECT_FALSE(f.button->ShownIcon().isNull());
    f.button->SetImageIndex(-1);
    EXPECT_TRUE(f.button->ShownIcon().isNull());
}

TEST(KelButton, StyleSetsDownColour) {
    const std::pair<int, TColor> rows[] = {{0, 0x68CFFE},  {3, 0xB59285},  {6, 0xDBCDBF},  {10, 0xF6D698},
                                           {11, 0xFCE9D8}, {12, 0xFF9933}, {15, 0x71D6FB}, {19, 0xF7E0C9},
                                           {22, 0xE3BDA3}, {23, 0x444444}, {20, 0x0080FF}};
    for (auto [style, down] : rows) {
        TKelButton b;
        b.SetComponentStyle(style);
        EXPECT_EQ(b.DownColor(), down) << style;
    }
}

TEST(TKelDataModule, SortArrows) {
    TKelDataModule module;
    TImageList* list = module.ImageList();
    ASSERT_EQ(list->Count(), 2);
    const QImage down = list->Picture(0).toImage(), up = list->Picture(1).toImage();
    EXPECT_EQ(down.pixelColor(0, 3), QColor(Qt::black));
    EXPECT_EQ(down.pixelColor(3, 6), QColor(Qt::black));
    EXPECT_EQ(down.pixelColor(2, 6).alpha(), 0);
    EXPECT_EQ(up.pixelColor(0, 4), QColor(Qt::black));
    EXPECT_EQ(up.pixelColor(3, 1), QColor(Qt::black));
    EXPECT_EQ(up.pixelColor(3, 0).alpha(), 0);
}

} // namespace kel_button_test
