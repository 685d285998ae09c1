/*
 * Lets the operator show or hide the containers of a panel, in one of two modes that share the
 * same window and OK button. In list mode ShowList fills the rows, runs the dialog and afterwards
 * applies or restores visibility. In button mode showEvent builds one button per container, and a
 * click switches its container at once. SetPanel and SetViewType must be called before the form is
 * shown. FUpdating marks changes made by the code itself, so that the list and the switch above
 * the buttons do not answer each other's callbacks.
 */
#include "panels/PanelsVisibilityForm.h"

#include "gui/KelColor.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelImageList.h"
#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "core/PromptHook.h"
#include "core/Translate.h"

#include <QHeaderView>
#include <QPainter>

namespace {

constexpr int kImageHidden = 0;
constexpr int kImageShown = 1;
// Modal results of the two buttons.
constexpr int kResultOk = QDialog::Accepted;
// Differs from QDialog::Rejected, which is 0. ShowList treats any result other than kResultOk as a
// cancel, so both values lead the same way.
constexpr int kResultCancel = 2;

QPixmap MakeImage(bool shown) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (shown) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x9E, 0x4F));
        p.drawEllipse(3, 3, 26, 26);
        QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(9.5, 16.5), QPointF(14, 21), QPointF(22.5, 11.5)}));
    } else { // a "no entry" sign, plain on light and dark faces
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC8, 0x3C, 0x32));
        p.drawEllipse(3, 3, 26, 26);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 14, 14, 4));
    }
    return pm;
}

} // namespace

TPanelsVisibilityForm::TPanelsVisibilityForm(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(_("Настрока панелей управления"));
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);
    FImageList = new TImageList(32, 32, this);
    // The order matters: the hidden image must come first to match kImageHidden and kImageShown.
    FImageList->Add(MakeImage(false));
    FImageList->Add(MakeImage(true));

    FBase = new TKelShader(this);
    FBase->SetMainColor(15919590);
    FBase->SetDisableColor(15919590);
    FBase->SetBorderColor(13679515);
    FBase->SetSecondColor(clNone);

    FListView = new TKelListView(FBase);
    FListView->SetCheckboxes(true);
    FListView->AddColumn(_("Выберите панели для отображения"), 282);
    FListView->header()->setStretchLastSection(true);
    FListView->setSelectionMode(QAbstractItemView::SingleSelection);
    FListView->OnItemChecked = [this](TKelListView*, QTreeWidgetItem* item) { ListViewChange(item); };

    QFont big("Tahoma");
    big.setPixelSize(16);
    FCheckBoxAll = new TKelCheckBox(FBase);
    FCheckBoxAll->setFont(big);
    FCheckBoxAll->SetCaption(_("Показать/скрыть все"));
    FCheckBoxAll->SetOffLabel(QStringLiteral("O"));
    FCheckBoxAll->SetOnLabel(QStringLiteral("|"));
    // Every flip by the operator counts: a click on the control or the
    // track, and also a click or a drag on the knob, which moves the switch
    // without a click.
    FCheckBoxAll->OnChange = [this](QObject*) { CheckBoxAllClick(); };

    FButtonOK = new TKelButton(FBase);
    FButtonOK->setFont(big);
    FButtonOK->SetCaption(_("OK"));
    FButtonOK->SetDrawBorder(true);
    FButtonOK->SetDefault(true);
    FButtonOK->SetModalResult(kResultOk);
    FButtonCancel = new TKelButton(FBase);
    FButtonCancel->setFont(big);
    FButtonCancel->SetCaption(_("Отмена"));
    FButtonCancel->SetDrawBorder(true);
    FButtonCancel->SetCancel(true);
    FButtonCancel->SetModalResult(kResultCancel);

    // The form's styler and its list take the theme like any loaded form.
    FStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(FStyler);
    FListView->Loaded();
    resize(300, 478);
    // Qt holds back the resize event of a window not yet shown, so the parts are placed here
    // directly.
    Place();
}

TPanelsVisibilityForm::~TPanelsVisibilityForm() {
    // Detached first, so that clearing the list cannot call back into a form that is being
    // destroyed.
    FListView->OnItemChecked = nullptr;
    FListView->Clear();
    ClearPanelButtons();
    UnregisterStyleSubscriber(FStyler);
}

void TPanelsVisibilityForm::SetViewType(EViewType type) {
    FViewType = type;
    const bool list = type == vtList;
    FListView->setVisible(list);
    FButtonCancel->setVisible(list);
    FCheckBoxAll->setVisible(list);
}

int TPanelsVisibilityForm::ShowModal() {
    Torvel::PromptRequest r;
    r.kind = Torvel::PromptKind::Dialog;
    r.parent = parentWidget();
    r.caption = windowTitle();
    r.dialog = this;
    return Torvel::Prompt(r).result;
}

// Rows carry their container's index as item data, and FSavedVisibility is ordered by that same
// index. With containers shown, hidden, shown it holds true, false, true, and cancelling a live
// session puts back exactly these values whatever was clicked.
void TPanelsVisibilityForm::ShowList(bool live, bool confirm) {
    if (!FPanel || FViewType != vtList)
        return;
    FLiveUpdate = live;
    // Set before the rows are filled, as SetChecked would otherwise be able to reach
    // ListViewChange and alter containers while the list is only half built.
    FUpdating = true;
    FListView->Clear();
    FSavedVisibility.clear();
    for (int i = 0; i < FPanel->GetContainersCount(); ++i) {
        TKelControlContainer* c = FPanel->GetContainer(i);
        QTreeWidgetItem* item = FListView->AddItem(c->GetCaption());
        const int row = FListView->RowOf(item);
        FListView->SetItemData(row, i);
        FListView->SetChecked(row, OwnVisible(c));
        FSavedVisibility.push_back(OwnVisible(c));
    }
    UpdateCheckAll();
    FUpdating = false;

    const int result = ShowModal();
    // Stored on the dialog so that result() agrees with what the prompt returned; a declined
    // confirmation below changes it to Rejected.
    setResult(result);
    auto apply = [this] {
        for (int i = 0; i < FListView->ItemCount(); ++i)
            if (TKelControlContainer* c = FPanel->GetContainer(int(FListView->ItemData(i))))
                c->setVisible(FListView->Checked(i));
    };
    if (result == kResultOk) {
        // The containers already follow the list, so there is nothing left to apply. A cancel
        // without live needs no work either, since nothing was changed.
        if (live)
            return;
        if (confirm) {
            const int answer =
                KelMessageBox(this, _("Все текущие настройки видимости панелей будут утеряны. \nПродолжить?"),
                              _("Внимание"), MB_YESNO | MB_ICONWARNING);
            if (answer == IDYES)
                apply();
            else
                setResult(QDialog::Rejected);
        } else {
            apply();
        }
    } else if (live) {
        for (size_t i = 0; i < FSavedVisibility.size(); ++i)
            if (TKelControlContainer* c = FPanel->GetContainer(int(i)))
                c->setVisible(FSavedVisibility[i]);
    }
}

// Without live update a tick changes only the list and the common switch; the container waits for
// OK.
void TPanelsVisibilityForm::ListViewChange(QTreeWidgetItem* item) {
    if (FUpdating || !FPanel || !item)
        return;
    const int row = FListView->RowOf(item);
    if (FLiveUpdate)
        if (TKelControlContainer* c = FPanel->GetContainer(int(FListView->ItemData(row))))
            c->setVisible(FListView->Checked(row));
    UpdateCheckAll();
}

void TPanelsVisibilityForm::CheckBoxAllClick() {
    if (FUpdating || !FPanel)
        return;
    // Keeps ListViewChange from running for each row. It would call UpdateCheckAll in the middle
    // of the loop, see mixed rows and turn the switch off again, so the containers are set here
    // instead.
    FUpdating = true;
    const bool on = FCheckBoxAll->Checked();
    for (int i = 0; i < FListView->ItemCount(); ++i) {
        FListView->SetChecked(i, on);
        if (FLiveUpdate)
            if (TKelControlContainer* c = FPanel->GetContainer(int(FListView->ItemData(i))))
                c->setVisible(on);
    }
    FUpdating = false;
}

// The switch is on only if each row is checked. It takes the first row's state, then any two
// differing neighbours turn it off: on, on, off first gives on, then off at the third row. An
// empty list leaves it unchanged.
void TPanelsVisibilityForm::UpdateCheckAll() {
    // The former value is restored rather than false, because ShowList calls this while its own
    // guard is still set.
    const bool was = FUpdating;
    FUpdating = true;
    if (FListView->ItemCount() > 0) {
        FCheckBoxAll->SetChecked(FListView->Checked(0));
        for (int i = 1; i < FListView->ItemCount(); ++i)
            if (FListView->Checked(i) != FListView->Checked(i - 1)) {
                FCheckBoxAll->SetChecked(false);
                break;
            }
    }
    FUpdating = was;
}

void TPanelsVisibilityForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TPanelsVisibilityForm::FormShow() {
    if (!FPanel || FViewType != vtButton)
        return;
    // Rebuilt at each showing, so captions, images and the number of buttons follow the panel's
    // present containers.
    ClearPanelButtons();
    for (int i = 0; i < FPanel->GetContainersCount(); ++i)
        AddPanelButton(i);
    ArrangePanelButtons();
}

void TPanelsVisibilityForm::AddPanelButton(int index) {
    if (!FPanel)
        return;
    TKelControlContainer* c = FPanel->GetContainer(index);
    if (!c)
        return;
    auto* b = new TKelButton(FBase);
    b->SetCaption(c->GetCaption());
    b->SetDrawBorder(true);
    b->resize(b->width(), 51);
    b->SetImageList(FImageList);
    b->SetImageIndex(OwnVisible(c) ? kImageShown : kImageHidden);
    // The button is created after the form, so it is given the application's current style by
    // hand.
    if (TKelAppStyler* app = FStyler->AppStyle())
        b->SetComponentStyle(app->Style());
    b->OnClick = [this](QObject* sender) { PanelButtonClick(sender); };
    // Qt keeps a child hidden when it is added to a parent that is already visible, until show()
    // is called.
    b->show();
    FPanelButtons.push_back(b);
}

// Stacks the buttons with gaps of 6 and fits the window to them. Two buttons of 51 bring y to 6 +
// 57 + 57 = 120; OK starts at 130, and the window ends 6 pixels below it.
void TPanelsVisibilityForm::ArrangePanelButtons() {
    const int w = width() - 12;
    int y = 6;
    for (TKelButton* b : FPanelButtons) {
        b->setGeometry(6, y, w, b->height());
        y += b->height() + 6;
    }
    FButtonOK->setGeometry(6, y + 10, w, FButtonOK->height());
    resize(width(), FButtonOK->height() + y + 16);
    FBase->setGeometry(rect());
}

void TPanelsVisibilityForm::PanelButtonClick(QObject* sender) {
    for (size_t i = 0; i < FPanelButtons.size(); ++i) {
        if (FPanelButtons[i] != sender)
            continue;
        // A button's position in FPanelButtons serves as its container's index, so the buttons
        // must be added in container order with none left out.
        TKelControlContainer* c = FPanel ? FPanel->GetContainer(int(i)) : nullptr;
        if (!c)
            return;
        c->setVisible(!OwnVisible(c));
        // The state is read again after the change, so the image shows what the container really
        // has.
        FPanelButtons[i]->SetImageIndex(OwnVisible(c) ? kImageShown : kImageHidden);
        return;
    }
}

// Deletes at once, so it must not be called from a button's own OnClick.
void TPanelsVisibilityForm::ClearPanelButtons() {
    for (TKelButton* b : FPanelButtons)
        delete b;
    FPanelButtons.clear();
}

void TPanelsVisibilityForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Place();
}

void TPanelsVisibilityForm::Place() {
    FBase->setGeometry(rect());
    // In button mode ArrangePanelButtons places the rest.
    if (FViewType != vtList)
        return;
    const int h = height();
    // Measured from the bottom edge, so extra height goes to the list. At the starting height of
    // 478 the list covers 7 to 370, the switch 376 to 425 and the buttons 431 to 472.
    FListView->setGeometry(7, 7, width() - 14, h - 115);
    FCheckBoxAll->setGeometry(7, h - 102, 286, 49);
    FButtonOK->setGeometry(7, h - 47, 140, 41);
    FButtonCancel->setGeometry(153, h - 47, 140, 41);
}
