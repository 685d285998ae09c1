#pragma once
// "Настройки": the save folder of the signal-analysis program (typed or
// chosen in the folder browser) and the carrier-frequency notice switch.
#include "settings/ProgramSettings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class TKelButton;
class TKelCheckBox;
class TKelFormStyler;

class TSettingForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingForm(QWidget* owner);
    ~TSettingForm() override;

    // Shows the dialog on s (an empty folder shows the data folder); on OK
    // the folder, as typed, and the switch go into s; the theme is left.
    // The dialog's result.
    int Execute(SSettings& s);
    void OpenDirButtonClick();

    QLabel* DirLabel = nullptr;
    QLineEdit* DirEdit = nullptr;
    TKelButton* OpenDirButton = nullptr;
    TKelCheckBox* CarFreqNotificationCB = nullptr;
    TKelButton *OkButton = nullptr, *CancelButton = nullptr;
    TKelFormStyler* SettingFormStyler = nullptr;

private:
    void StoreSettings(SSettings& s);
};
