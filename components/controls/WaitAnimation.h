#pragma once
// TWaitAnimation: a busy indicator. A timer draws up to six squares, one a
// step, side by side with gaps of their own size, then clears the picture
// and starts again.
#include "gui/KelColor.h"
#include "theme/KelStyleManager.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class TWaitAnimation : public QWidget, public CThemedObjectInterface {
    Q_OBJECT
public:
    explicit TWaitAnimation(QWidget* parent = nullptr);
    ~TWaitAnimation() override;

    TColor BasicColor() const { return FBasicColor; }
    void SetBasicColor(TColor color) { FBasicColor = color; }
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned ms) { FInterval = ms; }
    bool ThemeSupport() const { return FThemeSupport; }
    void SetThemeSupport(bool on) { FThemeSupport = on; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);

    void Start();
    void Stop();
    // One step: the next square (the first after clearing).
    void OnTimer();
    // Clears the picture and takes the present colour for the squares.
    void clean();
    void SetColorSet(SThemeColorSet set) override;
    // Registers with the style manager (end of loading).
    void Loaded();

    const QImage& Picture() const { return FPicture; }
    int Frame() const { return FFrame; }
    bool Running() const { return FTimer->isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* FTimer;
    int FFrame = 0;
    TColor FBasicColor = 0x8B8B00;
    TColor FDrawColor = 0x8B8B00;
    unsigned FInterval = 25;
    bool FThemeSupport = true;
    bool FTransparent = true;
    QImage FPicture;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
