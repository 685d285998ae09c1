#pragma once
// TListEditorForm: the modal dialog "Редактор списка" in which the operator
// edits one list-sweep segment. Start, stop, centre and span of each range
// stay coupled as the operator types, within the instrument's limits.
#include "entry/KeypadEntryGroup.h"
#include "list/SweepCoupling.h"
#include "profiles/Profile.h"

#include <QDialog>
#include <array>
#include <functional>

class QLabel;
class TKelButton;
class TKelComboBox;
class TKelFormStyler;
class TKelNumEdit;
class TKelShader;

class TListEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TListEditorForm(QWidget* owner);
    ~TListEditorForm() override;

    // Loads the segment, shows the dialog modally (through the prompt hook)
    // and on OK writes the values back. 1 for OK, 2 for Cancel.
    int Execute(SListPoint& segment);
    void SetLimits(double freqMin, double freqMax, double maxPoints, double powMin, double powMax);

    // Handlers.
    void Change(QObject* sender);
    void Validate(QObject* sender);
    void FreqValRGClick(QObject* sender);
    void PowValRGClick(QObject* sender);
    void FillButtonClick(QObject* sender);

    TKelShader *FreqShader = nullptr, *PowShader = nullptr;
    QLabel *FreqLabel = nullptr, *PowLabel = nullptr;
    TKelComboBox *FreqValRG = nullptr, *LinLogRG = nullptr, *PowValRG = nullptr;
    TKelNumEdit *edtStart = nullptr, *edtStop = nullptr, *edtCenter = nullptr, *edtSpan = nullptr,
                *edtPoints = nullptr;
    TKelNumEdit *PowStart = nullptr, *PowStop = nullptr, *PowCenter = nullptr, *PowSpan = nullptr;
    TKelButton *OkButton = nullptr, *CancelButton = nullptr;
    TKelFormStyler* ListEditorFormStyler = nullptr;

    // The nine editors: 0-3 frequency start, stop, centre, span; 4 points;
    // 5-8 power start, stop, centre, span.
    std::array<TKelNumEdit*, 9> FEditors{};
    std::array<double, 9> FValues{};
    double FSavedFreqStop = 0, FSavedPowStop = 0;
    bool FSinglePoint = false;
    int FSinglePointCount = 0;
    bool FCouplingOn = false;
    // The range (frequency with the points, or power) as it was before a
    // value was typed on the keypad into one of its editors, put back whole
    // when that entry is cancelled.
    CKeypadEntryGroup FKeypadGroup;
    double FFreqMin = 0, FFreqMax = 110e9, FPowMin = -100, FPowMax = 20, FMaxPoints = 100001;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetEditorValue(int index, double value, bool silent, QObject* sender);
    void StoreValues();
    // Takes the stored values and the single-point state the coupling works
    // from; the function given back puts them back.
    std::function<void()> KeepCouplingState();
    // A fixed value's disabled start, stop and span show the values the
    // segment will get: the fixed value, the fixed value and zero.
    void ShowFixedValues();
    void WriteSegment(SListPoint& segment);
    void SetFreqFixed(bool fixed);
    void SetPowFixed(bool fixed);
    // The coupling of the group's start, stop, centre and span after one changed.
    void Couple(int group, KestList::ESweepEdited edited, QObject* sender);
    void ChangePoints(QObject* sender);
    double Points() const;
};
