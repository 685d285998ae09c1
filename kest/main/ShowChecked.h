#pragma once
// A switch of the window shows a setting without running its handler: a
// switch that moves raises OnChange, and the handler would send the setting
// to the instrument again (or clear the applied profile's mark).
#include "buttons/KelCheckBox.h"

#include <utility>

inline void ShowChecked(TKelCheckBox* box, bool on) {
    TNotifyEvent change = std::move(box->OnChange);
    box->OnChange = nullptr;
    box->SetChecked(on);
    box->OnChange = std::move(change);
}
