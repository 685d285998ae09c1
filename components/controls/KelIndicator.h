#pragma once
// TKelIndicator: a lamp, a rectangle in its on or off colour (optionally a
// vertical gradient from a light tone to that colour) with its caption
// centred on it.
#include "gui/KelColor.h"

#include <QWidget>

class TKelIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TKelIndicator(QWidget* parent = nullptr);

    TColor OnColor() const { return FOnColor; }
    void SetOnColor(TColor color);
    TColor OffColor() const { return FOffColor; }
    void SetOffColor(TColor color);
    bool Active() const { return FActive; }
    void SetActive(bool on);
    bool Gradient() const { return FGradient; }
    void SetGradient(bool on);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // The colour the lamp is filled with now.
    TColor FillColor() const;
    // Colour of gradient line i (0 the top, height() the last).
    TColor GradientLine(int line) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor FOnColor = clGreen, FOffColor = clSilver;
    bool FActive = false, FGradient = false;
    QString FCaption;
};
