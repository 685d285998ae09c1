// Analog modulation (AM, FM, phase), the question that brings the generator
// to fixed frequency and power before any modulation, the phase-deviation
// units and the modulation master switch.
#include "main/Main.h"

#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ScopedFlag.h"
#include "main/SettingExchange.h"
#include "main/ShowChecked.h"
#include "text/TextFunctions.h"

namespace {

// Checks the pointer before the link, so it can be called when no device object exists. Handlers
// call it again after steps that may drop the connection, such as a question to the user. It says
// nothing about FInstrumentReady, which handlers that send settings test separately.
bool AnalogDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}

// The members of modulation kind k (0 AM, 1 FM, 2 phase).
struct SAnalogKindMembers {
    // Pointers to members name a setting without tying it to one profile object.
    // ApplyAnalogModulation passes them to ProfileSent to say which setting has just gone out.
    bool SProfile::*Enabled;
    double SProfile::*Depth;
    int SProfile::*Shape;
    double SProfile::*Freq;
    double SProfile::*Duty;
};

// AM shares the default branch, so a kind outside 0 to 2 gets the AM members instead of failing.
SAnalogKindMembers AnalogMembers(int k) {
    switch (k) {
    case 1:
        return {&SProfile::FmEnabled, &SProfile::FmDev, &SProfile::FmShape, &SProfile::FmFreq,
                &SProfile::FmDuty};
    case 2:
        return {&SProfile::PhmEnabled, &SProfile::PhmDev, &SProfile::PhmShape, &SProfile::PhmFreq,
                &SProfile::PhmDuty};
    default:
        return {&SProfile::AmEnabled, &SProfile::AmDepth, &SProfile::AmShape, &SProfile::AmFreq,
                &SProfile::AmDuty};
    }
}

// The fields of modulation kind k.
struct SAnalogKindFields {
    // These are addresses inside one particular profile: writing through them changes that
    // profile, and they are valid only as long as it exists.
    bool* Enabled;
    double* Depth;
    int* Shape;
    double* Freq;
    double* Duty;
};

// Applies the member pointers to s. For k = 1, Depth becomes the address of s.FmDev and Duty that
// of s.FmDuty.
SAnalogKindFields AnalogKind(SProfile& s, int k) {
    const SAnalogKindMembers m = AnalogMembers(k);
    return {&(s.*m.Enabled), &(s.*m.Depth), &(s.*m.Shape), &(s.*m.Freq), &(s.*m.Duty)};
}

// These values are both item positions in AnalogModSignalTypeCB and the numbers sent to the
// instrument, so the order of that list must agree with them.
constexpr int kAnalogPulseShape = 4;
constexpr int kAnalogNoiseShape = 5;

} // namespace

// Returns true once mode 0 is in force and false if the user declines, in which case nothing has
// changed. The kind selects the first part of the sentence; a value outside 0 to 2 uses entry 0.
bool TMain::ConfirmFixedMode(int kind) {
    static const char* const kBeginnings[] = {"Импульсная модуляция поддерживается только в режиме работы",
                                              "Аналоговая модуляция поддерживается только в режиме работы",
                                              "Работа генератора сигналов поддерживается только в режиме"};
    const QString text = Torvel::Translate("Kest", kBeginnings[kind < 0 || kind > 2 ? 0 : kind]) +
                         QStringLiteral(" \"") + _("Фиксированная частота и мощность") +
                         QStringLiteral("\"! \n ") + _("Включить этот режим?");
    // Any answer other than yes, such as closing the box, counts as a refusal.
    if (KelMessageBox(this, text, _("Внимание"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    // The profile and the combo box are both set before ModeCBSelect runs, so that it finds the
    // new mode in either place. With FRestricted set the combo box is left alone, but the profile
    // still changes.
    CurrentSettings.Mode = 0;
    if (!FRestricted)
        ModeCB->SetItemIndex(0);
    ModeCBSelect();
    return true;
}

double TMain::PhaseDeviationValue(bool toRadians, double value) const {
    const bool degrees = CurrentSettings.PhmDevDeg;
    if (toRadians)
        return round_to(degrees ? value * 0.017453292519943295 : value, -4, edrmNearest);
    return degrees ? round_to(value * 57.29577951308232, -1, edrmNearest) : round_to(value, -4, edrmNearest);
}

// Changes how the deviation is shown and sends nothing. The flag is stored first because
// PhaseDeviationValue reads it, and accuracy and maximum are set before the value so that 180 is
// not written into an editor still limited to 3.1416.
void TMain::PhMPhaseDevUnitCBClick() {
    SProfile& s = CurrentSettings;
    s.PhmDevDeg = PhMPhaseDevUnitCB->Checked();
    PhMPhaseDevE->SetUnits(s.PhmDevDeg ? QStringLiteral("°") : _("рад"));
    PhMPhaseDevE->SetAccuracy(s.PhmDevDeg ? -1 : -4);
    PhMPhaseDevE->SetMaxValue(s.PhmDevDeg ? 360 : 3.1416);
    // Converts from the stored radians and not from the number on screen, so switching units back
    // and forth does not pile up rounding errors.
    PhMPhaseDevE->BlockedSetValue(PhaseDeviationValue(false, s.PhmDev), true);
}

void TMain::AnalogModTypeCBClick() {
    SProfile& s = CurrentSettings;
    int k = AnalogModTypeCB->GetItemIndex();
    // A combo box with no selection gives a negative index, which is treated as AM.
    if (k < 0 || k > 2)
        k = 0;
    s.AnalogModType = k;
    static const char* const kCaptions[] = {"Амплитудная модуляция", "Частотная модуляция",
                                            "Фазовая модуляция"};
    AnalogModEnaCB->SetCaption(Torvel::Translate("Kest", kCaptions[k]));
    const SAnalogKindFields f = AnalogKind(s, k);
    // Only shown: the instrument holds every kind's settings already, so
    // choosing which kind the panel shows sends nothing and leaves the
    // applied profile applied.
    AnalogModSignalTypeCB->SetItemIndex(*f.Shape);
    ShowAnalogShapeLimits(*f.Shape);
    AnalogModFreqE->BlockedSetValue(*f.Freq, true);
    AnalogModDutyE->BlockedSetValue(*f.Duty, true);
    ShowChecked(AnalogModEnaCB, *f.Enabled);
    AMDepthE->BlockedSetValue(s.AmDepth, true);
    FMDevE->BlockedSetValue(s.FmDev, true);
    PhMPhaseDevE->BlockedSetValue(PhaseDeviationValue(false, s.PhmDev), true);
    // The tick must be set before the next call, because PhMPhaseDevUnitCBClick copies it back
    // into PhmDevDeg; a stale tick would overwrite the unit in the profile.
    ShowChecked(PhMPhaseDevUnitCB, s.PhmDevDeg);
    PhMPhaseDevUnitCBClick();
    UpdateAnalogPanel();
}

// Shape 4 enables the duty editor unless the controls are disabled as a whole. Shapes 0 and 5
// allow frequencies up to 1e7 and the rest up to 1e6, so shape 4 gives an enabled duty and a 1e6
// limit.
void TMain::ShowAnalogShapeLimits(int shape) {
    AnalogModDutyE->SetEnabled(!FControlsDisabled && shape == kAnalogPulseShape);
    AnalogModFreqE->SetMaxValue(shape == 0 || shape == kAnalogNoiseShape ? 1e7 : 1e6);
}

// Switches the selected kind on or off. Turning it on first settles what it conflicts with: a mode
// other than fixed, vector modulation, and other analog kinds. Only then is the selected kind
// sent, and the panel is refreshed from the outcome.
void TMain::AnalogModEnaBClick() {
    if (!AnalogDeviceReady(FDevice.get()) || !FInstrumentReady)
        return;
    SProfile& s = CurrentSettings;
    const int k = s.AnalogModType;
    // Remembers the state from before the click, because the field is overwritten with the wanted
    // state while the question is open.
    const bool held = *AnalogKind(s, k).Enabled;
    if (!FRestricted)
        *AnalogKind(s, k).Enabled = AnalogModEnaCB->Checked();
    const bool on = *AnalogKind(s, k).Enabled;
    // On refusal the flag is still set, so AnalogModulationOff finds a kind to switch off and
    // calls this method again. That inner call sees the box unticked, on is false, and the
    // question is not asked twice.
    if (on && s.Mode != 0 && !ConfirmFixedMode(1)) {
        AnalogModulationOff();
        return;
    }
    if (on && s.SGEnabled)
        VectorModulationOff();
    // The question and the vector switch-off both take time and may end with the link gone, so the
    // device is tested again before it is used.
    if (!AnalogDeviceReady(FDevice.get()))
        return;
    {
        CBusyScope busy(FBusyDepth);
        if (on) {
            for (int i = 0; i < 3; ++i) {
                bool* flag = AnalogKind(s, i).Enabled;
                if (i == k || !*flag)
                    continue;
                bool answer = false;
                // The flag takes the instrument's answer, not the requested false. A negative
                // result leaves the flag as it was, so the profile goes on showing that kind as
                // on.
                if (FDevice->SetAnalogModulationEnabled(i, &answer) >= 0)
                    *flag = answer;
            }
        }
        // The switch was noted for the question above; the instrument still
        // holds its former state until the send is taken.
        *AnalogKind(s, k).Enabled = held;
        // The wanted value comes from the captured on, since the field has just been put back to
        // its former state and would give the old one.
        ExchangeSetting(
            FRestricted, *AnalogKind(s, k).Enabled, [on] { return on; },
            [this, k](bool* enabled) { return Taken(FDevice->SetAnalogModulationEnabled(k, enabled)); },
            [this](bool enabled) { ShowChecked(AnalogModEnaCB, enabled); });
    }
    UpdateAnalogPanel();
    // Reads the field after the exchange, so the unit box follows what was actually taken and not
    // what was clicked.
    if (k == 2)
        PhMPhaseDevUnitCB->SetEnabled(s.PhmEnabled);
    UpdateParamsView(prAnalogModulation);
    UpdateIndicatorImages();
    ResetAppliedProfile();
}

// One handler serves the three depth editors and uses the selected kind to choose among them. Only
// phase needs conversion, once in each direction: 90 degrees goes out as 1.5708 and is shown again
// as 90.0.
void TMain::AnalogModParamEValidate() {
    if (!AnalogDeviceReady(FDevice.get()) || !FInstrumentReady)
        return;
    SProfile& s = CurrentSettings;
    const int k = s.AnalogModType;
    TKelNumEdit* const editor = k == 1 ? FMDevE : k == 2 ? PhMPhaseDevE : AMDepthE;
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, *AnalogKind(s, k).Depth,
            [this, k, editor] {
                return k == 2 ? PhaseDeviationValue(true, editor->GetValue()) : editor->GetValue();
            },
            [this, k](double* depth) { return Taken(FDevice->SetAnalogModulationDepth(k, depth)); },
            [this, k, editor](double depth) {
                editor->BlockedSetValue(k == 2 ? PhaseDeviationValue(false, depth) : depth, true);
            });
    }
    ResetAppliedProfile();
}

void TMain::AnalogModShapeCBClick() {
    if (!AnalogDeviceReady(FDevice.get()) || !FInstrumentReady)
        return;
    SProfile& s = CurrentSettings;
    const int k = s.AnalogModType;
    // A reference to the live field, so the reads after the exchange see its result and not the
    // item the user picked.
    const int& field = *AnalogKind(s, k).Shape;
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, *AnalogKind(s, k).Shape, [this] { return AnalogModSignalTypeCB->GetItemIndex(); },
            [this, k](int* shape) {
                // The device call works on an unsigned value while the profile holds an int, so
                // the shape goes through a local and its answer is copied back.
                unsigned answer = unsigned(*shape);
                const bool taken = Taken(FDevice->SetAnalogModulationShape(k, &answer));
                *shape = int(answer);
                return taken;
            },
            [this](int shape) { AnalogModSignalTypeCB->SetItemIndex(shape); });
    }
    const int shape = field;
    // The limits are refreshed before the frequency is resent because the maximum may have moved:
    // going from noise to pulse lowers it from 1e7 to 1e6. For the pulse shape the chain is shape,
    // frequency, duty.
    ShowAnalogShapeLimits(field);
    if (shape != kAnalogNoiseShape) // noise has no frequency
        AnalogModFreqEValidate();   // which sends the duty of the pulse shape too
    ResetAppliedProfile();
}

void TMain::AnalogModFreqEValidate() {
    if (!AnalogDeviceReady(FDevice.get()) || !FInstrumentReady)
        return;
    SProfile& s = CurrentSettings;
    // The field addresses and the captured k are both taken before the exchange, so the value and
    // the kind it is sent for belong together.
    const SAnalogKindFields f = AnalogKind(s, s.AnalogModType);
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, *f.Freq, [this] { return AnalogModFreqE->GetValue(); },
            [this, k = s.AnalogModType](double* freq) {
                return Taken(FDevice->SetAnalogModulationFrequency(k, freq));
            },
            [this](double freq) { AnalogModFreqE->BlockedSetValue(freq, true); });
    }
    if (*f.Shape == kAnalogPulseShape)
        AnalogModDutyEValidate();
    ResetAppliedProfile();
}

void TMain::AnalogModDutyEValidate() {
    if (!AnalogDeviceReady(FDevice.get()) || !FInstrumentReady)
        return;
    SProfile& s = CurrentSettings;
    {
        CBusyScope busy(FBusyDepth);
        ExchangeSetting(
            FRestricted, *AnalogKind(s, s.AnalogModType).Duty, [this] { return AnalogModDutyE->GetValue(); },
            [this, k = s.AnalogModType](double* duty) {
                return Taken(FDevice->SetAnalogModulationDutyCycle(k, duty));
            },
            [this](double duty) { AnalogModDutyE->BlockedSetValue(duty, true); });
    }
    ResetAppliedProfile();
}

// Works through the panel's own handlers. The combo box is moved first because
// AnalogModTypeCBClick takes the kind from it, and the flag is cleared before that call so that
// the box is shown unticked for AnalogModEnaBClick to read. The loop ends at the first kind found
// on.
void TMain::AnalogModulationOff() {
    if (!AnalogDeviceReady(FDevice.get()))
        return;
    SProfile& s = CurrentSettings;
    for (int i = 0; i < 3; ++i) {
        bool* flag = AnalogKind(s, i).Enabled;
        if (!*flag)
            continue;
        AnalogModTypeCB->SetItemIndex(i);
        *flag = false;
        AnalogModTypeCBClick(); // shows kind i unticked and switches it off
        AnalogModEnaBClick();
        break;
    }
    ResetAppliedProfile();
}

// Sends the five settings of each of the three kinds, including kinds that are off, which is why
// the panel can later switch kinds without sending anything. The loop tests the link again before
// each kind, so a lost connection stops it at the next one.
void TMain::ApplyAnalogModulation() {
    if (!AnalogDeviceReady(FDevice.get()) || !FInstrumentReady)
        return;
    SProfile& s = CurrentSettings;
    {
        CBusyScope busy(FBusyDepth);
        // Each setting is noted as it goes: after a link failure part-way
        // the ones the instrument took stay and the rest go back.
        for (int k = 0; k < 3 && AnalogDeviceReady(FDevice.get()); ++k) {
            // Both forms are needed: the addresses hand values to the device, and the member
            // pointers tell ProfileSent which setting was sent.
            const SAnalogKindFields f = AnalogKind(s, k);
            const SAnalogKindMembers m = AnalogMembers(k);
            Taken(FDevice->SetAnalogModulationEnabled(k, f.Enabled));
            ProfileSent({m.Enabled});
            Taken(FDevice->SetAnalogModulationDepth(k, f.Depth));
            ProfileSent({m.Depth});
            unsigned shape = unsigned(*f.Shape);
            Taken(FDevice->SetAnalogModulationShape(k, &shape));
            ProfileSent({m.Shape});
            Taken(FDevice->SetAnalogModulationFrequency(k, f.Freq));
            ProfileSent({m.Freq});
            Taken(FDevice->SetAnalogModulationDutyCycle(k, f.Duty));
            ProfileSent({m.Duty});
        }
    }
    UpdateParamsView(prAnalogModulation);
    UpdateIndicatorImages();
}

// Can only switch on: it sends true, and the reply lands in a local that is dropped, so the
// profile is not touched.
void TMain::CommonModEnableActionExecute() {
    if (!AnalogDeviceReady(FDevice.get()))
        return;
    CBusyScope busy(FBusyDepth);
    bool on = true;
    Taken(FDevice->SetModulationEnabled(&on));
}
