/*
 * Animates the scrolling of a column and draws the arrow buttons that drive it. A scroll moves a
 * distance between two offsets held by the caller in four steps, then clamps the offsets and sets
 * which buttons show. The animation object lives as a named child of the up button, and through
 * that name a new scroll finds the running one and completes it first. It keeps references to the
 * offsets, so these must outlive it. The button recomputes its points and window mask when its
 * kind or size changes, and paints nothing until Loaded has been called.
 */
#include "buttons/ScrollButton.h"

#include "gui/KelColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QTimer>
#include <algorithm>

int TScrollButton::StepDelayMs = 50;

namespace {

// One running scroll animation: a child of the up button, so it cannot
// outlive the offsets and callbacks of the column that owns that button.
class TScrollSteps : public QObject {
public:
    // The offsets are kept by reference and written at each step, while the callbacks are copied,
    // so a caller may pass temporaries for the callbacks but not for the offsets.
    TScrollSteps(bool up, int amount, int& topOffset, int& bottomOffset, std::function<void()> step,
                 QWidget* upButton, QWidget* downButton, std::function<void()> done)
        : QObject(upButton), FUp(up), FAmount(amount), FTopOffset(topOffset), FBottomOffset(bottomOffset),
          FStep(std::move(step)), FDone(std::move(done)), FUpButton(upButton), FDownButton(downButton) {
        setObjectName(Name);
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, [this] { NextStep(); });
    }

    // Only this class names a child so (it has no meta-object of its own to be cast by).
    static constexpr const char* Name = "scrollSteps";
    static TScrollSteps* Running(QWidget* upButton) {
        return static_cast<TScrollSteps*>(upButton->findChild<QObject*>(Name, Qt::FindDirectChildrenOnly));
    }

    // Takes the next step; after the last, settles the buttons and ends.
    void NextStep() {
        Apply();
        // Apply has already counted the step just taken. With a delay of 50 the steps fall at
        // about 0, 50, 100 and 150 ms, and the fourth goes straight on to Finish; with a delay of
        // 0 Finish takes the other three at once.
        if (FIndex < 4 && TScrollButton::StepDelayMs > 0)
            FTimer.start(TScrollButton::StepDelayMs);
        else
            Finish();
    }

    // Takes the steps left at once and ends: deletes this object.
    void Finish() {
        // A new scroll may call this while the timer still waits for the next step.
        FTimer.stop();
        while (FIndex < 4)
            Apply();
        // An amount larger than the offset it is taken from leaves that offset negative, which is
        // cut to 0 before the buttons are shown or hidden by it.
        FTopOffset = std::max(FTopOffset, 0);
        FBottomOffset = std::max(FBottomOffset, 0);
        FUpButton->setVisible(FTopOffset > 0);
        FDownButton->setVisible(FBottomOffset > 0);
        // Moved to a local because the member is gone once the object deletes itself.
        const std::function<void()> done = std::move(FDone);
        delete this; // before `done`, so that a scroll it starts finds none running
        if (done)
            done();
    }

private:
    // One step: the last takes what the equal first three leave.
    void Apply() {
        // The division drops the remainder, so the last step makes it up: an amount of 10 goes as
        // 2, 2, 2 and 4.
        const int size = FAmount / 4;
        const int s = FIndex == 3 ? FAmount - 3 * size : size;
        ++FIndex;
        // What one offset loses the other gains, so their sum stays the same through the steps.
        if (FUp) {
            FBottomOffset += s;
            FTopOffset -= s;
        } else {
            FBottomOffset -= s;
            FTopOffset += s;
        }
        FStep();
    }

    const bool FUp;
    const int FAmount;
    // Steps taken so far, 0 to 4.
    int FIndex = 0;
    int& FTopOffset;
    int& FBottomOffset;
    const std::function<void()> FStep;
    std::function<void()> FDone;
    QWidget* const FUpButton;
    QWidget* const FDownButton;
    QTimer FTimer;
};

} // namespace

void RunScrollSteps(bool up, int viewHeight, int& topOffset, int& bottomOffset,
                    const std::function<void()>& step, QWidget* upButton, QWidget* downButton,
                    const std::function<void()>& done) {
    // Must come before the offsets are read below, since completing the running scroll still
    // changes them.
    FinishScrollSteps(upButton);
    // A view 300 high gives 200; with 120 left on the side scrolled towards, the amount is 120, so
    // the scroll stops at that end.
    const int twoThirds = viewHeight * 2 / 3;
    RunScrollStepsBy(up, std::min(up ? topOffset : bottomOffset, twoThirds), topOffset, bottomOffset, step,
                     upButton, downButton, done);
}

void RunScrollStepsBy(bool up, int amount, int& topOffset, int& bottomOffset,
                      const std::function<void()>& step, QWidget* upButton, QWidget* downButton,
                      const std::function<void()>& done) {
    // Needed for direct callers: two animations on one button would both write the same offsets.
    FinishScrollSteps(upButton);
    // Four short steps; the whole animation stays well under a quarter second.
    (new TScrollSteps(up, amount, topOffset, bottomOffset, step, upButton, downButton, done))->NextStep();
}

void FinishScrollSteps(QWidget* upButton) {
    if (TScrollSteps* running = TScrollSteps::Running(upButton))
        running->Finish();
}

bool ScrollStepsRunning(QWidget* upButton) {
    return TScrollSteps::Running(upButton) != nullptr;
}

TScrollButton::TScrollButton(QWidget* parent) : TKelShader(parent) {
    SetMainColor(7329534);   // 0x6FD6FE
    SetBorderColor(4370175); // 0x42AEFF
    resize(16, 16);
    SetShaderType(stScroll);
    CalcShape();
}

void TScrollButton::SetKind(int kind) {
    FKind = kind;
    if (kind == 0 || kind == 1) {
        resize(48, 48);
    } else {
        const int w = parentWidget() ? parentWidget()->width() : width();
        resize(w, 16);
    }
    // Called here as well because a resize to the present size sends no resize event, for example
    // when kind 2 becomes kind 3.
    UpdateRegion();
}

void TScrollButton::Loaded() {
    FPaintEnabled = true;
}

void TScrollButton::CalcShape() {
    const int w = width(), h = height();
    if (FKind == 2 || FKind == 3) {
        // The region runs to w and h because a mask counts whole pixels, while the frame stops at
        // w - 1 and h - 1, the last pixels a thin pen can draw on.
        FRegionPoints = {QPoint(0, 0), QPoint(w, 0), QPoint(w, h), QPoint(0, h)};
        FFramePoints = {QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1)};
        if (FKind == 2)
            FArrowPoints = {QPoint(w / 2 - 6, h / 2 + 3), QPoint(w / 2, h / 2 - 3),
                            QPoint(w / 2 + 6, h / 2 + 3), QPoint(w / 2 - 6, h / 2 + 3)};
        else
            FArrowPoints = {QPoint(w / 2 - 6, h / 2 - 3), QPoint(w / 2, h / 2 + 3),
                            QPoint(w / 2 + 6, h / 2 - 3), QPoint(w / 2 - 6, h / 2 - 3)};
        return;
    }
    // The arrow is laid out in eighths of the height. At 48, c is 6 and the arrow of kind 0 has
    // its tip at (12, 7) and its base from (6, 18) to (18, 18).
    const int c = h / 8;
    // Kind 0 fills the top left corner and the other the bottom left; the fourth point repeats the
    // first to close the outline.
    FRegionPoints = {QPoint(0, 0), QPoint(w, FKind == 0 ? 0 : h), QPoint(0, h), QPoint(0, 0)};
    if (FKind == 0) {
        FFramePoints = {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(0, 0)};
        FArrowPoints = {QPoint(2 * c, c + 1), QPoint(3 * c, 3 * c), QPoint(c, 3 * c), QPoint(2 * c, c + 1)};
    } else {
        FFramePoints = {QPoint(0, 1), QPoint(w - 2, h - 1), QPoint(0, h - 1), QPoint(0, 1)};
        FArrowPoints = {QPoint(c, 5 * c), QPoint(3 * c, 5 * c), QPoint(2 * c, 7 * c - 1), QPoint(c, 5 * c)};
    }
}

void TScrollButton::UpdateRegion() {
    CalcShape();
    if (FKind == 2 || FKind == 3)
        setMask(QRegion(0, 0, width(), height()));
    else
        setMask(QRegion(QPolygon({FRegionPoints[0], FRegionPoints[1], FRegionPoints[2]}), Qt::WindingFill));
    update();
}

void TScrollButton::resizeEvent(QResizeEvent* event) {
    TKelShader::resizeEvent(event);
    UpdateRegion();
}

void TScrollButton::paintEvent(QPaintEvent*) {
    if (!FPaintEnabled)
        return;
    QPixmap pm(size());
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setPen(TColorToQColor(BorderColor()));
        p.setBrush(TColorToQColor(Color()));
        p.drawPolygon(FFramePoints.data(), 4);
        p.setBrush(TColorToQColor(BorderColor()));
        if (FKind == 2 || FKind == 3) {
            QPen pen(TColorToQColor(BorderColor()));
            pen.setWidth(2);
            p.setPen(pen);
            // Three of the four points give an open chevron; the fourth would draw its base line.
            // In a bar 16 high the first spans y 5 to 11 and the second, moved down by 4, y 9 to
            // 15.
            p.drawPolyline(FArrowPoints.data(), 3);
            p.translate(0, 4);
            p.drawPolyline(FArrowPoints.data(), 3);
        } else {
            p.drawPolygon(FArrowPoints.data(), 4);
        }
    }
    QPainter(this).drawPixmap(0, 0, pm);
}

void TScrollButton::mousePressEvent(QMouseEvent* event) {
    FPressed = event->button() == Qt::LeftButton;
}

void TScrollButton::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position is tested: dragging off the button cancels the click.
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    if (click && OnClick)
        OnClick(this);
}
