// Buttons, switches, choice lists and group boxes.
#include "GallerySections.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelGroupBox.h"
#include "controls/KelImageList.h"
#include "theme/KelToggleButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Draws three 16 by 16 discs in code, so the section needs no image resource. The order of the
// colours is the image index used by the callers: 0 green, 1 red, 2 blue.
TImageList* Icons(QObject* owner) {
    auto* list = new TImageList(16, 16, owner);
    const QColor colours[] = {QColor(0x2E, 0x9E, 0x44), QColor(0xD0, 0x40, 0x30), QColor(0x30, 0x70, 0xD0)};
    for (const QColor& c : colours) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(c);
        p.setPen(c.darker(140));
        // The half-pixel origin puts the one-pixel outline on whole pixels: it is centred on 2.5
        // and 13.5, which leaves a margin of 2 pixels on each side of the 16.
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        // The painter has to let go of the pixmap before the list takes it; p would otherwise
        // still be active on pm during Add.
        p.end();
        list->Add(pm);
    }
    return list;
}

// The size is fixed, so the layout cannot widen a button for a long caption; the caller passes a
// larger w instead, as the 140 for the unavailable button.
TKelButton* Button(QWidget* parent, const QString& caption, int w = 110) {
    auto* b = new TKelButton(parent);
    b->SetCaption(caption);
    b->setFixedSize(w, 32);
    b->SetDrawBorder(true);
    return b;
}

// Only the height is fixed; the width is left to the row's layout.
TKelCheckBox* Switch(QWidget* parent, const QString& caption, bool on) {
    auto* c = new TKelCheckBox(parent);
    c->SetCaption(caption);
    c->setFixedHeight(48);
    c->SetDrawBorder(true);
    c->SetChecked(on);
    return c;
}

// The items go in before the index, which refers to a position among them.
TKelComboBox* Choice(QWidget* parent, const QString& caption, const QStringList& items, int index) {
    auto* c = new TKelComboBox(parent);
    c->SetCaption(caption);
    c->SetItems(items);
    c->SetItemIndex(index);
    c->setFixedHeight(48);
    c->SetDrawBorder(true);
    return c;
}

} // namespace

// Appends three rows to the column: push buttons, switches and toggle buttons. Each row is a
// widget of its own with zero margins, so its content lines up with the column's edge. The column
// must already have a QVBoxLayout, as the cast is unchecked.
void AddButtonsAndSwitchesSection(QWidget* column) {
    auto* layout = static_cast<QVBoxLayout*>(column->layout());
    auto* row = new QWidget(column);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // One list serves the three buttons that show an icon; its owner is the row, not one of the
    // buttons.
    auto* icons = Icons(row);
    auto* run = Button(row, QStringLiteral("Пуск"));
    run->SetImageList(icons);
    run->SetImageIndex(0);
    auto* stop = Button(row, QStringLiteral("Стоп"));
    stop->SetImageList(icons);
    stop->SetImageIndex(1);
    auto* latch = Button(row, QStringLiteral("РЧ вкл."));
    latch->SetDownButton(true);
    latch->setObjectName(QStringLiteral("latch")); // pressed once the theme is applied
    auto* off = Button(row, QStringLiteral("Недоступно"), 140);
    off->SetImageList(icons);
    off->SetImageIndex(2);
    off->SetEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(run), static_cast<QWidget*>(stop), static_cast<QWidget*>(latch),
                       static_cast<QWidget*>(off)})
        h->addWidget(w);
    // Takes up the spare width, so the fixed-size buttons stay together at the left.
    h->addStretch();
    layout->addWidget(row);

    auto* switches = new QWidget(column);
    auto* s = new QHBoxLayout(switches);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(6);
    s->addWidget(Switch(switches, QStringLiteral("Выход РЧ"), true));
    s->addWidget(Switch(switches, QStringLiteral("Модуляция"), false));
    auto* disabled = Switch(switches, QStringLiteral("Опорный генератор"), true);
    disabled->SetEnabled(false);
    s->addWidget(disabled);
    layout->addWidget(switches);

    auto* toggles = new QWidget(column);
    auto* t = new QHBoxLayout(toggles);
    t->setContentsMargins(0, 0, 0, 0);
    for (const QString& text : {QStringLiteral("Внутр."), QStringLiteral("Внеш.")}) {
        auto* b = new TKelToggleButton(toggles);
        b->setText(text);
        // The caption decides the state: the first text starts with the prefix and is checked, the
        // second shares only its first two letters and is not.
        b->setChecked(text.startsWith(QStringLiteral("Внутр")));
        t->addWidget(b);
    }
    t->addStretch();
    layout->addWidget(toggles);
}

// Appends a row of choice lists and a row of two group boxes, under the same precondition on the
// column's layout as the section above.
void AddChoiceAndGroupSection(QWidget* column) {
    auto* layout = static_cast<QVBoxLayout*>(column->layout());
    auto* choices = new QWidget(column);
    auto* c = new QHBoxLayout(choices);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    c->addWidget(
        Choice(choices, QStringLiteral("Режим"),
               {QStringLiteral("Непрерывный"), QStringLiteral("Импульсный"), QStringLiteral("Качание")}, 0));
    auto* trigger =
        Choice(choices, QStringLiteral("Запуск"),
               {QStringLiteral("Внутренний"), QStringLiteral("Внешний"), QStringLiteral("Шина")}, 1);
    trigger->SetImages(Icons(trigger));
    // Selects item 1 again once the images are attached, so the list ends on it whatever attaching
    // them does to the selection.
    trigger->SetItemIndex(1);
    c->addWidget(trigger);
    auto* invalid = Choice(choices, QStringLiteral("Источник"), {QStringLiteral("Генератор")}, 0);
    invalid->SetComponentState(csError);
    c->addWidget(invalid);
    auto* unavailable = Choice(choices, QStringLiteral("Опора"), {QStringLiteral("Внешняя")}, 0);
    unavailable->SetEnabled(false);
    c->addWidget(unavailable);
    layout->addWidget(choices);

    auto* group = new TKelGroupBox(column);
    group->SetCaption(QStringLiteral("Ограничение мощности"));
    group->SetCornerRadius(6);
    group->setMinimumWidth(300);
    auto* limitOn = new TKelCheckBox(group);
    limitOn->SetCaption(QStringLiteral("Ограничение"));
    limitOn->setFixedHeight(48);
    limitOn->SetOrder(1);
    limitOn->SetChecked(true);
    auto* unit = new TKelComboBox(group);
    unit->SetCaption(QStringLiteral("Единицы"));
    unit->SetItems({QStringLiteral("дБм"), QStringLiteral("мВт")});
    unit->SetItemIndex(0);
    unit->setFixedHeight(48);
    unit->SetOrder(2);
    auto* mode = new TKelComboBox(group);
    mode->SetCaption(QStringLiteral("Режим АРМ"));
    mode->SetItems({QStringLiteral("Вкл."), QStringLiteral("Выкл.")});
    mode->SetItemIndex(0);
    mode->setFixedHeight(48);
    mode->SetOrder(2);
    // Arranging is switched on last, when the children have their heights and orders (1 for the
    // check box, 2 for both lists), so the height read next covers them all.
    group->SetArrangeEnable(true);
    // The group box sizes itself when it arranges its rows; keep the column's
    // layout from squeezing it below that.
    group->setMinimumHeight(group->height());

    // Beside it a group whose controls are all unavailable: dimmed caption.
    auto* locked = new TKelGroupBox(column);
    locked->SetCaption(QStringLiteral("Модуляция"));
    locked->SetCornerRadius(6);
    locked->setMinimumWidth(200);
    auto* am = new TKelCheckBox(locked);
    am->SetCaption(QStringLiteral("АМ"));
    am->setFixedHeight(48);
    am->SetOrder(1);
    locked->SetArrangeEnable(true);
    locked->setMinimumHeight(locked->height());
    locked->SetEnabled(false);
    am->SetEnabled(false);
    // Adding the boxes to this row's layout moves them from the column to the row widget.
    auto* groups = new QWidget(column);
    auto* g = new QHBoxLayout(groups);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(6);
    // Stretch 3 to 2 matches the minimum widths 300 and 200: 600 pixels left after the spacing
    // divide into 360 and 240.
    g->addWidget(group, 3);
    // Top alignment keeps the shorter box at its own height instead of stretching it to the row's.
    g->addWidget(locked, 2, Qt::AlignTop);
    layout->addWidget(groups);
}
