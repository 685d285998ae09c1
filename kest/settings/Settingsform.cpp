/*
 * Lets the operator edit the save folder and the carrier-frequency notice. Execute copies the
 * settings into the widgets, runs the dialog and has StoreSettings copy them back only when the
 * result is OK. The folder button changes nothing but the text of the edit, so a chosen folder is
 * also dropped on Cancel. The style subscriber is registered in the constructor and has to be
 * unregistered in the destructor.
 */
#include "settings/Settingsform.h"

#include "paths/Paths.h"
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "connect/FormEditItem.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
// Modal results of the two buttons.
constexpr int kSettingsOk = QDialog::Accepted;
// Differs from both Accepted (1) and Rejected (0). Execute compares with kSettingsOk alone, so
// every other result leaves the settings as they were.
constexpr int kSettingsCancel = 2;
} // namespace

TSettingForm::TSettingForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(_("Настройки"));
    setMinimumSize(380, 150);
    setMaximumSize(750, 200);
    DirLabel = new QLabel(_("Директория сохранения файлов Ondrel:"), this);
    DirEdit = new QLineEdit(this);
    DirLabel->setBuddy(DirEdit);
    OpenDirButton = new TKelButton(this);
    OpenDirButton->SetCaption(QStringLiteral("..."));
    OpenDirButton->SetDrawBorder(true);
    OpenDirButton->setFixedSize(30, 24);
    OpenDirButton->OnClick = [this](QObject*) { OpenDirButtonClick(); };
    CarFreqNotificationCB = new TKelCheckBox(this);
    CarFreqNotificationCB->SetCaption(_("Предупреждать об изменении несущей частоты"));
    CarFreqNotificationCB->setToolTip(
        _("Выводить предупреждение об изменении несущей частоты при выборе файла в приборе"));
    CarFreqNotificationCB->SetOnLabel(QStringLiteral("|"));
    CarFreqNotificationCB->SetOffLabel(QStringLiteral("O"));
    CarFreqNotificationCB->setFixedHeight(49);
    OkButton = new TKelButton(this);
    OkButton->SetCaption(_("ОК"));
    OkButton->SetDrawBorder(true);
    OkButton->SetDefault(true);
    // Execute recognizes OK by this value, so the two have to stay the same constant.
    OkButton->SetModalResult(kSettingsOk);
    OkButton->setFixedSize(90, 28);
    CancelButton = new TKelButton(this);
    CancelButton->SetCaption(_("Отмена"));
    CancelButton->SetDrawBorder(true);
    CancelButton->SetCancel(true);
    CancelButton->SetModalResult(kSettingsCancel);
    CancelButton->setFixedSize(90, 28);

    auto* grid = new QGridLayout(this);
    grid->addWidget(DirLabel, 0, 0, 1, 2);
    grid->addWidget(DirEdit, 1, 0);
    grid->addWidget(OpenDirButton, 1, 1);
    grid->addWidget(CarFreqNotificationCB, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // The size has to lie within the limits set above, or Qt clamps it: the height can only vary
    // from 150 to 200.
    resize(450, 195);
    SettingFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(SettingFormStyler);
    // The platform's buttons and edit boxes mark the focus too faintly to
    // be seen; they show it as the package's dialogs do.
    TPlainFocusMark::MarkAll(this);
}

TSettingForm::~TSettingForm() {
    // Done before the base class deletes the form's children, while the widgets still exist.
    UnregisterStyleSubscriber(SettingFormStyler);
}

// When s has no folder, the data folder is put into the edit as ordinary text, so OK stores it in
// s even if the operator typed nothing.
int TSettingForm::Execute(SSettings& s) {
    DirEdit->setText(s.DataDirectory.isEmpty() ? GetVQDir(edData) : s.DataDirectory);
    CarFreqNotificationCB->SetChecked(s.CarrierFreqNotification);
    // Centred at each showing, since the form can be resized and its owner moved between two
    // calls.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    const int result = ShowDialogModal(this);
    if (result == kSettingsOk)
        StoreSettings(s);
    return result;
}

// An emptied edit is stored as an empty folder, for which the next Execute shows the data folder
// again.
void TSettingForm::StoreSettings(SSettings& s) {
    s.DataDirectory = DirEdit->text();
    s.CarrierFreqNotification = CarFreqNotificationCB->Checked();
}

// The browser is given the text now in the edit, not the stored folder. An empty reply leaves the
// edit as it was; otherwise the first entry is taken.
void TSettingForm::OpenDirButtonClick() {
    Torvel::PromptRequest r;
    r.kind = Torvel::PromptKind::Folder;
    r.parent = this;
    r.caption = _("Выбор директории для сохранения");
    r.directory = DirEdit->text();
    const Torvel::PromptReply reply = Torvel::Prompt(r);
    if (!reply.files.isEmpty())
        DirEdit->setText(reply.files.front());
}
