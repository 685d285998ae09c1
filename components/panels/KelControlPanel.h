#pragma once
// TKelControlPanel: the side panel of the main window: a button bar at the
// right edge with one button per control container and, left of it, the
// selected container. The selected button collapses the panel to its bar;
// the collapse button cycles between full panel, caption bar and icon bar.
#include "panels/KelControlContainer.h"
#include "theme/KelShader.h"
#include "theme/KelStylers.h"

#include <QPixmap>
#include <QPointer>
#include <vector>

class QAction;
class TKelBarButton;

enum EViewType { vtList = 0, vtButton = 1 };

// A widget of a container out of sight, with the focus policy it had.
struct sParkedFocus {
    QPointer<QWidget> Widget;
    Qt::FocusPolicy Policy;
};

struct sContainerItem {
    TKelControlContainer* Container;
    int Order;
    TKelBarButton* Button;
    bool OutOfSight = false;
    std::vector<sParkedFocus> Parked;
};

class TKelControlPanel : public TKelShader {
    Q_OBJECT
public:
    explicit TKelControlPanel(QWidget* parent = nullptr);
    ~TKelControlPanel() override;

    TKelControlContainer* AddNewContainer();
    void AddContainer(TKelControlContainer* container);
    void DeleteContainer(int index);
    void DeleteContainer(TKelControlContainer* container);
    TKelControlContainer* GetContainer(int index) const;
    TKelControlContainer* GetContainer(const QString& name) const;
    int GetContainersCount() const { return int(FContainers.size()); }
    void SetContainerImageIndex(int index, int imageIndex);
    void SetContainerOrder(TKelControlContainer* container, int order);
    void SortContainers();

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    int SelectedIndex() const { return FSelectedIndex; }
    void ButtonClick(QObject* sender);
    void RollUp(bool hideOnly);
    void RollDown(bool showOnly);
    void ExpButtonClick(QObject* sender);

    int CollapsedWidth() const { return FCollapsedWidth; }
    void SetCollapsedWidth(int width);
    int FullWidth() const { return FFullWidth; }
    void SetFullWidth(int width);
    bool ShowCollapseButton() const { return FShowCollapseButton; }
    void SetShowCollapseButton(bool show);
    void SetImageList(TImageList* list);
    TImageList* GetImageList() const { return FImageList; }
    EViewType GetVisFormType() const { return FVisFormType; }
    void SetVisFormType(EViewType type) { FVisFormType = type; }
    bool Expanded() const { return FExpanded; }
    // True for a widget inside one of the panel's containers that is not in
    // sight (not the selected one, or the panel collapsed to its bar): such a
    // widget must not take the keyboard focus.
    bool IsOutOfSight(const QWidget* widget) const;
    int CollapseMode() const { return FCollapseMode; }

    void ArrangeButtons();
    void CalcBPOffsets();
    void UpdateScrolls();
    void OnBPScrollButtonClick(QObject* sender);
    void OnContainerVisibility(QWidget* container, bool visible);
    void ButtonRightClick(QObject* sender);
    void HideItemClick(QAction* sender);
    void VisibilityFormItemClick();
    TKelBarButton* CreateButtonOnPanel();
    void SetComponentStyle(int style) override;
    void SetStyler(const TGlowButtonAppearance* appearance);
    bool DrawClientBitmap();
    void ClearClientBitmap();
    const QPixmap* ClientBitmap() const { return FClientBitmap.isNull() ? nullptr : &FClientBitmap; }
    void HighlightSelectedButton() {}

    // Parts, for the visibility form and for tests.
    TKelShader* ButtonPanel() const { return FButtonPanel; }
    TKelBarButton* ExpButton() const { return FExpButton; }
    TScrollButton* BPUpButton() const { return FBPUpButton; }
    TScrollButton* BPDownButton() const { return FBPDownButton; }
    TKelPopupMenu* PopupMenu() const { return FPopupMenu; }
    TKelBarButton* Button(int index) const;
    TColor ButtonBorderColor() const { return FButtonBorderColor; }
    TColor SelectedBorderColor() const { return FSelectedBorderColor; }
    int BPTopOffset() const { return FBPTopOffset; }
    int BPBottomOffset() const { return FBPBottomOffset; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WMSize();
    void SetPanelWidth(int width);
    int IndexOfButton(const QObject* button) const;
    int IndexOf(const TKelControlContainer* container) const;
    // Tab reaches only the controls of the container in sight: the others
    // lie beside the panel, still shown, and a key there would change a
    // setting the operator cannot see.
    void UpdateSight();
    void Park(sContainerItem& item);
    static void Unpark(sContainerItem& item);
    // A control out of sight that gave itself Tab back meanwhile: Tab that
    // reached it goes on to the next control in sight.
    bool PassOnFocusOutOfSight(QWidget* widget, bool next);
    // A click on the panel where nothing takes the focus by click (the
    // bar's buttons, a page's empty room) leaves the keyboard focus where it
    // was; a host taking it (a scroll area) would hide it.
    void OnFocusChanged(QWidget* old, QWidget* now);
    void GiveBackFocusTakenByClick();
    void Highlight(int index, bool on);

    TKelShader* FButtonPanel;
    TKelBarButton* FExpButton;
    TKelPopupMenu* FPopupMenu;
    TScrollButton* FBPUpButton;
    TScrollButton* FBPDownButton;
    std::vector<sContainerItem> FContainers;
    int FSelectedIndex = -1;
    int FItemIndex = 0;
    bool FExpanded = true;
    int FCollapseMode = 1;
    bool FRolling = false;
    bool FFirstExpand = true;
    bool FRelayoutPending = false;
    int FCollapsedWidth;
    int FFullWidth;
    // The expanded panel's width and its limits, given back on expanding.
    bool FExpandedKept = false;
    int FExpandedWidth = 0, FExpandedMinWidth = 0, FExpandedMaxWidth = 0;
    QPointer<QWidget> FFocusTakenFrom, FFocusTakenBy;
    bool FShowCollapseButton = true;
    TColor FButtonBorderColor = 13679515;
    TColor FSelectedBorderColor = 3979007;
    int FBPTopOffset = 0, FBPBottomOffset = 0, FBPContentHeight = 0;
    EViewType FVisFormType = vtList;
    QPixmap FClientBitmap;
    const TGlowButtonAppearance* FStyler = nullptr;
    QPointer<TImageList> FImageList;
};
