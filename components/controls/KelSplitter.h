#pragma once
// TKelSplitter: a bar that resizes its neighbour live while dragged,
// collapses it below a minimum size and restores it on a double click or
// by code. The neighbour is the sibling that stands on the bar's side and
// shares its alignment; alignments of the siblings are kept in the
// widgets' "kelAlign" property (SetControlAlign).
#include "gui/KelColor.h"
#include "theme/KelStyleManager.h"

#include <QWidget>
#include <functional>

enum TAlign { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };

void SetControlAlign(QWidget* control, TAlign align);
TAlign ControlAlign(const QWidget* control);

using TSplitterNotify = std::function<void(QObject* sender)>;
using TMovingEvent = std::function<void(QObject* sender, int& newSize, bool& result)>;

class TKelSplitter : public QWidget, public CThemedObjectInterface {
    Q_OBJECT
public:
    explicit TKelSplitter(QWidget* parent = nullptr);
    ~TKelSplitter() override = default;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    int MinSize() const { return FMinSize; }
    void SetMinSize(int size);
    int RestoreSize() const { return FRestoreSize; }

    bool IsMinimized() const;
    void Minimize();
    void Restore();
    void Toggle();
    // Size the neighbour reopens at.
    void SetControlHeight(int size);
    void ChangeSplitControlSize(int size);
    QWidget* ValidateSplitControl() const;
    bool IsVertical() const { return FAlign == alLeft || FAlign == alRight; }

    // Registers with the style manager (end of loading).
    void Loaded();
    void SetColorSet(SThemeColorSet set) override;

    TSplitterNotify OnToggle;
    TSplitterNotify OnDblClick; // kept for forms; a double click toggles
    TSplitterNotify OnMinimize;
    TSplitterNotify OnRestore;
    TMovingEvent OnMoving;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool MouseCalcSplitSize(int x, int y, int& size);
    bool DoMoving(int& size);
    void UpdateControlSize(QWidget* control);
    int SizeOf(const QWidget* control) const;

    TAlign FAlign = alLeft;
    TColor FColor = clWindow;
    int FMinSize = 0;
    int FRestoreSize = 60;
    QWidget* FSplitControl = nullptr;
    int FDownX = 0, FDownY = 0;
    int FNewSize = 0, FOldSize = 0;
    bool FDragged = false;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
