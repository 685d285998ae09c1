// Gallery section of the themed standard controls (mode, bitmap and speed
// buttons, the themed combo box with its list open, a page control per tab
// side), a parameter side panel built from code and two roll panels.
#include "GallerySections.h"

#include "buttons/KelButton.h"
#include "controls/KelImageList.h"
#include "panels/KelRollPanel.h"
#include "params/ItemButton.h"
#include "params/ItemEdit.h"
#include "params/ItemSelect.h"
#include "params/ItemSwitch.h"
#include "params/Panels.h"
#include "panels/KelControlPanel.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "themed/KelAutoButton.h"
#include "themed/KelBitBtn.h"
#include "themed/KelComboBoxThemed.h"
#include "themed/KelPageControl.h"
#include "themed/KelSpeedButton.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

// A strip of two 16 × 16 frames (normal, disabled) on a magenta key.
QPixmap GalleryGlyph(const QColor& colour, int shape) {
    // Antialiasing stays off for this strip: blended edge pixels would be tinted with magenta and
    // no longer match the key colour.
    QPixmap strip(32, 16);
    strip.fill(Qt::magenta);
    QPainter p(&strip);
    for (int frame = 0; frame < 2; ++frame) {
        // The first frame has the given colour, the second a neutral grey for the disabled state.
        const QColor c = frame == 0 ? colour : QColor(150, 150, 150);
        p.setPen(c.darker(150));
        p.setBrush(c);
        // Leaves a 2 pixel margin inside each 16 pixel frame: x runs from 2 to 13 in the first and
        // from 18 to 29 in the second. For shape 1 the first frame's triangle has its corners at
        // (2,2), (2,13) and (13,7), so it points right.
        const QRect r(frame * 16 + 2, 2, 12, 12);
        if (shape == 0)
            p.drawEllipse(r);
        else if (shape == 1)
            p.drawPolygon(QPolygon({r.topLeft(), r.bottomLeft(), QPoint(r.right(), r.center().y())}));
        else
            p.drawRect(r.adjusted(1, 1, -1, -1));
    }
    return strip;
}

// Puts the mode button in both states, a start button with picture and text, and three speed
// buttons in one line. The stretch at the end keeps them together on the left.
QWidget* GalleryButtonsRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (bool checked : {false, true}) {
        auto* mode = new TKelAutoButton(row);
        mode->setFixedSize(64, 40);
        mode->SetChecked(checked);
        h->addWidget(mode);
    }
    auto* start = new TKelBitBtn(row);
    start->setText("Пуск");
    start->SetGlyph(GalleryGlyph(QColor(0x2E, 0x9E, 0x44), 1));
    // Two glyphs in a strip 32 pixels wide make frames of 16, matching what GalleryGlyph paints.
    start->SetNumGlyphs(2);
    start->setFixedSize(96, 40);
    h->addWidget(start);
    // The numbers are GalleryGlyph's shapes: circle, triangle and square.
    const int shapes[] = {0, 1, 2};
    const QColor colours[] = {QColor(0x30, 0x70, 0xD0), QColor(0xD0, 0x40, 0x30), QColor(0x2E, 0x9E, 0x44)};
    // The three buttons share group 1 and differ in state: the first is flat, the second held
    // down, the third disabled. The group is set before SetDown.
    for (int i = 0; i < 3; ++i) {
        auto* speed = new TKelSpeedButton(row);
        speed->SetGlyph(GalleryGlyph(colours[i], shapes[i]));
        speed->SetNumGlyphs(2);
        speed->setFixedSize(32, 32);
        speed->SetFlat(i == 0);
        speed->SetGroupIndex(1);
        if (i == 1)
            speed->SetDown(true);
        if (i == 2)
            speed->setEnabled(false);
        h->addWidget(speed);
    }
    h->addStretch();
    return row;
}

QWidget* GalleryPageControls(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const QTabWidget::TabPosition sides[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                             QTabWidget::East};
    // Quotient and remainder by 2 give row and column: North and South fill the top row, West and
    // East the bottom one. For i = 2 that is row 1, column 0.
    for (int i = 0; i < 4; ++i) {
        auto* pages = new TKelPageControl(box);
        pages->setTabPosition(sides[i]);
        for (const char* caption : {"РЧ", "АМ", "ЧМ"}) {
            // The label needs no parent here, because addTab hands it to the page control.
            auto* page = new QLabel(QString("Страница «%1»").arg(caption));
            page->setAlignment(Qt::AlignCenter);
            pages->addTab(page, caption);
        }
        // Opens the middle page, so that the selected tab has a neighbour on both sides.
        pages->setCurrentIndex(1);
        pages->setFixedSize(230, 130);
        grid->addWidget(pages, i / 2, i % 2);
    }
    return box;
}

// Bar icons of the parameter panels: a rounded square with a letter.
TImageList* GalleryParamIcons(QObject* owner) {
    auto* list = new TImageList(32, 32, owner);
    // The order here fixes the image indexes: the first icon is 0, used by the "carrier" panel,
    // the second is 1, used by "level".
    for (auto [colour, letter] :
         {std::pair{QColor(0x3D, 0x8F, 0xD8), "Н"}, {QColor(0xD8, 0x7A, 0x3D), "М"}}) {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(3, 3, 26, 26), 6, 6);
        p.setPen(Qt::white);
        QFont f("Tahoma");
        // A size in pixels keeps the letter in proportion to the 32 pixel icon on screens of
        // different resolution.
        f.setPixelSize(16);
        p.setFont(f);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString::fromUtf8(letter));
        // Painting is finished before the picture is added to the list.
        p.end();
        list->Add(pm);
    }
    return list;
}

// A host window with a parameter side panel built from code.
QWidget* GalleryParamHost(QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setFixedSize(330, 500);
    IPanelsManager* m = CreatePanelsManager(host);
    // The manager is released through its own function once the host is destroyed.
    QObject::connect(host, &QObject::destroyed, [m] { DestroyPanelsManager(m); });
    // The first string is the key by which AddItem below finds the panel, so a panel is added
    // before its items.
    m->AddPanel("carrier", "Несущая")->SetImageIndex(0);
    auto* freq = new CItemEdit("freq", -3, 0, 6e9, "Гц", 6, false);
    // The items follow one order: create, add to the panel, then set caption and value.
    m->AddItem(freq, "carrier", "freq", "Частота", 0, 1);
    freq->SetValue(2.45e9);
    auto* level = new CItemEdit("level", -2, -130, 20, "дБм", 0, false);
    m->AddItem(level, "carrier", "level", "Уровень", 0, 2);
    level->SetValue(-10);
    // The section's delayed call looks up this button by the name "rf", so the two have to stay
    // the same.
    auto* rf = new CItemButton("rf", "РЧ вкл.", true);
    m->AddItem(rf, "carrier", "output", "Выход", 0, 3);
    rf->SetValue(1);
    auto* mod = new CItemSwitch("mod", QString());
    m->AddItem(mod, "carrier", "mod", "Модуляция", 0, 4);
    mod->SetValue(1);
    auto* pulse = new CItemSwitch("pulse", QString());
    m->AddItem(pulse, "carrier", "pulse", "Импульс", 0, 4);
    pulse->SetValue(0);
    auto* step = new CItemSelect("step", QString());
    m->AddItem(step, "carrier", "step", "Шаг", 0, 5);
    step->SetValue(2);
    auto* start = new CItemEdit("start", -3, 0, 6e9, "Гц", 6, false);
    // The start and stop editors are added under the same "sweep" key and the same title, so each
    // gets a caption of its own to tell them apart.
    m->AddItem(start, "carrier", "sweep", "Развёртка", 1, 6);
    start->SetCaption("Начало");
    start->SetValue(1e9);
    auto* stop = new CItemEdit("stop", -3, 0, 6e9, "Гц", 6, false);
    m->AddItem(stop, "carrier", "sweep", "Развёртка", 1, 6);
    stop->SetCaption("Конец");
    stop->SetValue(3e9);
    // The choices come as one string divided by line breaks, here three of them.
    auto* points = new CItemSelect("points", "101\n401\n1001");
    m->AddItem(points, "carrier", "points", "Развёртка", 1, 7);
    points->SetCaption("Точек");
    points->SetValue(1);
    m->AddPanel("level", "Мощность")->SetImageIndex(1);
    // The indexes given to both panels refer to this list. The host owns the icons.
    m->SetImageList(GalleryParamIcons(host));
    m->AddItem(new CItemSwitch("alc", "Выкл\nВкл"), "level", "alc", "АРМ", 0, 1);
    m->SetVisible(true);
    // The first panel is selected last, when both panels and their items exist.
    m->SetItemIndex(0);
    return host;
}

// The box has no layout, so the panels are placed by hand: the open one covers y 0 to 150, the
// rolled one starts at 170 and would end at 290 if open, within the box's 300.
QWidget* GalleryRollPanels(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedSize(230, 300);
    auto* open = new TKelRollPanel(box);
    open->setGeometry(0, 0, 230, 150);
    open->SetCaption("Генератор");
    open->SetSingle(true);
    open->SetClipped(true);
    auto* text = new QLabel("Панель развёрнута:\nщелчок по заголовку\nсворачивает её.", open);
    text->setGeometry(8, 26, 210, 60);
    auto* apply = new TKelBitBtn(open);
    apply->setText("Применить");
    apply->setGeometry(8, 100, 110, 30);
    auto* rolled = new TKelRollPanel(box);
    rolled->setGeometry(0, 170, 230, 120);
    rolled->SetCaption("Свёрнутая панель");
    (new QLabel("скрыто", rolled))->move(8, 30);
    // The delay is static and thus shared by all roll panels. It is zero while this one rolls up,
    // so building the gallery does not wait for the animation, and is then set to 50 for later
    // clicks.
    TKelRollPanel::StepDelayMs = 0;
    rolled->RollUp();
    TKelRollPanel::StepDelayMs = 50;
    return box;
}

// The themed combo box and, below it, a picture of its open list.
QWidget* GalleryThemedCombo(QWidget* parent, TKelComboBoxThemed** comboOut, QLabel** listOut) {
    // Hands back the combo box and the still empty label through the two pointers.
    // AddThemedAndParamsSection fills the label later with a picture of the open list.
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* combo = new TKelComboBoxThemed(box);
    combo->addItems({"Непрерывный", "Импульсный", "Список", "Развёртка"});
    combo->setCurrentIndex(2);
    combo->setFixedWidth(180);
    // Called once the entries, the selection and the width are in place.
    combo->Loaded();
    v->addWidget(combo);
    auto* list = new QLabel(box);
    v->addWidget(list);
    v->addStretch();
    *comboOut = combo;
    *listOut = list;
    return box;
}

} // namespace

// Places three blocks side by side: buttons, combo box and page controls on the left, the
// parameter host in the middle, the roll panels on the right. What depends on the theme follows in
// a delayed call. The column must already have a box layout.
void AddThemedAndParamsSection(QWidget* column) {
    auto* layout = static_cast<QBoxLayout*>(column->layout());
    auto* row = new QWidget(column);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    auto* left = new QWidget(row);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(GalleryButtonsRow(left));
    // Filled in by GalleryThemedCombo. The delayed call below keeps copies of both pointers.
    TKelComboBoxThemed* combo = nullptr;
    QLabel* list = nullptr;
    v->addWidget(GalleryThemedCombo(left, &combo, &list));
    v->addWidget(GalleryPageControls(left));
    h->addWidget(left, 0, Qt::AlignTop);
    QWidget* host = GalleryParamHost(row);
    h->addWidget(host, 0, Qt::AlignTop);
    h->addWidget(GalleryRollPanels(row), 0, Qt::AlignTop);
    h->addStretch();
    layout->addWidget(row);

    QTimer::singleShot(0, column, [column, host, combo, list] {
        // GalleryColumn creates the app styler after its sections, so it exists only by the time
        // this runs. Without one the section keeps its first look, and the label stays without a
        // picture.
        auto* app = column->findChild<TKelAppStyler*>();
        if (!app)
            return;
        const SThemeColorSet set = ThemeColorSetForStyle(app->Style(), SThemeColorSet{});
        // The colours are set before the list is opened, so its picture shows them.
        combo->SetColorSet(set);
        // The roll panels' headers in the theme's selection and panel colours.
        for (TKelRollPanel* roll : column->findChildren<TKelRollPanel*>()) {
            // The search covers the whole column, so roll panels of other sections are coloured
            // too.
            THeaderColors colours;
            colours.SetByIndex(0, set.SelectionColor);
            // A theme without a second selection colour has clNone here; the first one is then
            // used twice, so that clNone never reaches the header.
            colours.SetByIndex(1, set.SelectionColorTo == clNone ? set.SelectionColor : set.SelectionColorTo);
            colours.SetByIndex(2, set.LineColor);
            colours.SetByIndex(3, set.PanelColor);
            roll->SetHeaderColors(colours);
            // The caption colour follows the panel colour's brightness: above 128 it is black, at
            // 128 or below a near white.
            roll->SetHeaderFontColor(ColorBrightness(set.PanelColor) > 128 ? clBlack : 0xF5F5F5);
        }
        if (auto* side = host->findChild<TKelControlPanel*>())
            side->SetComponentStyle(app->Style());
        // The style resets the button's colours: it shows its latched state again.
        if (auto* rf = host->findChild<TKelButton*>("rf")) {
            // Going to false first makes the next call a real change of state, even if the button
            // already counts as pressed.
            rf->SetPressedState(false);
            rf->SetPressedState(true);
        }
        // The open list is a window of its own: shown as a picture.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        // Marks the combo box's current entry in the list, here index 2, so the picture shows the
        // selection.
        view->setCurrentIndex(view->model()->index(combo->currentIndex(), 0));
        // The picture is taken while the list is open and has its real size, so this has to come
        // before hidePopup.
        list->setPixmap(view->grab());
        combo->hidePopup();
    });
}
