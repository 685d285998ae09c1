#pragma once
// Choice parameter: wraps a combo box; the value is the index of the
// chosen entry, NaN while none is chosen.
#include "params/ParamItem.h"

class TImageList;
class TKelComboBox;

class CItemSelect : public CBaseItem {
public:
    // entries: one entry per line; a null text gives the standard list of
    // frequency steps, an empty one a single empty entry.
    CItemSelect(const QString& name, const QString& entries);
    ~CItemSelect() override;

    void SetValue(double value) override;
    double GetValue() override;
    int GetBestWidth() override;
    // The new entry's index; -1 when the item has no box.
    [[nodiscard]] int AddString(const QString& text);
    void Clear();
    void SetImageList(TImageList* images);

    void OnChange(QObject* sender);

private:
    TKelComboBox* Box();
};
