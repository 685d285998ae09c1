// The profile-list files: the default list beside the program, the per-user
// list read at connection and written at its end, and the new, open, save and
// default-settings commands of the profile group.
#include "main/Main.h"

#include "paths/Paths.h"
#include "controls/KelListView.h"
#include "core/AtomicFile.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "profiles/ProfileListFile.h"
#include "text/FormatString.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <sys/stat.h>

namespace {

QString ProfDefaultListPath() {
    return GetVQDir(edApplication) + QStringLiteral("/default.p9p");
}

// Makes the per-user folders in order; false at the first that cannot be
// made, which failed (may be null) then names, errno telling why.
bool ProfMakeUserFolders(QString* failed = nullptr) {
    for (int kind : {edCompany, edConfig, edDefProfiles}) {
        const QString folder = GetVQDir(kind);
        if (CreateDirIfMissing(folder) != 0) {
            // Why, as the system tells it for the same request.
            const int err = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 ? 0 : errno;
            if (err == 0)
                continue;
            if (failed)
                *failed = folder;
            errno = err;
            return false;
        }
    }
    return true;
}

QString ProfUserListPath(bool secure) {
    return GetVQDir(edDefProfiles) +
           (secure ? QStringLiteral("/profile_s.p9p") : QStringLiteral("/profile.p9p"));
}

// True when there is no per-user list to read: nothing at its name (or no
// folder to hold it), or a link to nothing (whose file the list is then
// written to). A link to itself, a FIFO or a device is there, and is
// refused when read.
bool ProfListMissing(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A per-user list that could not be taken is kept unchanged under the first
// free name "<name>.bad", "<name>.bad.1", ... so the next save cannot
// overwrite the operator's profiles. Whatever stands at its name goes, not
// only a regular file: a FIFO, a link to a device or to itself would make
// every later save fail. The entry itself is moved, never what a link
// names. What became of it is added to the message (why it was not taken):
// the name it is kept under, or that it could not be moved and stays where
// it is.
void ProfMoveAside(const QString& path, QString& message) {
    const QByteArray from = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return;
    const QString candidate = FreeAsideName(path);
    if (candidate.isEmpty())
        return;
    if (!message.isEmpty())
        message += QLatin1Char('\n');
    message += ::rename(from.constData(), QFile::encodeName(candidate).constData()) == 0
                   ? FormatString(_("Список профилей не загружен и сохранен в файле \"%0\"."), candidate)
                   : FormatString(_("Не удалось переименовать файл \"%0\" в \"%1\"."), path, candidate);
}

// The open or save dialog of the profile lists: the chosen file, or empty
// when the operator cancelled.
QString ProfChooseFile(TMain* owner, Torvel::PromptKind kind, const QString& caption) {
    Torvel::PromptRequest request;
    request.kind = kind;
    request.parent = owner;
    request.caption = caption;
    request.filter = _("Файл профиля П9К (*.p9p)");
    // A list saved under a name typed without ".p9p" gets it, as the other
    // saves get theirs: the open dialog's filter then finds it.
    const bool save = kind == Torvel::PromptKind::SaveFile;
    if (save)
        request.defaultSuffixes = QStringList{QStringLiteral("p9p")};
    const Torvel::PromptReply reply = Torvel::Prompt(request);
    if (reply.result == 0 || reply.files.isEmpty())
        return QString();
    QString path = reply.files.first();
    if (save && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".p9p");
    return path;
}

// With unsaved changes, asks before they are dropped; true to go on.
bool ProfMayDropChanges(TMain* owner) {
    return !owner->FProfilesModified ||
           KelMessageBox(owner, _("Все несохраненные данные будут стерты!\nПродолжить?"), _("Внимание"),
                         MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

// A failed save is shown: the operator's profiles did not reach the disk.
// The file (or the folder, or the lock file) it failed on and why, where
// known, follow the message. refusal: the cap of a list the program would
// not read back, said, in place of the system's "too large".
void ProfSayNotSaved(TMain* owner, const QString& failed, int err, const QString& refusal = QString()) {
    QString text = _("Не удалось сохранить файл профилей.");
    if (!refusal.isEmpty())
        text += QLatin1Char('\n') + refusal + QLatin1Char(' ') +
                _("Такой список программа не смогла бы прочитать; файл оставлен как был:") +
                QLatin1Char('\n') + failed;
    else if (!failed.isEmpty())
        text += QLatin1Char('\n') + Torvel::FileFailureText(err, failed);
    KelMessageBox(owner, text, _("Ошибка"), MB_OK | MB_ICONERROR);
}

// The per-user folders made and the per-user list at path restored from the
// default list when it is missing; false once the operator has been told
// which file or folder failed and why.
[[nodiscard]] bool ProfRestoreUserList(TMain* owner, const QString& path) {
    QString failed;
    if (!ProfMakeUserFolders(&failed)) {
        ProfSayNotSaved(owner, failed, errno);
        return false;
    }
    errno = 0;
    if (RestoreUserFile(path, ProfDefaultListPath()) != 0) {
        ProfSayNotSaved(owner, path, errno);
        return false;
    }
    return true;
}

// Why the list was not written when the writer refused it for a cap (errno
// EFBIG; a file size limit of the system gives the same and no cap).
QString ProfRefusal(int err, const std::vector<SProfile>& profiles, bool settingsLast) {
    return err == EFBIG ? CProfileListFile::Refusal(profiles, settingsLast) : QString();
}

// The list holds nothing to save.
void ProfMarkUnmodified(TMain& m) {
    m.FProfilesModified = false;
    m.SaveProfileListAction->setEnabled(false);
    m.MenuSaveProfileListAction->setEnabled(false);
}

} // namespace

int TMain::ReadProfileListFile(const QString& path, bool ignoreSecureMark, bool settingsLast,
                               QString* error) {
    const SProfileLimits limits{FMinFrequency, FMaxFrequency, FMinPower, FMaxPower};
    std::vector<SProfile> read;
    // A caller that takes the message also takes the document's own, to
    // tell it in one box with what became of the file.
    const SProfileListReadResult r = CProfileListFile::Read(
        path, !ignoreSecureMark && FSecureDevice && FConnected, limits, read, !error, settingsLast);
    if (error)
        *error = r.Error;
    else if (!r.Error.isEmpty())
        KelMessageBox(this, r.Error, _("Ошибка"), MB_OK | MB_ICONERROR);
    if (r.Result != 0)
        return r.Result;
    for (SProfile& p : read)
        MakeProfileHint(p);
    FProfiles = std::move(read);
    return 0;
}

int TMain::WriteProfileListFile(const QString& path, QString* failedPath, bool settingsLast) {
    // The per-user list, saved at every disconnect and at an ending by
    // signal, leaves its file alone when it holds the same list already.
    return CProfileListFile::Write(path, FProfiles, FRestricted || FSuperuser, failedPath, settingsLast,
                                   settingsLast);
}

void TMain::LoadUserProfileList(QObject* sender, bool startUp) {
    QString userPath, readPath;
    bool useDefault = startUp;
    FSeedUserList = false;
    if (!startUp) {
        // A missing per-user list is read from the default one, whose copy
        // it becomes, and that copy is written only once the instrument is
        // connected: a connect that fails leaves the operator's folder as
        // it was.
        userPath = readPath = ProfUserListPath(FSecureDevice);
        if (ProfListMissing(userPath)) {
            readPath = ProfDefaultListPath();
            FSeedUserList = true;
            useDefault = !QFileInfo::exists(readPath);
        }
    }
    // The default list, its secure mark ignored; -1 when it is missing (said).
    const auto readDefault = [this] {
        if (!QFileInfo::exists(ProfDefaultListPath())) {
            KelMessageBox(this, _("Не удалось найти файл профилей."), _("Ошибка"), MB_OK | MB_ICONERROR);
            return -1;
        }
        return ReadProfileListFile(ProfDefaultListPath(), true, true);
    };
    int result = -1;
    if (useDefault) {
        if (sender && KelMessageBox(this, _("Будут установлены настройки по умолчанию!\nПродолжить?"),
                                    _("Внимание"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
        result = readDefault();
    } else {
        // The reader's or the document's message (the file and why) and
        // where the list it refused is kept go in one box.
        QString error;
        result = ReadProfileListFile(readPath, false, true, &error);
        // Only the operator's own file is moved aside, never the default one.
        if (result != 0 && readPath == userPath)
            ProfMoveAside(userPath, error);
        if (!error.isEmpty())
            KelMessageBox(this, error, _("Ошибка"), MB_OK | MB_ICONERROR);
        if (result == 1)
            result = readDefault();
    }
    if (result != 0)
        return;
    ProfLV->Clear();
    FProfilesModified = false;
    FAppliedProfile = -1;
    if (!FProfiles.empty()) {
        CurrentSettings = std::move(FProfiles.back());
        FProfiles.pop_back();
    }
    for (const SProfile& p : FProfiles)
        SetProfileListItem(-1, p.Comment, -1);
}

void TMain::SeedUserProfileList() {
    // The default list read in the per-user list's place becomes its copy. A
    // copy that cannot be made (a link into a folder that is gone, a folder
    // that takes no file) is told with the file and why, as the save at the
    // disconnect tells it: the operator's list would otherwise live in
    // memory only, without a word.
    if (std::exchange(FSeedUserList, false))
        (void)ProfRestoreUserList(this, ProfUserListPath(FSecureDevice));
}

void TMain::SaveUserProfileList() {
    SProfile working = CurrentSettings;
    const QString path = ProfUserListPath(FSecureDevice);
    if (!ProfRestoreUserList(this, path))
        return;
    QString comment = QStringLiteral("save_to_file");
    FillProfileFromSettings(working, comment);
    working.Comment.clear();
    FProfiles.push_back(std::move(working));
    // The settings are stored behind the list and read back as such: a list
    // the program took holds room for them.
    QString failed;
    if (WriteProfileListFile(path, &failed, true) != 0) {
        const int err = errno;
        ProfSayNotSaved(this, failed, err, ProfRefusal(err, FProfiles, true));
    }
}

void TMain::NewProfileListActionExecute(QObject*) {
    if (!ProfMayDropChanges(this))
        return;
    FProfiles.clear();
    ProfLV->Clear();
    FAppliedProfile = -1;
    ProfLVSelectItem(nullptr, false);
    NewProfileListAction->setEnabled(false);
    ProfMarkUnmodified(*this);
}

void TMain::OpenProfileListActionExecute(QObject*) {
    if (!ProfMayDropChanges(this))
        return;
    const QString path = ProfChooseFile(this, Torvel::PromptKind::OpenFile, _("Открыть список профилей"));
    if (path.isEmpty() || ReadProfileListFile(path, false) != 0)
        return;
    ProfLV->Clear();
    FAppliedProfile = -1;
    for (const SProfile& p : FProfiles)
        SetProfileListItem(-1, p.Comment, -1);
    ProfLVSelectItem(nullptr, false);
    ProfMarkUnmodified(*this);
    NewProfileListAction->setEnabled(true);
}

void TMain::SaveProfileListActionExecute(QObject*) {
    const QString path =
        ProfChooseFile(this, Torvel::PromptKind::SaveFile, _("Сохранить текущий список профилей"));
    if (path.isEmpty())
        return;
    QString failed;
    if (WriteProfileListFile(path, &failed) != 0) {
        const int err = errno;
        return ProfSayNotSaved(this, failed, err, ProfRefusal(err, FProfiles, false));
    }
    ProfMarkUnmodified(*this);
}

void TMain::DefaultProfileActionExecute(QObject* sender) {
    LoadUserProfileList(sender ? sender : this, true);
    ApplyProfileSettings(CurrentSettings);
}
