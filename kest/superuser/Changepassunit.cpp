#include "superuser/Changepassunit.h"

#include "connect/FormEditItem.h"
#include "superuser/PasswordEdit.h"
#include "superuser/SecureFile.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChangePassForm::TChangePassForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("Смена пароля"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    const auto row = [&](int r, QLabel*& label, QLineEdit*& edit, const char* caption) {
        label = new QLabel(QString::fromUtf8(caption), this);
        edit = MakePasswordEdit(this);
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
    };
    row(0, OldPassLabel, OldPassEdit, "Старый пароль:");
    row(1, NewPassLabel, NewPassEdit, "Новый пароль:");
    row(2, ConfirmPassLabel, ConfirmPassEdit, "Подтверждение:");
    OkButton = new QPushButton(QString::fromUtf8("ОК"), this);
    // Return in a field applies what was typed; Return on a focused
    // button presses that button.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
    connect(OkButton, &QPushButton::clicked, this, &TChangePassForm::ApplyType);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setFixedSize(320, 150);
    ChangePassFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(ChangePassFormStyler);
    // The platform's buttons and edit boxes mark the focus too faintly to
    // be seen; they show it as the package's dialogs do.
    TPlainFocusMark::MarkAll(this);
}

TChangePassForm::~TChangePassForm() {
    UnregisterStyleSubscriber(ChangePassFormStyler);
}

int TChangePassForm::Execute(QString& password) {
    FPassword = password.trimmed();
    FAccepted = false;
    int result;
    do {
        OldPassEdit->clear();
        OldPassEdit->setFocus();
        result = ShowDialogModal(this);
    } while (result == kPasswordRetry || (result == QDialog::Accepted && !FAccepted));
    if (result == QDialog::Accepted) {
        password = NewPassEdit->text();
        password.detach(); // the caller's own copy outlives the edit's wiped one
    }
    // No password stays behind in the dialog: each edit's text is wiped
    // where it lies, with every copy that shares it.
    for (QLineEdit* e : {OldPassEdit, NewPassEdit, ConfirmPassEdit}) {
        QString text = e->text();
        KestSecure::WipeSharedPassword(text);
        e->clear();
    }
    KestSecure::WipePassword(FPassword);
    return result == QDialog::Accepted ? 0 : -1;
}

void TChangePassForm::ApplyType() {
    QString typed[] = {OldPassEdit->text().trimmed(), NewPassEdit->text().trimmed(),
                       ConfirmPassEdit->text().trimmed()};
    const bool oldRight = KestSecure::SamePassword(typed[0], FPassword);
    const bool confirmed = KestSecure::SamePassword(typed[1], typed[2]);
    for (QString& t : typed)
        KestSecure::WipePassword(t);
    if (oldRight && confirmed) {
        FAccepted = true;
        done(QDialog::Accepted);
    } else {
        done(kPasswordRetry);
    }
}
