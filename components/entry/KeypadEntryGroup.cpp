/*
 * Follow snapshots the group's values, marks and owner state at an editor's first keypad change,
 * and puts them back when that same editor reports a cancel. Later digits pass through with false,
 * so the owner recomputes. Forget drops the snapshot.
 */
#include "entry/KeypadEntryGroup.h"

#include "entry/KelNumEdit.h"

#include <utility>

bool CKeypadEntryGroup::Follow(TKelNumEdit* reporting, const std::vector<TKelNumEdit*>& group,
                               const KeepState& keep) {
    if (reporting->ReportingCancelledKeypadEntry()) {
        if (FTyped != reporting)
            return false;
        // Moved to locals before Forget clears the members, so the restore below works on its own
        // copy and no entry is pending meanwhile.
        const std::vector<SKept> kept = std::move(FKept);
        const std::function<void()> putBack = std::move(FPutBack);
        Forget();
        // The typed editor has shown its own value again and sets its mark.
        for (const SKept& k : kept)
            if (k.editor != reporting) {
                k.editor->BlockedSetValue(k.value, true);
                k.editor->SetChanged(k.marked);
            }
        if (putBack)
            putBack();
        return true;
    }
    if (reporting->ReportingFirstKeypadChange()) {
        FTyped = reporting;
        FKept.clear();
        for (TKelNumEdit* e : group)
            FKept.push_back({e, e->GetValue(), e->Changed()});
        FPutBack = keep ? keep() : std::function<void()>();
    }
    return false;
}

void CKeypadEntryGroup::Forget() {
    FTyped = nullptr;
    FKept.clear();
    FPutBack = nullptr;
}
