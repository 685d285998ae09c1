#pragma once
// The sample calibration wizard of the control gallery and the matrix
// screenshot tool: caption, step text, a step tree with a marked and a
// failed step, the measure and abort buttons, and a progress of 42 % 29 s
// after its start.
#include "wizard/CustomWizard.h"
#include "wizard/StepView.h"

#include <cstdint>

inline std::uint32_t gSampleWizardNow = 0;

inline void FillSampleWizard(TCustomWizard* w) {
    w->SetCaption(QStringLiteral("Калибровка канала ослабления"));
    w->SetText(QStringLiteral("Подключите выход генератора ко входу измерителя мощности и нажмите "
                              "«Измерение»."));
    TStepView* t = w->StepTree();
    // The sample's groups and steps were just added: each add and the
    // selection finds what it names.
    const int p = t->AddItem(QStringLiteral("Подготовка"));
    (void)t->AddSubItem(p, QStringLiteral("Прогрев"));
    (void)t->AddSubItem(p, QStringLiteral("Подключение"));
    const int m = t->AddItem(QStringLiteral("Измерение"));
    (void)t->AddSubItem(m, QStringLiteral("Канал КП"));
    (void)t->AddSubItem(m, QStringLiteral("Канал КО"));
    t->AddItem(QStringLiteral("Сохранение"));
    t->SetStepMarked(0, true);
    t->SetStepError(1, true);
    (void)t->SelectStep(2);
    w->SetTreeVisible(true);
    w->SetTreeWidth(t->CalculateWidth() + 6);
    w->VisibleMeasure(true);
    w->VisibleProgressAbort(true);
    TCustomWizard::SetTickSource([] { return gSampleWizardNow; });
    gSampleWizardNow = 1000;
    w->SetProgress(0);
    gSampleWizardNow += 29000;
    w->SetProgress(0.42);
    TCustomWizard::SetTickSource(nullptr);
}
