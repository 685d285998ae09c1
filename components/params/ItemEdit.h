/*
 * Declares the numeric parameter item, which adds limits, units, accuracy, stepping and percent
 * mode to the common item interface. These settings live in the editor widget, so they end with it
 * and there is no copy here to keep in step. The class itself stores just the closures for the
 * auto-increment, increment and percent reports, while the base class holds those for change and
 * validation.
 */
#pragma once
// Numeric parameter: wraps a numeric editor; the value is the editor's.
#include "params/ParamItem.h"

class TKelNumEdit;

class CItemEdit : public CBaseItem {
public:
    CItemEdit(const QString& name, int accuracy, double minValue, double maxValue, const QString& units,
              int fixedSubMultiplier, bool readOnly);
    ~CItemEdit() override;

    void SetValue(double value) override;
    double GetValue() override;
    int GetBestWidth() override { return 100; }

    bool GetAutoIncrement();
    bool GetAutoIncrementEnabled();
    double GetIncrement();
    bool GetPercent();
    QString GetUnits();
    void SetAccuracy(int accuracy);
    void SetAutoIncrement(bool on);
    void SetAutoIncrementEnabled(bool on);
    void SetAutoIncrementHint(const QString& hint);
    void SetFixedSubMultiplier(int power);
    void SetIncrement(double step);
    void SetMinValue(double v);
    void SetMaxValue(double v);
    void SetPercent(bool on);
    // An empty text keeps the units; a unit text also ends the fixed prefix.
    void SetUnits(const QString& units);
    void SetValuesList(const QString& list);
    void DoStepUp();
    void DoStepDown();
    // The new closure replaces the earlier one; passing an empty one ends the report.
    void SetAutoIncrementEvent(TParamItemEvent e) { m_onAutoIncrement = std::move(e); }
    void SetIncrementEvent(TParamItemEvent e) { m_onIncrement = std::move(e); }
    void SetPercentEvent(TParamItemEvent e) { m_onPercent = std::move(e); }

    // Closure targets hooked into the editor.
    void OnChange(QObject* sender);
    void OnValidate(QObject* sender);
    void OnSetAutoIncrement(QObject* sender);
    void OnSetIncrement(QObject* sender);
    void OnSetPercent(QObject* sender);

private:
    TKelNumEdit* Editor();

    // These three are called straight from their OnSet handlers, without the m_blocked test that
    // Change and Validate make, so BlockEvents does not silence them.
    TParamItemEvent m_onAutoIncrement;
    TParamItemEvent m_onIncrement;
    TParamItemEvent m_onPercent;
};
