#pragma once
// Push button with a glyph strip that paints itself through the theme
// layer, tracking the mouse over it (hot) and its presses by mouse, Enter
// and Space (pressed). With themes off it paints as a standard button,
// unless DrawAlways asks for the themed path anyway.
#include "theme/KelShader.h"
#include "themed/PaintRoutine.h"

#include <QPushButton>

class TKelBitBtn : public QPushButton, public CGlyphButton {
    Q_OBJECT
public:
    explicit TKelBitBtn(QWidget* parent = nullptr);

    TNotifyEvent OnClick;

    bool DrawAlways() const { return m_drawAlways; }
    void SetDrawAlways(bool v);
    bool Hot() const { return m_hot; }
    bool Pressed() const { return m_pressed; }
    int GlyphFrame(int state) const override;
    // The state PaintButton paints in: 0 normal, 1 hot, 2 pressed,
    // 3 disabled, 4 focused.
    int ButtonState() const;
    virtual void Click();

protected:
    void GlyphChanged() override { update(); }
    virtual void PaintButton(QPainter& p);
    // The themed path is taken (themes on, or DrawAlways).
    bool PaintsThemed() const;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void SetHot(bool hot);
    void SetPressed(bool pressed);

private:
    bool m_drawAlways = false;
    bool m_hot = false;
    bool m_pressed = false;
};
