/*
 * Presents a combo box as a parameter item whose value is an entry index. Choices by the operator
 * arrive in OnChange and go to the host, while SetValue, AddString and Clear block events around
 * their work on the box.
 */
#include "params/ItemSelect.h"

#include "controls/KelComboBox.h"
#include "core/Translate.h"
#include "text/TextFunctions.h"

#include <cmath>

CItemSelect::CItemSelect(const QString& name, const QString& entries) : CBaseItem(name) {
    auto* box = new TKelComboBox(nullptr);
    box->SetAutoHeight(true);
    box->SetItems(SplitItemLines(entries.isNull() ? _("10 Гц\n100 Гц\n1 кГц\n10 кГц\n100 кГц") : entries));
    // A new combo box reports entry 0 before anything was chosen.
    box->SetItemIndex(-1);
    // Hooked after the entries and the index are set, so the set-up cannot call OnChange.
    box->OnChange = [this](QObject* s) { OnChange(s); };
    SetControl(box);
}

CItemSelect::~CItemSelect() {
    if (TKelComboBox* box = Box())
        box->OnChange = nullptr;
}

TKelComboBox* CItemSelect::Box() {
    return qobject_cast<TKelComboBox*>(GetControl());
}

void CItemSelect::OnChange(QObject*) {
    // Picking an entry is both a change and an acceptance, so the host gets both reports, the
    // change first.
    Change();
    Validate();
}

// With five entries, 4.9 selects entry 4, 5 is ignored, and -1.5 truncates to -1, which clears the
// choice.
void CItemSelect::SetValue(double value) {
    EventsBlocker block(this);
    TKelComboBox* box = Box();
    if (!box)
        return;
    // NaN is what GetValue gives while nothing is chosen, so a value read earlier can be written
    // back unchanged.
    if (std::isnan(value)) {
        box->SetItemIndex(-1);
        return;
    }
    // Only values that truncate to -1 or more fit an int and name an entry.
    if (value < double(box->Items().size()) && value > -2.0)
        box->SetItemIndex(int(std::trunc(value)));
}

double CItemSelect::GetValue() {
    TKelComboBox* box = Box();
    if (!box || box->GetItemIndex() < 0)
        return std::nan("");
    return box->GetItemIndex();
}

int CItemSelect::GetBestWidth() {
    TKelComboBox* box = Box();
    if (!box || !box->parentWidget())
        return 40;
    return box->parentWidget()->width() - 4;
}

int CItemSelect::AddString(const QString& text) {
    EventsBlocker block(this);
    TKelComboBox* box = Box();
    if (!box)
        return -1;
    QStringList items = box->Items();
    items.append(TrimBlanks(text).toString());
    box->SetItems(items);
    return int(items.size()) - 1;
}

void CItemSelect::Clear() {
    EventsBlocker block(this);
    if (TKelComboBox* box = Box())
        box->Clear();
}

void CItemSelect::SetImageList(TImageList* images) {
    if (TKelComboBox* box = Box())
        box->SetImages(images);
}
