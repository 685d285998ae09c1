#pragma once
// "Параметры пачки радиоимпульсов": the modal editor of a pulse packet. The
// operator builds the list of pulses (duration, period, duty ratio, on/off),
// sets the packet period, keeps packets in ".ppl" files and accepts the packet
// for the main window. A row's check box is its pulse's enabled flag: the
// total, the period check, the file and the packet handed back all agree.
#include "device/DeviceRecords.h"
#include "packet/PacketFile.h"
#include "packet/PacketModel.h"

#include <QDialog>
#include <vector>

class QAction;
class QLabel;
class QStatusBar;
class QTreeWidgetItem;
class TImageList;
class TKelButton;
class TKelFormStyler;
class TKelGroupBox;
class TKelListView;
class TKelNumEdit;
class TKelPopupMenu;

class TPacketParamsForm : public QDialog {
    Q_OBJECT
public:
    explicit TPacketParamsForm(QWidget* owner);
    ~TPacketParamsForm() override;

    // Shows the editor on copies of the packet and its period; only when the
    // operator accepts are pulses and period replaced. minDuration is the
    // shortest pulse duration validation allows.
    void Execute(std::vector<SPulse>& pulses, double& period, double minDuration, bool& accepted);
    // The instrument's pulse limits (after connecting).
    void SetLimits(double minDuration, double maxDuration, double minPeriod, double maxPeriod);
    // The range the editors hold a pulse's duration and period in.
    KestPacket::SPacketLimits Limits() const;

    // ---- State (read by the tests) ----
    const std::vector<SPulse>& Pulses() const { return FModel.Pulses(); }
    bool Modified() const { return FModified; }
    bool Accepted() const { return FAccepted; }
    bool PeriodTooShort() const { return FPeriodTooShort; }
    bool PulseInvalid() const { return FPulseInvalid; }
    double TotalDuration() const { return FModel.TotalDuration(); }
    QString FileName() const { return FFileName; }

    // ---- Handlers ----
    void OkButtonClick();
    void PacketLVSelectItem(QTreeWidgetItem* item, bool selected);
    void EditChange(QObject* sender);
    void EditValidate(QObject* sender);
    void PeriodPacketEditChange();
    void NewActionExecute();
    void OpenActionExecute(bool append);
    void SaveActionExecute();
    void AddActionExecute();
    void EditActionExecute();
    void DeleteActionExecute();
    void UpActionExecute();
    void DownActionExecute();
    void SelAllActionExecute();
    void DeselAllActionExecute();

    // ---- Controls ----
    TKelListView* PacketLV = nullptr;
    TKelNumEdit *TauEdit = nullptr, *PeriodEdit = nullptr, *QEdit = nullptr, *PeriodPacketEdit = nullptr;
    TKelGroupBox* PulseParamsGB = nullptr;
    TKelButton *NewB = nullptr, *OpenB = nullptr, *OpenAddB = nullptr, *SaveB = nullptr;
    TKelButton *AddLineB = nullptr, *EditLineB = nullptr, *DelLineB = nullptr, *UpLineB = nullptr,
               *DowmLineB = nullptr;
    TKelButton *OkButton = nullptr, *CancelButton = nullptr;
    QStatusBar* Status = nullptr;
    QLabel* StatusPanels[2] = {};
    TKelPopupMenu* PacketPopup = nullptr;
    TImageList *PacketFormIL = nullptr, *PacketFormBIL = nullptr;
    TKelFormStyler* PacketParamsFormStyler = nullptr;
    QAction *NewAction = nullptr, *OpenAction = nullptr, *OpenAndAddAction = nullptr, *SaveAction = nullptr,
            *AddAction = nullptr, *EditAction = nullptr, *DeleteAction = nullptr, *UpAction = nullptr,
            *DownAction = nullptr, *SelAllAction = nullptr, *DeselAllAction = nullptr;

public slots:
    void done(int result) override;

private:
    void BuildControls();
    void SetRow(int row, const SPulse& pulse);
    void RefillList();
    void SetEditQuietly(TKelNumEdit* editor, double value);
    void UpdateSummary();
    void UpdateActions();
    void SetImagesForTheme();
    std::vector<int> SelectedRows() const;
    void SelectOnly(int row);
    // The question of New and Open: true to go on.
    bool ConfirmDiscard();
    // Closing: true when the dialog may close.
    bool FormCloseQuery();
    void PeriodCheck();
    // Ticks or unticks every row (the pulses' enabled flags).
    void SetAllEnabled(bool enabled);

    KestPacket::CPacketModel FModel;
    bool FModified = false;
    bool FAccepted = false;
    bool FPeriodTooShort = false;
    bool FPulseInvalid = false;
    bool FFilling = false;
    QString FFileName;
    double FMinDuration = 2e-8;
};
