#pragma once
// Button parameter: a latching button's value is its pressed state; a plain
// button's value is 1 only while the handlers of its click run.
#include "params/ParamItem.h"

class QAction;
class TKelButton;

class CItemButton : public CBaseItem {
public:
    CItemButton(const QString& name, const QString& caption, bool downButton);
    ~CItemButton() override;

    void SetValue(double value) override;
    double GetValue() override;
    int GetBestWidth() override;
    void SetAction(QAction* action);

    void OnClick(QObject* sender);

private:
    TKelButton* Button();

    bool m_clicking = false;
};
