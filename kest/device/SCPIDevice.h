#pragma once
// The generator driven by SCPI commands over one VISA raw-socket session.
// Every call comes from the GUI thread; the object has no lock.
#include "device/DeviceInterface.h"
#include "device/SCPIReply.h"
#include "visa/DynamicVisa.h"

#include <functional>
#include <limits>
#include <string>

// The number text every numeric setting is sent with: at most `decimals`
// decimals, trailing zeros dropped, always a decimal point.
std::string FormatSCPINumber(double value, unsigned decimals);

class CSCPIDevice : public CDeviceInterface {
public:
    CSCPIDevice();
    ~CSCPIDevice() override;
    // The failure text of a VISA library that could not be loaded.
    static QString MissingLibraryText();
    // Why the connection ended when the operator declined to go on after
    // an instrument error.
    static QString DeclinedAfterErrorText();
    // Why a connection failed: the instrument did not answer, or its reply
    // did not end within the time one reply may take.
    static QString NotAnsweringText();
    // What a reconnect returns when the signature query goes unanswered, and
    // when the instrument holds the signature of another connection.
    static QString NoResponseText();
    static QString SignatureFailedText();
    // Why a connection ended when the peer's reply was longer than any reply
    // the program asks for, or opened a block announced that long. peer: the
    // address the reply came from, said where no other text names it.
    static QString ReplyTooLongText(const QString& peer = QString());
    // The same without the connection's lead: what was refused, and from where.
    static QString ReplyTooLongReason(const QString& peer);
    // Why a connection ended when the peer's identity reply held a serial
    // number the session signature cannot carry; peer: the address asked.
    static QString IdentityRefusedText(const QString& peer);
    // Why a connection failed when nothing took it at the address, or when
    // the peer closed it: the connection's lead, then the system's reason
    // and the address asked.
    static QString RefusedText(const QString& peer);
    static QString ClosedByPeerText(const QString& peer);
    // The address as the operator's messages name it: host and port, or the
    // host alone where it names a VXI-11 device.
    static QString PeerName(const QString& host, int port);
    CSCPIDevice(const CSCPIDevice&) = delete;
    CSCPIDevice& operator=(const CSCPIDevice&) = delete;

    [[nodiscard]] QString Connect(QString host, int port, bool reconnect) override;
    [[nodiscard]] int Disconnect() override;
    void SetDisconnectHandler(DisconnectHandler handler) override;
    // While a handler is set, a wait for a reply is cut into short reads
    // (the time-outs stay as they are) and the handler runs between them:
    // the host keeps its windows alive there, and returns false when the
    // operator has given the exchange up. The session then ends at once,
    // and whatever is still asked fails without a question.
    using WaitHandler = std::function<bool()>;
    void SetWaitHandler(WaitHandler handler) { FOnWait = std::move(handler); }
    // A host that reads and sets more after the first Connect before it
    // calls the instrument connected says so before that Connect, and calls
    // EndFirstConnect once it is through. In between, a reply that does not
    // come, an error query not answered with an entry, or a number query or
    // a setting's read-back answered with no reply of its form, ends the
    // session as a protocol fault.
    void HoldFirstConnect() { FHoldFirstConnect = true; }
    void EndFirstConnect() { FHoldFirstConnect = FFirstConnect = false; }
    // The text a connection that failed in the session at hand ends with:
    // a reply over the cap, a peer that closed the connection, or else a
    // generator that does not answer.
    QString FailureText() const;
    // The session at hand ended on a reply over the cap.
    bool IsReplyTooLong() const { return FReplyTooLong; }
    // The session at hand ended on a reply the peer sent that no command
    // asked for: one over the cap, or one still coming when its time was over.
    bool IsReplyRefused() const { return FProtocolError; }
    void GetFrequencyLimits(double* min, double* max, double* points) override;
    void GetPowerLimits(double* min, double* max, double* points) override;
    void GetMaxListPoints(double* points) override;
    [[nodiscard]] int GetPulseLimits(double* periodMax, double* periodMin, double* widthMax,
                                     double* widthMin) override;
    void GetMaxAttenuation(int* attenuation) override;
    [[nodiscard]] int SetCWFrequencyAndPower(double* frequency, double power) override;
    [[nodiscard]] int SetSweepMode(int mode) override;
    [[nodiscard]] int SetTriggerSource(int source) override;
    [[nodiscard]] int SetListMode(int* mode) override;
    bool HasAttenuatorStrategy() override { return true; }
    [[nodiscard]] int SetFrequency(double* first, double* second, double* third) override;
    [[nodiscard]] int SetPower(double* first, double* second, double* third) override;
    [[nodiscard]] int SetRFOutput(bool* on) override;
    [[nodiscard]] int SetSweepSpacing(int spacing) override;
    [[nodiscard]] int GetCWFrequency(double* frequency) override;
    [[nodiscard]] int GetPowerLevel(double* level) override;
    [[nodiscard]] int SetAttenuator(int* attenuation) override;
    bool IsOutputActive() override { return FOutputActive; }
    bool IsFrequencyLocked() override { return FFrequencyLocked; }
    bool IsPowerLevelled() override { return FPowerLevelled; }
    bool IsError328Clear() override { return FNoError328; }
    bool IsDACNotOverloaded() override { return FDACNotOverloaded; }
    bool HasPulseModulation() override { return true; }
    bool IsSecureMode() override { return FSecure; }
    int GetDeviceType() override { return 0; }
    [[nodiscard]] int SetDwellTime(double* dwell) override;
    [[nodiscard]] int SetListFrequencies(std::vector<double> frequencies) override;
    [[nodiscard]] int SetListPowers(std::vector<double> powers) override;
    [[nodiscard]] int LoadList(const std::vector<double>& frequencies,
                               const std::vector<double>& powers) override;
    [[nodiscard]] int SetSyncOutPolarity(bool* negative, int output) override;
    [[nodiscard]] int SetSyncOutEnabled(bool* enabled, int output) override;
    [[nodiscard]] int SetSyncOutDuration(double* duration) override;
    [[nodiscard]] int SetSyncOutMode(unsigned* mode, int output) override;
    [[nodiscard]] int SetModulationEnabled(bool* on) override;
    [[nodiscard]] int SetAnalogModulationEnabled(int kind, bool* on) override;
    [[nodiscard]] int SetAnalogModulationDepth(int kind, double* value) override;
    [[nodiscard]] int SetAnalogModulationShape(int kind, unsigned* shape) override;
    [[nodiscard]] int SetAnalogModulationFrequency(int kind, double* frequency) override;
    [[nodiscard]] int SetAnalogModulationDutyCycle(int kind, double* dutyCycle) override;
    [[nodiscard]] int SetArbEnabled(bool* on) override;
    [[nodiscard]] int SetVectorModulationSource(int* source) override;
    [[nodiscard]] int SetArbTriggerSource(int* source) override;
    [[nodiscard]] int SetArbRunMode(int mode) override;
    [[nodiscard]] int SetArbSampleRate(double* rate) override;
    [[nodiscard]] int GetArbMaxSampleRate(double* rate) override;
    [[nodiscard]] int SetExtIQOutputEnabled(bool* on) override;
    [[nodiscard]] int SetExtIQOutputLevel(double* level) override;
    [[nodiscard]] int SetExtIQCommonOffset(double* offset) override;
    [[nodiscard]] int SetExtIQIOffset(double* offset) override;
    [[nodiscard]] int SetExtIQQOffset(double* offset) override;
    [[nodiscard]] int SetExtIQCrestFactor(double* crestFactor) override;
    [[nodiscard]] int UploadWaveform(SWaveFormFile file, bool* cancel) override;
    [[nodiscard]] int UploadSequence(QString definition) override;
    [[nodiscard]] int SelectWaveform(QString name) override;
    [[nodiscard]] int DeleteWaveform(QString name) override;
    [[nodiscard]] int DeleteAllWaveforms() override;
    [[nodiscard]] int GetWaveformCatalog(QString* catalog) override;
    [[nodiscard]] int SetDigitalModulationEnabled(bool* on) override;
    [[nodiscard]] int SetIQAdjustmentEnabled(bool* on) override;
    [[nodiscard]] int SetIQGainBalance(double* value) override;
    [[nodiscard]] int SetIQQuadratureSkew(double* value) override;
    [[nodiscard]] int SetIQSkew(double* value) override;
    [[nodiscard]] int SetIQIOffset(double* value) override;
    [[nodiscard]] int SetIQQOffset(double* value) override;
    [[nodiscard]] int SetIQDelay(double* value) override;
    [[nodiscard]] int SetIQPolarity(bool* inverted) override;
    [[nodiscard]] int SetBasebandFrequencyOffset(double* offset) override;
    [[nodiscard]] int SetNoiseEnabled(bool* on) override;
    [[nodiscard]] int SetNoiseCarrierToNoise(double* ratio) override;
    [[nodiscard]] int CalibrateIQ() override;
    [[nodiscard]] int SetALCMode(int mode) override;
    [[nodiscard]] int SetALCOptimization(int mode) override;
    [[nodiscard]] int SetALCBandwidth(int* bandwidth) override;
    [[nodiscard]] int SearchPowerOnce() override;
    [[nodiscard]] int Trigger() override;
    [[nodiscard]] int StartContinuous() override;
    [[nodiscard]] int Abort() override;
    [[nodiscard]] int Initiate() override;
    int Reserved1() override;
    [[nodiscard]] int TriggerImmediate() override;
    [[nodiscard]] int SetAttenuatorStrategy(int* strategy) override;
    [[nodiscard]] int SetTriggerSlope(bool* negative) override;
    [[nodiscard]] int SetReferenceSource(bool* external) override;
    [[nodiscard]] int SetExternalReferenceFrequency(double* frequency) override;
    [[nodiscard]] int SetOvenTune(int* value) override;
    [[nodiscard]] int SetPhaseAdjust(int* value) override;
    [[nodiscard]] int SetPowerControl(bool* external) override;
    int GetSerialNumber(QString* text) override;
    int GetModel(QString* text) override;
    [[nodiscard]] int PollStatus(std::vector<SSCPIError>* errors) override;
    bool GetRFOutputState() override;
    bool IsConnected() override { return FConnected; }
    bool IsConnectionLost() override { return FConnectionLost; }
    bool IsSignatureFailed() override { return FSignatureFailed; }
    [[nodiscard]] int DisablePulseModulation() override;
    // The pulse mode this object last set in the instrument (0 off, 1
    // periodic, 2 train, 3 external): what the instrument plays.
    int PulseModeSet() const { return FPulseMode; }
    // The sweep mode the instrument was last found to hold (0 fixed, 1
    // frequency, 2 power, 3 both, 4 list): a mode it refused is not it.
    int SweepModeSet() const { return FSweepMode; }
    // How many exchanges the link failed (a line not written, a reply that
    // did not come or broke the protocol) since this object was made; a
    // refusal the instrument answered is none. A setting sent while it grew
    // may not have reached the instrument.
    unsigned LinkFailures() const { return FLinkFailures; }
    // The sync generator's period the last SetSyncGenerator got the
    // instrument to take, NaN when it took none: the period goes out before
    // the width, so a call the link ended at the width has set it.
    double SyncPeriodSet() const { return FSyncPeriodSet; }
    // The fixed frequency and level the instrument last answered on this
    // object (NaN before any, or when a send left the level unknown): what
    // it holds while no later send of them got through.
    double FixedFrequencyHeld() const { return FFixedFrequencyHeld; }
    double FixedLevelHeld() const { return FFixedLevelHeld; }
    [[nodiscard]] int SetPeriodicPulse(double* width, double* period, double* ratio) override;
    [[nodiscard]] int SetPulseTrain(const std::vector<SPulse>& pulses, double period) override;
    [[nodiscard]] int SetExternalPulseModulation(int mode) override;
    [[nodiscard]] int SetInternalPulsePolarity(bool normal) override;
    [[nodiscard]] int SetExternalPulsePolarity(bool normal) override;
    [[nodiscard]] int SetSyncGenerator(double* width, double* period) override;
    int Reserved2() override { return 0; }
    int Reserved3() override { return 0; }

protected:
    // The decimals a frequency, an ARB sample rate and a pulse duration are
    // sent with.
    static constexpr unsigned kFrequencyDecimals = 2;
    static constexpr unsigned kArbRateDecimals = 2;
    static constexpr unsigned kPulseDecimals = 12;
    // Binds the VISA library of that (Windows-style) name; the program's
    // own constructor names the library it ships.
    explicit CSCPIDevice(const wchar_t* library);
    // Transport.
    [[nodiscard]] int WriteCommand(const std::string& command);
    // A reply longer than the command layer ever asks for ends the session
    // (FConnectionLost and FProtocolError set, reply empty): -1.
    // So does a reply still coming when the time one reply may take is over.
    // oneReadTime: the reply may take one read's time, not three.
    [[nodiscard]] int ReadResponse(std::string& reply, bool oneReadTime = false);
    [[nodiscard]] bool ReplyOverCap(std::string& reply);
    // Ends the session for a reply that broke the protocol: -1.
    int EndReply(std::string& reply);
    // A reply that did not come (time-out or lost link): -1, and the session
    // ends as for a protocol fault while a first connect is under way.
    int UnansweredReply(std::string& reply);
    // Ends the session of an exchange the host gave up while waiting: -1.
    int AbandonExchange();
    // A pulse form whose switch-on the generator answered off: none plays, -1.
    int PulsesRefused();
    // A train not taken whole after its pulses went off (a list or its
    // source refused): the form held before plays again, a train held
    // excepted, which is left off and no longer counted as the form set. -1.
    int TrainNotTaken();
    // True once the program ends and the time of its closing exchanges is
    // over (EndingDeadline): the session then ends as given up, once.
    [[nodiscard]] bool EndingTimeOver();
    // Opens FSession on the resource. While a wait handler is set the open
    // runs on a thread of its own and the handler between short waits; an
    // open the host gives up leaves FSession 0 and FAbandoned set.
    [[nodiscard]] ViStatus OpenSession(const std::string& resource, ViUInt32 timeout);
    [[nodiscard]] int SetAndVerify(const std::string& root, std::string& value);
    [[nodiscard]] int Query(const std::string& root, std::string& reply, bool oneReadTime = false);
    [[nodiscard]] int QueryNumber(const std::string& root, double* number, const char* unit, int mode,
                                  scpi::ENumberRange range = scpi::ENumberRange::Any, int decimals = -1);
    // The number a reply to a number query gives (parsed with the unit), NaN
    // when it gives none or one outside the range; until a first connect is
    // through only a number in full is one, and a reply that gives none is
    // taken as below. A limit above zero that goes back to the instrument
    // with `decimals` decimals must not go as 0.
    [[nodiscard]] double ReplyNumber(const std::string& reply, const char* unit,
                                     scpi::ENumberRange range = scpi::ENumberRange::Any, int decimals = -1);
    // During a first connect, after a query answered with no number it can
    // take (garbage, one beyond any double, a limit out of its range): an
    // instrument that does not know the query has an entry naming an error
    // in its queue, kept for the status poll. Anything else (no error, no
    // entry, nothing) ends the session as a protocol fault.
    void TakeRefusalOfNumber();
    [[nodiscard]] bool HasPendingError();
    // After a failed exchange: takes the entry the failure queued off the
    // instrument's queue. What it says is not used, the failure being known.
    void TakeFailureEntry();
    [[nodiscard]] int ReadErrorQueue();
    // Reads the whole error queue into entries (appended); -1 when the count
    // or an entry cannot be read.
    [[nodiscard]] int ReadErrorEntries(std::vector<SSCPIError>& entries);
    // A command the instrument may refuse only through its error queue (no
    // reply tells): entries queued before it belong to earlier commands and
    // are set aside for the status poll, so that whatever the queue holds
    // after the command is its own.
    void SetAsideQueuedErrors();
    // True when the instrument queued an error for the command just sent.
    // Its entries are written to the log with the command and kept for the
    // status poll, which reacts to them as to any other.
    [[nodiscard]] bool InstrumentRefused(const std::string& command);
    // After the completion poll of an upload: true when the instrument
    // refused what was stored, or left the question unanswered (silent, or
    // on a connection already closed). The link has then failed with the
    // upload's fate unknown: it has failed, and is told so at once rather
    // than by the status poll's lost link long after.
    [[nodiscard]] bool StoreRefusedOrUnanswered(const std::string& command);
    // The completion poll of an upload and the check above: empty when the
    // data are stored, else why not, in the operator's words.
    [[nodiscard]] QString CompletionCheck(const std::string& command);
    [[nodiscard]] int WriteBinaryBlock(const std::string& command, const char* data, int length,
                                       bool* cancel);
    [[nodiscard]] int SetTimeout(unsigned ms);
    // A time-out the session does not take leaves the one it had; the read
    // or write that follows tells the link's state by its own status.
    void SetTimeoutOrKeep(unsigned ms);

    // Connection.
    // detail, when given, follows the message on lines of its own (what
    // failed and why), before the question.
    void ShowDeviceError(const QString& message, const QString& detail = QString());
    void Reconnect();
    // 0; -1 when the identity query fails; kIdentityRefused when the reply
    // came but its serial number is refused.
    [[nodiscard]] int ReadIdentity();
    static constexpr int kIdentityRefused = -2;
    static void MakeSignature(std::string& signature, const std::string& serialNumber);
    [[nodiscard]] int WriteSignature(const std::string& signature);
    [[nodiscard]] int ReadSignature(std::string& signature);
    [[nodiscard]] int WriteOutputState(bool on);

    // Setting-sequence helpers shared by the settings groups.
    [[nodiscard]] bool PauseSweep(bool* paused);
    void ResumeSweep(bool paused);
    // Sends the number and reads it back: the value the instrument took, or
    // NaN (FLastResult -1) when the exchange failed or the reply is no number.
    [[nodiscard]] double ExchangeNumber(const std::string& root, double value, unsigned decimals,
                                        const char* unit);
    [[nodiscard]] int SetNumber(const char* root, double* value, unsigned decimals, const char* unit,
                                const char* message, bool pause = false);
    [[nodiscard]] int SetKeyword(const std::string& root, const char* keyword, std::string& reply,
                                 const char* message, bool pause = false);
    [[nodiscard]] int SetOnOff(const char* root, bool* on, const char* message);
    // setAside false: the queue is known empty and is not read first.
    [[nodiscard]] int SetList(const char* command, const std::vector<double>& values, unsigned decimals,
                              const char* message, bool setAside = true);
    [[nodiscard]] int SetPowerList(const std::vector<double>& powers, bool setAside);
    [[nodiscard]] int WriteOrReport(const std::string& command, const char* message);
    // A memory command the instrument refuses only through its error queue
    // (a name its memory does not hold): a failed write or a refusal is
    // reported with message; -1 then, else 0.
    // setAside false: the queue is known empty (the check of the command
    // before left it so) and is not read first.
    [[nodiscard]] int WriteMemoryCommand(const std::string& command, const char* message,
                                         bool setAside = true);
    // A setting the instrument is not asked back about, which it refuses
    // only through its error queue (a value out of its range): a failed
    // write or a refusal is reported with message; -1 then, else the byte
    // count written. setAside as for a memory command.
    [[nodiscard]] int WriteRefusable(const std::string& command, const char* message, bool setAside = true);
    int Report(const char* message);
    // A request refused before anything was sent: an error box without a
    // question, since the link is sound and reconnecting would only disturb
    // the instrument. detail, when given, follows the message on lines of its
    // own: what was refused and why.
    int RefuseLocally(const char* message, const QString& detail = QString());
    // A name that cannot go into a quoted memory name, refused locally: the
    // file (shown as given) and why.
    int RefuseUnsafeName(const char* message, const QString& shown, const QString& name);
    [[nodiscard]] int SetSyncOutKeyword(int output, const char* root0, const char* root1, const char* keyword,
                                        std::string& reply, const char* message0, const char* message1);
    [[nodiscard]] int CompletionPoll();
    static std::string AnalogModulationRoot(int kind);
    static std::string MemoryName(const QString& name);
    static long long RoundToInteger(double value);

    bool FConnected = false;
    bool FConnectionLost = false;
    // The session was ended for a reply that broke the protocol; cleared by
    // the next connection.
    bool FProtocolError = false;
    // That reply was over the byte cap (not merely late).
    bool FReplyTooLong = false;
    // The host gave an exchange or the open up while waiting (FOnWait);
    // cleared by the next connection.
    bool FAbandoned = false;
    // The last reply asked for did not come within its time: the link has
    // gone silent, and nothing more is asked to learn why the exchange
    // failed. Cleared by the next command or read.
    bool FReplyMissed = false;
    // The peer closed the connection under an exchange (the library's
    // connection-lost status); cleared by the next connection.
    bool FPeerClosed = false;
    bool FSignatureFailed = false;
    // Asked for by HoldFirstConnect; under way from the end of that first
    // Connect to EndFirstConnect.
    bool FHoldFirstConnect = false;
    bool FFirstConnect = false;
    bool FRFOn = false;
    bool FModeChanged = true;
    bool FSecure = false;
    bool FArbOn = false;
    bool FFrequencyLocked = false;
    bool FPowerLevelled = false;
    bool FNoError328 = false;
    bool FDACNotOverloaded = false;
    bool FOutputActive = false;
    bool FSweepRunning = false;
    int FLastResult = 0;
    unsigned FLinkFailures = 0;
    // Exchanges the transport broke off (a line it did not take whole, a
    // reply it failed to read other than by waiting): the connection broke,
    // and one the library may have made again behind it knows nothing of them.
    unsigned FTransportBreaks = 0;
    double FSyncPeriodSet = std::numeric_limits<double>::quiet_NaN();
    double FFixedFrequencyHeld = std::numeric_limits<double>::quiet_NaN();
    double FFixedLevelHeld = std::numeric_limits<double>::quiet_NaN();
    double FFreqMin = 1e7;
    double FFreqMax = 2e10;
    double FSweepPointsMax = 5001;
    double FPowerMin = -200;
    double FPowerMax = 35;
    double FListPointsMax = kDefaultMaxListPoints;
    double FAttenuationMax = 0;
    int FSweepMode = 0;
    int FPulseMode = 0;
    QString FSerialNumber;
    QString FModel;
    QString FHost = QStringLiteral("localhost");
    int FPort = 8888;
    std::string FSignature = "0";
    std::vector<SSCPIError> FErrors;
    std::vector<SSCPIError> FSetAsideErrors; // handed out by the next status poll
    DisconnectHandler FOnDisconnect;
    WaitHandler FOnWait;
    DynamicVisa FVisa;
    ViSession FResourceManager = 0;
    ViSession FSession = 0;
};
