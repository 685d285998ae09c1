#pragma once
// The context menu of the numeric editors: copy, paste, delete, the step
// item, the step type and the recent values. It reads what it shows through
// the editor's CKelEditInterface and reports choices through its events.
#include "entry/KelEditInterface.h"
#include "theme/KelStylers.h"
#include "entry/KelValueModel.h"

#include <functional>

using TNumberItemClickEvent = std::function<void(int index)>;

// A pop-up menu of the style manager: the menu styler bound there draws it.
class TEditPopup : public TKelPopupMenu, public CStepMenuState {
    Q_OBJECT
public:
    explicit TEditPopup(QWidget* owner = nullptr);
    ~TEditPopup() override;

    // Creates the items and the step-type sub-menu; clears the events.
    void SetEditInterface(CKelEditInterface* editor);

    std::function<void(QObject*)> OnCopy, OnPaste, OnDelete, OnSetStep, OnSetAutoStep;
    TNumberItemClickEvent OnSetStepType;
    TNumberItemClickEvent OnSetRecentClick;

    // CStepMenuState
    void SetAllowStepChange(bool v) override;
    void SetAutoIncrement(bool v) override;
    void SetAutoIncrementEnabled(bool v) override;
    void SetAutoIncrementHint(const QString& hint) override;
    void SetStepByList(bool v) override;
    void SetReadOnly(bool v) override;
    void SetStepType(int t) override;

    int StepType() const { return FStepType; }
    // Brings captions, enabled states, the checked step type and the recent
    // items up to date (run before every opening).
    void UpdateItems();
    // The item of the given index (0 copy ... 6 second separator, 7 and on recent values).
    QAction* Item(int index) const;
    QAction* StepTypeItem(int index) const;
    int ItemCount() const { return int(FItems.size()); }

private:
    void FillRecentItems();
    void StepTypeClick(int index);

    CKelEditInterface* FEditor = nullptr;
    int FStepType = 0;
    bool FAllowStepChange = true;
    bool FStepByList = false;
    bool FAutoIncrementEnabled = false;
    bool FReadOnly = false;
    std::vector<QAction*> FItems;
    QMenu* FTypeMenu = nullptr;
    QAction* FTypeItems[3] = {};
};
