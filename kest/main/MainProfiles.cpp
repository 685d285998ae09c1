// The profile-list files: the default list beside the program, the per-user
// list read at connection and written at its end, and the new, open, save and
// default-settings commands of the profile group.
#include "main/Main.h"

#include "app/Paths.h"
#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "profiles/ProfileListFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString ProfDefaultListPath() {
    return GetVQDir(edApplication) + QStringLiteral("/default.p9p");
}

// Makes the per-user folders in order; false at the first that cannot be made.
bool ProfMakeUserFolders() {
    for (int kind : {edCompany, edConfig, edDefProfiles})
        if (CreateDirIfMissing(GetVQDir(kind)) != 0)
            return false;
    return true;
}

QString ProfUserListPath(bool secure) {
    return GetVQDir(edDefProfiles) +
           (secure ? QStringLiteral("/profile_s.p9p") : QStringLiteral("/profile.p9p"));
}

// A per-user list that could not be taken is kept unchanged under the first
// free name "<name>.bad", "<name>.bad.1", ... so the next save cannot
// overwrite the operator's profiles.
void ProfMoveAside(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    const QString base = info.dir().filePath(info.completeBaseName() + QStringLiteral(".bad"));
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
        if (QFileInfo::exists(candidate))
            continue;
        QFile::rename(path, candidate);
        return;
    }
}

QString ProfFileFilter() {
    return _("Файл профиля П9К (*.p9p)");
}

} // namespace

int TMain::ReadProfileListFile(const QString& path, bool ignoreSecureMark) {
    const SProfileLimits limits{FMinFrequency, FMaxFrequency, FMinPower, FMaxPower};
    std::vector<SProfile> read;
    const SProfileListReadResult r =
        CProfileListFile::Read(path, !ignoreSecureMark && FSecureDevice && FConnected, limits, read);
    if (!r.Error.isEmpty())
        KelMessageBox(this, r.Error, _("Ошибка"), MB_OK | MB_ICONERROR);
    if (r.Result != 0)
        return r.Result;
    for (SProfile& p : read)
        MakeProfileHint(p);
    FProfiles = std::move(read);
    return 0;
}

int TMain::WriteProfileListFile(const QString& path) {
    return CProfileListFile::Write(path, FProfiles, FRestricted || FSuperuser);
}

void TMain::LoadUserProfileList(QObject* sender, bool startUp) {
    QString userPath;
    bool useDefault = startUp;
    if (!startUp && ProfMakeUserFolders()) {
        userPath = ProfUserListPath(FSecureDevice);
        if (RestoreUserFile(userPath, ProfDefaultListPath()) != 0)
            useDefault = true;
    }
    int result = -1;
    if (useDefault) {
        if (sender && KelMessageBox(this, _("Будут установлены настройки по умолчанию!\nПродолжить?"),
                                    _("Внимание"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
        if (!QFileInfo::exists(ProfDefaultListPath())) {
            KelMessageBox(this, _("Не удалось найти файл профилей."), _("Ошибка"), MB_OK | MB_ICONERROR);
            return;
        }
        result = ReadProfileListFile(ProfDefaultListPath(), true);
    } else {
        result = ReadProfileListFile(userPath, false);
        if (result != 0 && !userPath.isEmpty())
            ProfMoveAside(userPath);
        if (result == 1) {
            if (!QFileInfo::exists(ProfDefaultListPath())) {
                KelMessageBox(this, _("Не удалось найти файл профилей."), _("Ошибка"), MB_OK | MB_ICONERROR);
                return;
            }
            result = ReadProfileListFile(ProfDefaultListPath(), true);
        }
    }
    if (result != 0)
        return;
    ProfLV->Clear();
    FProfilesModified = false;
    FAppliedProfile = -1;
    if (!FProfiles.empty()) {
        CurrentSettings = FProfiles.back();
        FProfiles.pop_back();
    }
    for (const SProfile& p : FProfiles)
        SetProfileListItem(-1, p.Comment, -1);
}

void TMain::SaveUserProfileList() {
    // A failed save is shown: the operator's profiles did not reach the disk.
    const auto failed = [this] {
        KelMessageBox(this, _("Не удалось сохранить файл профилей."), _("Ошибка"), MB_OK | MB_ICONERROR);
    };
    SProfile working = CurrentSettings;
    if (!ProfMakeUserFolders())
        return failed();
    const QString path = ProfUserListPath(FSecureDevice);
    if (RestoreUserFile(path, ProfDefaultListPath()) != 0)
        return failed();
    QString comment = QStringLiteral("save_to_file");
    FillProfileFromSettings(working, comment);
    working.Comment.clear();
    FProfiles.push_back(std::move(working));
    if (WriteProfileListFile(path) != 0)
        failed();
}

void TMain::NewProfileListActionExecute(QObject*) {
    if (FProfilesModified && KelMessageBox(this, _("Все несохраненные данные будут стерты!\nПродолжить?"),
                                           _("Внимание"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    FProfiles.clear();
    ProfLV->Clear();
    FProfilesModified = false;
    FAppliedProfile = -1;
    ProfLVSelectItem(nullptr, false);
    NewProfileListAction->setEnabled(false);
    SaveProfileListAction->setEnabled(FProfilesModified);
    MenuSaveProfileListAction->setEnabled(FProfilesModified);
}

void TMain::OpenProfileListActionExecute(QObject*) {
    if (FProfilesModified && KelMessageBox(this, _("Все несохраненные данные будут стерты!\nПродолжить?"),
                                           _("Внимание"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    Torvel::PromptRequest request;
    request.kind = Torvel::PromptKind::OpenFile;
    request.parent = this;
    request.caption = _("Открыть список профилей");
    request.filter = ProfFileFilter();
    const Torvel::PromptReply reply = Torvel::Prompt(request);
    if (reply.result == 0 || reply.files.isEmpty())
        return;
    if (ReadProfileListFile(reply.files.first(), false) != 0)
        return;
    ProfLV->Clear();
    FAppliedProfile = -1;
    for (const SProfile& p : FProfiles)
        SetProfileListItem(-1, p.Comment, -1);
    ProfLVSelectItem(nullptr, false);
    FProfilesModified = false;
    SaveProfileListAction->setEnabled(false);
    MenuSaveProfileListAction->setEnabled(false);
    NewProfileListAction->setEnabled(true);
}

void TMain::SaveProfileListActionExecute(QObject*) {
    Torvel::PromptRequest request;
    request.kind = Torvel::PromptKind::SaveFile;
    request.parent = this;
    request.caption = _("Сохранить текущий список профилей");
    request.filter = ProfFileFilter();
    const Torvel::PromptReply reply = Torvel::Prompt(request);
    if (reply.result == 0 || reply.files.isEmpty())
        return;
    if (WriteProfileListFile(reply.files.first()) != 0) {
        KelMessageBox(this, _("Не удалось сохранить файл профилей."), _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    FProfilesModified = false;
    SaveProfileListAction->setEnabled(false);
    MenuSaveProfileListAction->setEnabled(false);
}

void TMain::DefaultProfileActionExecute(QObject* sender) {
    LoadUserProfileList(sender ? sender : this, true);
    ApplyProfileSettings(CurrentSettings);
}
