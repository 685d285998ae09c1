#include "superuser/Passqueryform.h"

#include "connect/FormEditItem.h"
#include "core/Translate.h"
#include "superuser/PasswordEdit.h"
#include "superuser/SecureFile.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPassForm::TPassForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(_("Запрос пароля"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    PassLabel = new QLabel(_("Введите пароль суперпользователя:"), this);
    PassEdit = MakePasswordEdit(this);
    PassLabel->setBuddy(PassEdit);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    // Return in a field applies what was typed; Return on a focused
    // button presses that button.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(_("Отмена"), this);
    connect(OkButton, &QPushButton::clicked, this, &TPassForm::ApplyType);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* all = new QVBoxLayout(this);
    all->addWidget(PassLabel);
    all->addWidget(PassEdit);
    all->addLayout(buttons);
    setFixedSize(300, 120);
    PassQueryFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(PassQueryFormStyler);
    // The platform's buttons and edit boxes mark the focus too faintly to
    // be seen; they show it as the package's dialogs do.
    TPlainFocusMark::MarkAll(this);
}

TPassForm::~TPassForm() {
    UnregisterStyleSubscriber(PassQueryFormStyler);
}

int TPassForm::Execute(const QString& password) {
    FPassword = password.trimmed();
    FAccepted = false;
    int result;
    do {
        PassEdit->clear();
        PassEdit->setFocus();
        result = ShowDialogModal(this);
    } while (result == kPasswordRetry || (result == QDialog::Accepted && !FAccepted));
    // Neither the expected nor the typed password stays behind in the dialog
    // (a text typed before Cancel included).
    QString left = PassEdit->text();
    KestSecure::WipeSharedPassword(left);
    PassEdit->clear();
    KestSecure::WipePassword(FPassword);
    return result == QDialog::Accepted ? 0 : -1;
}

void TPassForm::ApplyType() {
    // The line edit's own text is wiped where it lies, with every copy:
    // emptying the edit alone would leave the password in freed memory.
    QString typed = PassEdit->text();
    QString trimmed = typed.trimmed();
    const bool same = KestSecure::SamePassword(trimmed, FPassword);
    KestSecure::WipeSharedPassword(trimmed);
    KestSecure::WipeSharedPassword(typed);
    PassEdit->clear();
    if (same) {
        FAccepted = true;
        done(QDialog::Accepted);
    } else {
        done(kPasswordRetry);
    }
}
