#pragma once
// TFormEditItem: the entry dialog of the address book: address (required),
// description, device type and serial number.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TKelFormStyler;

// Runs a modal dialog through the prompt hook; its exec() result.
int ShowDialogModal(QDialog* dialog);

class TFormEditItem : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditItem(QWidget* owner);
    ~TFormEditItem() override;

    QLabel* Label2 = nullptr;
    QLineEdit* EditAddr = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditDesc = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* EditType = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* EditSerial = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    // The dialog's theme: a window does not take its owner's.
    TKelFormStyler* FormStyler = nullptr;

    // An empty description takes the address; an empty address is refused
    // with a message and the dialog stays open; otherwise it closes with OK.
    void ButtonOKClick();
    // Shows the dialog modally through the prompt hook; 1 for OK.
    int ShowModal();

protected:
    void showEvent(QShowEvent* event) override;
};
