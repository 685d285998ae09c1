#pragma once
// TPanelsVisibilityForm: the modal window in which the operator chooses
// which containers of a side panel are shown: a check-box list whose
// choices apply at once and are undone by Cancel (vtList), or a column of
// toggle buttons, one per container (vtButton).
#include "panels/KelControlPanel.h"

#include <QDialog>
#include <vector>

class QTreeWidgetItem;
class TImageList;
class TKelButton;
class TKelCheckBox;
class TKelFormStyler;
class TKelListView;

class TPanelsVisibilityForm : public QDialog {
    Q_OBJECT
public:
    explicit TPanelsVisibilityForm(QWidget* owner = nullptr);
    ~TPanelsVisibilityForm() override;

    void SetPanel(TKelControlPanel* panel) { FPanel = panel; }
    void SetViewType(EViewType type);
    EViewType ViewType() const { return FViewType; }
    // The check-box list: live applies each change at once (Cancel undoes
    // them); otherwise OK applies, after a question when confirm is set.
    void ShowList(bool live, bool confirm);
    // Shows the form modally through the prompt hook; the dialog's result.
    int ShowModal();

    void ListViewChange(QTreeWidgetItem* item);
    void CheckBoxAllClick();
    void UpdateCheckAll();
    void AddPanelButton(int index);
    void ArrangePanelButtons();
    void PanelButtonClick(QObject* sender);
    void ClearPanelButtons();

    // Parts, for tests.
    TKelListView* ListView() const { return FListView; }
    TKelCheckBox* CheckBoxAll() const { return FCheckBoxAll; }
    TKelButton* ButtonOK() const { return FButtonOK; }
    TKelButton* ButtonCancel() const { return FButtonCancel; }
    const std::vector<TKelButton*>& PanelButtons() const { return FPanelButtons; }
    TKelFormStyler* FormStyler() const { return FStyler; }
    // Images of the toggle buttons: 0 a hidden container, 1 a shown one.
    TImageList* ImageList() const { return FImageList; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void Place();

    TKelControlPanel* FPanel = nullptr;
    EViewType FViewType = vtList;
    bool FUpdating = false;
    bool FLiveUpdate = true;
    std::vector<TKelButton*> FPanelButtons;
    std::vector<bool> FSavedVisibility;
    TImageList* FImageList;
    TKelFormStyler* FStyler;
    TKelShader* FBase;
    TKelListView* FListView;
    TKelCheckBox* FCheckBoxAll;
    TKelButton* FButtonOK;
    TKelButton* FButtonCancel;
};
