// Superuser mode, the program settings, the theme and the About box of the
// main window.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "paths/Paths.h"
#include "buttons/KelButton.h"
#include "connect/FormEditItem.h"
#include "controls/KelImageList.h"
#include "controls/KelLabel.h"
#include "controls/KelListView.h"
#include "core/AtomicFile.h"
#include "core/KelMessageBox.h"
#include "core/SettingsFile.h"
#include "core/Translate.h"
#include "gui/KelColor.h"
#include "panels/KelControlPanel.h"
#include "settings/About.h"
#include "settings/Settingsform.h"
#include "superuser/Changepassunit.h"
#include "superuser/Passqueryform.h"
#include "superuser/SecureFile.h"
#include "theme/KelStyleManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <cerrno>
#include <utility>

namespace {

void SuperuserUnavailable(QWidget* owner) {
    KelMessageBox(owner, _("Невозможна работа в режиме суперпользователя. Переустановите программу."),
                  _("Ошибка"), MB_OK | MB_ICONERROR);
}

// Contrast of dimmed text to its face, as the panel controls keep it.
constexpr double kLabelDimmedContrast = 3.3;

QSettings UserSettingsFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torvel"),
                     QStringLiteral("Kest"));
}

} // namespace

void TMain::InstallSettingsHandlers() {
    FSecureFile = KestSecure::SecureFilePath();
    FSecureDefaultsFile = Torvel::ExecutableDir() + QStringLiteral("/config/kest.ini");
    FPassForm = new TPassForm(this);
    FChangePassForm = new TChangePassForm(this);
    FSettingForm = new TSettingForm(this);
    FPacketParamsWanted = true;

    PassSuperuserAction = new QAction(_("Вход..."), this);
    ChangePassSuperuserAction = new QAction(_("Сменить пароль..."), this);
    ExitSupermodeAction = new QAction(_("Выход"), this);
    ChangePassSuperuserAction->setEnabled(false);
    ExitSupermodeAction->setEnabled(false);
    SuperUserMI->clear();
    for (QAction* a : {PassSuperuserAction, ChangePassSuperuserAction, ExitSupermodeAction})
        SuperUserMI->addAction(a);
    SuperUserMI->setProperty("helpContext", 28);
    connect(PassSuperuserAction, &QAction::triggered, this,
            Guarded([this] { PassSuperuserActionExecute(); }));
    connect(ChangePassSuperuserAction, &QAction::triggered, this,
            Guarded([this] { ChangePassSuperuserActionExecute(); }));
    connect(ExitSupermodeAction, &QAction::triggered, this,
            Guarded([this] { ExitSupermodeActionExecute(); }));
    connect(SettingsAction, &QAction::triggered, this, Guarded([this] { SettingsActionExecute(); }));
    connect(DarkThemeMI, &QAction::triggered, this, Guarded([this] { DarkThemeMIClick(); }));
    connect(LightThemeMI, &QAction::triggered, this, Guarded([this] { LightThemeMIClick(); }));
    AddressAction = new QAction(_("Сайт фирмы-производителя"), this);
    AddressAction->setToolTip(_("Перейти на сайт фирмы-производителя"));
    connect(AddressAction, &QAction::triggered, this, Guarded([this] { AddressActionExecute(); }));
    connect(WebSiteMI, &QAction::triggered, AddressAction, &QAction::trigger);
}

// ---- Superuser mode ------------------------------------------------------

int TMain::ReadSuperuserPassword(QString& password) {
    return KestSecure::ReadSuperuserPassword(
        FSecureFile, KestSecure::DefaultSuperuserPassword(FSecureDefaultsFile), password);
}

int TMain::WriteSuperuserPassword(const QString& password) {
    return KestSecure::WriteSuperuserPassword(FSecureFile, password,
                                              KestSecure::SecureFileGroup(FSecureDefaultsFile));
}

void TMain::PassSuperuserActionExecute() {
    QString password;
    if (ReadSuperuserPassword(password) != 0) {
        SuperuserUnavailable(this);
        return;
    }
    const int result = FPassForm->Execute(password);
    KestSecure::WipePassword(password);
    if (result != 0)
        return;
    PassSuperuserAction->setEnabled(false);
    ChangePassSuperuserAction->setEnabled(true);
    ExitSupermodeAction->setEnabled(true);
    FRestricted = false;
    FSuperuser = true;
    if (FConnected)
        RefreshAfterSuperuserChange(true);
}

void TMain::ExitSupermodeActionExecute() {
    FRestricted = true;
    FSuperuser = false;
    PassSuperuserAction->setEnabled(true);
    ChangePassSuperuserAction->setEnabled(false);
    ExitSupermodeAction->setEnabled(false);
    if (FConnected)
        RefreshAfterSuperuserChange(false);
}

void TMain::ChangePassSuperuserActionExecute() {
    QString password;
    if (ReadSuperuserPassword(password) != 0) {
        SuperuserUnavailable(this);
        return;
    }
    if (FChangePassForm->Execute(password) != 0) {
        KestSecure::WipePassword(password);
        return;
    }
    const int written = WriteSuperuserPassword(password);
    KestSecure::WipePassword(password);
    if (written != 0) {
        SuperuserUnavailable(this);
        ExitSupermodeActionExecute();
    }
}

void TMain::RefreshAfterSuperuserChange(bool usable) {
    UpdateAllPanels(usable);
    RunModeCBChange();
    RefreshParamsView();
    FillProfileListView();
    RefillListView();
}

// ---- Settings and theme --------------------------------------------------

void TMain::SettingsActionExecute() {
    if (FSettingForm->Execute(FSettings) == QDialog::Accepted)
        SaveSettingsToRegistry();
}

void TMain::SaveSettingsToRegistry() {
    QString failed;
    if (Torvel::ChangeUserSettings(
            QStringLiteral("Torvel"), QStringLiteral("Kest"),
            [this](QSettings& settings) { PutProgramSettings(settings, FSettings); }, &failed) == 0) {
        FSettingsWriteFailed = false;
        return;
    }
    const int err = errno;
    // Once: every later theme change would repeat it.
    if (!std::exchange(FSettingsWriteFailed, true))
        KelMessageBox(this,
                      _("Не удалось сохранить настройки программы.") + QLatin1Char('\n') +
                          Torvel::FileFailureText(err, failed),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
}

void TMain::LoadSettingsFromRegistry() {
    QSettings settings = UserSettingsFile();
    LoadProgramSettings(settings, FSettings, GetVQDir(edData));
}

void TMain::DarkThemeMIClick() {
    // The setting keeps the theme in force: after a failed switch, the old one.
    FSettings.KestTheme = ApplyTheme(ktDark);
    SaveSettingsToRegistry();
}

void TMain::LightThemeMIClick() {
    FSettings.KestTheme = ApplyTheme(ktLight);
    SaveSettingsToRegistry();
}

int TMain::ApplyTheme(int theme, bool atStart) {
    // Every theme but the dark one shows the light pictures.
    if (theme != ktDark)
        FillLightPictures();
    MainMenu->setUpdatesEnabled(false);
    EKelTheme was = static_cast<EKelTheme>(theme);
    const bool hadTheme = GetCurrentKelTheme(was) == 0;
    // A switch that failed leaves the look as it was: the operator is told
    // why, and the old theme is put back for the stylers the switch reached,
    // so that the items, pictures and colours below all show the old one. At
    // start there is no old look to keep: the window takes the one asked for.
    if (QString why; SetKelTheme(static_cast<EKelTheme>(theme), &why) != 0) {
        if (!atStart && hadTheme) {
            theme = was;
            // Going back fails the same way as a rule; a reason of its own is told too.
            if (QString back; SetKelTheme(was, &back) != 0 && back != why)
                why += QLatin1Char('\n') + back;
        }
        KelMessageBox(this, _("Не удалось сменить тему оформления.") + QLatin1Char('\n') + why, _("Ошибка"),
                      MB_OK | MB_ICONERROR);
    }
    const bool dark = theme == ktDark;
    DarkThemeMI->setChecked(dark);
    LightThemeMI->setChecked(!dark);
    // At start the window registers its styler now, in the theme selected,
    // which styles every form, panel and control of it once; restyling
    // again only repeats it.
    if (atStart)
        RegisterStyleSubscriber(MainFormStyler);
    else
        UpdateStyleManagerTheme();
    MainMenu->setUpdatesEnabled(true);
    ApplyLabelTheme();
    FreqIndPanelResize();
    PowIndPanelResize();
    for (TKelButton* b : FButtons)
        b->SetImageList(dark ? ListsBIL : ListsIL);
    UpdateIndicatorImages();
    ControlPS->SetImageList(dark ? PanelImageListB : PanelImageList);
    if (!atStart) {
        ControlPS->SetComponentStyle(MainAppStyler->Style());
        MainPanel->SetComponentStyle(MainAppStyler->Style());
        SideControlPanel->SetComponentStyle(MainAppStyler->Style());
    }
    ApplyListWarnColour();
    return theme;
}

void TMain::ApplyListWarnColour() {
    // The point count's warning red on the list page's face: a lighter red
    // where pure red would not read (the dark theme's grey). The platform
    // style paints the page up to a quarter lighter than its window colour.
    const QColor was = FListWarnColour;
    const QColor window = SelListPointsLabel->parentWidget()->palette().color(QPalette::Window);
    TColor red = clRed;
    for (const QColor& face : {window, window.lighter(125)})
        red = ReadableTextColor(red, QColorToTColor(face), 3.0);
    FListWarnColour = TColorToQColor(red);
    // The count holds a colour of its own (the warning red or the caption's
    // text colour, as its blink left it): it takes the new theme's.
    QPalette count = SelListPointsLabel->palette();
    count.setColor(QPalette::WindowText, count.color(QPalette::WindowText) == was
                                             ? FListWarnColour
                                             : SelListPointsCapLabel->palette().color(QPalette::WindowText));
    SelListPointsLabel->setPalette(count);
}

void TMain::ApplyLabelTheme() {
    EKelTheme theme = ktDark;
    GetCurrentKelTheme(theme);
    const bool dark = theme == ktDark;
    const std::initializer_list<TKelLabel*> labels = {P0Label, P1Label, P2Label, F0Label, F1Label, F2Label};
    for (TKelLabel* label : labels)
        label->SetMainColor(dark ? 6513507 : 9367264);
    for (TKelLabel* label : labels)
        label->SetDisableColor(dark ? 9934743 : clBtnFace);
    // A disabled label writes in the grey text of its palette on its disabled
    // face. The dark theme's grey is nearly that face's own grey (151), so
    // there the labels take the grey that keeps the contrast the panel
    // controls give their dimmed text; the light theme keeps its grey.
    const QColor grey = dark ? TColorToQColor(DimmedTextColor(clBlack, 9934743, kLabelDimmedContrast))
                             : palette().color(QPalette::Disabled, QPalette::Text);
    for (TKelLabel* label : labels) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, TColorToQColor(dark ? 2018224 : clWindowText));
        pal.setColor(QPalette::Disabled, QPalette::Text, grey);
        label->setPalette(pal);
    }
    SThemeColorSet set;
    if (GetThemeColorSet(set) == 0)
        for (TKelListView* lv : {ParamsLV1, ParamsLV2, ProfLV, ListLV})
            lv->SetColorSet(set);
}

// ---- About and the maker's page ------------------------------------------

void TMain::AddressActionExecute() {
    OpenMakerWebPage();
}

void TMain::AboutActionExecute() {
    auto about = std::make_unique<TAboutForm>(this, QCoreApplication::applicationFilePath());
    about->FillVersionTexts();
    TAboutForm* shown = about.get();
    FAboutForm = std::move(about);
    ShowDialogModal(shown);
    FAboutForm.reset();
}
