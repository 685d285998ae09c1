#pragma once
// TKelTraceItem: one tile of the trace list, describing one measurement
// trace: a coloured indicator with a type text and a visibility check box,
// and seven values under seven captions (name, channel/measurement,
// reference level, scale per division, reference position, format and
// functions). A tile is compact (name on top, format and channel below) or
// expanded (every caption with its value). It turns the operator's clicks,
// double clicks, long presses, right clicks and drags into selection
// changes and events that the list relays.
#include "theme/KelShader.h"

#include <QRect>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QTimer;
class TKelTraceList;

enum TItemChange { ctText = 0, ctImage = 1, ctState = 2 };

using TListItemChangeEvent = std::function<void(QWidget* item, TItemChange change)>;
using TListItemDblClickEvent = std::function<void(QWidget* item, int labelIndex, QRect rect)>;
using TListItemDropMenuEvent = std::function<void(QWidget* item, int x, int y)>;

class TKelTraceItem : public TKelShader {
    Q_OBJECT
public:
    static constexpr int kLabelCount = 7;
    static constexpr int kCompactHeight = 42;
    static constexpr int kIndicatorWidth = 30;
    static constexpr int kLongPressMs = 1000;
    static constexpr int kClickDelayMs = 200;
    static constexpr int kDragDistance = 20;
    static constexpr TColor kSelectionColor = 0x00EFD3C6;
    static constexpr TColor kSelectionInactiveColor = 0x00F4F4F4;
    static constexpr TColor kSelectionBorder = 0x00D28D00;

    explicit TKelTraceItem(QWidget* parent = nullptr);
    ~TKelTraceItem() override;

    QString GetTraceName() const;
    void SetTraceName(const QString& v);
    QString GetTraceType() const;
    void SetTraceType(const QString& v);
    QString GetChannel() const;
    void SetChannel(const QString& v);
    QString GetRefLevel() const;
    void SetRefLevel(const QString& v);
    QString GetScale() const;
    void SetScale(const QString& v);
    QString GetRefPos() const;
    void SetRefPos(const QString& v);
    QString GetFormat() const;
    void SetFormat(const QString& v);
    QString GetFunction() const;
    void SetFunction(const QString& v);

    TColor TraceColor() const { return FTraceColor; }
    void SetTraceColor(TColor c);
    bool Checked() const { return FChecked; }
    // Writer of Checked: sets the check box and reports the state.
    void SetVisible(bool v);
    bool CompactMode() const { return FCompactMode; }
    void SetCompactMode(bool v);
    bool Selected() const { return FSelected; }
    void SetSelected(bool v);
    // Repaints the selection for the list's active state.
    void SetActivated();
    bool MultiSelected() const { return FMultiSelected; }
    void SetMultiSelected(bool v) { FMultiSelected = v; }
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor c) { FSelectionColor = c; }
    TColor SelectionInactiveColor() const { return FSelectionInactiveColor; }
    void SetSelectionInactiveColor(TColor c) { FSelectionInactiveColor = c; }
    TColor SelectionBorder() const { return FSelectionBorder; }
    void SetSelectionBorder(TColor c) { FSelectionBorder = c; }
    int Index() const { return FIndex; }
    void SetIndex(int i) { FIndex = i; }
    TColor NormalColor() const { return FNormalColor; }

    // Bounds of value label i in the tile's coordinates (empty outside 0..6).
    QRect GetValueRect(int i) const;
    void SetComponentStyle(int style) override;
    void ArrangeControls();
    // Whether the parts were laid out for the current size and mode.
    bool IsArranged() const { return FArrangedSize == size() && FArrangedCompact == FCompactMode; }

    void IndicatorClick();
    void VisChecked();
    void TraceDblClick(QObject* sender);
    void ValueClick(QObject* sender);
    void OnTrcMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void OnTrcMouseMove(QObject* sender, QPoint pos);
    void OnTrcMouseUp(QObject* sender, Qt::MouseButton button, QPoint pos);
    void OnMouseTimer();
    void OnClickTimer();
    virtual void CMMouseLeave();

    // The parts, for the list, the gallery and the tests.
    TKelShader* Indicator() const { return FIndicator; }
    QLabel* TypeLabel() const { return FTypeLabel; }
    QCheckBox* VisibleCheckBox() const { return FVisibleCheckBox; }
    QLabel* HeaderLabel(int i) const { return FHeaderLabels[size_t(i)]; }
    QLabel* ValueLabel(int i) const { return FValueLabels[size_t(i)]; }
    TKelTraceList* List() const { return FList; }
    QTimer* MouseTimer() const { return FMouseTimer; }
    QTimer* ClickTimer() const { return FClickTimer; }
    bool LongPress() const { return FLongPress; }

    TNotifyEvent OnVisible;
    TNotifyEvent OnSelect;
    TNotifyEvent OnArrangeList;
    TListItemChangeEvent OnChangeListItem;
    TListItemDblClickEvent OnItemDblClick;
    TListItemDropMenuEvent OnItemDropMenu;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void SetValueText(int i, const QString& v);
    bool ListActive() const;
    // Whether the object is one of the tile's caption or value labels.
    bool IsTextLabel(const QObject* o) const;

    TKelShader* FIndicator = nullptr;
    QLabel* FTypeLabel = nullptr;
    QCheckBox* FVisibleCheckBox = nullptr;
    std::array<QLabel*, kLabelCount> FHeaderLabels{};
    std::array<QLabel*, kLabelCount> FValueLabels{};
    QTimer* FMouseTimer = nullptr;
    QTimer* FClickTimer = nullptr;
    TKelTraceList* FList;

    Qt::KeyboardModifiers FShift;
    int FDownX = 0, FDownY = 0;
    bool FMouseDown = false;
    bool FLongPress = false;
    bool FIndicatorPressed = false;
    TColor FNormalColor = 0;
    TColor FTraceColor = clYellow;
    bool FChecked = true;
    bool FCompactMode = false;
    bool FSelected = false;
    bool FMultiSelected = false;
    TColor FSelectionColor = kSelectionColor;
    TColor FSelectionInactiveColor = kSelectionInactiveColor;
    TColor FSelectionBorder = kSelectionBorder;
    int FIndex = -1;
    QSize FArrangedSize;
    bool FArrangedCompact = false;
};
