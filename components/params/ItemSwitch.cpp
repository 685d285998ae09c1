/*
 * Presents a check box as a parameter item. A toggle arrives in OnChange and is reported as a
 * change and then as a validation, while SetValue blocks both for its duration.
 */
#include "params/ItemSwitch.h"

#include "buttons/KelCheckBox.h"
#include "core/Translate.h"

#include <cmath>

CItemSwitch::CItemSwitch(const QString& name, const QString& labels) : CBaseItem(name) {
    auto* box = new TKelCheckBox(nullptr);
    box->SetAutoHeight(true);
    const QStringList pieces = SplitItemLines(labels.isEmpty() ? _("ВЫКЛ\nВКЛ") : labels);
    // The split gives at least one piece, so the off label is set in each case. A text without a
    // line feed leaves the box's own on label in place.
    box->SetOffLabel(pieces.value(0));
    if (pieces.size() > 1)
        box->SetOnLabel(pieces.value(1));
    box->OnChange = [this](QObject* s) { OnChange(s); };
    SetControl(box);
    box->resize(GetBestWidth(), box->height());
}

CItemSwitch::~CItemSwitch() {
    if (TKelCheckBox* box = Box())
        box->OnChange = nullptr;
}

TKelCheckBox* CItemSwitch::Box() {
    return qobject_cast<TKelCheckBox*>(GetControl());
}

void CItemSwitch::OnChange(QObject*) {
    Change();
    Validate();
}

void CItemSwitch::SetValue(double value) {
    // The block covers the write below, where a nonzero number such as 0.5 or -1 checks the box,
    // while 0 and NaN clear it.
    EventsBlocker block(this);
    if (TKelCheckBox* box = Box())
        box->SetChecked(!(value == 0 || std::isnan(value)));
}

double CItemSwitch::GetValue() {
    TKelCheckBox* box = Box();
    if (!box)
        return std::nan("");
    return box->Checked() ? 1.0 : 0.0;
}

int CItemSwitch::GetBestWidth() {
    TKelCheckBox* box = Box();
    if (!box || !box->parentWidget())
        return 50;
    return box->parentWidget()->width() - 4;
}

void CItemSwitch::SetAction(QAction* action) {
    if (TKelCheckBox* box = Box())
        box->SetAction(action);
}
