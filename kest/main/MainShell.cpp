// Start-up, the shell handlers and the tear-down of the main window.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "main/MainWiring.h"
#include "main/PageButtonColumn.h"
#include "main/ReconnectNotifier.h"
#include "main/ScopedFlag.h"

#include "buttons/KelButton.h"
#include "connect/FormConnect.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelGroupBox.h"
#include "controls/KelLabel.h"
#include "controls/KelListView.h"
#include "theme/KelShader.h"
#include "controls/KelSplitter.h"
#include "core/KelMessageBox.h"
#include "core/MessageBoxLook.h"
#include "gui/GuiLibrary.h"
#include "core/Translate.h"
#include "device/DeviceHost.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "help/HelpManager.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"
#include "theme/KelStylers.h"

#include <QAbstractButton>
#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <utility>

TMain::TMain(const QStringList& arguments, QWidget* parent) : QMainWindow(parent) {
    // The window layout: actions, menus, toolbar, status bar, panels, timers.
    setObjectName(QStringLiteral("Main"));
    BuildImageLists();
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    auto* central = new QWidget;
    auto* h = new QHBoxLayout(central);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    MainPanel = new TKelShader(central);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->SetShaderType(stPanel);
    SideControlPanel = new TKelShader(central);
    SideControlPanel->setObjectName(QStringLiteral("SideControlPanel"));
    SideControlPanel->SetShaderType(stPanel);
    SideControlPanel->setFixedWidth(300);
    h->addWidget(MainPanel, 1);
    h->addWidget(SideControlPanel);
    // On a screen smaller than the window's least size (a large scale on a
    // small screen) the panels keep the room their layout needs and the
    // window scrolls over them, where they had been squeezed and cut; with
    // room enough no scroll bar shows. The scroll area takes no focus of
    // its own: Tab goes from control to control and brings each into view.
    PanelScroll = new QScrollArea(this);
    PanelScroll->setObjectName(QStringLiteral("PanelScroll"));
    PanelScroll->setFrameShape(QFrame::NoFrame);
    PanelScroll->setFocusPolicy(Qt::NoFocus);
    PanelScroll->setWidgetResizable(true);
    PanelScroll->setWidget(central);
    setCentralWidget(PanelScroll);
    BuildMainPanel();
    BuildSidePanel();
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    FirstActivateTimer = new QTimer(this);
    FirstActivateTimer->setInterval(1500);
    connect(FirstActivateTimer, &QTimer::timeout, this, Guarded([this] { FirstActivateTimerTimer(); }));
    ListWarnTimer = new QTimer(this);
    ListWarnTimer->setInterval(250);
    BindCarrierHandlers(*this);
    MainAppStyler = new TKelAppStyler(this);
    AdvMenuOfficeStyler1 = new TKelMenuStyler(this);
    AdvToolBarOfficeStyler1 = new TKelToolBarStyler(this);
    AdvToolBarOfficeStyler1->SetAdvMenuStyler(AdvMenuOfficeStyler1);
    // Menus and toolbars take their style sheet as they are attached: start
    // in the default theme's style, so that applying that theme below finds
    // them styled already instead of rebuilding every menu's style again.
    AdvToolBarOfficeStyler1->SetStyle(KelThemeStyle(ktDark));
    MainFormStyler = new TKelFormStyler(this);
    MainFormStyler->SetAppStyle(MainAppStyler);
    MainMenu->SetMenuStyler(AdvMenuOfficeStyler1);
    ProfilePopup->SetMenuStyler(AdvMenuOfficeStyler1);
    ListPopup->SetMenuStyler(AdvMenuOfficeStyler1);
    DeviceActionsTB->SetToolBarStyler(AdvToolBarOfficeStyler1);
    for (TKelButton* b : FButtons)
        b->SetImageList(ListsBIL);
    ControlPS->SetImageList(PanelImageListB);
    setWindowTitle(_("КЕСТ - Программа управления векторным генератором сигналов"));
    resize(1021, 680 + menuBar()->sizeHint().height() + DeviceActionsTB->sizeHint().height() +
                     StatusBar->sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Every member starts as declared in Main.h: no instrument seen yet, so
    // restricted and not connected with its indicators good; no dialogs,
    // About box, upload or watch; the address 127.0.0.1:5025; the limits an
    // instrument is assumed to have until it reports its own. FNumEdits and
    // FButtons were filled with the layout; Qt paints every window
    // double-buffered. The overview's first row and the frequency group
    // follow the editors.
    UpdateParamsView(prPoints);
    Change(edtStart);
    // The start-up profile list; its last profile becomes the current settings.
    LoadUserProfileList(nullptr, true);
    // Every panel shows the disconnected state.
    UpdateAllPanels(false);
    // The first side container, the pulse panel hidden until an instrument
    // has pulse modulation, every editor's value accepted.
    ControlPS->SetItemIndex(0);
    ShowPulsePanel(false);
    MarkNumEditsAccepted(true);
    // The full view's least size.
    setMinimumSize(990, 590);
    // The overview's rows.
    InitParamsView();
    // The theme: the dark one unless the settings file names another.
    FSettings.KestTheme = ktDark;
    LoadSettingsFromRegistry();
    // The stylers and the objects that follow the theme. The menus and the
    // toolbar take their sheets in the theme's style as they are attached.
    // The window itself is styled once, as its styler registers in the
    // theme selected (ApplyTheme): styling it first in another style and
    // again in the theme's took a third of the start.
    MainAppStyler->SetStyle(KelThemeStyle(static_cast<EKelTheme>(FSettings.KestTheme)));
    SetStyleManager(MainAppStyler);
    SetStyleManager(AdvMenuOfficeStyler1);
    SetStyleManager(AdvToolBarOfficeStyler1);
    for (QObject* o : std::initializer_list<QObject*>{ProfilePopup, ListPopup, DeviceActionsTB})
        RegisterStyleSubscriber(o);
    CatLV->Loaded();
    SeqLV->Loaded();
    FSettings.KestTheme = ApplyTheme(FSettings.KestTheme, true);
    // Help, when the help file is beside the program.
    const QString help = Torvel::ExecutableDir() + QStringLiteral("/Help/Kest.chm");
    FHelpManager = std::make_unique<CHelpManager>();
    if (QFileInfo::exists(help) && FHelpManager->SetHtmlHelpFile(help) == 0) {
        FHelpFile = help;
        HelpAction->setEnabled(true);
    }

    CDeviceHost::SetMainWindow(this);
    FReconnectNotifier = std::make_unique<TNotifierFormContainer>();
    FormCreate(arguments);
    FirstActivateTimer->start();
}

TMain::~TMain() {
    // A remaining instrument session is closed; the RF output is left as it is.
    if (FDevice) {
        // The window is going: nothing is left to tell of a failed close.
        if (FDevice->IsConnected())
            (void)FDevice->Disconnect();
        FDevice.reset();
    }
    FRetiredDevices.clear();
    // The watch of the signal-analysis application ends (the
    // application runs on); the carrier-frequency notice lives only while shown.
    EndSignalAppWatch();
    FCarrierFreqDialog = nullptr;
    // The objects that followed the theme leave the style manager by
    // themselves as they go with the window.
    // Help closes with its file name; the About box lives only while shown.
    FHelpFile.clear();
    if (FHelpManager) {
        FHelpManager->CloseHtmlHelp();
        FHelpManager.reset();
    }
    FAboutForm.reset();
    if (CDeviceHost::MainWindow() == this)
        CDeviceHost::SetMainWindow(nullptr);
}

void TMain::FormCreate(const QStringList& arguments) {
    // The last "-a <address>" pair wins; "-a" without an address is ignored.
    FConnectAddress.clear();
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("-a") && i + 1 < arguments.size())
            FConnectAddress = arguments[i + 1];
    // Files dropped on the catalogue reach the catalogue's drop handler.
    CatLV->setAcceptDrops(true);
    FCatLVHooked = true;
    InstallCatalogueHandlers();
    InstallListHandlers();
    InstallProfileHandlers();
    InstallSettingsHandlers();
}

void TMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!FShown)
        FormShow();
}

void TMain::FormShow() {
    FShown = true;
    setWindowTitle(_("КЕСТ - Программа управления векторным генератором сигналов"));
    PPExtSourceInvCB->SetCaption(_("Инверсия внешнего сигнала"));
    for (QWidget* w : std::initializer_list<QWidget*>{AnalogModPan,
                                                      PMPan,
                                                      SGPan,
                                                      IQPan,
                                                      DACIm,
                                                      FreqOffsetIm,
                                                      WhiteNoiseIm,
                                                      DigCorrIm,
                                                      DMIm,
                                                      AMIm,
                                                      FMIm,
                                                      PhMIm,
                                                      AlcIm,
                                                      AlcOptIm,
                                                      PwrAttenuatorCB,
                                                      ALCModeCB,
                                                      ALCOptimizeCB,
                                                      ALCBandwidthCB,
                                                      ALCSearchB,
                                                      AuxSyncOutModeCB,
                                                      AuxSyncOutInvCB,
                                                      RGTuneEdit})
        w->setVisible(true);
    // Restricted mode keeps the pulse panel hidden.
    if (FRestricted)
        PMPan->setVisible(false);
    PageControl->setTabVisible(PageControl->indexOf(FileListSheet), true);
    SettingsMI->setVisible(true);
    Separator2MI->setVisible(true);
    Validate(nullptr);
    RefreshParamsView();
    FreqIndPanelResize();
    PowIndPanelResize();
    ParamPanelBaseResize();
}

void TMain::FirstActivateTimerTimer() {
    FirstActivateTimer->stop();
    // Under an open exit question the connection starts once it is answered
    // "Нет": started inside the question's loop, the attempt would keep the
    // answer "Да" from ending the program until it was over.
    if (FExitAsking) {
        FConnectAfterExitQuestion = true;
        return;
    }
    if (!FConnected)
        ConnectActionExecute();
}

void TMain::ShowPulsePanel(bool show) {
    if (show && FRestricted)
        return;
    PMPan->setVisible(show);
}

bool TMain::event(QEvent* e) {
    const int type = int(e->type());
    if (type == WM_UPLOAD_NEXT) {
        UploadNextCatalogueEntry();
        return true;
    }
    if (type == WM_UPLOAD_PROGRESS) {
        const auto* progress = static_cast<CUploadProgressEvent*>(e);
        if (FUploadIndex >= 0 && FUploadIndex < int(FCatalogue.size()))
            ShowUploadProgress(FCatalogue[size_t(FUploadIndex)].Name, double(progress->LParam));
        return true;
    }
    return QMainWindow::event(e);
}

void TMain::closeEvent(QCloseEvent* e) {
    // Closing by the frame disconnects first, which saves the profile list;
    // a connection the window waits for is given up.
    DisconnectActionExecute();
    e->accept();
}

namespace {
QString ExitQuestionText() {
    return _("Программа будет закрыта. Продолжить?");
}
QString ExitQuestionCaption() {
    return _("Подтверждение закрытия программы");
}
} // namespace

void TMain::ExitActionExecute() {
    if (FExitQuestion) {
        FExitQuestion->raise();
        FExitQuestion->activateWindow();
        return;
    }
    if (FAttemptInWindow) {
        AskExitBesideAttempt();
        return;
    }
    int answer = IDNO;
    {
        CScopedFlag asking(FExitAsking);
        answer = KelMessageBox(this, ExitQuestionText(), ExitQuestionCaption(), MB_YESNO | MB_ICONQUESTION);
    }
    if (answer == IDYES)
        ExitConfirmed();
    else
        ExitAnsweredNo();
}

void TMain::AskExitBesideAttempt() {
    // The attempt runs on this thread and lets events through while it
    // waits: a box with a loop of its own would hold it until answered. This
    // one is answered from the attempt's own waits, which go on meanwhile.
    Torvel::PromptRequest r;
    r.parent = this;
    r.caption = ExitQuestionCaption();
    r.text = ExitQuestionText();
    r.icon = Torvel::PromptIcon::Question;
    r.buttons = {{Torvel::pbYes, Torvel::Translate("KelComp", "Да")},
                 {Torvel::pbNo, Torvel::Translate("KelComp", "Нет")}};
    r.defaultButton = Torvel::pbYes;
    if (GetAlphaBlendState())
        r.opacity = GetAlphaBlendDepth() / 255.0;
    QMessageBox* box = Torvel::MakeMessageBox(r).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    FExitQuestion = box;
    connect(box, &QDialog::finished, this, Guarded([this, box] {
                const QAbstractButton* clicked = box->clickedButton();
                FExitQuestion = nullptr;
                if (clicked && clicked->property("promptButton").toInt() == Torvel::pbYes)
                    ExitConfirmed();
                else
                    ExitAnsweredNo();
            }));
    box->open();
}

bool TMain::ExitQuestionAnsweredNo() {
    if (FExitQuestion) {
        // The question is window-modal: the window takes no input meanwhile,
        // as under a box of its own.
        QEventLoop answered;
        connect(FExitQuestion, &QDialog::finished, &answered, &QEventLoop::quit);
        answered.exec();
    }
    return !FExitConfirmed;
}

void TMain::ExitAnsweredNo() {
    // What the question held back follows now, from the main loop.
    if (std::exchange(FConnectAfterExitQuestion, false))
        QTimer::singleShot(0, this, Guarded([this] { FirstActivateTimerTimer(); }));
    if (std::exchange(FConnectFormAfterExitQuestion, false))
        QTimer::singleShot(0, this, Guarded([this] {
                               if (FConnectForm && !FConnectForm->isVisible() && !FAttemptInWindow &&
                                   !FExitQuestion)
                                   FConnectForm->ShowModal();
                           }));
}

void TMain::ExitConfirmed() {
    FExitConfirmed = true;
    FConnectAfterExitQuestion = false;
    FConnectFormAfterExitQuestion = false;
    GiveUpAttemptInWindow();
    // The RF output stays as it is, but the operator's profiles are kept as
    // the window's own close keeps them.
    if (FConnected)
        SaveUserProfileList();
    TerminateApplication();
}

void TMain::TerminateApplication() {
    // Ends the loop without closing the windows: a quit would close the main
    // window first, and its close disconnects (RF off, the list saved again).
    QCoreApplication::exit(0);
}

namespace {
// Window flags change only by re-creating the window: show it again after.
void SetBorderIcons(QWidget* w, bool maximize) {
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    w->setWindowFlag(Qt::WindowMaximizeButtonHint, maximize);
    if (visible)
        w->show();
}
} // namespace

int TMain::FrameWidth() const {
    const int frame = frameGeometry().width() - geometry().width();
    return frame > 0 ? frame / 2 : 0;
}

void TMain::SetCompactViewItemClick() {
    const int w = 2 * FrameWidth() + 300;
    setMinimumHeight(140);
    setMinimumWidth(w);
    setMaximumWidth(w);
    MainPanel->setVisible(false);
    resize(ControlPS->width() > 0 ? std::max(ControlPS->width(), 300) : 300, height());
    ShowCompactBars(true);
    SetBorderIcons(this, false);
}

void TMain::SetFullViewItemClick() {
    if (height() < 590)
        resize(width(), 590);
    setMinimumHeight(590);
    setMaximumWidth(QWIDGETSIZE_MAX);
    const int w = 2 * FrameWidth() + 990;
    setMinimumWidth(w);
    MainPanel->setVisible(true);
    resize(std::max(w, 990), height());
    ShowCompactBars(false);
    SetBorderIcons(this, true);
}

void TMain::ShowCompactBars(bool compact) {
    // At the side panel's width the toolbar shows its pictures only (the
    // captions stay as tips), so that the RF switch is not pushed behind the
    // toolbar's extension; the status bar keeps the model and the connection
    // state, leaving out the serial number and the address.
    DeviceActionsTB->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    StatusPanels[1]->setVisible(!compact);
    StatusPanels[2]->setVisible(!compact);
}

void TMain::HelpActionExecute() {
    if (!HelpAction->isEnabled() || !FHelpManager)
        return;
    (void)FHelpManager->ShowContext(1000); // a missing help file is told in its box there
}

void TMain::ParamPanelBaseResize() {
    const int half = (ParamPanelBase->width() - 4) / 2;
    ParamsLV1->resize(half, ParamsLV1->height());
    ParamsLV2->move(ParamsLV1->x() + half + 4, ParamsLV1->y());
    ParamsLV2->resize(ParamPanelBase->width() - ParamsLV2->x() - 1, ParamsLV2->height());
    int bottom = 0;
    if (const int n = ParamsLV1->ItemCount(); n > 0) {
        const QRect last = ParamsLV1->visualItemRect(ParamsLV1->Item(n - 1));
        bottom = ParamsLV1->viewport()->mapTo(ParamsLV1, last.bottomLeft()).y() + 1;
    }
    const int h = bottom + 4;
    ParamsLV1->resize(ParamsLV1->width(), h);
    ParamsLV2->resize(ParamsLV2->width(), h);
    ParamPanelBase->setFixedHeight(ParamsLV1->height() + 4);
}

namespace {
void LayOutLabels(QWidget* panel, TKelLabel* l0, TKelLabel* l1, TKelLabel* l2) {
    const int w = panel->width();
    l0->setGeometry(1, l0->y(), w - 2, l0->height());
    const int half = (w - 4) / 2;
    l1->setGeometry(l0->x(), l0->y() + l0->height() + 2, half, l1->height());
    const int left2 = l1->x() + half + 4;
    l2->setGeometry(left2, l1->y(), w - left2 - 1, l2->height());
}
} // namespace

void TMain::FreqIndPanelResize() {
    LayOutLabels(FreqIndPanel, F0Label, F1Label, F2Label);
}

void TMain::PowIndPanelResize() {
    LayOutLabels(PowIndPanel, P0Label, P1Label, P2Label);
}

void TMain::CatListSplitterMoving(int& newSize, bool& accept) {
    const int most = CatalogSheetBase->contentsRect().height() - CatListSG->minimumHeight() -
                     2 * CatListSplitter->height() - 2;
    if (newSize > most)
        newSize = most;
    accept = true;
    CatLV->viewport()->update();
}

void TMain::LayOutCatalogueSheet() {
    if (FCatSheetLayingOut)
        return;
    const CScopedFlag layingOut(FCatSheetLayingOut);
    const QRect r = CatalogSheetBase->contentsRect();
    const int bar = CatListSplitter->height();
    // Until the bar is first moved two fifths of the page go to the sequence.
    const int wanted = FCatSeqHeight >= 0 ? FCatSeqHeight : std::max(0, r.height() - bar) * 2 / 5;
    const int most = std::max(0, r.height() - bar - CatListSG->minimumHeight());
    const int seq = std::clamp(wanted, std::min(SeqSG->minimumHeight(), most), most);
    const int top = r.y() + r.height() - seq - bar;
    CatListSG->setGeometry(r.x(), r.y(), r.width(), top - r.y());
    CatListSplitter->setGeometry(r.x(), top, r.width(), bar);
    SeqSG->setGeometry(r.x(), top + bar, r.width(), seq);
    // Each list's buttons beside it, in the page's coordinates.
    const int dy = CatalogSheetBase->y() - CatButtonSide->y();
    const int side = CatButtonSide->width();
    CatButtons->setGeometry(0, dy + CatListSG->y(), side, CatListSG->height());
    SeqButtons->setGeometry(0, dy + SeqSG->y(), side, SeqSG->height());
}

void TMain::ListLVKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_A && (shift & Qt::ControlModifier)) {
        ListLV->selectAll();
        key = 0;
    }
}

void TMain::FileListSheetShow(QWidget* sender) {
    if (sender != FileListSheet || !FConnected)
        return;
    if (!SeqLV->isEnabled())
        SeqLV->setEnabled(true);
}

bool TMain::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize) {
        if (watched == ParamPanelBase)
            ParamPanelBaseResize();
        else if (watched == FreqIndPanel)
            FreqIndPanelResize();
        else if (watched == PowIndPanel)
            PowIndPanelResize();
        else if (watched == CatalogSheetBase || watched == CatButtonSide)
            LayOutCatalogueSheet();
    }
    return QMainWindow::eventFilter(watched, e);
}
