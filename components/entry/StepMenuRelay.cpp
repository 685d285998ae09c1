/*
 * Remembers the last value of each menu state along with a running number for when it was set.
 * Each setter stores its value and calls Kept, which numbers it and forwards it at once if a menu
 * is attached. SetMenu replays the stored states in number order through the same Give.
 */
#include "entry/StepMenuRelay.h"

#include <cstdint>

void CStepMenuRelay::SetMenu(CStepMenuState* menu) {
    FMenu = menu;
    if (!menu)
        return;
    // The states set so far, in the order of their last settings (each
    // number is unique): the next is the least number above the last given.
    std::uint64_t last = 0;
    // After SetReadOnly, SetStepType, SetReadOnly the numbers are 3 for read-only and 2 for step
    // type, so step type is given first, then read-only. States never set hold 0, fail the test
    // against last, and leave the menu's own defaults alone.
    for (;;) {
        int next = -1;
        for (int s = 0; s < esCount; ++s)
            if (FSetAt[s] > last && (next < 0 || FSetAt[s] < FSetAt[next]))
                next = s;
        if (next < 0)
            break;
        last = FSetAt[next];
        Give(EState(next), *menu);
    }
}

void CStepMenuRelay::Kept(EState state) {
    // Incremented before use, so the first setting gets 1 and 0 stays free.
    FSetAt[state] = ++FSettings;
    if (FMenu)
        Give(state, *FMenu);
}

void CStepMenuRelay::Give(EState state, CStepMenuState& menu) const {
    switch (state) {
    case esAutoIncrement:
        menu.SetAutoIncrement(FAutoIncrement);
        break;
    case esAutoIncrementEnabled:
        menu.SetAutoIncrementEnabled(FAutoIncrementEnabled);
        break;
    case esHint:
        menu.SetAutoIncrementHint(FHint);
        break;
    case esAllowStepChange:
        menu.SetAllowStepChange(FAllowStepChange);
        break;
    case esStepByList:
        menu.SetStepByList(FStepByList);
        break;
    case esReadOnly:
        menu.SetReadOnly(FReadOnly);
        break;
    case esStepType:
        menu.SetStepType(FStepType);
        break;
    // The array size, not a state; listed so the switch names every enumerator.
    case esCount:
        break;
    }
}

void CStepMenuRelay::SetAutoIncrement(bool v) {
    FAutoIncrement = v;
    Kept(esAutoIncrement);
}

void CStepMenuRelay::SetAutoIncrementEnabled(bool v) {
    FAutoIncrementEnabled = v;
    Kept(esAutoIncrementEnabled);
}

void CStepMenuRelay::SetAutoIncrementHint(const QString& hint) {
    FHint = hint;
    Kept(esHint);
}

void CStepMenuRelay::SetAllowStepChange(bool v) {
    FAllowStepChange = v;
    Kept(esAllowStepChange);
}

void CStepMenuRelay::SetStepByList(bool v) {
    FStepByList = v;
    Kept(esStepByList);
}

void CStepMenuRelay::SetReadOnly(bool v) {
    FReadOnly = v;
    Kept(esReadOnly);
}

void CStepMenuRelay::SetStepType(int type) {
    FStepType = type;
    Kept(esStepType);
}
