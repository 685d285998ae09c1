#pragma once
// TKelMRUList: the recently used files (at most nine shown), kept in the
// program's settings and shown as numbered entries in a menu right after a
// separator the list is bound to. Choosing an entry moves it to the top and
// reports its file name.
//
// The owner names the settings key in registry form,
// "Software\<Org>\<App>\<rest>": it selects that program's INI file and the
// group "<rest>/<Key>" in it (with the values "Size" and "1" to "9").
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

// One entry of the menu; Tag 555 (the action's data) marks the entries the
// list created.
class TKelMRUListItem : public QAction {
    Q_OBJECT
public:
    static constexpr int kTag = 555;
    explicit TKelMRUListItem(QObject* owner) : QAction(owner) { setData(kTag); }
    QString FileName;
};

using TMRUItemEvent = std::function<void(QObject* sender, const QString& fileName)>;

class TKelMRUList {
public:
    static constexpr int kMaxShown = 9;

    TKelMRUList(const QWidget* owner, const QString& registryKey);
    ~TKelMRUList();
    TKelMRUList(const TKelMRUList&) = delete;
    TKelMRUList& operator=(const TKelMRUList&) = delete;

    QString Key() const { return FMRUKey; }
    // Stores the sub-key name and reads the list stored under it.
    void SetKey(const QString& key);
    // Turns the item into a separator and shows the entries right after it.
    void BoundMenuItem(QAction* item);
    QAction* BoundedMenuItem() const { return FBoundedMenuItem; }
    QMenu* ParentItem() const { return FParentItem; }

    void Add(const QString& fileName);
    void DeleteByIndex(int itemNum);
    void DeleteByName(const QString& fileName);
    void Clear();
    void UpdateMenu();
    void Read();
    // Writes the list: false when the settings file could not be written
    // (one its owner made read-only is not; a written one keeps its
    // permissions and group). Add and the removals write the list as they
    // change it and tell the operator of a failed write, the file and why,
    // once until a write succeeds.
    [[nodiscard]] bool Write();
    int GetCount() const;
    int Count() const { return GetCount(); }
    // The name at that position; empty outside the list.
    QString GetItem(int index) const;
    // Every stored name, most recent first (also those past the ninth).
    const QStringList& Names() const { return FMRUFileNames; }
    void InternalOnItemClick(QObject* sender);

    // The INI file and the group the list is kept in; empty when the key
    // names no program ("Software\<Org>\<App>..." expected).
    QString SettingsOrganization() const { return FOrganization; }
    QString SettingsApplication() const { return FApplication; }
    QString SettingsGroup() const;

    TMRUItemEvent OnMRUItemClick;

private:
    // Write, telling a failure once.
    void Store();

    QString FRegistryKey;
    QString FMRUKey;
    QString FOrganization, FApplication, FRest;
    const QWidget* FOwner; // owns the message of a failed write
    bool FWriteFailed = false;
    // Why the last write failed, and on what: the line the message adds.
    QString FWriteFailure;
    QStringList FMRUFileNames;
    QPointer<QAction> FBoundedMenuItem;
    QPointer<QMenu> FParentItem;
    // Context of the entries' click connections: they end with the list.
    QObject FClickContext;
};
