#pragma once
// Framed group with its caption set into the top line of a rounded frame.
// With ArrangeEnable it lays out its value controls in rows: equal Order
// shares a row side by side, rows stack by ascending Order, and the box
// takes the height of its rows. It hides itself while none of its child
// windows is visible and greys its caption while none of its value
// controls is enabled.
#include "controls/KelComponentBase.h"

class TKelGroupBox : public TKelComponentBase, public IKelControlHost {
    Q_OBJECT
public:
    explicit TKelGroupBox(QWidget* parent = nullptr);
    ~TKelGroupBox() override;

    int CornerRadius() const { return m_cornerRadius; }
    void SetCornerRadius(int r);
    bool ArrangeEnable() const { return m_arrangeEnable; }
    void SetArrangeEnable(bool v);
    // Area in which rows are placed (left, top, right, bottom).
    QRect ArrangeRect() const { return m_arrangeRect; }
    bool AllChildrenDisabled() const { return m_allChildrenDisabled; }
    TColor FrameColor() const { return m_frameColor; }
    TColor CaptionColor() const { return m_captionColor; }
    // Where the caption may go on the top line, between the rounded
    // corners (as high as the lines it takes), and the caption's own box
    // there. With WrapText a caption too wide takes more lines and the rows
    // start below them.
    QRect CaptionRoom() const;
    QRect CaptionRect() const;

    void AddControl(TKelComponentBase* control, int order) override;
    void RemoveControl(TKelComponentBase* control) override;
    void OnControlVisibility(QWidget* sender, bool state);
    void OnControlEnableChange(QWidget* sender, bool state);
    void OnControlChangeHeight(QObject* sender);

    void ArrangeControls() override;
    void SetCaption(const QString& text) override;
    void WMSize() override;
    void WMSetFont() override;
    void SetFocus() override {}
    void SetComponentStyle(int style) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool CaptionWraps() const;

private:
    void ArrangeRows();

    // Left, top, right and bottom edges of the arrangement area.
    QRect m_arrangeRect;
    int m_cornerRadius = 3;
    TColor m_frameColor;
    TColor m_captionColor = clWindowText;
    bool m_allChildrenDisabled = false;
    bool m_arrangeEnable = false;
    bool m_arrangingRows = false;
    bool m_arrangeAgain = false;
};
