#pragma once
// On/off parameter: wraps a check box; the value is 1 when on, 0 when off.
#include "params/ParamItem.h"

class QAction;
class TKelCheckBox;

class CItemSwitch : public CBaseItem {
public:
    // labels: the off text, a line feed and the on text; null or empty
    // gives the standard pair.
    CItemSwitch(const QString& name, const QString& labels);
    ~CItemSwitch() override;

    void SetValue(double value) override;
    double GetValue() override;
    int GetBestWidth() override;
    void SetAction(QAction* action);

    void OnChange(QObject* sender);

private:
    TKelCheckBox* Box();
};
