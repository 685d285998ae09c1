#pragma once
// Base of the value controls: a gradient panel with a small caption label on
// top and a value area below it, a Value behind virtual accessors, an Order
// for its place in a container, a validation state painted as a thick
// coloured frame and an error marker, vertical drag steps, clipboard routing
// and room for one hosted value control in its right part.
#include "text/FloatToStrF.h"
#include "theme/KelShader.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPainter;
class TKelComponentBase;

enum EComponentState : int { csNormal = 0, csNotValidated = 1, csError = 2 };

// Colours of a glow-button appearance a container may hand to its controls.
struct TGlowButtonAppearance {
    TColor Color = 0;
    TColor BorderColor = 0;
    TColor TextColor = 0;
    TColor ColorDown = 0;
};

// A parent that lays out value controls (control container, group box).
// A value control joins its host when it is parented to it (once the control
// is fully built) and leaves it when it is re-parented or destroyed.
class IKelControlHost {
public:
    virtual ~IKelControlHost() = default;
    virtual void AddControl(TKelComponentBase* control, int order) = 0;
    virtual void RemoveControl(TKelComponentBase* control) = 0;
    // Called when a joined control's Order changes; hosts that sort only at
    // arrangement time may ignore it.
    virtual void SetControlOrder(TKelComponentBase* control, int order) {}
};

class TKelComponentBase : public TKelShader {
    Q_OBJECT
public:
    explicit TKelComponentBase(QWidget* parent = nullptr);
    ~TKelComponentBase() override;

    TFloatFormat Format = ffGeneral;
    TNotifyEvent OnValidate;
    TNotifyEvent OnChange;
    TNotifyEvent OnHeightChange;
    TNotifyEvent OnArranged;
    TNotifyEvent OnClick;

    // --- virtual operations, in the order subclasses extend them ---
    virtual void ArrangeControls() {}
    virtual double GetValue() { return 0.0; }
    virtual void SetValue(double v) { BlockedSetValue(v, false); }
    virtual void SetChanged(bool changed) { m_changed = changed; }
    virtual void BlockedSetValue(double, bool) {}
    virtual QString GetCaption() const { return m_caption; }
    virtual void SetCaption(const QString& text);
    virtual void SetFontToChildren();
    virtual void SetReadOnly(bool v) { m_readOnly = v; }
    virtual void SetOrder(int order);
    virtual void SetDrawRightBorder(bool v);
    virtual void SetDrawTopBorder(bool v);
    virtual void SetDrawBottomBorder(bool v);
    virtual void SetAutoHeight(bool v);
    virtual void SetComponentState(EComponentState s);
    virtual void WMSize();
    virtual void CMEnter() {}
    virtual void CMExit() {}
    virtual void WMPaste();
    virtual void WMCopy() { InternalOnWMCopy(); }
    virtual void WMClear();
    virtual void CMMouseEnter() {}
    virtual void CMMouseLeave() {}
    virtual void CMSysFontChanged() { SetFontToChildren(); }
    virtual void WMSetFont() { SetFontToChildren(); }
    virtual void WMSetFocus();
    virtual void WMKillFocus();
    virtual void KelMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                            int y);
    virtual void KelMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                              int y);
    virtual void KelMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    // wheelDelta is a whole number of 120-unit notches (high-resolution
    // deltas are accumulated before the call).
    virtual void KelMouseScroll(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta,
                                const QPoint& mousePos, bool& handled) {}
    virtual void InternalOnValidate(QObject* sender);
    virtual void InternalOnChange(QObject* sender);
    virtual void InternalOnClick(QObject* sender);
    virtual void InternalOnMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
    virtual void InternalOnMouseMove(QObject*, Qt::KeyboardModifiers, int, int) {}
    virtual void InternalOnMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
    virtual void InternalOnStep(QObject* sender, int steps, bool flag) {}
    virtual void InternalOnWMPaste() {}
    virtual void InternalOnWMCopy() {}
    virtual void InternalOnWMClear() {}
    virtual void InternalArrangeControls();
    virtual bool IsValidChar(QChar) { return true; }
    virtual void DrawStateA(QPainter& p, int top);
    virtual bool IsChild() const { return m_isChild; }
    virtual bool AddChild(TKelComponentBase* control);
    virtual TKelComponentBase* RemoveChild();
    virtual TKelComponentBase* GetChild() const { return m_child; }
    virtual bool HasChild() const { return m_child != nullptr; }
    virtual int GetChildRectWidth() const;
    virtual void SetAppearance(const TGlowButtonAppearance* appearance);
    void SetDefaultColor() override;
    virtual void ClearBorders();

    // --- gradient panel overrides ---
    void SetEnabled(bool e) override;
    bool GetEnabled() const override { return m_enabled; }
    void SetComponentStyle(int style) override;
    void SetColorTones(const TColorTones& tones) override;
    // Takes the input focus, or only shows the focus look of a disabled control.
    virtual void SetFocus();

    // --- plain accessors ---
    QLabel* GetCaptionLabel() const { return m_captionLabel; }
    int GetCaptionLabelHeight() const;
    void HideCaption(bool hide);
    // A caption (or a control's own text) too wide for the control wraps
    // onto more lines and the control grows by them, instead of being cut
    // short with "...". Switch it on once the control has its height.
    void SetWrapText(bool wrap);
    bool WrapText() const { return m_wrapText; }
    int GetMainControlTop() const { return m_mainControlTop; }
    QRect GetChildRect() const { return m_childRect; }
    bool SetThisChild(bool v);
    bool GetMouseShifted() const { return m_stepped; }
    static QString GetClipBoardText();
    static void SetClipBoardText(const QString& text);
    void SetBorderWidth(int w);
    // Frame colour kept across focus changes: 20 % darker while focused.
    void SetBorderColor(TColor c);
    int BorderWidth() const { return m_borderWidth; }
    int Order() const { return m_order; }
    bool ReadOnly() const { return m_readOnly; }
    bool AutoHeight() const { return m_autoHeight; }
    bool DrawRightBorder() const { return m_drawRightBorder; }
    bool DrawTopBorder() const { return m_drawTopBorder; }
    bool DrawBottomBorder() const { return m_drawBottomBorder; }
    EComponentState ComponentState() const { return m_state; }
    int LineHeight() const { return m_lineHeight; }
    int CaptionHeight() const { return m_captionHeight; }
    bool Changed() const { return m_changed; }
    // True while the control is being destroyed: hosts skip it when arranging.
    bool IsLeaving() const { return m_leaving; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool PaintsOwnFrame() const override { return false; }

    // Keyboard hooks: key is a Qt::Key, set to 0 to consume it.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift) {}
    virtual void KeyUp(int& key, Qt::KeyboardModifiers shift) {}
    virtual void KeyPress(QChar& key) {}

    // Sends the mouse presses, moves, releases and wheel turns of a part
    // (label, switch, picture) to KelMouseDown/Move/Up/Scroll with that part
    // as sender and the part's own coordinates.
    void RouteMouse(QWidget* part);
    // Hands one mouse event of a part to the Kel mouse operations; false
    // for events that are not mouse presses, moves, releases or wheel turns.
    bool DeliverMouse(QObject* sender, QEvent* e);
    // Position of the mouse relative to the control, at the release being handled.
    QPoint CursorPosInControl() const;
    // Paints the frame lines, the hosted-child separator, the error marker
    // and the focus mark.
    void PaintBase(QPainter& p);
    // While the control has the keyboard focus: a frame two pixels wide
    // along its edge in black or white, whichever differs more from the
    // frame and face it covers (at least 3:1 on any face: the darkened
    // one-pixel frame alone was hardly seen).
    void PaintFocusMark(QPainter& p);
    TColor FocusMarkColor() const;
    void SetNoStateMarker(bool v) { m_noStateMarker = v; }
    // Fits the caption label's text to its width ("..." when too long, or
    // wrapped with WrapText).
    void FitCaption();
    // The height a control's own wrapped text needs beyond one line; the
    // control grows by it (with the caption's) after ArrangeControls.
    void SetOwnTextExtra(int extra) { m_ownTextExtra = extra; }
    TColor SavedBorderColor() const { return m_savedBorderColor; }
    // Text colours for the control's own face (enabled and dimmed), from the
    // theme's text of the window around it.
    void ApplyFaceTextColours();

private:
    void JoinHost();
    void LeaveHost();
    void DispatchWheel(QObject* sender, QWheelEvent* e, const QPoint& pos);

    QLabel* m_captionLabel = nullptr;
    TColor m_savedBorderColor = 0;
    int m_borderWidth = 4;
    QString m_caption;
    int m_captionHeight = 0;
    int m_lineHeight = 19;
    int m_mainControlTop = 0;
    int m_order = 0;
    bool m_arranging = false;
    bool m_changed = false;
    bool m_readOnly = false;
    bool m_autoHeight = false;
    bool m_enabled = true;
    bool m_dragging = false;
    bool m_stepped = false;
    bool m_clickArmed = false;
    bool m_isChild = false;
    bool m_childCaptured = false;
    bool m_captionHidden = false;
    bool m_wrapText = false;
    // Lines the wrapped texts add, and the growth already given for them.
    int m_captionExtra = 0, m_ownTextExtra = 0, m_appliedExtra = 0;
    bool m_drawRightBorder = false, m_drawTopBorder = false, m_drawBottomBorder = false;
    TKelComponentBase* m_child = nullptr;
    QRect m_childRect;
    int m_dragStartY = 0;
    EComponentState m_state = csNormal;
    bool m_noStateMarker = false;
    bool m_captionStyleElements = false;
    bool m_leaving = false;
    QPointer<QWidget> m_host;
    int m_wheelRemainder = 0;
    QPoint m_releaseGlobal;
    bool m_haveReleasePos = false;
};
