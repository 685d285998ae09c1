#pragma once
// "Смена пароля": the old password once and the new one twice. A wrong old
// password or a confirmation that differs shows the dialog again with the
// old-password field empty and no message.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TKelFormStyler;

class TChangePassForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangePassForm(QWidget* owner);
    ~TChangePassForm() override;

    // In: the current password; out: the new one as typed (not trimmed).
    // 0 when confirmed, -1 when cancelled (the argument then unchanged).
    int Execute(QString& password);
    void ApplyType();

    QLabel *OldPassLabel = nullptr, *NewPassLabel = nullptr, *ConfirmPassLabel = nullptr;
    QLineEdit *OldPassEdit = nullptr, *NewPassEdit = nullptr, *ConfirmPassEdit = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr;
    TKelFormStyler* ChangePassFormStyler = nullptr;

private:
    QString FPassword;
    bool FAccepted = false;
};
