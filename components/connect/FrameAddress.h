#pragma once
// TFrameAddress: the first page of the connection dialog. Above, the address
// book of favourite instruments (kept in "config.xml"); below a splitter, the
// results of the instrument search. Edits of the book (add, change, delete,
// move, take over a search result, drag and drop) check for duplicate hosts;
// connect and disconnect requests go to the dialog through two closures.
#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "connect/AddressBook.h"
#include "controls/KelImageList.h"
#include "controls/KelListView.h"
#include "theme/KelShader.h"
#include "controls/KelSplitter.h"
#include "controls/WaitAnimation.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <utility>
#include <vector>

class CFindThread;
class CSearchDoneEvent;

class TFrameAddress : public QWidget {
    Q_OBJECT
public:
    // Posted to the frame when a search has finished.
    static constexpr int WM_SEARCH_DONE = 1524;
    // Minimum height of the favourites' panel.
    static constexpr int kFavMinHeight = 243;
    // Room kept below the favourites at the dialog's least height; a search
    // panel that cannot be whole there folds and leaves it to them.
    static constexpr int kSearchLeastHeight = 60;
    // The least height of the frame that keeps the favourites whole.
    static constexpr int LeastHeight() { return kFavMinHeight + kSplitterHeight + kSearchLeastHeight; }
    // The height of a search panel that shows its column of buttons and
    // switches whole; a lower one keeps them out of the Tab chain.
    int SearchWholeHeight() const { return FSearchLeast; }
    static constexpr int kSplitterHeight = 8;
    static constexpr int kMinWidth = 820;

    explicit TFrameAddress(QWidget* owner);
    ~TFrameAddress() override;

    // "config.xml": the frame's part below the document element.
    void LoadConfig(pugi::xml_node root);
    void SaveConfig(pugi::xml_node root);
    // Asks the owning connection dialog to save "config.xml"; false when it
    // refused the book as over a cap.
    [[nodiscard]] bool RequestSave();
    // Asks the owning connection dialog whether it could save the book as it
    // stands, writing nothing; false when it refused it as over a cap.
    [[nodiscard]] bool RequestBookFits();
    // From now on a click on the auto-connect switch saves "config.xml".
    void BindAutoConnectClick();

    void SetSearchName(const QString& text) { SearchName = text; }
    void SetConnectedHost(const QString& host);
    // Host of the selected row of the active list (the favourites when no
    // list had the focus); empty without a selected row.
    QString GetSelectedHost();
    // Selects, in turn, every favourite whose description equals the text.
    void SelectFavorite(const QString& text);
    void MoveSelectedFavoriteToTop();
    // Selects a row without reacting to the selection.
    void SelectRow(TKelListView* list, int index);
    // Scrolls the chosen row of each list into sight: Return connects to it.
    void ShowChosenRows();
    // Gives the focus to the list worked on. The search list greyed by a
    // search under way takes it back once its results are in; meanwhile no
    // other control has it, so no key lands on a list the operator did not
    // choose.
    void FocusActiveList();
    // Selects a favourite the frame itself chose (an added, taken-over or
    // dropped entry) and makes the favourites the list worked on; the focus
    // goes to them unless one of the lists has it.
    void ChooseFavorite(int row);
    // The editing actions work on the favourites only.
    void UpdateEditActions(TKelListView* list);
    // Appends a row: caption = its 1-based position, then description, host,
    // type, serial number and state.
    static void AddDeviceRow(TKelListView* list, const SAddressEntry& entry);
    static SAddressEntry RowEntry(const TKelListView* list, int row);
    std::vector<SAddressEntry> Favorites() const;
    // Puts the entry into favourite `row` and, with save, saves the book,
    // else only checks it against the caps (saved at the dialog's close);
    // false, the row as it was, when the book refused it.
    [[nodiscard]] bool ReplaceFavorite(int row, const SAddressEntry& entry, bool save);

    // The edit commands.
    void ActionAddExecute();
    void ActionChangeExecute();
    void ActionDeleteExecute();
    void ActionUpExecute();
    void ActionDownExecute();
    void TBXButAddClick();

    // Search panel.
    void ActionUpdateExecute();
    void ShowSearchResults(const CSearchDoneEvent& done);
    void SetSearchHeight(int height);
    int GetSearchHeight() const;
    void SetShowSearch(bool show);
    bool GetShowSearch() const { return ActionShowFind->isChecked(); }
    void UpdateFindButton();
    // Whether the search panel offers the auto-connect switch (the program
    // decides); a panel too low for its column shows it with the column.
    void AllowAutoConnect(bool allowed);
    // Draws the connected host's rows bold and busy rows grey (both lists).
    void ListDrawItem(TKelListView* list, QTreeWidgetItem* item, QPainter* painter);

    // Device commands on the active list's selected row.
    void TBXMenuConnect();
    void TBXMenuDisconnect();
    void TBXItemAddressClick();
    void TBXMenuWeb();
    void ItemMenuDesktopShortcutClick();
    // The web interface's address of a row's host: "http://" and the host
    // without its port or device name; an invalid URL for a host that is no
    // valid host name or address.
    static QUrl WebAddress(const QString& host);
    // A search thread that still runs (a test and diagnostics view).
    CFindThread* SearchThread() const { return FindThread.get(); }
    // Searches started so far (a test and diagnostics counter).
    int SearchCount() const { return FSearchCount; }
    // A suspended action list ignores its shortcuts and commands.
    void SetActionsSuspended(bool suspended);
    bool ActionsSuspended() const { return FActionsSuspended; }

    // Members shared with the dialog.
    bool Filling = false;
    bool Loading = false;
    bool AnimationHidden = false;
    int FavoriteIndex = 0;
    int FindIndex = 0;
    int SchemeIcon = 0;
    QString LastHost;
    QString ConnectedHost;
    QString GroupType;
    QString SearchInterface;
    QString SchemeName;
    QString SearchName;
    TKelListView* ActiveList = nullptr;
    std::function<void(QObject*)> OnConnectRequest;
    std::function<void(QObject*)> OnDisconnectRequest;
    QPoint MouseDownPoint;
    QPointer<QPushButton> ButtonConnect;

    // Controls.
    TKelShader* BaseShader = nullptr;
    TKelShader* FavShader = nullptr;
    TKelShader* FavShaderCaption = nullptr;
    TKelListView* FavoriteList = nullptr;
    TKelButton* ButtonAdd = nullptr;
    TKelButton* ButtonChange = nullptr;
    TKelButton* ButtonDel = nullptr;
    TKelButton* KelButtonFind = nullptr;
    TKelSplitter* Splitter = nullptr;
    TKelShader* FindShader = nullptr;
    TKelShader* FindShaderCaption = nullptr;
    TKelListView* FindList = nullptr;
    TKelButton* ButtonAddFav = nullptr;
    TKelButton* ButtonUpdate = nullptr;
    TKelCheckBox* AllCheckBox = nullptr;
    TKelCheckBox* CheckBoxAutoConnect = nullptr;
    TWaitAnimation* FindingWaitAnimation = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionChange = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionUp = nullptr;
    QAction* ActionDown = nullptr;
    QAction* ActionUpdate = nullptr;
    QAction* ActionShowFind = nullptr;
    TImageList* TBImageList2 = nullptr;
    TImageList* ImageListPopupMenu = nullptr;
    TKelPopupMenu* MenuFavorite = nullptr;
    TKelPopupMenu* MenuFind = nullptr;
    QAction* ItemMenuConnect = nullptr;
    QAction* ItemMenuAddress = nullptr;
    QAction* ItemMenuWEB = nullptr;
    QAction* ItemMenuDesktopShortcut = nullptr;
    QAction* ItemMenuConnect2 = nullptr;
    QAction* ItemMenuAddress2 = nullptr;
    QAction* ItemMenuWEB2 = nullptr;
    QAction* ItemMenuDesktopShortcut1 = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKelShader* MakeCaption(QWidget* parent, const QString& text);
    TKelListView* MakeList(QWidget* parent);
    TKelButton* MakeButton(QWidget* parent, QAction* action, int image);
    QAction* MakeAction(const QString& caption, const QString& hint, void (TFrameAddress::*handler)());
    void LayoutPanels();
    void SplitterToggle();
    void SplitterMoving(int& newSize, bool& result);
    void FindListResize();
    // The search panel's controls are Tab stops only while the panel shows
    // them; folded away, the focus and the active list go back to the
    // favourites, so that OK never takes a row the operator cannot see.
    void UpdateSearchReach();
    void ShowSearchColumn(bool shown);
    void ListMouseDown(TKelListView* list, QMouseEvent* event);
    void ListKeyDown(TKelListView* list, int& key, Qt::KeyboardModifiers shift);
    void ListDragOver(TKelListView* target, QObject* source, bool& accept);
    void ListDragDrop(TKelListView* target, QObject* source, const QPoint& pos);
    // Index of the last favourite whose host equals host ignoring letter
    // case (skipping row `except`); -1 when none.
    int FindDuplicate(const TKelListView* list, const QString& host, int except = -1) const;
    // The Yes/No question about an address already in the list.
    bool AskReplace();
    void EnableSearchControls(bool enabled);
    void MakeMenus();
    // Sets a menu's connect item for a row's host: disconnect for the
    // connected host, else connect with Enter.
    void SetConnectItem(QAction* item, const QString& host);
    void StartSearch();
    void StartPendingSearch();
    void UpdateConnectButton();
    // Makes the list the active one, the one OK and the keys work on.
    void MakeActiveList(TKelListView* list);

    bool FActionsSuspended = false;
    bool FLayingOut = false;
    // The search panel's height as the operator or the file set it; a
    // lower dialog shows less of it, the favourites keeping their height.
    int FSearchHeight = 0;
    int FSearchLeast = 0;
    bool FSearchColumnShown = true;
    bool FAutoConnectAllowed = true;
    // The search panel's Tab stops with the focus policy each has when shown.
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> FSearchStops;
    // The search panel's control that had the focus when a search disabled it.
    QPointer<QWidget> FSearchFocus;
    // A row was chosen in the active list while it was active: when a new
    // search has since emptied it, OK connects to nothing rather than to a
    // favourite the operator did not choose this time.
    bool FActiveListChosen = false;
    int FSearchCount = 0;
    // One search at a time: a new request stops the running one and starts
    // once that thread has ended; answers of older searches are ignored.
    std::unique_ptr<CFindThread> FindThread;
    QTimer* FPendingTimer = nullptr;
    bool FSearchPending = false;
    int FSearchNumber = 0;
};
