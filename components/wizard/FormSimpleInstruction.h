#pragma once
// TFormInstruction: a small modal dialog with one instruction: a picture on
// the left, a text on the right, Continue (modal result 11) and Cancel (2).
#include <QDialog>

class QLabel;
class TKelButton;
class TKelFormStyler;
class TKelShader;

class TFormInstruction : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrContinue = 11;
    static constexpr int mrCancel = 2;

    explicit TFormInstruction(QWidget* owner = nullptr);
    ~TFormInstruction() override;

    // Loads the picture when the file exists; otherwise the picture is emptied.
    void SetImage(const QString& fileName);
    void SetText(const QString& text);
    int ShowModal();

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    TKelButton* KelButton1 = nullptr;
    TKelButton* KelButton2 = nullptr;
    TKelFormStyler* CurrentFormStyler = nullptr;
    TKelShader* KelShader1 = nullptr;

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
