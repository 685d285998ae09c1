// Value entry: numeric editors (one with its step buttons showing, one
// marked as edited, one out of range), the compact and the labelled editor,
// the editor's context menu as it opens (with disabled items: an empty
// clipboard, stepping by a value list) and the keypad attached to the
// editor. Menu and keypad are shown as parts of the column so that both
// themes can be seen side by side.
#include "GallerySections.h"

#include "entry/KelEditKeyBoard.h"
#include "entry/KelEditPopup.h"
#include "entry/KelLSpinEdit.h"
#include "entry/KelNumEdit.h"
#include "entry/KelSpinEdit.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {

TKelNumEdit* Editor(QWidget* parent, const QString& caption, const QString& units, double min, double max,
                    int accuracy, double value) {
    auto* e = new TKelNumEdit(parent);
    e->SetCaption(caption);
    e->SetAccuracy(accuracy);
    e->SetMinValue(min);
    e->SetMaxValue(max);
    e->SetUnits(units);
    e->SetValue(value);
    e->SetDrawBorder(true);
    e->setFixedSize(210, 50);
    return e;
}

// The editor's menu as it looks when opened: a second menu on the same
// editor, drawn in place instead of as a pop-up window.
TEditPopup* OpenMenu(QWidget* parent, TKelNumEdit* editor, TKelMenuStyler* styler) {
    auto* menu = new TEditPopup(parent);
    menu->setWindowFlags(Qt::Widget);
    menu->SetEditInterface(editor);
    menu->SetStepByList(!editor->ValuesList().isEmpty()); // as the editor's own menu knows
    menu->SetMenuStyler(styler);
    menu->UpdateItems();
    menu->setFixedSize(menu->sizeHint());
    menu->setActiveAction(menu->Item(0));
    return menu;
}

// A keypad attached to the editor, drawn in place.
TEditKeyBoard* Keypad(QWidget* parent, TKelNumEdit* editor) {
    auto* kb = new TEditKeyBoard(parent);
    kb->setWindowFlags(Qt::Widget);
    kb->AttachEditor(editor, false);
    kb->setFixedSize(kb->size());
    return kb;
}

} // namespace

void AddValueEntrySection(QWidget* column) {
    auto* layout = static_cast<QBoxLayout*>(column->layout());
    auto* row = new QWidget(column);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    auto* editors = new QWidget(row);
    auto* v = new QVBoxLayout(editors);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    TKelNumEdit* frequency = Editor(editors, "Частота", "Гц", 0, 6e9, -2, 2997500000);
    // Recent values for the menu.
    for (double f : {1e9, 2.4e9, 2997500000.0})
        frequency->SetValueByKeyBoard(f);
    frequency->MouseEnterTimerEvent(); // the step buttons, as under the mouse
    v->addWidget(frequency);
    TKelNumEdit* level = Editor(editors, "Уровень (изменён)", "дБм", -130, 35, -2, -10);
    level->SetChanged(true); // typed, not yet accepted
    v->addWidget(level);
    TKelNumEdit* outOfRange = Editor(editors, "Уровень (вне диапазона)", "дБм", -130, 20, -2, -10);
    outOfRange->SetAllowOutrangeValue(true);
    outOfRange->SetValue(25);
    v->addWidget(outOfRange);
    auto* spin = new TKelSpinEdit(editors);
    spin->SetUnits("Гц");
    spin->SetValue(1.5e6);
    spin->setFixedWidth(210);
    v->addWidget(spin);
    auto* labelled = new TKelLSpinEdit(editors);
    labelled->SetCaption("Точек");
    labelled->Edit()->setText("401");
    labelled->SetWidth(210);
    v->addWidget(labelled);
    v->addStretch();
    h->addWidget(editors, 0, Qt::AlignTop);

    auto* menuStyler = new TKelMenuStyler(column); // the column's form styler restyles it
    // The menu of an editor that steps by a value list: its step items are
    // disabled, and so is "Вставить" while the clipboard is empty.
    auto* listed = Editor(row, "Частота", "Гц", 0, 6e9, -2, 2.4e9);
    listed->SetValuesList("1e9 2.4e9 5.8e9");
    for (double f : {1e9, 2.45e9})
        listed->SetValueByKeyBoard(f);
    listed->hide();
    h->addWidget(OpenMenu(row, listed, menuStyler), 0, Qt::AlignTop);
    TEditKeyBoard* kb = Keypad(row, frequency);
    h->addWidget(kb, 0, Qt::AlignTop);
    h->addStretch();
    layout->addWidget(row);

    // The keys take the theme's colours once the column's stylers exist.
    QTimer::singleShot(0, column, [column, kb] {
        if (auto* app = column->findChild<TKelAppStyler*>())
            kb->SetColorSet(ThemeColorSetForStyle(app->Style(), SThemeColorSet{}));
    });
}
