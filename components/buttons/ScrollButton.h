#pragma once
// TScrollButton: the arrow button of the control container and of the side
// panel's bar. Kinds 0 and 1 are corner triangles (48 x 48) with a small
// arrow up or down; kinds 2 and 3 are full-width bars 16 high with two
// chevrons up or down.
#include "theme/KelShader.h"

#include <QPoint>
#include <array>
#include <functional>

// The scroll animation of a column shown through a window `viewHeight`
// high: moves up to two thirds of it from one offset to the other in four
// steps, calling `step` after each (it re-arranges and repaints), then
// shows each scroll button exactly when its offset is left positive and
// calls `done`. The steps run on a timer StepDelayMs apart, so the GUI
// thread stays free meanwhile (at once when StepDelayMs is 0); the
// animation belongs to `upButton` and ends with it. A scroll started while
// one runs first completes the running one.
void RunScrollSteps(bool up, int viewHeight, int& topOffset, int& bottomOffset,
                    const std::function<void()>& step, QWidget* upButton, QWidget* downButton,
                    const std::function<void()>& done = {});
// The same animation over a distance the caller chose (a column that stops
// only where its rows are whole).
void RunScrollStepsBy(bool up, int amount, int& topOffset, int& bottomOffset,
                      const std::function<void()>& step, QWidget* upButton, QWidget* downButton,
                      const std::function<void()>& done = {});
// Completes at once the animation running on `upButton`, if any, so that a
// caller measures its next scroll from where the last one ends.
void FinishScrollSteps(QWidget* upButton);
// Whether an animation runs on `upButton`.
bool ScrollStepsRunning(QWidget* upButton);

class TScrollButton : public TKelShader {
    Q_OBJECT
public:
    // Pause between the steps of a scroll animation (tests set 0).
    static int StepDelayMs;

    explicit TScrollButton(QWidget* parent = nullptr);

    int Kind() const { return FKind; }
    void SetKind(int kind);
    // Enables painting (called by the owner right after creating it).
    void Loaded();
    // Window shape and the points of frame and arrow for the present size.
    void CalcShape();
    void UpdateRegion();

    const std::array<QPoint, 4>& RegionPoints() const { return FRegionPoints; }
    const std::array<QPoint, 4>& FramePoints() const { return FFramePoints; }
    const std::array<QPoint, 4>& ArrowPoints() const { return FArrowPoints; }

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int FKind = 2;
    bool FPaintEnabled = false;
    bool FPressed = false;
    std::array<QPoint, 4> FRegionPoints{}, FFramePoints{}, FArrowPoints{};
};
