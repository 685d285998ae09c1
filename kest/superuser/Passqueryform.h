#pragma once
// "Запрос пароля": asks for the superuser password until it is typed or the
// operator cancels. A wrong password shows the query again with an empty
// field and no message; the typed text echoes "*".
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TKelFormStyler;

class TPassForm : public QDialog {
    Q_OBJECT
public:
    explicit TPassForm(QWidget* owner);
    ~TPassForm() override;

    // 0 when the password (compared without surrounding blanks, letter case
    // counting) was typed, -1 when cancelled.
    int Execute(const QString& password);
    void ApplyType();

    QLabel* PassLabel = nullptr;
    QLineEdit* PassEdit = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr;
    TKelFormStyler* PassQueryFormStyler = nullptr;

private:
    QString FPassword;
    bool FAccepted = false;
};
