#pragma once
// The small modal dialog in which the operator types a profile's comment,
// with the profile's hint shown read-only below the edit line. Made once at
// start-up and reused; every run goes through the prompt hook.
#include <QDialog>
#include <QString>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class TKelButton;
class TKelFormStyler;
class TKelShader;

class TProfCommentForm : public QDialog {
    Q_OBJECT
public:
    explicit TProfCommentForm(QWidget* owner);
    ~TProfCommentForm() override;

    // Shows the dialog with the comment (replaced, exactly as typed, on OK)
    // and the hint; 1 for OK, 2 for cancel.
    int Execute(QString& comment, const QString& hint);
    // Enter anywhere in the dialog closes it with OK.
    void FormKeyDown(int& key);
    void FormCreate();

    TKelShader* ProfileCommentBase = nullptr;
    QLineEdit* CommentEdit = nullptr;
    TKelShader* ProfileHintBase = nullptr;
    QPlainTextEdit* HintText = nullptr;
    TKelShader* ProfileControlBase = nullptr;
    TKelButton* ButOK = nullptr;
    TKelButton* ButCancel = nullptr;
    TKelFormStyler* ProfileCommentFormStyler = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button give the cancel result.
    void reject() override;

private:
    // The hint box at the size given, the dialog following.
    void SetHintSize(const QSize& size);
    // The hint box at its designed size where the dialog then fits the
    // screen's free area; otherwise as large as the area allows, with its
    // own scroll bars, and as high as a whole number of lines of
    // lineHeight pixels.
    void FitHintToScreen(const QSize& designed, int lineHeight);
};
