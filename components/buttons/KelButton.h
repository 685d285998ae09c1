#pragma once
// Push button on the value-control base: centred caption, optional icon from
// an image list (with a generated grey copy for the disabled look) or from
// two explicit pictures, plain or latching, a short flash when a press is
// released outside it, default and cancel roles in its window, a modal
// result, and an action whose caption, hint and checked state it follows.
#include "buttons/KelActionLink.h"
#include "controls/KelComponentBase.h"

#include <QPixmap>
#include <QPointer>

class QAction;
class QLabel;
class QTimer;
#include "controls/KelImageList.h"

class TKelButton : public TKelComponentBase {
    Q_OBJECT
public:
    static constexpr TColor kDefaultDownColor = 33023; // 0x0080FF
    static constexpr int kFlashMs = 75;
    // Pixels between the icon and a caption moved beside it.
    static constexpr int kIconSpacing = 2;

    explicit TKelButton(QWidget* parent = nullptr);
    ~TKelButton() override;

    bool Cancel() const { return m_cancel; }
    void SetCancel(bool v) { m_cancel = v; }
    bool Default() const { return m_default; }
    void SetDefault(bool v);
    bool IsActive() const { return m_active; }
    bool DownButton() const { return m_downButton; }
    void SetDownButton(bool v) { m_downButton = v; }
    bool Pressed() const { return m_pressed; }
    bool UseStyleElements() const { return m_useStyleElements; }
    void SetUseStyleElements(bool v) { m_useStyleElements = v; }
    bool BlockFocus() const { return m_blockFocus; }
    void SetBlockFocus(bool v);
    TColor DownColor() const { return m_downColor; }
    TColor FlashColor() const { return m_flashColor; }
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int r) { m_modalResult = r; }
    int ImageIndex() const { return m_imageIndex; }
    TImageList* GetImageList() const { return m_imageList; }
    QAction* Action() const { return m_link.Action(); }
    void SetAction(QAction* action);
    QPixmap Picture() const { return m_picture; }
    QPixmap PictureDisabled() const { return m_pictureDisabled; }
    // The picture the icon shows now (colour, grey or explicit).
    QPixmap ShownIcon() const;
    QPixmap IconCopy() const { return m_iconCopy; }
    QPixmap GreyIconCopy() const { return m_greyIcon; }
    bool IsFlashing() const;
    QLabel* CentredLabel() const { return m_label; }

    void SetPressedState(bool p);
    void SetFalsePressedState(bool f);
    void SetDownColor(TColor c);
    void SetImageIndex(int index);
    void SetImageList(TImageList* list);
    void SetPictureEnabled(const QPixmap& picture);
    void SetPictureDisabled(const QPixmap& picture);
    void SetIcon(const QPixmap& bitmap);
    void ChangeIcon();
    // Enter on the active default button or Escape on a cancel button,
    // when the focused control left the key to its window.
    virtual bool CMDialogKey(int key, Qt::KeyboardModifiers shift);
    // Offers a dialog key to every button of from's window; true when one took it.
    static bool SendDialogKey(QWidget* from, int key, Qt::KeyboardModifiers shift);
    virtual void CMFocusChanged(QWidget* focused);
    // Grey level of one icon pixel in the disabled copy.
    static int GreyLevel(int r, int g, int b);

    // Value-control operations.
    void ArrangeControls() override;
    void SetChanged(bool) override {}
    void BlockedSetValue(double, bool) override {}
    QString GetCaption() const override;
    void SetCaption(const QString& text) override;
    void KelMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                    int y) override;
    void KelMouseScroll(QObject*, Qt::KeyboardModifiers, int, const QPoint&, bool&) override {}
    void InternalOnClick(QObject* sender) override;
    void InternalOnMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                             int y) override;
    void InternalOnMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                           int y) override;
    bool AddChild(TKelComponentBase* control) override;
    TKelComponentBase* RemoveChild() override;
    void SetAppearance(const TGlowButtonAppearance* appearance) override;
    void SetComponentStyle(int style) override;
    void SetEnabled(bool e) override;
    void SetFocus() override;

protected:
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyUp(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void OnFalseStateTimer();
    void OnGlyphChanged();
    void ShowIcon(const QPixmap& pm);
    void WatchWindow();

    bool m_active = false;
    bool m_cancel = false;
    bool m_default = false;
    bool m_downButton = false;
    bool m_pressed = false;
    bool m_useStyleElements = true;
    bool m_wasPressed = false;
    bool m_mouseDown = false;
    bool m_blockFocus = false;
    TColor m_savedColor;
    TColor m_savedSecondColor;
    TColor m_downColor = kDefaultDownColor;
    TColor m_flashColor;
    QLabel* m_label = nullptr;
    QRect m_pressedRect;
    QPointer<TImageList> m_imageList;
    QLabel* m_iconImage = nullptr;
    QPixmap m_picture, m_pictureDisabled;
    QPixmap m_iconCopy, m_greyIcon;
    int m_imageIndex = -1;
    int m_modalResult = 0;
    QTimer* m_flashTimer = nullptr;
    QPointer<QWidget> m_watchedWindow;
    QMetaObject::Connection m_focusConnection;
    TKelActionLink m_link;
};
