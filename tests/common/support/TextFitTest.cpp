// The text-fit and contrast walk finds what it is meant to find, and only that.
#include "TextFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using p9ktest::TextFitOptions;

// UTF-8 bytes, decoded with fromUtf8 before use. The pixel width of this text sets the scale for
// nearly every geometry below, so the cases follow the font in use instead of fixed sizes.
constexpr const char* kText = "Подключаться по умолчанию";

// One window to build and the number of faults the check must report for it; a row that names no
// options runs with the defaults of TextFitOptions.
struct Case {
    const char* name;
    std::function<void(QWidget* window)> build;
    int faults;
    TextFitOptions options = {};
};

// The parent owns the label; the pointer is returned only so that a case can go on to change it,
// as the disabled ones do. Without a sheet the label keeps the colours it inherits.
QLabel* Label(QWidget* parent, const QString& text, QRect geometry, const char* sheet = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    if (sheet)
        l->setStyleSheet(QString::fromLatin1(sheet));
    return l;
}

int Width(const QString& text) {
    return p9ktest::TextWidth(QApplication::font(), text);
}

} // namespace

TEST(TextFit, FindsTextsWiderThanTheirRoomOrTooFaint) {
    const QString text = QString::fromUtf8(kText);
    const int need = Width(text);
    // The first item added to an empty combo box becomes the shown one, so the field holds the
    // short text, which fits, and only the unshown item is too long. Two rows share this builder
    // and differ in comboItems alone.
    const auto comboWithLongItem = [&](QWidget* w) {
        auto* c = new QComboBox(w);
        c->addItems({"Да", text});
        c->setGeometry(10, 10, Width("Да") + 60, 30);
    };
    const Case cases[] = {
        {"a label with room",
         [&](QWidget* w) {
             Label(w, text, {10, 10, need + 4, 30});
         },
         0},
        {"a label too narrow",
         [&](QWidget* w) {
             Label(w, text, {10, 10, need - 6, 30});
         },
         1},
        {"a label too low for its two lines",
         [&](QWidget* w) {
             // The width has four pixels to spare, so the one fault can come only from the height.
             Label(w, text + "\n" + text, {10, 10, need + 4, 14});
         },
         1},
        {"a label cut by its parent's edge",
         [&](QWidget* w) {
             // The label is wide enough by its own geometry, but a child is clipped to its parent,
             // here half the text's width.
             auto* box = new QWidget(w);
             box->setGeometry(10, 10, need / 2, 40);
             Label(box, text, {0, 0, need + 4, 30});
         },
         1},
        {"black on dark grey",
         [&](QWidget* w) {
             // The geometry is that of the first case, so the fault comes from the colours alone.
             Label(w, text, {10, 10, need + 4, 30}, "color: black; background: #303030;");
         },
         1},
        {"dark grey on black, disabled",
         [&](QWidget* w) {
             Label(w, text, {10, 10, need + 4, 30}, "color: #3a3a3a; background: black;")->setEnabled(false);
         },
         1},
        {"disabled widgets left out",
         [&](QWidget* w) {
             Label(w, text, {10, 10, need + 4, 30}, "color: #3a3a3a; background: black;")->setEnabled(false);
         },
         0, TextFitOptions{.disabled = false}},
        {"white on white with the contrast not asked",
         [&](QWidget* w) {
             Label(w, text, {10, 10, need + 4, 30}, "color: white; background: white;");
         },
         0, TextFitOptions{.checkContrast = false}},
        {"a push button too narrow",
         [&](QWidget* w) { (new QPushButton(text, w))->setGeometry(10, 10, need, 30); }, 1},
        {"a push button with room",
         [&](QWidget* w) { (new QPushButton(text, w))->setGeometry(10, 10, need + 40, 30); }, 0},
        {"a check box too narrow",
         [&](QWidget* w) { (new QCheckBox(text, w))->setGeometry(10, 10, need, 30); }, 1},
        {"a combo box whose field leaves the text under the arrow",
         [&](QWidget* w) {
             auto* c = new QComboBox(w);
             c->addItem(text);
             c->setGeometry(10, 10, need + 8, 30);
         },
         1},
        {"a combo box with one item too long for it", comboWithLongItem, 1},
        {"the same, items other than the shown one left out", comboWithLongItem, 0,
         TextFitOptions{.comboItems = false}},
        {"a self-painted text told through adjust",
         [&](QWidget* w) {
             // A plain QWidget shows no text of its own; the object name is how the adjust
             // callback below recognises it.
             auto* plain = new QWidget(w);
             plain->setObjectName("painted");
             plain->setGeometry(10, 10, 30, 30);
         },
         1,
         TextFitOptions{.adjust =
                            [&](const QWidget* w, std::vector<p9ktest::PlacedText>& texts) {
                                if (w->objectName() == "painted")
                                    texts.push_back({text, w->font(), w->rect(), {}});
                            }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // Wider than the widest case needs (need + 40, placed at 10), so the window's own edge
        // cuts nothing.
        window.resize(need * 2 + 100, 120);
        c.build(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto faults = p9ktest::CheckTextFit(&window, c.options);
        EXPECT_EQ(int(faults.size()), c.faults) << p9ktest::Describe(faults);
    }
}
