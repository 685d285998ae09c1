#pragma once
// TMain: the main window of the control program. Its members are defined
// over the sources of kest/main, one concern each, named MainXxx.cpp after
// what they hold; docs/ARCHITECTURE.md keeps the map of them.
#include "device/DeviceRecords.h"
#include "device/WaveFormFile.h"
#include "entry/KeypadEntryGroup.h"
#include "list/ListValueRange.h"
#include "profiles/Profile.h"
#include "settings/ProgramSettings.h"
#include "waveforms/FileMonitor.h"
#include "waveforms/WaveCatalogue.h"
#include "theme/KelStyleManager.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CHelpManager;
class CSCPIDevice;
class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QProgressBar;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidgetItem;
class TImageList;
class TKelAppStyler;
class TKelButton;
class TKelCheckBox;
class TKelComboBox;
class TKelComponentBase;
class TKelControlContainer;
class TKelControlPanel;
class TKelFormStyler;
class TKelGroupBox;
class TKelIndicator;
class TKelLabel;
class TKelListView;
class TKelMainMenu;
class TKelMenuStyler;
class TKelNumEdit;
class TKelPopupMenu;
class TKelShader;
class TKelSplitter;
class TKelToolBar;
class TKelToolBarStyler;
class TPageButtonColumn;
class TFormConnect;
class TNotifierFormContainer;
class CWaveFormFileMonitor;
class CProcessEndWatch;
class TCatLoadPrgsForm;
class TListEditorForm;
class TProfCommentForm;
class TPassForm;
class TChangePassForm;
class TSettingForm;
class TPacketParamsForm;

// Window messages of the main window (custom events with these numbers).
constexpr int WM_UPLOAD_NEXT = 1625;

// Number editor ids: positions in TMain::FNumEdits.
enum ENumEditId : int {
    neFreqStart = 0,
    neFreqStop,
    neFreqCenter,
    neFreqSpan,
    neFreqPoints,
    nePowStart,
    nePowStop,
    nePowCenter,
    nePowSpan,
    nePowPoints,
    neDwell,
    neSyncTime,
    nePhaseDelay,
    neTauSingle,
    nePeriodSingle,
    neQSingle,
    nePeriodPacket,
    neSyncGenHiLevel,
    neSyncGenPeriod,
    neRGTune,
    neCount
};

// Rows of the parameter overview, in the order shown: prPoints to
// prALCBandwidth in its first list, the rest in the second.
enum EParamsRow : int {
    prPoints = 0,       // points of the sweep
    prFreqStep,         // frequency step
    prPowStep,          // power step
    prRunMode,          // the moment a sweep starts
    prDwell,            // dwell time
    prAttenuator,       // attenuator value
    prPowerLimit,       // power limit
    prALCMode,          // levelling mode
    prALCBandwidth,     // levelling bandwidth
    prSyncOut,          // sync output
    prSyncInInverted,   // sync input inverted
    prSyncOutInverted,  // sync output inverted
    prSyncTime,         // sync signal duration
    prExtReference,     // external reference oscillator
    prExtReferenceFreq, // its frequency
    prPulseModulation,
    prAnalogModulation,
    prVectorModulation,
    prCount
};

// The text of item `index` of a list; empty for an index outside it.
QString GetStringsItem(const QStringList& list, int index);

// A number with its digit groups, for the texts of the window that group
// them (the overview's frequency step, the free waveform memory): the value
// labels leave a space between their groups, so these group by a
// (non-breaking) space as well, whatever the locale's separator.
QString WindowGroupedNumber(double value);
QString WindowGroupedNumber(const QString& number, bool dropZeros);

class TMain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs the start-up steps; the arguments are the
    // program's command line (argument 0 the program).
    explicit TMain(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TMain() override;

    // ---- Shell (MainShell.cpp) ----
    void FormCreate(const QStringList& arguments);
    void FormShow();
    void FirstActivateTimerTimer();
    void ShowPulsePanel(bool show);
    void ExitActionExecute();
    // Ends the message loop (the application's quit).
    virtual void TerminateApplication();
    void SetCompactViewItemClick();
    void SetFullViewItemClick();
    // The toolbar and the status bar at the compact view's width, or back.
    void ShowCompactBars(bool compact);
    void HelpActionExecute();
    void ParamPanelBaseResize();
    void FreqIndPanelResize();
    void PowIndPanelResize();
    void CatListSplitterMoving(int& newSize, bool& accept);
    // Places the catalogue, the bar and the sequence in CatalogSheetBase: the
    // sequence keeps the height the bar gave it, the catalogue takes the rest.
    void LayOutCatalogueSheet();
    void ListLVKeyDown(int& key, Qt::KeyboardModifiers shift);
    void FileListSheetShow(QWidget* sender);
    // Width of the window's sizing frame (0 without a window manager).
    int FrameWidth() const;

    // ---- Connection, status poll, watchdog (MainConnection.cpp, MainWatchdog.cpp) ----
    void ConnectActionExecute();
    void DisconnectActionExecute();
    void ShowConnectForm();
    void OnConnectAddress(const QString& address);
    // Connects (reconnect false) or reconnects; *error stays empty on success.
    void ConnectDevice(const QString& host, QString* error, bool reconnect, int port);
    // Ends the connection; also the instrument object's disconnect closure.
    void DisconnectDevice();
    void Timer1Timer();
    int CheckDeviceState();
    // True while the tick must not run: the watchdog itself, an instrument
    // exchange, a message box (it may belong to an exchange) or an upload is
    // under way. Under a modal form the tick runs.
    bool StatusTickBlocked() const;
    // The watchdog's boxes that had to wait for a modal window to close.
    void ShowDeferredWatchdogBoxes();
    // Tells in the status bar that an error entry switched the output off.
    void ShowRFOffByError(const SSCPIError& entry);
    // The instrument answered the RF switch with the state it had: told in
    // the status bar with the errors it queued for it, which are then taken
    // (the watchdog would switch again for them). Within the watchdog the
    // entry at hand is named by it.
    void TellRFSwitchRefused(bool wanted);
    // A message with the time in the status bar's message panel (whole in
    // its tip) and in the log.
    void ShowStatusMessage(const QString& message);
    // The result of a device call: true when it was taken. A failed call has
    // been told by the command layer where it tells anything; the profile
    // being applied is then not held whole.
    bool Taken(int result);
    // The instrument object's disconnect closure: the operator declined to
    // go on after an instrument error, so the connection ends and the
    // status bar says why.
    void DisconnectAfterDeviceError();
    void DeferWatchdogBox(bool& pending);
    // The Retry/Cancel question after the link was given up; -1 when it stays down.
    int AskToRestoreLink();

    // ---- Carrier: frequency, power, attenuator, dwell, the list sent (MainCarrier.cpp) ----
    void ApplyFrequency(bool cw);
    void ApplyPower(bool cw);
    double ClampToPowerLimit(double value) const;
    void ApplyCombinedSweep();
    void SendListToDevice(bool quiet);
    void FullRangeBClick(QObject* sender);
    void AllowLimitPowerCBClick();
    void LinLogRGClick();
    void PwrAttenuatorCBChange();
    void ApplyDwell();
    // ---- Operating mode, trigger, RF output, manual steps (MainControl.cpp) ----
    void ModeCBSelect();
    void ApplyOperatingMode();
    void SendSweepMode();
    void SendModeValues();
    void TriggerModeCBSelect();
    void ApplyTriggerSource();
    void RunModeCBChange();
    void ApplyRunMode();
    void EnableRFActionExecute();
    // Sends an explicit RF off, whatever the window believes the output is.
    void SwitchRFOutputOff();
    void UpdateRFActionImages();
    void ReadBackStepValues();
    void HandModeStepActionExecute();
    void AdvanceStepPosition();
    void ResetStepPosition();
    void SetStepProgressMax(int points);
    // ---- Instrument limits (MainLimits.cpp) ----
    void ReadFrequencyLimits();
    void ReadPowerLimits();
    void ReadMaxListPoints();
    void FillAttenuatorList();
    void UpdateListEditorLimits();
    // The frequencies and powers the list-segment dialog takes.
    SListValueRange ListSegmentRange() const;
    // ---- List page (MainList.cpp) ----
    bool BuildListPoints();
    void SendListSweep(bool quiet);
    void UpdateListPointsLabel();
    void ListWarnTimerTimer(QObject* sender);
    void ClearList();
    // Table actions (MainListTable.cpp) and list files (MainListFiles.cpp).
    void SetListRow(int row, const SListPoint& segment);
    void ListLVSelectItem(QTreeWidgetItem* item, bool selected);
    void InstallListHandlers();
    void NewListActionExecute(QObject* sender);
    void AddLineActionExecute(QObject* sender);
    void EditLineActionExecute(QObject* sender);
    void DeleteLineActionExecute(QObject* sender);
    void UpLineActionExecute(QObject* sender);
    void DownLineActionExecute(QObject* sender);
    void SelAllActionExecute(QObject* sender);
    void DeselAllActionExecute(QObject* sender);
    void ListLVItemChecked(QTreeWidgetItem* item);
    void ListLVDblClick();
    void OpenListActionExecute(QObject* sender);
    void SaveListActionExecute(QObject* sender);
    // The save dialog's default suffix for its chosen filter (1 SRF).
    static QString ListSaveDialogTypeChange(int filterIndex);
    bool ConfirmListDiscard();
    void MoveListRow(int from, int to);
    void TickAllListRows(bool ticked);
    // Made at its first use, with the limits in force then.
    TListEditorForm* ListEditorForm = nullptr;
    TListEditorForm* TheListEditorForm();
    QAction *SelAllAction = nullptr, *DeselAllAction = nullptr;

    // ---- Settings mirror and editors (MainEditors.cpp) ----
    // Writes value into editor id and its settings field (not while the
    // panels are refreshed); quiet holds the group recomputation back,
    // forced shows the value also in a disabled editor, the sender is never
    // written. The editor's own events never fire.
    void SetEditValue(unsigned id, bool quiet, bool forced, QObject* sender, double value);
    void MarkNumEditsAccepted(bool accepted);
    void Validate(QObject* sender);
    void Change(QObject* sender);
    void InternalOnChange(QObject* sender);
    void RememberEditValues();
    // Takes the start, stop, centre and span the sweep editors of a group
    // now show (from neFreqStart or nePowStart) as its last accepted ones:
    // the first entry after a switch to the sweep keeps the span shown.
    void RememberShownRange(unsigned first);
    // Takes what follows the frequency or power group (from neFreqStart or
    // nePowStart) beside its editors: the settings kept for the disconnect,
    // the last accepted values, the single-point state. The function given
    // back puts it back.
    std::function<void()> KeepGroupState(unsigned first);

    // ---- Panel refresh, icons, overview (MainRefresh.cpp, MainIndicators.cpp, MainOverview.cpp) ----
    void UpdateAllPanels(bool usable);
    // The panels of the settings (not the profile, list and catalogue
    // panels) redrawn from the current settings.
    void UpdateSettingPanels();
    void UpdateControlPanel();
    void UpdateFrequencyPanel();
    void UpdatePowerPanel();
    void UpdateSyncPanel();
    void UpdateReferencePanel();
    void UpdateVectorPanel();
    void UpdateIQPanel();
    void UpdateALCPanel();
    void UpdateAnalogPanel();
    void UpdatePulsePanel();
    void UpdateProfilePanel();
    void UpdateListPanel();
    void UpdateCataloguePanel();
    void UpdateSuperuserMenu();
    void FillProfileListView();
    void RefillListView();
    void UpdateIndicatorImages();
    void UpdateStatusIndicators();
    void InitParamsView();
    void UpdateParamsView(int row);
    void RefreshParamsView();
    // Text of overview row 0..17 (value column).
    QString ParamsViewText(int row) const;

    // ---- Profiles (MainProfiles.cpp, MainProfileEdit.cpp) ----
    void LoadUserProfileList(QObject* sender, bool startUp);
    // Writes the per-user list a connect read from the default one, once
    // the instrument is connected.
    void SeedUserProfileList();
    virtual void SaveUserProfileList();
    void ResetAppliedProfile();
    void ClearProfileList();
    void SetProfileListItem(int row, const QString& comment, int image);
    void ProfLVSelectItem(QTreeWidgetItem* item, bool selected);
    // settingsLast: the file's last profile is the settings kept behind the
    // list (the per-user and the default list), as CProfileListFile takes it.
    // error, when given, takes the reader's message instead of a box.
    int ReadProfileListFile(const QString& path, bool ignoreSecureMark, bool settingsLast = false,
                            QString* error = nullptr);
    int WriteProfileListFile(const QString& path, QString* failedPath = nullptr, bool settingsLast = false);
    void NewProfileListActionExecute(QObject* sender);
    void OpenProfileListActionExecute(QObject* sender);
    void SaveProfileListActionExecute(QObject* sender);
    void DefaultProfileActionExecute(QObject* sender);
    // 1 complete, 2 the operator cancelled the comment dialog.
    int FillProfileFromSettings(SProfile& profile, QString& comment);
    void AddProfileActionExecute(QObject* sender);
    void UpdateProfileActionExecute(QObject* sender);
    void EditProfileActionExecute(QObject* sender);
    void DelProfileActionExecute(QObject* sender);
    void ApplyProfileActionExecute(QObject* sender);
    void ProfLVDblClick(QObject* sender);
    void ProfLVKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void InstallProfileHandlers();
    // Made at its first use.
    TProfCommentForm* ProfCommentForm = nullptr;
    TProfCommentForm* TheProfCommentForm();
    // Applying a profile (MainProfileApply.cpp): every control written from
    // the profile through the handlers.
    void ApplyProfileSettings(SProfile profile);
    // Notes, while an apply is watched, settings its handlers have sent.
    void ProfileSent(std::initializer_list<TProfileMember> fields);
    // Sends an apply makes for no setting it notes (the RF switched off, the
    // catalogue, the list, the modulation a mode switches off, the train):
    // their failures are not charged to the next setting.
    void ProfileUntrackedSent();
    // Notes settings the instrument is known to have taken, whatever failed
    // on the way.
    void ProfileTaken(std::initializer_list<TProfileMember> fields);
    // The instrument's count of exchanges the link failed (0 without one).
    unsigned LinkFailuresSoFar() const;
    // After an apply that ended part-way: the settings it did not send show
    // what the instrument held before it.
    // Writes the controls an apply writes from the settings kept, sending
    // nothing.
    void ShowKeptSettings();
    void ShowOnlySentSettings(const SProfile& held, const SProfile& profile,
                              const std::vector<TProfileMember>& sent);
    // Profile hint (MainProfileHint.cpp).
    void MakeProfileHint(SProfile& profile);
    void ProfLVInfoTip(QTreeWidgetItem* item, QString& tip);

    // ---- Waveform catalogue page (MainCatalogue.cpp, MainCatalogueUpload.cpp) ----
    void CatLVSelectItem(QTreeWidgetItem* item, bool selected);
    void InstallCatalogueHandlers();
    // askForMembers false leaves a sequence's missing members to the caller.
    bool AddFileToCatalogue(const QString& path, bool silent, bool askForMembers = true);
    // Adds the files in order as AddFileToCatalogue does each; gives how many
    // went in. keepUnread: a file there that cannot be read, or a sequence
    // file that would take the members past the cap, keeps its place as an
    // entry not read (no row, no upload, saved with the settings), and a box
    // names it and why even when silent; a file no longer there is dropped.
    int AddFilesToCatalogue(const QStringList& paths, bool silent, bool askForMembers = true,
                            bool keepUnread = false);
    // The catalogue holds no more files than the profile list keeps with the
    // settings. True when `adding` more entries fit; else, unless silent, a
    // box says `refused` and why: the catalogue is full, or overRoom (of the
    // files that still fit) that more are added than fit.
    bool CatalogueTakes(size_t adding, const QString& refused, bool silent,
                        const std::function<QString(const QString&)>& overRoom = {});
    // The sequence file at path would take the members of the catalogue's
    // sequences past what the profile list keeps: why it is not added.
    static QString MembersOverCapText(const QString& path);
    // The catalogue row image that marks the entry selected for playback:
    // it is added after the fourteen menu images.
    static constexpr int kPlayMarkImage = 14;
    void FillCatalogueRow(int row, const SWaveFormFile& entry, int image);
    int FindCatalogueEntry(int row) const;
    // Takes the entries with these ids out of the catalogue and out of the
    // instrument's memory, then lists the catalogue anew; an entry whose
    // deletion the instrument refused stays.
    void RemoveCatalogueEntries(const std::vector<int>& ids);
    void ClearCatalogue();
    void UpdateMemoryLabel();
    void NewCatalogueActionExecute();
    void AddFileActionExecute();
    void DeleteFileActionExecute();
    void CatLVDblClick();
    void DropFilesOnCatalogue(const QStringList& paths);
    // False when the instrument was not asked (none connected) or refused.
    [[nodiscard]] bool DeleteFileFromDevice(const SWaveFormFile& entry);
    // The instrument's memory, total and free bytes (both 0 unless read):
    // false when it could not be read (no instrument, a failed or blank reply).
    [[nodiscard]] bool ReadDeviceCatalogue(long long& total, long long& free);
    // After the instrument refused to delete the entry: whether it still
    // holds it. A waveform is looked up in the memory's catalogue, since the
    // refusal may only say that the name is not there; a sequence, or a
    // catalogue that cannot be read, counts as held, as the refusal says.
    [[nodiscard]] bool DeviceStillHolds(const SWaveFormFile& entry);
    // Uploads what the instrument lacks of the catalogue, but for entries it
    // refused as they stand.
    bool LoadCatalogueToDevice();
    // Sends one entry and keeps the outcome: stored, or refused unless the
    // operator cancelled. Gives its index afterwards, -1 when events handled
    // during the transfer took it out of the catalogue.
    int SendCatalogueEntry(const SWaveFormFile& entry);
    void SelectCatalogueFile(int index);
    // Asks whether to add sequence members missing from the catalogue, and adds them.
    void AskForMissingMembers(const QStringList& missing, bool silent);
    void UploadNextCatalogueEntry();
    void ShowUploadProgress(const QString& name, double bytes);
    // Sequences, their hints, catalogue files and the signal-analysis application
    // (MainSequence.cpp, MainCatalogueFile.cpp, MainSignalApp.cpp).
    void InstallSequenceHandlers();
    void SeqLVSelectItem(QTreeWidgetItem* item, bool selected);
    void CatLVInfoTip(QTreeWidgetItem* item, QString& tip);
    void SeqLVInfoTip(QTreeWidgetItem* item, QString& tip);
    // The sequence shown in SeqLV; null when none.
    SWaveFormFile* ShownSequence();
    void ShowSelectedSequence();
    void ClearSequenceView();
    void ShowCatalogueTitle(bool mark);
    void SetSequenceModified(bool mark);
    // An edit of the shown sequence: marked, the catalogue changed, due for upload.
    void MarkSequenceEdited();
    void SetSequenceRow(int row, const SFileInSeq& entry);
    void AddFileToSequence(const QString& path, int row);
    void MoveSequenceEntry(int index, int delta);
    void SeqLVItemChecked(QTreeWidgetItem* item);
    void SeqLVDblClick();
    void ReplaysCountEditValidate();
    void ReplaysCountEditExit();
    void AddFileToSeqActionExecute();
    void DeleteFileFromSeqActionExecute();
    void UpInSeqActionExecute();
    void DownInSeqActionExecute();
    void AddSequenceActionExecute();
    void SaveSequenceActionExecute();
    void CatToSeqDragOver(TKelListView* target, QObject* source, const QPoint& pos, bool& accept);
    void CatToSeqDragDrop(TKelListView* target, QObject* source, const QPoint& pos);
    void OpenCatalogActionExecute(bool replace);
    void ReadCatalogueFile(const QString& path, bool replace);
    void SaveCatalogueActionExecute();
    void SGOpenOndrixBClick();
    // Watches the data folder; its changes reach OnWaveFormFolderChange, its
    // failures OnWaveFormFolderError. A folder that cannot be watched is told.
    void StartFolderWatch(const QString& folder);
    // 0 watching, or the system's reason why the folder is not watched.
    [[nodiscard]] int WatchFolder(const QString& folder);
    void SayFolderNotWatched(const QString& folder, int err, bool untilBack);
    void OnWaveFormFolderError(unsigned watch, int flag, unsigned errorCode);
    // The watch of the data folder ended or could not start: while the
    // application runs the folder is watched again once it can be (err is
    // then 0), else the operator is told why and the catalogue looks for it.
    void FollowFolderAgain(int err);
    // While the application runs, a data folder that went or could not be
    // read is watched again once it can be, and its files join the catalogue.
    void FollowReturnedFolder();
    // The catalogue's entries of the watched folder made to match its files,
    // after the watch may have missed changes: frNewAndGone adds the files it
    // does not hold or never read and removes the entries whose files went
    // (sequences stay: theirs may be unsaved); frEveryFile reads every file
    // again as well, for a folder that was not followed for a while.
    enum EFolderRescan { frNone, frNewAndGone, frEveryFile };
    void QueueFolderRescan(const QString& directory, EFolderRescan rescan);
    void RescanFolder(const QString& directory, EFolderRescan rescan);
    // Ends the watch of the signal-analysis application (it runs on).
    void EndSignalAppWatch();
    void OnWaveFormFolderChange(const QString& directory, const std::vector<FileNotifyParam>& list);
    void ApplyPendingFolderChanges();
    void ApplyFolderBatch(const QString& directory, const std::vector<FileNotifyParam>& list);

    // ---- Superuser mode, program settings, theme and About (MainSettings.cpp) ----
    void InstallSettingsHandlers();
    void PassSuperuserActionExecute();
    void ChangePassSuperuserActionExecute();
    void ExitSupermodeActionExecute();
    // 0 read, -1 failed; the password never leaves these calls but into the dialogs.
    int ReadSuperuserPassword(QString& password);
    int WriteSuperuserPassword(const QString& password);
    // Shows the stored settings (usable) or the hidden values of restricted mode.
    void RefreshAfterSuperuserChange(bool usable);
    void SettingsActionExecute();
    void SaveSettingsToRegistry();
    void LoadSettingsFromRegistry();
    // Switches to the theme and returns the one in force after it: the old
    // one when the switch failed (told to the operator), except at start.
    [[nodiscard]] int ApplyTheme(int theme, bool atStart = false);
    void DarkThemeMIClick();
    void LightThemeMIClick();
    void AddressActionExecute();
    void AboutActionExecute();

    // ---- Modulation panels (MainModulation.cpp, MainPulse.cpp, MainVector.cpp) ----
    // Asks to change to mode 0 before modulation of a kind (0 pulse, 1 analog,
    // 2 vector) is switched on; true when the operator agreed (mode 0 sent).
    bool ConfirmFixedMode(int kind);
    void PMModeCBChange();
    void ApplyPulseModulation(bool packet);
    // Sends the packet of the pulse-train mode; when it cannot go, the
    // settings keep the mode the instrument plays.
    void SendPacketOfMode();
    void KeepInstrumentPulseMode();
    // The periodic pulse editors shown coupled: the period the duration
    // needs and the ratio of the two (nothing sent).
    void ShowCoupledPulse();
    void PulseModulationOff();
    void ReadPulseLimits();
    void PulseEditChange(QObject* sender);
    void ValidatePulseEdits(QObject* sender);
    void PacketParamsButtonClick();
    // A profile's packet becomes the window's only when the packet editor
    // could hold every pulse of it; otherwise the window keeps its packet
    // and the operator is told.
    void TakeProfilePulses(const std::vector<SPulse>& pulses);
    void PPExtSourceInvCBChange();
    // The pulse-packet dialog: edits the packet and its period in place and
    // returns true when the operator accepted; its limits from the instrument.
    virtual bool ExecutePacketParams(std::vector<SPulse>& pulses, double& period, double minDuration);
    virtual void SetPacketParamsLimits(double widthMin, double widthMax, double periodMin, double periodMax);
    void AnalogModTypeCBClick();
    // The duty editor and the frequency limit of an analog modulation shape.
    void ShowAnalogShapeLimits(int shape);
    void AnalogModEnaBClick();
    void AnalogModParamEValidate();
    void AnalogModShapeCBClick();
    void AnalogModFreqEValidate();
    void AnalogModDutyEValidate();
    void PhMPhaseDevUnitCBClick();
    double PhaseDeviationValue(bool toRadians, double value) const;
    void ApplyAnalogModulation();
    void AnalogModulationOff();
    void CommonModEnableActionExecute();
    void SGSourceCBClick();
    void VectorModulationOff();
    void SGModeCBClick();
    void SGRunModeCBClick();
    void SGDisFreqValidate();
    void SGExtOutputCBClick();
    void SGExtLevelEValidate();
    void SGExtCOffsetEValidate();
    void SGExtIOffsetEValidate();
    void SGExtQOffsetEValidate();
    void SGCrestFactorEValidate();
    void SGShowCatBClick();
    void ReadMaxSampleRate();
    void IQDigCorrCBClick();
    void IQChanQInvCBClick();
    void IQFreqOffsetEnaCBClick();
    void IQWhiteNoiseEnaCBClick();
    void IQGainBalEClick();
    void IQPhaseBalEClick();
    void IQChanSignalDelayEClick();
    void IQChanIOffsetEClick();
    void IQChanQOffsetEClick();
    void IQSignalDelayEClick();
    void IQFreqOffsetEValidate();
    void IQWhiteNoiseSNRelEValidate();
    void IQCalibrationBClick();
    // ---- Sync, reference, attenuator strategy, levelling (MainSync.cpp) ----
    void SyncOutCBClick();
    void SyncInCBClick();
    void AuxSyncOutInvCBClick();
    void EPCCBClick();
    void SyncOutModeCBChange();
    void AuxSyncOutModeCBChange();
    [[nodiscard]] bool SendSyncOutMode(int* mode, int output);
    void ApplySyncOutDuration();
    void SyncGenParamsChange(QObject* sender);
    void ApplySyncGenerator();
    void ERGCBClick();
    void RGFreqCBClick();
    double ReferenceFrequencyOfItem(int item) const;
    void RGTuneEditValidate();
    void ApplyPhaseAdjust();
    void AttStrategyCBChange();
    void ALCModeCBClick();
    void ALCOptimizeCBClick();
    void ALCBandwidthCBClick();
    void ALCSearchBClick();

    // ---- Published members (the window layout) ----
    TKelAppStyler* MainAppStyler = nullptr;
    TKelMenuStyler* AdvMenuOfficeStyler1 = nullptr;
    TKelToolBarStyler* AdvToolBarOfficeStyler1 = nullptr;
    TKelFormStyler* MainFormStyler = nullptr;
    TKelMainMenu* MainMenu = nullptr;
    TKelToolBar* DeviceActionsTB = nullptr;
    TKelPopupMenu* ProfilePopup = nullptr;
    TKelPopupMenu* ListPopup = nullptr;
    TKelPopupMenu* CatPopup = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[4] = {};
    QProgressBar* StepProgress = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* FirstActivateTimer = nullptr;
    QTimer* ListWarnTimer = nullptr;

    QAction *ConnectAction = nullptr, *DisconnectAction = nullptr, *EnableRFAction = nullptr;
    QAction *ToolbarConnectAction = nullptr, *ToolbarDisconnectAction = nullptr,
            *ToolbarEnableRFAction = nullptr;
    QAction *HandModeStepAction = nullptr, *ToolbarHandModeStepAction = nullptr;
    QAction *ExitAction = nullptr, *AboutAction = nullptr, *HelpAction = nullptr, *SettingsAction = nullptr;
    QAction *SettingsMI = nullptr, *Separator2MI = nullptr;
    QMenu* SuperUserMI = nullptr;
    QAction *CompactViewMI = nullptr, *FullViewMI = nullptr, *DarkThemeMI = nullptr, *LightThemeMI = nullptr;
    QAction *OpenProfileListMI = nullptr, *SaveProfileListMI = nullptr, *DefaultSettingsMI = nullptr,
            *WebSiteMI = nullptr;
    QAction *NewProfileListAction = nullptr, *OpenProfileListAction = nullptr,
            *MenuOpenProfileListAction = nullptr, *AddProfileAction = nullptr,
            *SaveProfileListAction = nullptr, *MenuSaveProfileListAction = nullptr,
            *UpdateProfileAction = nullptr, *EditProfileCommentAction = nullptr,
            *DeleteProfileAction = nullptr, *ApplyProfileAction = nullptr;
    QAction *NewListAction = nullptr, *OpenListAction = nullptr, *OpenListAndAddAction = nullptr,
            *SaveListAction = nullptr, *AddLineAction = nullptr, *EditLineAction = nullptr,
            *DeleteLineAction = nullptr, *UpLineAction = nullptr, *DownLineAction = nullptr;
    QAction *NewCatAction = nullptr, *OpenCatAction = nullptr, *OpenCatAndAddAction = nullptr,
            *SaveCatAction = nullptr, *AddFileAction = nullptr, *DeleteFileAction = nullptr,
            *LoadCatAction = nullptr, *AddSeqToCatAction = nullptr, *AddFileToSeqAction = nullptr,
            *DelFileFromSeqAction = nullptr, *DownFileInSeqAction = nullptr, *UpFileInSeqAction = nullptr,
            *SaveSeqAction = nullptr, *OpenOndrixAction = nullptr;

    // The two panels, scrolled where the window is smaller than they need.
    QScrollArea* PanelScroll = nullptr;
    TKelShader* MainPanel = nullptr;
    TKelShader* SideControlPanel = nullptr;
    TKelControlPanel* ControlPS = nullptr;
    TKelShader* ParamPanelBase = nullptr;
    TKelListView *ParamsLV1 = nullptr, *ParamsLV2 = nullptr;
    TKelShader *FreqIndPanel = nullptr, *PowIndPanel = nullptr, *IndicatorPanel = nullptr;
    TKelLabel *F0Label = nullptr, *F1Label = nullptr, *F2Label = nullptr;
    TKelLabel *P0Label = nullptr, *P1Label = nullptr, *P2Label = nullptr;
    QLabel *AMIm = nullptr, *FMIm = nullptr, *PhMIm = nullptr, *DMIm = nullptr, *PulMIm = nullptr,
           *AlcIm = nullptr, *DigCorrIm = nullptr, *RefGenIm = nullptr, *LinLogIm = nullptr,
           *AlcOptIm = nullptr, *FreqOffsetIm = nullptr, *WhiteNoiseIm = nullptr, *ModeIm = nullptr,
           *TrigModeIm = nullptr, *CaptureIm = nullptr, *LevelIm = nullptr, *DACIm = nullptr;
    TKelIndicator *CaptureInd = nullptr, *LevelInd = nullptr, *PowInd = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget *ParamSheet = nullptr, *PointListSheet = nullptr, *FileListSheet = nullptr;
    TKelListView *ProfLV = nullptr, *ListLV = nullptr, *CatLV = nullptr, *SeqLV = nullptr;
    TKelShader* CatalogSheetBase = nullptr;
    TKelGroupBox* CatListSG = nullptr;
    TKelSplitter* CatListSplitter = nullptr;
    // The catalogue's and the sequence's button columns, each beside its list.
    QWidget* CatButtonSide = nullptr;
    TPageButtonColumn *CatButtons = nullptr, *SeqButtons = nullptr;
    QLabel *SelListPointsCapLabel = nullptr, *SelListPointsLabel = nullptr, *MemoryLabel = nullptr;

    // Side panel containers.
    TKelControlContainer *FreqPan = nullptr, *PowPan = nullptr, *ControlPan = nullptr, *SyncPan = nullptr,
                         *OGPan = nullptr, *AnalogModPan = nullptr, *PMPan = nullptr, *SGPan = nullptr,
                         *IQPan = nullptr;
    // Number editors (also in FNumEdits by id).
    TKelNumEdit *edtStart = nullptr, *edtStop = nullptr, *edtCenter = nullptr, *edtSpan = nullptr,
                *edtPoints = nullptr, *PowStart = nullptr, *PowStop = nullptr, *PowCenter = nullptr,
                *PowSpan = nullptr, *PowPoints = nullptr, *DwellEdit = nullptr, *SyncTimeEdit = nullptr,
                *PhaseDelayEdit = nullptr, *TauSingleEdit = nullptr, *PeriodSingleEdit = nullptr,
                *QSingleEdit = nullptr, *PeriodPacketEdit = nullptr, *SyncGenHiLevelEdit = nullptr,
                *SyncGenPeriodEdit = nullptr, *RGTuneEdit = nullptr;
    TKelNumEdit *PowLimit = nullptr, *AMDepthE = nullptr, *FMDevE = nullptr, *PhMPhaseDevE = nullptr,
                *AnalogModFreqE = nullptr, *AnalogModDutyE = nullptr, *SGDiscFreqE = nullptr,
                *SGExtLevelE = nullptr, *SGExtCOffsetE = nullptr, *SGExtIOffsetE = nullptr,
                *SGExtQOffsetE = nullptr, *SGCrestFactorE = nullptr, *IQGainBalE = nullptr,
                *IQPhaseBalE = nullptr, *IQChanSignalDelayE = nullptr, *IQSignalDelayE = nullptr,
                *IQChanIOffsetE = nullptr, *IQChanQOffsetE = nullptr, *IQFreqOffsetE = nullptr,
                *IQWhiteNoiseSNRelE = nullptr;
    TKelComboBox *ModeCB = nullptr, *TriggerModeCB = nullptr, *RunModeCB = nullptr, *LinLogRG = nullptr,
                 *PwrAttenuatorCB = nullptr, *AttStrategyCB = nullptr, *ALCModeCB = nullptr,
                 *ALCOptimizeCB = nullptr, *ALCBandwidthCB = nullptr, *SyncOutModeCB = nullptr,
                 *AuxSyncOutModeCB = nullptr, *RGFreqCB = nullptr, *AnalogModTypeCB = nullptr,
                 *AnalogModSignalTypeCB = nullptr, *PMModeCB = nullptr, *SGSourceCB = nullptr,
                 *SGModeCB = nullptr, *SGRunModeCB = nullptr;
    TKelCheckBox *AllowLimitPowerCB = nullptr, *SyncOutCB = nullptr, *SyncInCB = nullptr, *EPCCB = nullptr,
                 *AuxSyncOutInvCB = nullptr, *ERGCB = nullptr, *AnalogModEnaCB = nullptr,
                 *PhMPhaseDevUnitCB = nullptr, *PPExtSourceInvCB = nullptr, *SGExtOutputCB = nullptr,
                 *IQDigCorrCB = nullptr, *IQChanQInvCB = nullptr, *IQFreqOffsetEnaCB = nullptr,
                 *IQWhiteNoiseEnaCB = nullptr;
    TKelGroupBox *LimitPowerGB = nullptr, *SGExtOutputGB = nullptr, *SGExtOffsetGB = nullptr,
                 *IQChanOffsetGB = nullptr, *IQFreqOffsetGB = nullptr, *IQAddWhiteNoiseGB = nullptr;
    TKelButton *FreqFullRangeB = nullptr, *PowFullRangeB = nullptr, *ALCSearchB = nullptr,
               *PacketParamsButton = nullptr, *IQCalibrationB = nullptr, *SGShowCatB = nullptr;
    // The thirty-one buttons whose images follow the theme.
    TKelButton *NewListB = nullptr, *OpenListB = nullptr, *SaveListB = nullptr, *AddLineB = nullptr,
               *EditLineB = nullptr, *DeleteLineB = nullptr, *UpLineB = nullptr, *DownLineB = nullptr,
               *OpenAddListB = nullptr, *DeleteProfileB = nullptr, *EditProfileCommentB = nullptr,
               *UpdateProfileB = nullptr, *AddProfileB = nullptr, *ApplyProfileB = nullptr,
               *SaveProfileListB = nullptr, *NewProdileListB = nullptr, *OpenProfileListB = nullptr,
               *NewCatB = nullptr, *OpenCatB = nullptr, *SaveCatB = nullptr, *AddFileB = nullptr,
               *DeleteFileB = nullptr, *OpenAddCatB = nullptr, *LoadCatButton = nullptr,
               *AddFileToSeqB = nullptr, *DelFileFromSeqB = nullptr, *DownFileInSeqB = nullptr,
               *UpFileInSeqB = nullptr, *SeveSeqB = nullptr, *AddNewSeqB = nullptr,
               *OpenOndrixButton = nullptr;

    // Image lists, light and dark.
    TImageList *IndicatorIL = nullptr, *IndicatorBIL = nullptr, *StatesIL = nullptr, *StatesBIL = nullptr,
               *DevStateIL = nullptr, *DevStateBIL = nullptr, *PanelImageList = nullptr,
               *PanelImageListB = nullptr, *ListsIL = nullptr, *ListsBIL = nullptr, *MenuIL = nullptr;
    // The toolbar's pictures and their disabled faces for the light and the dark theme.
    TImageList *ToolBarIL = nullptr, *DisToolBarIL = nullptr, *DisToolBarBIL = nullptr;

    // ---- Private state, in declaration order (public for the tests) ----
    TFormConnect* FConnectForm = nullptr;
    QObject* FCarrierFreqDialog = nullptr;
    // The instrument object of the connection; null while not connected.
    std::unique_ptr<CSCPIDevice> FDevice;
    int FDeviceType = 1;
    std::unique_ptr<QWidget> FAboutForm; // only while shown
    TPassForm* FPassForm = nullptr;
    TChangePassForm* FChangePassForm = nullptr;
    TSettingForm* FSettingForm = nullptr;
    // The packet editor is made at its first use (an edit, or the limits an
    // instrument gives it), once the window's handlers are installed.
    TPacketParamsForm* FPacketParamsForm = nullptr;
    bool FPacketParamsWanted = false;
    TPacketParamsForm* ThePacketParamsForm();
    QAction *PassSuperuserAction = nullptr, *ChangePassSuperuserAction = nullptr,
            *ExitSupermodeAction = nullptr, *AddressAction = nullptr;
    // The secure file and the settings file that holds the password of a
    // secure file without one (tests point them elsewhere).
    QString FSecureFile, FSecureDefaultsFile;
    QString FHelpFile; // the help manager's file; empty while help is unavailable
    std::unique_ptr<CHelpManager> FHelpManager;
    bool FRFOn = false;
    bool FConnected = false;
    bool FListViewFilling = false;
    bool FOutputActive = false;
    bool FControlsDisabled = false;
    bool FHasAttenuatorStrategy = false;
    bool FInstrumentReady = false;
    bool FHasPulseModulation = false;
    bool FSecureDevice = false, FRestricted = true, FSuperuser = false;
    bool FRefreshingPanels = false;
    bool FSequenceViewUpdating = false;
    bool FListSending = false;
    bool FDACNotOverloaded = true, FFrequencyLocked = true, FPowerLevelled = false;
    bool FDeviceCreated = false;
    int FNewSequenceNumber = 0;
    long long FDeviceMemory = 0;
    bool FCatLVHooked = false; // dropped files on CatLV reach the catalogue
    int FCatSeqHeight = -1;    // the sequence's height the catalogue page's bar set; -1 not yet
    bool FCatSheetLayingOut = false;
    CWaveFormFileMonitor* FFolderMonitor = nullptr;
    QString FHintText;
    int FTriggerSource = 0;
    SProfile CurrentSettings;
    double FMinFrequency = 0, FMaxFrequency = 1.1e11;
    double FMinPower = -130, FMaxPower = 35;
    double FMaxSweepPoints = 100001, FMaxListPoints = kDefaultMaxListPoints;
    std::vector<TKelNumEdit*> FNumEdits;
    std::vector<SListPoint> FListSegments;
    // The segments whose list the instrument took last on this connection
    // (none yet: not known); a list it refuses puts the table back to them.
    std::optional<std::vector<SListPoint>> FListSegmentsHeld;
    // The sync generator's width and period the instrument took last on
    // this connection (none yet: not known).
    std::optional<std::pair<double, double>> FSyncGenHeld;
    std::vector<SProfile> FProfiles;
    CWaveCatalogue FCatalogue;
    std::vector<double> FListFrequencies, FListPowers;
    std::vector<SSCPIError> FErrors;
    std::vector<SPulse> FPulses;
    std::vector<TKelButton*> FButtons;
    int FSelectedSequence = -1; // Id of the sequence SeqLV shows; -1 none
    bool FFillingSequenceView = false;
    TKelGroupBox* SeqSG = nullptr;
    TKelNumEdit* ReplaysCountEdit = nullptr;
    int FEditedProfile = -1;
    int FStepCounter = 0;
    int FAppliedProfile = -1;
    // A part of the profile being applied did not reach the instrument: the
    // profile gets no applied mark.
    bool FProfileNotWhole = false;
    // The settings the apply under way has sent so far (null when no apply
    // is watched).
    std::vector<TProfileMember>* FApplySent = nullptr;
    // The instrument's count of exchanges the link failed when the apply
    // under way last noted its settings: a handler during which it grew may
    // not have reached the instrument (a reconnect let the apply go on), so
    // its settings are left unsent. A refusal the instrument answered is
    // the handler's own to show.
    unsigned FApplyLinkFailures = 0;
    // The apply under way left settings unsent after a failed send.
    bool FApplyUnsent = false;
    // The last pulse train was sent, and was tried: it went to the
    // instrument (both cleared before a train is validated).
    bool FPacketSent = false, FPacketTried = false;
    // The packet period the instrument took last on this connection (NaN:
    // none yet): a train that does not go out leaves its editor showing it.
    double FPacketPeriodHeld = std::numeric_limits<double>::quiet_NaN();
    // The packet of that train, as the window had it (its disabled pulses
    // too): a train the instrument refuses puts the packet back to it.
    std::vector<SPulse> FPulsesHeld;
    bool FShown = false;
    bool FFirstConnect = true;
    bool FListModified = false, FProfilesModified = false;
    bool FCatalogueDirty = false, FClearDeviceMemory = true, FUploadCancelled = false;
    QString FHost = QStringLiteral("127.0.0.1");
    QString FConnectAddress;
    QString FCatalogueFileName, FRenamedFileName;
    QString FLastProfileTip;
    TCatLoadPrgsForm* FCatLoadForm = nullptr;
    bool FUploading = false; // the catalogue refuses its commands meanwhile
    // The running signal-analysis application, while watched.
    CProcessEndWatch* FAppWatch = nullptr;
    // The data folder followed while the application runs, the number of its
    // current watch (a failure of an ended watch is not told), whether lost
    // changes were told in this watch, and the look for a folder that went.
    QString FWatchedFolder;
    unsigned FFolderWatchNumber = 0;
    bool FFolderChangesLostTold = false;
    QTimer* FFolderReturnTimer = nullptr;
    // Folder changes held back while an upload walks the catalogue, each a
    // batch the watch told or a look at the whole folder.
    struct SFolderChanges {
        QString Directory;
        std::vector<FileNotifyParam> List;
        EFolderRescan Rescan = frNone;
    };
    std::vector<SFolderChanges> FPendingFolderChanges;
    bool FApplyingFolderChanges = false;
    SSettings FSettings;
    // The operator was told the settings file could not be written; told
    // again only after a write that succeeded.
    bool FSettingsWriteFailed = false;
    int FPort = 5025;
    int FUploadIndex = -1;
    int FListWarnCount = 0;
    // The point count's warning red, as it reads on the page's face.
    QColor FListWarnColour = Qt::red;
    unsigned FReconnectCount = 0;
    // Settings mirror: last accepted values of editors 0..9, the stops to
    // bring back after the single-point state.
    double FLastGoodValues[10] = {};
    double FSavedFreqStop = 0, FSavedPowStop = 0;
    bool FSinglePoint = false;
    int FSinglePointCount = 0;
    // The frequency or power group as it was before a value was typed on
    // the keypad into one of its editors, put back whole when that entry is
    // cancelled.
    CKeypadEntryGroup FKeypadGroup;
    bool FStepByPoint = false;
    // The sync generator's width the operator last set, kept until the next send.
    double FSavedSyncGenWidth = 0;
    bool FSyncGenWidthSaved = false;
    // Nesting depth of work the status tick must not interrupt.
    int FBusyDepth = 0;
    // The watchdog is handling the entries of a poll.
    bool FCheckingEntries = false;
    // An RF switch the instrument did not take, within those entries: the
    // rest of them do not ask for it again.
    bool FRFSwitchRefused = false;
    // The errors that refusal queued, told by the watchdog with its entry.
    QStringList FRFRefusalEntries;
    // Watchdog boxes held back while a modal window is open.
    bool FReferenceBoxPending = false, FLinkBoxPending = false;
    // The link was given up on a reply over the cap: its box says so.
    bool FLinkLostOverCap = false;
    // How long the watchdog has waited on the link since it was found lost:
    // the status poll that found it so and each failed reconnect. A
    // generator that takes the connection and then says nothing holds every
    // attempt for a whole reply's time; this bounds how long the operator
    // waits to hear of it, where the count of attempts bounds a link that
    // is refused at once.
    qint64 FLostLinkWaitMs = 0;
    // Why the last reconnect failed.
    QString FLastReconnectError;
    // Why the link given up was lost, for the lost-link box (which may wait
    // for a modal window to close).
    QString FLinkLostCause;
    // The lost link is over (a connection or a reconnect got through, or it
    // was given up): its count and time start afresh. Returns why its last
    // reconnect failed, which only the box after giving up tells.
    [[nodiscard]] QString ForgetLostLink();
    QTimer* FDeferredBoxTimer = nullptr;
    bool FDisconnecting = false;
    // Instrument objects released from inside their own operations; freed
    // once that operation has unwound.
    std::vector<std::unique_ptr<CSCPIDevice>> FRetiredDevices;
    // The overlay shown while the watchdog reconnects.
    std::unique_ptr<TNotifierFormContainer> FReconnectNotifier;
    // A first connect runs with the dialog hidden (an auto-connect, "-a",
    // "Повторить" after a lost link) while the window stays live.
    bool FAttemptInWindow = false;
    // The operator gave that attempt up (the disconnect command, the
    // window's close, the program's exit); cleared as a first connect starts.
    bool FAttemptGivenUp = false;
    // The per-user list was missing when a connect loaded it: its copy of
    // the default list is still to be written.
    bool FSeedUserList = false;
    // "Повторить" after a lost link is connecting.
    bool FRestoringLink = false;
    // Gives the attempt in the window up: the wait for the instrument ends
    // at once, and nothing the attempt still brings is used.
    void GiveUpAttemptInWindow();
    // The exit question asked while an attempt runs in the window: it waits
    // beside the attempt (no loop of its own under which the attempt would
    // stand still); null when none is open.
    QPointer<QMessageBox> FExitQuestion;
    // The exit question asked with no attempt running is open; the start's
    // connection waits for its answer.
    bool FExitAsking = false;
    bool FConnectAfterExitQuestion = false;
    // An attempt that failed while the exit question was open shows its
    // connection dialog once the question is answered "Нет".
    bool FConnectFormAfterExitQuestion = false;
    void AskExitBesideAttempt();
    // Waits for the answer to an exit question still open once the attempt
    // it was asked beside has failed, so that no later box takes its keys;
    // false when the answer was "Да".
    bool ExitQuestionAnsweredNo();
    bool FExitConfirmed = false;
    void ExitAnsweredNo();
    // The exit the operator confirmed: the attempt given up, the profiles
    // kept, the loop ended.
    void ExitConfirmed();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Tab and Shift+Tab pass over the controls the side panel keeps out of sight.
    bool focusNextPrevChild(bool next) override;

private:
    // Window layout, built before the start-up steps.
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildMainPanel();
    void BuildIndicatorStrip(QWidget* parent);
    void BuildPages(QWidget* parent);
    void BuildSidePanel();
    void BuildImageLists();
    // The light theme's pictures, drawn when that theme is first selected.
    void FillLightPictures();
    // Pictures of the toolbar and menu actions (MainActionImages.cpp).
    void BuildActionImageLists();
    void AssignActionImages();
    void ApplyActionImages();
    void ApplyLabelTheme();
    // The point count's warning red as it reads in the current theme.
    void ApplyListWarnColour();

    // Rows of the overview and their captions.
    static constexpr int kParamsRows = prCount;
};
