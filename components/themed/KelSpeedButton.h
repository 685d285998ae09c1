#pragma once
// Tool button with a glyph strip that paints itself through the theme
// layer. A flat one shows its face only while the mouse is over it or it
// is down. Down, with a group index, is the exclusive state.
#include "theme/KelShader.h"
#include "themed/PaintRoutine.h"

#include <QToolButton>

class TKelSpeedButton : public QToolButton, public CGlyphButton {
    Q_OBJECT
public:
    enum EButtonState : int { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };

    explicit TKelSpeedButton(QWidget* parent = nullptr);

    TNotifyEvent OnClick;

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat);
    bool Down() const { return isChecked(); }
    // A down button stays down until set up again (or, in a group, until
    // another button of the group goes down).
    void SetDown(bool down);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Hot() const { return m_hot; }
    bool Pressed() const { return m_pressed; }
    int GlyphFrame(int state) const override;
    EButtonState GetButtonState() const;
    // The state PaintButton paints in: 0 normal, 1 hot, 2 pressed or down, 3 disabled.
    int PaintState() const;

protected:
    void GlyphChanged() override { update(); }
    virtual void PaintButton(QPainter& p);
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void nextCheckState() override;

private:
    int m_groupIndex = 0;
    bool m_hot = false;
    bool m_pressed = false;
};
