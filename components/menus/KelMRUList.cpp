/*
 * Keeps a most-recent-first list of file names in step with two other places: numbered menu
 * entries and a group of an INI file. SetKey loads the list through Read; BoundMenuItem picks the
 * menu, and until it has found one UpdateMenu does nothing. Adding, deleting and clearing change
 * the list in memory first, then rebuild the menu, then save through Store, which wraps Write. A
 * click on an entry comes back through InternalOnItemClick and goes on to the owner's handler. The
 * list in memory may be longer than what is shown; GetCount caps both the menu and the saved
 * values.
 */
#include "menus/KelMRUList.h"

#include "core/AtomicFile.h"
#include "core/KelMessageBox.h"
#include "core/SettingsFile.h"
#include "core/Translate.h"
#include "gui/PlainToolTip.h"

#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <utility>

namespace {

// The value name "1", "2", ...: the decimal number and nothing else.
int MruValueNumber(const QString& name) {
    bool ok = false;
    const int n = name.toInt(&ok);
    // Converting back to text rejects spellings such as "01" or "+1", which toInt accepts; 0 means
    // the name is not a numbered value.
    return ok && n > 0 && QString::number(n) == name ? n : 0;
}

QString MruCaption(int number, const QString& path) {
    // An ampersand of the name would turn the next letter into an accelerator.
    QString name = QFileInfo(path).fileName();
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The name goes in last, so a "%1" inside it stays plain text. Number 2 with "R&D.txt" gives
    // "&2. R&&D.txt", the digit being the accelerator.
    return QStringLiteral("&%1. %2").arg(number).arg(name);
}

} // namespace

TKelMRUList::TKelMRUList(const QWidget* owner, const QString& registryKey)
    : FRegistryKey(registryKey), FOwner(owner) {
    QStringList parts = registryKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // "Software\Org\App\Forms\Main" gives Org, App and the rest "Forms/Main". A key of another
    // shape leaves the organization empty, so SettingsGroup is empty and neither Read nor Write
    // touches any settings.
    if (parts.size() >= 3 && parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0) {
        FOrganization = parts[1];
        FApplication = parts[2];
        FRest = parts.mid(3).join(QLatin1Char('/'));
    }
}

TKelMRUList::~TKelMRUList() {
    // Each change was written as it was made, a failed write told then; this
    // last write only repeats it, with no one left to tell.
    (void)Write();
}

QString TKelMRUList::SettingsGroup() const {
    if (FOrganization.isEmpty() || FMRUKey.isEmpty())
        return {};
    QString key = FMRUKey;
    // QSettings separates groups with a slash, so a key with backslashes becomes nested groups.
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return FRest.isEmpty() ? key : FRest + QLatin1Char('/') + key;
}

void TKelMRUList::SetKey(const QString& key) {
    // Set before Read, which builds its group from it. Names already held stay when the new group
    // has no values.
    FMRUKey = key;
    Read();
}

void TKelMRUList::BoundMenuItem(QAction* item) {
    if (!item)
        return;
    FBoundedMenuItem = item;
    item->setText(QStringLiteral("-"));
    item->setSeparator(true);
    FParentItem = nullptr;
    // The item must already sit in a menu; the first menu found takes the entries.
    for (QObject* o : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) {
            FParentItem = menu;
            break;
        }
    UpdateMenu();
}

int TKelMRUList::GetCount() const {
    return std::min<int>(FMRUFileNames.size(), kMaxShown);
}

QString TKelMRUList::GetItem(int index) const {
    return index >= 0 && index < FMRUFileNames.size() ? FMRUFileNames[index] : QString();
}

void TKelMRUList::Add(const QString& fileName) {
    // The comparison is exact: paths that differ only in case are separate entries.
    const qsizetype p = FMRUFileNames.indexOf(fileName);
    if (p >= 0) {
        FMRUFileNames.move(p, 0);
    } else {
        FMRUFileNames.prepend(fileName);
        if (FMRUFileNames.size() > kMaxShown)
            FMRUFileNames.removeLast();
    }
    UpdateMenu();
    Store();
}

void TKelMRUList::Store() {
    if (Write()) {
        FWriteFailed = false;
    } else if (!std::exchange(FWriteFailed, true)) {
        // Once: every later change would repeat it.
        KelMessageBox(const_cast<QWidget*>(FOwner),
                      _("Не удалось сохранить список последних файлов.") + QLatin1Char('\n') + FWriteFailure,
                      _("Ошибка"), MB_OK | MB_ICONERROR);
    }
}

void TKelMRUList::DeleteByIndex(int itemNum) {
    // The limit is the whole list, so a name past the ninth can be removed too.
    if (itemNum < 0 || itemNum >= FMRUFileNames.size())
        return;
    FMRUFileNames.removeAt(itemNum);
    UpdateMenu();
    Store();
}

void TKelMRUList::DeleteByName(const QString& fileName) {
    bool removed = false;
    // Going from the end, a removal does not shift the indexes still to be visited.
    for (int i = GetCount() - 1; i >= 0; --i)
        if (FMRUFileNames[i] == fileName) {
            FMRUFileNames.removeAt(i);
            UpdateMenu();
            removed = true;
        }
    if (removed)
        Store();
}

void TKelMRUList::Clear() {
    for (int i = GetCount() - 1; i >= 0; --i)
        FMRUFileNames.removeAt(i);
    UpdateMenu();
    Store();
}

void TKelMRUList::UpdateMenu() {
    QMenu* menu = FParentItem;
    if (!menu)
        return;
    // actions() returns a copy, so the loop may remove from the menu. Any action here whose data
    // reads as 555 goes, so no other item of this menu may carry that value.
    for (QAction* a : menu->actions())
        if (a->data().toInt() == TKelMRUListItem::kTag) {
            menu->removeAction(a);
            // The entry may be the one whose click is running now.
            a->deleteLater();
        }
    // -1 when the separator is gone or not in this menu; the entries then start at the top.
    const qsizetype bound = FBoundedMenuItem ? menu->actions().indexOf(FBoundedMenuItem.data()) : -1;
    for (int i = 0; i < GetCount(); ++i) {
        auto* item = new TKelMRUListItem(menu);
        item->FileName = FMRUFileNames[i];
        item->setText(MruCaption(i + 1, FMRUFileNames[i]));
        item->setStatusTip(FMRUFileNames[i]);
        item->setToolTip(Torvel::PlainToolTip(FMRUFileNames[i]));
        QObject::connect(item, &QAction::triggered, &FClickContext,
                         [this, item] { InternalOnItemClick(item); });
        // Fetched anew on each pass to include the entry just inserted. With the separator at
        // index 4, the first entry goes before action 5 and the second before action 6; past the
        // end, the null pointer appends.
        const QList<QAction*> actions = menu->actions();
        const qsizetype at = bound + i + 1;
        menu->insertAction(at >= 0 && at < actions.size() ? actions[at] : nullptr, item);
    }
}

void TKelMRUList::Read() {
    const QString group = SettingsGroup();
    if (group.isEmpty())
        return;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, FOrganization, FApplication);
    settings.beginGroup(group);
    const QStringList keys = settings.childKeys();
    if (keys.isEmpty())
        return; // no such key: the list stays as it is
    FMRUFileNames.clear();
    bool ok = false;
    // A missing or non-numeric "Size" counts as 0 and leaves the list empty.
    const int size = settings.value(QStringLiteral("Size")).toString().trimmed().toInt(&ok);
    const int n = ok ? size : 0;
    // Only the numbered values present are visited: a huge "Size" costs nothing.
    std::map<int, QString> numbered;
    for (const QString& k : keys)
        if (const int i = MruValueNumber(k); i > 0 && i <= n)
            numbered.emplace(i, k);
    // The map gives numeric order, 2 before 10. Gaps do no harm: with "Size" 3 and values 1, 3 and
    // 5, values 1 and 3 are read.
    for (const auto& [i, k] : numbered) {
        const QString path = settings.value(k).toString();
        // Files that no longer exist are left out, so the next successful Write drops them from
        // the settings too.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            FMRUFileNames.append(path);
    }
    UpdateMenu();
}

bool TKelMRUList::Write() {
    const QString group = SettingsGroup();
    if (group.isEmpty())
        return true; // without a key nothing is written (not even the owner's own key)
    const auto change = [this, &group](QSettings& settings) {
        settings.beginGroup(group);
        // Every numbered value goes, also those past the ninth that a longer
        // stored list had: none may stay behind beside the new "Size".
        for (const QString& k : settings.childKeys())
            if (MruValueNumber(k) > 0)
                settings.remove(k);
        settings.setValue(QStringLiteral("Size"), GetCount());
        for (int j = 1; j <= GetCount(); ++j)
            settings.setValue(QString::number(j), FMRUFileNames[j - 1]);
        settings.endGroup();
    };
    QString failed;
    if (Torvel::ChangeUserSettings(FOrganization, FApplication, change, &failed) == 0)
        return true;
    // errno has to be read before another call can change it.
    FWriteFailure = Torvel::FileFailureText(errno, failed);
    return false;
}

void TKelMRUList::InternalOnItemClick(QObject* sender) {
    auto* item = qobject_cast<TKelMRUListItem*>(sender);
    if (!item)
        return;
    // A copy, because the handler may change the list while it runs.
    const QString fileName = item->FileName;
    const qsizetype p = FMRUFileNames.indexOf(fileName);
    // Reorders the list in memory only; the menu and the settings follow at the next UpdateMenu
    // and Write, for instance when the handler calls Add.
    if (p >= 0 && p < GetCount())
        FMRUFileNames.move(p, 0);
    if (OnMRUItemClick)
        OnMRUItemClick(sender, fileName);
}
