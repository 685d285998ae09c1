/*
 * Presents a push button as a parameter item. A press runs OnClick, which raises m_clicking and
 * then reports through Change and Validate, in that order. GetValue reads the flag for a plain
 * button, so a handler that asks for the value during its own click gets 1.
 */
#include "params/ItemButton.h"

#include "buttons/KelButton.h"

CItemButton::CItemButton(const QString& name, const QString& caption, bool downButton) : CBaseItem(name) {
    auto* button = new TKelButton(nullptr);
    button->SetCaption(caption);
    button->SetAutoHeight(true);
    button->OnClick = [this](QObject* s) { OnClick(s); };
    button->SetDownButton(downButton);
    button->SetBorderWidth(5);
    SetControl(button);
}

CItemButton::~CItemButton() {
    // A placed button can outlive its item, so the closure that captured this is cleared; a button
    // already destroyed gives null here.
    if (TKelButton* button = Button())
        button->OnClick = nullptr;
}

TKelButton* CItemButton::Button() {
    return qobject_cast<TKelButton*>(GetControl());
}

void CItemButton::OnClick(QObject*) {
    // The flag is down again however the handlers leave.
    struct Clicking {
        bool& flag;
        bool was;
        // Keeping the earlier state matters for nested clicks: an inner OnClick puts the flag back
        // to true, and the outer one finally lowers it.
        explicit Clicking(bool& f) : flag(f), was(f) { flag = true; }
        ~Clicking() { flag = was; }
    } clicking(m_clicking);
    Change();
    Validate();
}

void CItemButton::SetValue(double value) {
    TKelButton* button = Button();
    if (button && button->DownButton())
        button->SetPressedState(value != 0);
}

double CItemButton::GetValue() {
    TKelButton* button = Button();
    if (button && button->DownButton())
        return button->Pressed() ? 1.0 : 0.0;
    return m_clicking ? 1.0 : 0.0;
}

int CItemButton::GetBestWidth() {
    TKelButton* button = Button();
    return button ? button->minimumWidth() : 50;
}

void CItemButton::SetAction(QAction* action) {
    if (TKelButton* button = Button())
        button->SetAction(action);
}
