/*
 * Builds an editor's context menu and keeps its captions and enabled states in step with that
 * editor. SetEditInterface creates the fixed entries and resets the flags and callbacks, so the
 * setters and hooks must be applied after it. Each time the menu is about to show, UpdateItems
 * reads the clipboard, selection, step and units from the editor, then rebuilds the recent values.
 * Clicks on the clipboard entries go to the editor and then to the matching callback, while step
 * and recent-value clicks reach the callbacks alone.
 */
#include "entry/KelEditPopup.h"

#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "units/UnitConversion.h"
#include "units/Units.h"
#include "core/Translate.h"

#include <QActionGroup>

TEditPopup::TEditPopup(QWidget* owner) : TKelPopupMenu(owner) {
    connect(this, &QMenu::aboutToShow, this, &TEditPopup::UpdateItems);
}

TEditPopup::~TEditPopup() {
    clear();
    FItems.clear();
}

void TEditPopup::SetEditInterface(CKelEditInterface* editor) {
    FEditor = editor;
    FStepType = 0;
    FAllowStepChange = true;
    FStepByList = false;
    FAutoIncrementEnabled = false;
    FReadOnly = false;
    clear();
    FItems.clear();
    OnCopy = OnPaste = OnDelete = OnSetStep = OnSetAutoStep = nullptr;
    OnSetStepType = OnSetRecentClick = nullptr;

    // The order of these calls fixes the indices used by the rest of the class: 0 copy, 1 paste, 2
    // delete, 3 separator, 4 step, 5 step type, 6 separator. Recent values follow from 7.
    const auto add = [this](const char* name, const QString& caption) {
        QAction* a = addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        FItems.push_back(a);
        return a;
    };
    QAction* copy = add("CopyItem", _("Копировать"));
    QAction* paste = add("PasteItem", _("Вставить"));
    QAction* del = add("DeleteItem", _("Удалить"));
    QAction* sep0 = addSeparator();
    sep0->setObjectName(QStringLiteral("SepItem0"));
    FItems.push_back(sep0);
    QAction* step = add("StepValue", _("Шаг"));
    FTypeMenu = new QMenu(this);
    QAction* type = FTypeMenu->menuAction();
    type->setText(_("Тип шага"));
    type->setObjectName(QStringLiteral("StepType"));
    addAction(type);
    FItems.push_back(type);
    QAction* sep1 = addSeparator();
    sep1->setObjectName(QStringLiteral("SepItem1"));
    FItems.push_back(sep1);

    // An action group is exclusive by default, so checking one type unchecks the others. The
    // position in FTypeItems is also the step type number: 0 additive, 1 multiplicative, 2
    // automatic.
    auto* group = new QActionGroup(FTypeMenu);
    const char* names[3] = {"AddStepItem", "MultStepItem", "AutoStepItem"};
    const QString captions[3] = {_("Аддитивный"), _("Мультипликативный"), _("Автоматический")};
    for (int i = 0; i < 3; ++i) {
        QAction* a = FTypeMenu->addAction(captions[i]);
        a->setObjectName(QString::fromLatin1(names[i]));
        a->setCheckable(true);
        group->addAction(a);
        FTypeItems[i] = a;
        connect(a, &QAction::triggered, this, [this, i] { StepTypeClick(i); });
    }

    // Copying changes nothing in the editor, so unlike paste and delete it also works when
    // read-only.
    connect(copy, &QAction::triggered, this, [this, copy] {
        if (FEditor)
            FEditor->WndProc(EEditMessage::Copy);
        if (OnCopy)
            OnCopy(copy);
    });
    connect(paste, &QAction::triggered, this, [this, paste] {
        if (FReadOnly)
            return;
        if (FEditor)
            FEditor->WndProc(EEditMessage::Paste);
        if (OnPaste)
            OnPaste(paste);
    });
    connect(del, &QAction::triggered, this, [this, del] {
        if (FReadOnly)
            return;
        if (FEditor)
            FEditor->WndProc(EEditMessage::Clear);
        if (OnDelete)
            OnDelete(del);
    });
    connect(step, &QAction::triggered, this, [this, step] {
        if (!FReadOnly && OnSetStep)
            OnSetStep(step);
    });

    paste->setEnabled(false);
    del->setVisible(false); // nothing shows it again
    step->setVisible(FAllowStepChange);
    type->setVisible(FAllowStepChange);
    FTypeItems[2]->setVisible(false);
    FTypeItems[0]->setChecked(true);
}

QAction* TEditPopup::Item(int index) const {
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : nullptr;
}

QAction* TEditPopup::StepTypeItem(int index) const {
    return index >= 0 && index < 3 ? FTypeItems[index] : nullptr;
}

void TEditPopup::SetAllowStepChange(bool v) {
    FAllowStepChange = v;
    if (FItems.empty())
        return;
    FItems[4]->setVisible(v);
    FItems[5]->setVisible(v);
    // The automatic type needs both flags; SetAutoIncrementEnabled applies the same test, so the
    // two setters may come in either order.
    FTypeItems[2]->setVisible(v && FAutoIncrementEnabled);
}

void TEditPopup::SetAutoIncrement(bool v) {
    if (FItems.empty())
        return;
    FTypeItems[2]->setChecked(v);
    // The step cannot be set by hand while it is automatic, taken from a list or read-only.
    FItems[4]->setEnabled(!(v || FReadOnly || FStepByList));
}

void TEditPopup::SetAutoIncrementEnabled(bool v) {
    FAutoIncrementEnabled = v;
    if (!FItems.empty())
        FTypeItems[2]->setVisible(v && FAllowStepChange);
}

void TEditPopup::SetAutoIncrementHint(const QString& hint) {
    if (!FItems.empty()) {
        FTypeItems[2]->setToolTip(hint);
        // Qt menus do not show action tooltips unless told to; an empty hint turns them off again.
        FTypeMenu->setToolTipsVisible(!hint.isEmpty());
    }
}

void TEditPopup::SetStepByList(bool v) {
    FStepByList = v;
    if (FItems.empty())
        return;
    FItems[4]->setEnabled(!(v || FReadOnly));
    FItems[5]->setEnabled(!(v || FReadOnly));
}

void TEditPopup::SetReadOnly(bool v) {
    FReadOnly = v;
    if (FItems.empty())
        return;
    FItems[1]->setEnabled(!v);
    FItems[2]->setEnabled(!v);
    FItems[4]->setEnabled(!(FStepByList || v));
    FItems[5]->setEnabled(!(FStepByList || v));
}

void TEditPopup::SetStepType(int t) {
    // Only stored here: the check mark and captions follow at the next UpdateItems, and
    // OnSetStepType is not called.
    FStepType = t;
}

void TEditPopup::UpdateItems() {
    if (!FEditor || FItems.empty())
        return;
    FItems[1]->setEnabled(!FEditor->GetClipBoardText().isEmpty() && !FReadOnly);
    FItems[2]->setEnabled(FEditor->GetSelTextCount() >= 1 && !FReadOnly);
    const QString stepCaption = _("Шаг");
    if (!FStepByList && (FStepType == 0 || FStepType == 2)) {
        QString units = FEditor->GetUnits();
        if (UnitsAreDecibels(units))
            units = _("дБ");
        // The step as it is: rounding it for the caption would name another step.
        const QString step = units.isEmpty() ? AddSep(FEditor->GetIncrement())
                                             : ExactValueText(FEditor->GetIncrement(), units);
        FItems[4]->setText(stepCaption + QStringLiteral(" (") + step + QLatin1Char(')'));
    }
    // Keeps the index inside FTypeItems: a stored type of -1 or 5 selects entry 0.
    const int type = FStepType >= 0 && FStepType < 3 ? FStepType : 0;
    if (type == 1 && !FStepByList)
        FItems[4]->setText(stepCaption + QStringLiteral(" (x") + AddSep(FEditor->GetIncrement()) +
                           QLatin1Char(')'));
    FItems[5]->setText(_("Тип шага") + QStringLiteral(" (") + FTypeItems[type]->text() + QLatin1Char(')'));
    FTypeItems[type]->setChecked(true);
    // Comes last because a step taken from a list replaces whatever step caption was set above.
    if (FStepByList)
        FItems[4]->setText(stepCaption + QStringLiteral(" (") + _("по списку") + QLatin1Char(')'));
    FillRecentItems();
}

void TEditPopup::FillRecentItems() {
    // Drops the recent entries of the previous showing and stops at the seven fixed ones: with 10
    // items, three go. removeAction only detaches an action, so it is deleted as well. FEditor
    // must be set, which UpdateItems checks before calling.
    while (FItems.size() > 7) {
        QAction* a = FItems.back();
        FItems.pop_back();
        removeAction(a);
        delete a;
    }
    const int count = FEditor->GetRecentCount();
    for (int i = 0; i < count; ++i) {
        QAction* a = addAction(FEditor->GetRecent(unsigned(i)));
        a->setObjectName(QStringLiteral("rec") + QString::number(i));
        a->setEnabled(!FReadOnly);
        connect(a, &QAction::triggered, this, [this, i] {
            if (!FReadOnly && OnSetRecentClick)
                OnSetRecentClick(i);
        });
        FItems.push_back(a);
    }
}

void TEditPopup::StepTypeClick(int index) {
    if (FReadOnly) {
        // The click has already moved the check mark, so it is put back on the stored type.
        // setChecked does not emit triggered, so this does not call the handler again.
        FTypeItems[FStepType >= 0 && FStepType < 3 ? FStepType : 0]->setChecked(true);
        return;
    }
    FStepType = index;
    if (FStepType < 3 && OnSetStepType)
        OnSetStepType(FStepType);
}
