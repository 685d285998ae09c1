#pragma once
// TKelControlContainer: a titled column of value controls, stacked in the
// order of their Order at the container's full width and scrolled by two
// arrow buttons when the column is taller than the container. One page of
// the side control panel.
#include "controls/KelComponentBase.h"
#include "controls/KelImageList.h"
#include "theme/KelShader.h"
#include "buttons/ScrollButton.h"

#include <QPointer>
#include <QPixmap>
#include <vector>

class QLabel;
class TKelBarButton;
class TKelControlPanel;

enum EScrollType { stNoScroll = 0, stTriangleScroll = 1, stRectangleScroll = 2 };

// The control's own visibility flag: true unless it was hidden on purpose
// (a child made after its parent was shown counts as visible).
inline bool OwnVisible(const QWidget* w) {
    return !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden));
}

struct sMCItem {
    TKelComponentBase* Control;
    int Order;
};

class TKelControlContainer : public TKelShader, public IKelControlHost {
    Q_OBJECT
public:
    explicit TKelControlContainer(QWidget* parent = nullptr);
    ~TKelControlContainer() override;

    // IKelControlHost
    void AddControl(TKelComponentBase* control, int order) override;
    void RemoveControl(TKelComponentBase* control) override;
    void SetControlOrder(TKelComponentBase* control, int order) override;

    void RemoveControl(int index);
    int GetControlCount() const { return int(FControls.size()); }
    TKelComponentBase* GetControl(int index) const;
    TKelComponentBase* GetControl(const QString& name) const;
    void SetControlOrder(int index, int order);
    void SortControls();
    virtual void ArrangeControls();
    void CalcControlArea();
    void CalcOffsets();
    void UpdateScrolls();
    void SetHeaderHeight(int height);
    QWidget* GetControlArea() { return this; }

    virtual QString GetCaption() const;
    virtual void SetCaption(const QString& caption);
    QLabel* GetCaptionLabel() const { return FCaptionLabel; }
    int GetCaptionLabelHeight() const { return FCaptionLabelHeight; }
    void SetName(const QString& name);

    int Order() const { return FOrder; }
    virtual void SetOrder(int order);
    EScrollType ScrollType() const { return FScrollType; }
    void SetScrollType(EScrollType type);
    void SetIcon(const QPixmap& icon);
    QPixmap GetIcon() const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    // The shared list the icon is taken from; not owned.
    void SetImageList(TImageList* list);
    TImageList* ImageList() const { return FImageList; }
    virtual void ChangeIcon();

    // The container's button on the side panel's bar.
    TKelBarButton* CreateButton(QWidget* bar);
    void DeleteButton();
    TKelBarButton* PanelButton() const { return FPanelButton; }

    void SetStyler(const TGlowButtonAppearance* appearance);
    void SetComponentStyle(int style) override;
    virtual void SetFontToChildren();
    void SetEnabled(bool e) override;
    // Border between the container's edge and its controls.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);

    bool GetMouseShifted() const { return FMouseShifted; }
    void KelMouseDown(Qt::MouseButton button, int y);
    void KelMouseMove(int y);
    void KelMouseUp();
    void OnScrollButtonClick(QObject* sender);

    // Parts, for the panel and for tests.
    TKelShader* Header() const { return FHeader; }
    QLabel* IconImage() const { return FIconImage; }
    TScrollButton* UpButton() const { return FUpButton; }
    TScrollButton* DownButton() const { return FDownButton; }
    int TopOffset() const { return FTopOffset; }
    int BottomOffset() const { return FBottomOffset; }
    int ControlAreaHeight() const { return FControlAreaHeight; }
    const std::vector<sMCItem>& Controls() const { return FControls; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TKelControlPanel;
    void OnControlVisibility(QWidget* control, bool visible);
    void OnControlChangeHeight(QObject* sender);
    bool Placed(const TKelComponentBase* control) const;
    int MarkerRoom() const;
    // The offsets the column stops at, ascending from 0: each puts a row's
    // top just under the title's scroll band, the last puts the last row's
    // foot at the view's.
    std::vector<int> ScrollStops() const;
    // The stop one click of a scroll button goes to.
    int ScrollTarget(bool up) const;
    // True when moving the column from one offset to the other carries a
    // row from below the view to above it (or back) without its being
    // whole at either.
    bool PassesARow(int from, int to) const;
    void ClipToView(TKelComponentBase* control) const;
    void ApplyCaptionColour();
    TKelControlPanel* Panel() const;

    TKelShader* FHeader;
    QLabel* FCaptionLabel;
    QLabel* FIconImage;
    TScrollButton* FUpButton;
    TScrollButton* FDownButton;
    std::vector<sMCItem> FControls;
    int FTopOffset = 0, FBottomOffset = 0, FControlAreaHeight = 0, FCaptionLabelHeight = 0;
    TKelBarButton* FPanelButton = nullptr;
    const TGlowButtonAppearance* FStyler = nullptr;
    QPointer<TImageList> FImageList;
    int FImageIndex = -1;
    int FOrder = 0;
    int FStyle = -1;
    EScrollType FScrollType = stRectangleScroll;
    int FBorderWidth = 0;
    bool FMouseDown = false, FMouseShifted = false;
    int FMouseY = 0;
    // The side panel the container is listed in, to leave it on a new parent.
    QPointer<TKelControlPanel> FPanel;
};
