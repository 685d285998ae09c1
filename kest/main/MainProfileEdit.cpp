// The profile list's rows and commands: capturing the current settings into
// a profile (with a proposed name and the comment dialog), adding, updating,
// renaming and deleting profiles, applying the selected one, and the
// handlers of the profile view.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "controls/KelComboBox.h"
#include "controls/KelImageList.h"
#include "controls/KelListView.h"
#include "core/EAbort.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "main/ProfileSteps.h"
#include "profiles/ProfCommentForm.h"
#include "profiles/ProfileCommentRow.h"
#include "profiles/ProfileListFile.h"

#include <QAction>
#include <algorithm>
#include <string_view>
#include <type_traits>
#include <variant>
#include <utility>
#include <vector>

namespace {

constexpr int kProfAppliedImage = 13;

// "<start>[ <start unit>] - <stop> <stop unit>; " of a sweep's two editors.
QString ProfRangeName(TKelNumEdit* start, TKelNumEdit* stop) {
    QString text = start->GetText();
    if (start->GetCurentUnit() != stop->GetCurentUnit())
        text += QLatin1Char(' ') + start->GetCurentUnit();
    return text + QStringLiteral(" - ") + stop->GetText() + QLatin1Char(' ') + stop->GetCurentUnit() +
           QStringLiteral("; ");
}

// The selected row when it names a profile the operator may change, else -1.
int ProfEditableRow(const TMain& m) {
    const int row = m.ProfLV->ItemIndex();
    return row < 0 || m.FRestricted || row >= int(m.FProfiles.size()) ? -1 : row;
}

void ProfMarkModified(TMain& m) {
    m.FProfilesModified = true;
    m.SaveProfileListAction->setEnabled(true);
    m.MenuSaveProfileListAction->setEnabled(true);
}

} // namespace

void TMain::SetProfileListItem(int row, const QString& comment, int image) {
    if (row == -1) {
        ProfLV->AddItem(QString());
        row = ProfLV->ItemCount() - 1;
    } else if (row < 0 || row >= ProfLV->ItemCount()) {
        return;
    }
    QTreeWidgetItem* item = ProfLV->Item(row);
    item->setText(0, QString::number(row + 1));
    TKelListView::SetSubItems(item, {ProfileCommentRowText(comment)});
    ProfLV->SetImageIndex(row, image);
}

void TMain::ProfLVSelectItem(QTreeWidgetItem* item, bool selected) {
    const bool on = item && selected;
    ApplyProfileAction->setEnabled(on);
    for (QAction* a : {UpdateProfileAction, EditProfileCommentAction, DeleteProfileAction})
        a->setEnabled(on && !FRestricted);
}

int TMain::FillProfileFromSettings(SProfile& p, QString& comment) {
    MakeProfileHint(p);
    for (const SProfileStepField& f : ProfileStepFields(*this, p)) {
        *f.Step = f.Editor->GetIncrement();
        *f.Percent = f.Editor->GetPercent();
    }
    int result = 1;
    const bool named = !comment.trimmed().isEmpty();
    const bool propose = !named && !FRestricted;
    QString name = comment;
    if (propose) {
        if (p.Mode == 1 || p.Mode == 3)
            name += ProfRangeName(edtStart, edtStop);
        else if (p.Mode != 4)
            name +=
                edtCenter->GetText() + QLatin1Char(' ') + edtCenter->GetCurentUnit() + QStringLiteral("; ");
    }
    p.AttStrategy = AttStrategyCB->GetItemIndex();
    if (propose) {
        if (p.Mode == 2 || p.Mode == 3)
            name += ProfRangeName(PowStart, PowStop);
        else if (p.Mode != 4)
            name += PowCenter->GetText() + QLatin1Char(' ') + PowCenter->GetCurentUnit();
    }
    if (!named && p.Mode == 4)
        name += _("Список");
    if (!named) {
        // The first of "name", "name (1)", "name (2)" ... that no profile
        // carries, letter case and outer blanks ignored.
        const QString base = name.trimmed();
        for (int n = 0;; ++n) {
            const QString candidate = n == 0 ? base : base + QStringLiteral(" (%1)").arg(n);
            const QString key = candidate.trimmed().toUpper();
            const bool taken = std::any_of(FProfiles.begin(), FProfiles.end(), [&](const SProfile& other) {
                return other.Comment.trimmed().toUpper() == key;
            });
            if (!taken) {
                name = candidate;
                break;
            }
        }
        if (propose) {
            result = TheProfCommentForm()->Execute(name, p.Hint);
            if (result != 1)
                return 2;
        }
    }
    comment = name;
    p.CatFiles.clear();
    for (size_t i = 0; i < FCatalogue.size(); ++i) {
        const SWaveFormFile& entry = FCatalogue[i];
        sCatFile file;
        file.FilePath = entry.Path;
        file.FileType = entry.Type;
        if (entry.Type == 4)
            file.SeqFiles = entry.Files;
        p.CatFiles.push_back(std::move(file));
    }
    p.Pulses = FPulses;
    p.ListPoints = FListSegments;
    return result;
}

namespace {

// The list changed as a capture, update or edit would change it, for the
// count of its caps, and put back as it was when the guard goes (however
// the count ends): a copy of a list of thousands would cost more than the
// count.
class CProfListAsItWillStand {
public:
    CProfListAsItWillStand(std::vector<SProfile>& list, size_t row, const SProfile& profile, bool settings)
        : m_list(list), m_size(list.size()), m_row(row) {
        // Everything that may fail is done before the list is touched: the
        // room and the copies; then the list only takes them.
        list.reserve(m_size + 2);
        SProfile taken = profile;
        // The disconnect stores the settings the profile was taken from,
        // their comment left out.
        SProfile stored;
        if (settings) {
            stored = profile;
            stored.Comment.clear();
        }
        if (row < m_size) {
            m_replaced = std::move(list[row]);
            list[row] = std::move(taken);
        } else {
            list.push_back(std::move(taken));
        }
        if (settings)
            list.push_back(std::move(stored));
    }
    ~CProfListAsItWillStand() {
        m_list.resize(m_size);
        if (m_row < m_size)
            m_list[m_row] = std::move(m_replaced);
    }
    CProfListAsItWillStand(const CProfListAsItWillStand&) = delete;
    CProfListAsItWillStand& operator=(const CProfListAsItWillStand&) = delete;

private:
    std::vector<SProfile>& m_list;
    const size_t m_size, m_row;
    SProfile m_replaced;
};

// True when the list with `profile` at `row` (past the end: added) can still
// be saved and read back: on its own by the save command and, when the
// settings change with it (settingsChange), with them stored behind it by
// the disconnect, counted on their own as the reader counts them; otherwise
// says so, with the cap it would pass and the profile at fault, and the
// change is dropped.
bool ProfListTakes(TMain& m, size_t row, const SProfile& profile, bool settingsChange = true) {
    QString why;
    {
        const CProfListAsItWillStand counted(m.FProfiles, row, profile, settingsChange);
        why = CProfileListFile::Refusal(m.FProfiles, settingsChange);
    }
    if (why.isEmpty())
        return true;
    KelMessageBox(&m,
                  _("Профиль не сохранен: такой список профилей программа не смогла бы прочитать.") +
                      QLatin1Char('\n') + why,
                  _("Ошибка"), MB_OK | MB_ICONERROR);
    return false;
}

} // namespace

void TMain::AddProfileActionExecute(QObject*) {
    SProfile p = CurrentSettings;
    QString comment;
    if (FillProfileFromSettings(p, comment) != 1)
        return;
    p.Comment = comment;
    if (!ProfListTakes(*this, FProfiles.size(), p))
        return;
    FProfiles.push_back(p);
    SetProfileListItem(-1, comment, -1);
    FProfilesModified = true;
    for (QAction* a : {NewProfileListAction, SaveProfileListAction, MenuSaveProfileListAction})
        a->setEnabled(true);
    CurrentSettings = p;
    FAppliedProfile = int(FProfiles.size()) - 1;
    for (int i = 0; i < int(FProfiles.size()); ++i)
        SetProfileListItem(i, FProfiles[size_t(i)].Comment, i == FAppliedProfile ? kProfAppliedImage : -1);
}

void TMain::UpdateProfileActionExecute(QObject*) {
    const int row = ProfEditableRow(*this);
    if (row < 0)
        return;
    SProfile p = CurrentSettings;
    QString comment = FProfiles[size_t(row)].Comment;
    p.Comment = comment;
    const bool filled = FillProfileFromSettings(p, comment) == 1;
    if (filled)
        p.Comment = comment;
    if (!ProfListTakes(*this, size_t(row), p))
        return;
    FProfiles[size_t(row)] = std::move(p);
    if (filled) {
        ResetAppliedProfile();
        FAppliedProfile = row;
        SetProfileListItem(row, comment, kProfAppliedImage);
    }
    ProfMarkModified(*this);
}

void TMain::EditProfileActionExecute(QObject*) {
    const int row = ProfEditableRow(*this);
    if (row < 0)
        return;
    QString comment = FProfiles[size_t(row)].Comment;
    if (TheProfCommentForm()->Execute(comment, FProfiles[size_t(row)].Hint) == 1) {
        // A comment changes only the list's part of what is saved.
        SProfile edited = FProfiles[size_t(row)];
        edited.Comment = comment;
        if (!ProfListTakes(*this, size_t(row), edited, false))
            return;
        FProfiles[size_t(row)].Comment = comment;
        SetProfileListItem(row, comment, row == FAppliedProfile ? kProfAppliedImage : -1);
    }
    ProfMarkModified(*this);
}

void TMain::DelProfileActionExecute(QObject*) {
    const int row = ProfEditableRow(*this);
    if (row < 0)
        return;
    FProfilesModified = true;
    FListModified = true;
    FProfiles.erase(FProfiles.begin() + row);
    // The applied mark follows its profile: gone with it, or one row up.
    if (FAppliedProfile == row)
        FAppliedProfile = -1;
    else if (FAppliedProfile > row)
        --FAppliedProfile;
    for (int i = row; i < int(FProfiles.size()); ++i)
        SetProfileListItem(i, FProfiles[size_t(i)].Comment, i == FAppliedProfile ? kProfAppliedImage : -1);
    ProfLV->DeleteItem(ProfLV->ItemCount() - 1);
    const bool on = FProfilesModified && ProfLV->ItemCount() > 0;
    for (QAction* a : {NewProfileListAction, SaveProfileListAction, MenuSaveProfileListAction})
        a->setEnabled(on);
}

namespace {

// Number fields a profile keeps for the window alone (editor steps, the power
// limit): nothing the instrument holds. Its texts and tables (name, hint,
// catalogue, list, packet) are the window's too.
bool ProfWindowField(const SProfileField& f) {
    const std::string_view name = f.Name;
    for (std::string_view end : {"Inc", "IncType", "IncPow"})
        if (name.size() > end.size() && name.substr(name.size() - end.size()) == end)
            return true;
    // The power limit bounds the power editor; it is not sent.
    return f.Member == TProfileMember(&SProfile::PowLimitOn) ||
           f.Member == TProfileMember(&SProfile::PowLimit);
}

} // namespace

void TMain::ShowOnlySentSettings(const SProfile& held, const SProfile& profile,
                                 const std::vector<TProfileMember>& sent) {
    // A setting the apply did not send still has the profile's value unless
    // a handler changed it on the way (the instrument's answer, a mode that
    // switched a modulation off): only the profile's own values go back.
    // The current frequency and power follow the fixed ones' editors.
    SProfile written = profile;
    written.FreqCurrent = profile.FreqFix;
    written.PowCurrent = profile.PowFix;
    for (const SProfileField& f : ProfileFields()) {
        if (ProfWindowField(f) || std::find(sent.begin(), sent.end(), f.Member) != sent.end())
            continue;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(CurrentSettings.*member)>;
                if constexpr (std::is_arithmetic_v<T>)
                    if (CurrentSettings.*member == written.*member)
                        CurrentSettings.*member = held.*member;
            },
            f.Member);
    }
    // The controls and the overview redrawn from what the instrument holds.
    ShowKeptSettings();
    UpdateSettingPanels();
    RefreshParamsView();
}

void TMain::ApplyProfileActionExecute(QObject*) {
    const int row = ProfLV->ItemIndex();
    if (row < 0 || row >= int(FProfiles.size()))
        return;
    // What the instrument holds before the apply: the settings an apply
    // ended part-way did not send are still these.
    const SProfile held = CurrentSettings;
    const SProfile profile = FProfiles[size_t(row)];
    CurrentSettings = profile;
    const bool linked = FDevice && FDevice->IsConnected() && !FDevice->IsConnectionLost();
    FProfileNotWhole = false;
    std::vector<TProfileMember> sent;
    struct SWatched {
        std::vector<TProfileMember>*& watched;
        ~SWatched() { watched = nullptr; }
    } watch{FApplySent = &sent};
    FApplyLinkFailures = LinkFailuresSoFar();
    FApplyUnsent = false;
    // A profile the instrument did not take whole is not the applied one.
    const auto markApplied = [this](int applied) {
        if (applied < 0)
            FAppliedProfile = -1;
        for (int i = 0; i < ProfLV->ItemCount() && i < int(FProfiles.size()); ++i) {
            if (i == applied)
                FAppliedProfile = i;
            SetProfileListItem(i, FProfiles[size_t(i)].Comment, i == applied ? kProfAppliedImage : -1);
        }
    };
    try {
        ApplyProfileSettings(CurrentSettings);
    } catch (const EAbort&) {
        // The link ended on the way (declined, or not restored after a
        // failure): the rest went unsent, and the overview does not claim
        // the profile for a generator that is gone.
        FProfileNotWhole = true;
        FApplySent = nullptr;
        ShowOnlySentSettings(held, profile, sent);
        markApplied(-1);
        throw;
    }
    // A send failed on the way and the apply went on (the reconnect got
    // through): the settings it left unsent show what the instrument holds.
    if (FApplyUnsent) {
        FApplySent = nullptr;
        ShowOnlySentSettings(held, profile, sent);
    }
    // A setting the instrument refused keeps its own value and queues an
    // error, which the poll here tells; a link lost on the way leaves the
    // rest unsent. Either way the profile is not the one the instrument holds.
    if (linked) {
        const bool lost = !FDevice || !FDevice->IsConnected() || FDevice->IsConnectionLost();
        if (lost || CheckDeviceState() != 0)
            FProfileNotWhole = true;
        // The overview does not claim the profile for a generator that is gone.
        if (lost)
            RefreshParamsView();
    }
    markApplied(FProfileNotWhole ? -1 : row);
}

void TMain::ProfLVDblClick(QObject*) {
    if (ProfLV->ItemIndex() >= 0) {
        if (ApplyProfileAction->isEnabled())
            ApplyProfileActionExecute(ApplyProfileAction);
    } else if (!FRestricted && AddProfileAction->isEnabled()) {
        AddProfileActionExecute(AddProfileAction);
    }
}

void TMain::ProfLVKeyDown(QObject*, int& key, Qt::KeyboardModifiers) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ProfLV->ItemIndex() >= 0) {
        key = 0;
        if (ApplyProfileAction->isEnabled())
            ApplyProfileActionExecute(ApplyProfileAction);
    }
}

void TMain::InstallProfileHandlers() {
    const struct {
        QAction* action;
        const char* hint;
        void (TMain::*handler)(QObject*);
    } actions[] = {
        {NewProfileListAction, "Создать новый список профилей", &TMain::NewProfileListActionExecute},
        {OpenProfileListAction, "Открыть список профилей", &TMain::OpenProfileListActionExecute},
        {MenuOpenProfileListAction, "Открыть список профилей", &TMain::OpenProfileListActionExecute},
        {SaveProfileListAction, "Сохранить текущий список профилей", &TMain::SaveProfileListActionExecute},
        {MenuSaveProfileListAction, "Сохранить текущий список профилей",
         &TMain::SaveProfileListActionExecute},
        {AddProfileAction, "Создать профиль из текущих настроек", &TMain::AddProfileActionExecute},
        {UpdateProfileAction, "Добавить текущие настройки в выбранный профиль",
         &TMain::UpdateProfileActionExecute},
        {EditProfileCommentAction, "Редактировать комментарий выбранного профиля",
         &TMain::EditProfileActionExecute},
        {DeleteProfileAction, "Удалить выбранный профиль", &TMain::DelProfileActionExecute},
        {ApplyProfileAction, "Применить выбранный профиль", &TMain::ApplyProfileActionExecute},
        {DefaultSettingsMI, "Установить настройки по умолчанию", &TMain::DefaultProfileActionExecute},
    };
    for (const auto& a : actions) {
        a.action->setToolTip(Torvel::Translate("Kest", a.hint));
        QAction* sender = a.action;
        const auto handler = a.handler;
        connect(sender, &QAction::triggered, this,
                Guarded([this, sender, handler] { (this->*handler)(sender); }));
    }
    QList<QPixmap> images;
    for (int i = 0; i < MenuIL->Count(); ++i)
        images.push_back(MenuIL->Picture(i));
    ProfLV->SetSmallImages(images);
    ProfLV->OnSelectItem = Guarded(
        [this](TKelListView*, QTreeWidgetItem* item, bool selected) { ProfLVSelectItem(item, selected); });
    ProfLV->OnDblClick = Guarded([this](TKelListView* lv) { ProfLVDblClick(lv); });
    ProfLV->OnKeyDown = Guarded(
        [this](TKelListView* lv, int& key, Qt::KeyboardModifiers shift) { ProfLVKeyDown(lv, key, shift); });
}

TProfCommentForm* TMain::TheProfCommentForm() {
    // The dialog is made when a comment is first asked for, not at start.
    if (!ProfCommentForm)
        ProfCommentForm = new TProfCommentForm(this);
    return ProfCommentForm;
}

void TMain::ResetAppliedProfile() {
    if (FAppliedProfile < 0 || FProfiles.empty())
        return;
    FAppliedProfile = -1;
    FillProfileListView();
}

void TMain::ClearProfileList() {
    FProfiles.clear();
    ProfLV->Clear();
    ProfLVSelectItem(nullptr, false);
}
