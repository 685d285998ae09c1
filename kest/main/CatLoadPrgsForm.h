#pragma once
// The window that shows the progress of a catalogue upload: the file being
// sent, a bar from 0 to 100 and "Отмена", which asks the upload to stop
// before its next chunk. Created once and reused; shown by the first
// progress step, hidden by the upload's end.
#include <QDialog>
#include <QString>

class QEvent;
class QLabel;
class QObject;
class QProgressBar;
class TKelButton;
class TKelFormStyler;
class TKelShader;

class TCatLoadPrgsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCatLoadPrgsForm(QWidget* owner);
    ~TCatLoadPrgsForm() override;

    // A new upload of total bytes: bar at 0, nothing sent, not cancelled.
    void Start(double total);
    // bytes more of the named file were sent; nothing while total <= 0.
    void Step(const QString& name, double bytes);
    bool Cancelled() const { return FCancelled; }
    void FormCloseButtonClick();
    int Position() const;

    TKelShader* BaseShader = nullptr;
    QLabel* LoadFileLabel = nullptr;
    QProgressBar* CatProgressBar = nullptr;
    TKelButton* FormCloseButton = nullptr;
    TKelFormStyler* CatLoadProgressFormStyler = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Esc presses "Отмена"; the window stays until the upload ends.
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The file name's colour on the panel and the bar's colours, for the
    // theme now current.
    void FollowTheme();
    // The file name as wide as the label lets it be.
    void ShowFileName();

    QString FFileName;
    double FTotal = 0;
    double FSent = 0;
    bool FCancelled = false;
};
