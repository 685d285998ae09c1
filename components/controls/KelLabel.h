#pragma once
// TKelLabel: a numeric value shown as on an instrument's front panel: a
// caption, the integer part in three-digit cells, an optional separator
// with three-digit fraction cells and the unit; optionally the prefixed
// unit of every cell written under it.
#include "gui/KelColor.h"

#include <QString>
#include <QWidget>
#include <vector>

class TKelLabel : public QWidget {
    Q_OBJECT
public:
    explicit TKelLabel(QWidget* parent = nullptr);
    ~TKelLabel() override;

    QString Label() const { return FLabel; }
    void SetLabel(const QString& text);
    QString Units() const { return FUnits; }
    void SetUnits(const QString& units);
    double Value() const { return FValue; }
    void SetValue(double value);
    int Accuracy() const { return FAccuracy; }
    void SetAccuracy(int accuracy);
    int Order() const { return FOrder; }
    void SetOrder(int cells);
    int OrderAC() const { return FOrderAC; }
    void SetOrderAC(int cells);
    int Offset() const { return FOffset; }
    void SetOffset(int offset);
    int Border() const { return FBorder; }
    void SetBorder(int border);
    TColor Color() const { return FColor; }
    void SetMainColor(TColor color);
    TColor DisableColor() const { return FDisableColor; }
    void SetDisableColor(TColor color);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor color);
    bool ShowSignatures() const { return FShowSignatures; }
    void SetShowSig(bool on);
    // The label's own enabled flag: only the colours follow it.
    bool LabelEnabled() const { return FEnabled; }
    void SetEnabled(bool on);

    // Formats the value into the cells.
    void RipText();
    void CalcMinRect();
    void CorrectSize();

    QString Text() const { return FText; }
    const std::vector<QString>& IntGroups() const { return FIntGroups; }
    const std::vector<QString>& FracGroups() const { return FFracGroups; }
    int SignGroup() const { return FSignGroup; }
    int MinWidth() const { return FMinWidth; }
    int MinHeight() const { return FMinHeight; }
    int TextOffset() const { return FTextOffset; }
    // Text under integer cell i (exponent 3 (Order - i) - 3) or fraction
    // cell j (exponent -3 - 3j).
    QString Signature(int exponent) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Measures {
        int space, h0, w3, sigSize, hs;
    };
    Measures Measure() const;
    int TextWidth(const QString& text) const;

    QString FLabel, FUnits, FText;
    double FValue = 0;
    int FAccuracy = -3;
    int FOrder = 1, FOrderAC = 0, FOffset = 0, FBorder = 3;
    TColor FColor = clInfoBk, FDisableColor = clBtnFace, FBorderColor = clBlack;
    bool FShowSignatures = false, FEnabled = true, FNegative = false, FForceHeight = false;
    std::vector<QString> FIntGroups, FFracGroups;
    int FSignGroup = -1;
    int FMinWidth = 0, FMinHeight = 0, FTextOffset = 0;
};
