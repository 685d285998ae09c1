#pragma once
// TPanelsVisibilityForm: the modal window in which the operator chooses
// which containers of a side panel are shown: a check-box list whose
// choices apply at once and are undone by Cancel (vtList), or a column of
// toggle buttons, one per container (vtButton).
#include "KelControlPanel.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QPushButton;
class QTreeWidgetItem;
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
    QCheckBox* CheckBoxAll() const { return FCheckBoxAll; }
    QPushButton* ButtonOK() const { return FButtonOK; }
    QPushButton* ButtonCancel() const { return FButtonCancel; }
    const std::vector<QPushButton*>& PanelButtons() const { return FPanelButtons; }
    // Image of a button: 1 shown container, 0 hidden one.
    static int ButtonImage(const QPushButton* button);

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
    std::vector<QPushButton*> FPanelButtons;
    std::vector<bool> FSavedVisibility;
    QList<QPixmap> FImages;
    TKelShader* FBase;
    TKelListView* FListView;
    QCheckBox* FCheckBoxAll;
    QPushButton* FButtonOK;
    QPushButton* FButtonCancel;
};
