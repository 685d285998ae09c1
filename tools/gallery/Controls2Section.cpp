// Gallery section of the side control panel, value labels and lamps, the
// list view, the splitter and the busy animation.
#include "GallerySections.h"

#include "buttons/KelBarButton.h"
#include "buttons/KelCheckBox.h"
#include "gui/KelColor.h"
#include "controls/KelComponentBase.h"
#include "panels/KelControlPanel.h"
#include "panels/PanelsVisibilityForm.h"
#include "core/PromptHook.h"
#include "controls/KelImageList.h"
#include "controls/KelIndicator.h"
#include "controls/KelLabel.h"
#include "controls/KelListView.h"
#include "controls/KelSplitter.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "controls/WaitAnimation.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// The value labels' colours as the main window sets them for a theme:
// face, disabled face and digits.
void ApplyLabelTheme(TKelLabel* label, bool dark) {
    label->SetMainColor(dark ? 6513507 : 9367264);
    label->SetDisableColor(dark ? 9934743 : clBtnFace);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, TColorToQColor(dark ? 2018224 : clWindowText));
    label->setPalette(pal);
}

// Container icons: a coloured disc with a letter.
TImageList* PanelIcons(QObject* owner) {
    auto* list = new TImageList(32, 32, owner);
    const std::pair<QColor, QString> icons[] = {
        {QColor(0x3D, 0x8F, 0xD8), "F"}, {QColor(0xD8, 0x7A, 0x3D), "P"}, {QColor(0x4F, 0xA8, 0x4F), "M"}};
    for (const auto& [colour, letter] : icons) {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(3, 3, 26, 26);
        QFont f("Tahoma");
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, letter);
        p.end();
        list->Add(pm);
    }
    return list;
}

QWidget* FrequencyLabel(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setMinimumHeight(48);
    auto* label = new TKelLabel(box);
    QFont f("Tahoma");
    f.setPointSize(14);
    label->setFont(f);
    label->SetLabel("F");
    label->SetUnits("Гц");
    label->SetOrder(4);
    label->SetOrderAC(1);
    label->SetShowSig(true);
    label->SetValue(2450000000.125);
    label->move(0, 0);
    auto* lamp = new TKelIndicator(box);
    lamp->SetCaption("ФАПЧ");
    lamp->SetGradient(true);
    lamp->SetOnColor(0x1ECBB0);
    lamp->SetActive(true);
    lamp->setGeometry(label->width() + 8, 4, 56, 20);
    auto* off = new TKelIndicator(box);
    off->SetCaption("АРМ");
    off->setGeometry(label->width() + 8, 28, 56, 20);
    // Lamp faces are light in both themes: dark captions.
    for (TKelIndicator* l : {lamp, off}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(pal);
    }
    box->setMinimumHeight(std::max(label->height(), 48));
    return box;
}

TKelControlPanel* SidePanel(QWidget* parent) {
    auto* panel = new TKelControlPanel(parent);
    panel->setMinimumHeight(260);
    int icon = 0;
    for (const char* caption : {"Частота", "Мощность", "Модуляция"}) {
        TKelControlContainer* c = panel->AddNewContainer();
        c->SetImageIndex(icon++);
        c->SetCaption(caption);
        c->SetScrollType(stTriangleScroll);
        for (const char* name : {"Выход РЧ", "Развёртка", "Список"}) {
            auto* box = new TKelCheckBox(c);
            box->SetCaption(name);
            box->resize(100, 49);
            c->AddControl(box, 0);
        }
    }
    panel->SetImageList(PanelIcons(panel));
    panel->SetItemIndex(0);
    return panel;
}

// A left click on a widget, as the window system delivers it.
void ClickOn(QWidget* w) {
    const QPoint at = w->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// The panel visibility form of `panel` in the column's style, as a picture
// (the form itself is a modal window).
QPixmap VisibilityFormPicture(TKelControlPanel* panel, int style) {
    TPanelsVisibilityForm form(panel);
    form.SetPanel(panel);
    TKelAppStyler app(nullptr, style);
    form.FormStyler()->SetAppStyle(&app);
    form.FormStyler()->ApplyStyle();
    form.ListView()->SetColorSet(ThemeColorSetForStyle(style, SThemeColorSet{}));
    QPixmap picture;
    const Torvel::PromptHandler previous = Torvel::SetPromptHandler([&](const Torvel::PromptRequest& r) {
        picture = r.dialog->grab();
        Torvel::PromptReply reply;
        reply.result = QDialog::Accepted; // nothing changed, nothing to apply
        return reply;
    });
    form.ShowList(true, false);
    Torvel::SetPromptHandler(previous);
    return picture;
}

TKelListView* ProfileList(QWidget* parent) {
    auto* list = new TKelListView(parent);
    list->SetCheckboxes(true);
    list->SetSortMode(smFirstColumnNumerate);
    list->AddColumn("№", 40);
    list->AddColumn("Частота", 110, Qt::AlignHCenter);
    list->AddColumn("Мощность", 90, Qt::AlignHCenter);
    const char* rows[][2] = {{"1 ГГц", "-10 дБм"}, {"2,4 ГГц", "0 дБм"}, {"5,8 ГГц", "5 дБм"}};
    for (int i = 0; i < 3; ++i) {
        list->AddItem(QString::number(i + 1), {rows[i][0], rows[i][1]});
        list->SetChecked(i, i != 1);
    }
    list->SetHideSelection(false);
    list->SetItemIndex(1);
    list->setMinimumHeight(110);
    return list;
}

} // namespace

void AddPanelsAndListsSection(QWidget* column) {
    auto* layout = static_cast<QBoxLayout*>(column->layout());
    layout->addWidget(FrequencyLabel(column));

    auto* row = new QWidget(column);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    TKelControlPanel* panel = SidePanel(row);
    h->addWidget(panel);
    panel->setMinimumWidth(panel->FullWidth());

    auto* right = new QWidget(row);
    right->setMinimumSize(250, 220);
    TKelListView* list = ProfileList(right);
    list->setGeometry(0, 0, 250, 150);
    SetControlAlign(list, alTop);
    auto* splitter = new TKelSplitter(right);
    splitter->SetAlign(alTop);
    splitter->setGeometry(0, 150, 250, 6);
    auto* search = new TWaitAnimation(right);
    search->setGeometry(70, 180, 101, 10);
    search->Start();
    for (int i = 0; i < 4; ++i)
        search->OnTimer();
    search->Stop();
    search->show();
    h->addWidget(right);
    layout->addWidget(row);

    // A second panel collapsed to its caption bar; its shown container was
    // then hidden, which keeps the panel collapsed. Beside it the panel
    // visibility form of that panel.
    auto* second = new QWidget(column);
    auto* h2 = new QHBoxLayout(second);
    h2->setContentsMargins(0, 0, 0, 0);
    TKelControlPanel* collapsed = SidePanel(second);
    collapsed->RollUp(false);
    collapsed->GetContainer(0)->setVisible(false);
    h2->addWidget(collapsed, 0, Qt::AlignTop);
    auto* form = new QLabel(second);
    // The form's picture in the light style holds its room from the first
    // layout on; the column's own style replaces it once known (a later
    // growth would not reach a window already laid out, and the rows below
    // would overlap).
    form->setPixmap(VisibilityFormPicture(collapsed, KelThemeStyle(ktLight)));
    h2->addWidget(form, 0, Qt::AlignTop);
    h2->addStretch();
    layout->addWidget(second);

    // The theme reaches the column's stylers once they exist.
    QTimer::singleShot(0, column, [column, panel, collapsed, form, list, splitter, search] {
        auto* app = column->findChild<TKelAppStyler*>();
        if (!app)
            return;
        for (TKelLabel* label : column->findChildren<TKelLabel*>())
            ApplyLabelTheme(label, app->Style() == KelThemeStyle(ktDark));
        const SThemeColorSet set = ThemeColorSetForStyle(app->Style(), SThemeColorSet{});
        list->SetColorSet(set);
        splitter->SetColorSet(set);
        search->SetColorSet(set);
        panel->SetComponentStyle(app->Style());
        collapsed->SetComponentStyle(app->Style());
        // The operator clicked the second container's bar button.
        ClickOn(panel->Button(1));
        form->setPixmap(VisibilityFormPicture(collapsed, app->Style()));
    });
}
