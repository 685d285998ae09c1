/*
 * Declares the operations of a signal generator as pure virtual calls, so that callers depend on
 * no transport or command language. A caller connects first, then applies settings, uploads
 * waveforms and polls the status; CSCPIDevice carries this out over a VISA session. Most
 * operations return an int status marked nodiscard, because a setting can fail while the program
 * goes on. A pointer argument is usually both request and answer, so the caller should go on with
 * the value found there after the call.
 */
#pragma once
// The abstract instrument. The rest of the control program reaches the
// generator only through it and deletes the instrument object through it.
// The order of the operations is fixed; values the instrument may change are
// passed by pointer and come back as the instrument took them.
#include "device/DeviceRecords.h"
#include "device/WaveFormFile.h"

#include <QString>
#include <functional>
#include <vector>

// A new operation also needs an override in CSCPIDevice, or that class becomes abstract and can no
// longer be created.
class CDeviceInterface {
public:
    using DisconnectHandler = std::function<void(bool)>;

    // Virtual, so that deleting through this type also runs the destructor of the concrete
    // instrument.
    virtual ~CDeviceInterface() = default;

    // The result is a text for the operator, not a status code: a reconnect that finds another
    // connection's signature in the instrument, for example, returns the text saying so.
    [[nodiscard]] virtual QString Connect(QString host, int port, bool reconnect) = 0;
    [[nodiscard]] virtual int Disconnect() = 0;
    virtual void SetDisconnectHandler(DisconnectHandler handler) = 0;
    // The void limit getters cannot report a failure to the caller.
    virtual void GetFrequencyLimits(double* min, double* max, double* points) = 0;
    virtual void GetPowerLimits(double* min, double* max, double* points) = 0;
    virtual void GetMaxListPoints(double* points) = 0;
    // The maximum comes before the minimum here, unlike in the frequency and power getters. All
    // four arguments are double*, so swapped ones still compile.
    [[nodiscard]] virtual int GetPulseLimits(double* periodMax, double* periodMin, double* widthMax,
                                             double* widthMin) = 0;
    virtual void GetMaxAttenuation(int* attenuation) = 0;
    // Only the frequency can come back as taken; the power goes in by value.
    [[nodiscard]] virtual int SetCWFrequencyAndPower(double* frequency, double power) = 0;
    // CSCPIDevice counts the modes as 0 fixed, 1 frequency, 2 power, 3 both and 4 list. A refused
    // mode cannot come back through the argument; its SweepModeSet() tells which one is held.
    [[nodiscard]] virtual int SetSweepMode(int mode) = 0;
    [[nodiscard]] virtual int SetTriggerSource(int source) = 0;
    [[nodiscard]] virtual int SetListMode(int* mode) = 0;
    virtual bool HasAttenuatorStrategy() = 0;
    [[nodiscard]] virtual int SetFrequency(double* first, double* second, double* third) = 0;
    [[nodiscard]] virtual int SetPower(double* first, double* second, double* third) = 0;
    [[nodiscard]] virtual int SetRFOutput(bool* on) = 0;
    [[nodiscard]] virtual int SetSweepSpacing(int spacing) = 0;
    [[nodiscard]] virtual int GetCWFrequency(double* frequency) = 0;
    [[nodiscard]] virtual int GetPowerLevel(double* level) = 0;
    [[nodiscard]] virtual int SetAttenuator(int* attenuation) = 0;
    // In CSCPIDevice these five flags return stored fields and send nothing. They start false, and
    // true is the good state for the lock, level, error 328 and DAC flags.
    virtual bool IsOutputActive() = 0;
    virtual bool IsFrequencyLocked() = 0;
    virtual bool IsPowerLevelled() = 0;
    virtual bool IsError328Clear() = 0;
    virtual bool IsDACNotOverloaded() = 0;
    virtual bool HasPulseModulation() = 0;
    virtual bool IsSecureMode() = 0;
    [[nodiscard]] virtual int GetDeviceType() = 0;
    [[nodiscard]] virtual int SetDwellTime(double* dwell) = 0;
    [[nodiscard]] virtual int SetListFrequencies(std::vector<double> frequencies) = 0;
    [[nodiscard]] virtual int SetListPowers(std::vector<double> powers) = 0;
    [[nodiscard]] virtual int LoadList(const std::vector<double>& frequencies,
                                       const std::vector<double>& powers) = 0;
    // The output number selects which sync output is meant; the duration below takes none.
    [[nodiscard]] virtual int SetSyncOutPolarity(bool* negative, int output) = 0;
    [[nodiscard]] virtual int SetSyncOutEnabled(bool* enabled, int output) = 0;
    [[nodiscard]] virtual int SetSyncOutDuration(double* duration) = 0;
    [[nodiscard]] virtual int SetSyncOutMode(unsigned* mode, int output) = 0;
    [[nodiscard]] virtual int SetModulationEnabled(bool* on) = 0;
    // The kind selects the modulation being set, so the calls that configure one modulation must
    // all pass the same kind.
    [[nodiscard]] virtual int SetAnalogModulationEnabled(int kind, bool* on) = 0;
    [[nodiscard]] virtual int SetAnalogModulationDepth(int kind, double* value) = 0;
    [[nodiscard]] virtual int SetAnalogModulationShape(int kind, unsigned* shape) = 0;
    [[nodiscard]] virtual int SetAnalogModulationFrequency(int kind, double* frequency) = 0;
    [[nodiscard]] virtual int SetAnalogModulationDutyCycle(int kind, double* dutyCycle) = 0;
    [[nodiscard]] virtual int SetArbEnabled(bool* on) = 0;
    [[nodiscard]] virtual int SetVectorModulationSource(int* source) = 0;
    [[nodiscard]] virtual int SetArbTriggerSource(int* source) = 0;
    [[nodiscard]] virtual int SetArbRunMode(int mode) = 0;
    [[nodiscard]] virtual int SetArbSampleRate(double* rate) = 0;
    [[nodiscard]] virtual int GetArbMaxSampleRate(double* rate) = 0;
    [[nodiscard]] virtual int SetExtIQOutputEnabled(bool* on) = 0;
    [[nodiscard]] virtual int SetExtIQOutputLevel(double* level) = 0;
    [[nodiscard]] virtual int SetExtIQCommonOffset(double* offset) = 0;
    [[nodiscard]] virtual int SetExtIQIOffset(double* offset) = 0;
    [[nodiscard]] virtual int SetExtIQQOffset(double* offset) = 0;
    [[nodiscard]] virtual int SetExtIQCrestFactor(double* crestFactor) = 0;
    // The cancel flag is passed by pointer so that it can change while the upload runs and pending
    // events are processed. It must stay alive until the call returns.
    [[nodiscard]] virtual int UploadWaveform(SWaveFormFile file, bool* cancel) = 0;
    [[nodiscard]] virtual int UploadSequence(QString definition) = 0;
    [[nodiscard]] virtual int SelectWaveform(QString name) = 0;
    // The instrument refuses a name its memory does not hold only through its error queue, so a
    // successful write alone does not prove the deletion.
    [[nodiscard]] virtual int DeleteWaveform(QString name) = 0;
    [[nodiscard]] virtual int DeleteAllWaveforms() = 0;
    [[nodiscard]] virtual int GetWaveformCatalog(QString* catalog) = 0;
    [[nodiscard]] virtual int SetDigitalModulationEnabled(bool* on) = 0;
    [[nodiscard]] virtual int SetIQAdjustmentEnabled(bool* on) = 0;
    [[nodiscard]] virtual int SetIQGainBalance(double* value) = 0;
    [[nodiscard]] virtual int SetIQQuadratureSkew(double* value) = 0;
    [[nodiscard]] virtual int SetIQSkew(double* value) = 0;
    [[nodiscard]] virtual int SetIQIOffset(double* value) = 0;
    [[nodiscard]] virtual int SetIQQOffset(double* value) = 0;
    [[nodiscard]] virtual int SetIQDelay(double* value) = 0;
    [[nodiscard]] virtual int SetIQPolarity(bool* inverted) = 0;
    [[nodiscard]] virtual int SetBasebandFrequencyOffset(double* offset) = 0;
    [[nodiscard]] virtual int SetNoiseEnabled(bool* on) = 0;
    [[nodiscard]] virtual int SetNoiseCarrierToNoise(double* ratio) = 0;
    [[nodiscard]] virtual int CalibrateIQ() = 0;
    [[nodiscard]] virtual int SetALCMode(int mode) = 0;
    [[nodiscard]] virtual int SetALCOptimization(int mode) = 0;
    [[nodiscard]] virtual int SetALCBandwidth(int* bandwidth) = 0;
    [[nodiscard]] virtual int SearchPowerOnce() = 0;
    [[nodiscard]] virtual int Trigger() = 0;
    [[nodiscard]] virtual int StartContinuous() = 0;
    [[nodiscard]] virtual int Abort() = 0;
    [[nodiscard]] virtual int Initiate() = 0;
    // Still pure virtual, so an implementation must define it even with nothing to do.
    virtual int Reserved1() = 0;
    [[nodiscard]] virtual int TriggerImmediate() = 0;
    [[nodiscard]] virtual int SetAttenuatorStrategy(int* strategy) = 0;
    [[nodiscard]] virtual int SetTriggerSlope(bool* negative) = 0;
    [[nodiscard]] virtual int SetReferenceSource(bool* external) = 0;
    [[nodiscard]] virtual int SetExternalReferenceFrequency(double* frequency) = 0;
    [[nodiscard]] virtual int SetOvenTune(int* value) = 0;
    [[nodiscard]] virtual int SetPhaseAdjust(int* value) = 0;
    [[nodiscard]] virtual int SetPowerControl(bool* external) = 0;
    virtual int GetSerialNumber(QString* text) = 0;
    virtual int GetModel(QString* text) = 0;
    // Besides new entries, this hands out errors that CSCPIDevice set aside while checking earlier
    // commands, so an entry may belong to a command sent well before the poll.
    [[nodiscard]] virtual int PollStatus(std::vector<SSCPIError>* errors) = 0;
    virtual bool GetRFOutputState() = 0;
    virtual bool IsConnected() = 0;
    virtual bool IsConnectionLost() = 0;
    virtual bool IsSignatureFailed() = 0;
    [[nodiscard]] virtual int DisablePulseModulation() = 0;
    [[nodiscard]] virtual int SetPeriodicPulse(double* width, double* period, double* ratio) = 0;
    // The pulses are const, so no adjusted values come back. If CSCPIDevice fails to get the train
    // taken, the pulse form held before plays again, except that a previous train stays off.
    [[nodiscard]] virtual int SetPulseTrain(const std::vector<SPulse>& pulses, double period) = 0;
    [[nodiscard]] virtual int SetExternalPulseModulation(int mode) = 0;
    // True means normal polarity here, whereas the sync output polarity, trigger slope and IQ
    // polarity calls use true for negative or inverted.
    [[nodiscard]] virtual int SetInternalPulsePolarity(bool normal) = 0;
    [[nodiscard]] virtual int SetExternalPulsePolarity(bool normal) = 0;
    // CSCPIDevice sends the period before the width, so a call that fails at the width may already
    // have changed the period.
    [[nodiscard]] virtual int SetSyncGenerator(double* width, double* period) = 0;
    virtual int Reserved2() = 0;
    virtual int Reserved3() = 0;
};
