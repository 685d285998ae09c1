/*
 * Shows a number in fixed cells of three digits, between a label and its units, optionally with a
 * unit caption under each cell. RipText rounds the value and cuts its text into FIntGroups and
 * FFracGroups, which paintEvent then draws. CalcMinRect works out the least size from Measure, and
 * CorrectSize enlarges the widget to it and centres the content. paintEvent steps by the same
 * measures, so a change to its spacing must be made in CalcMinRect too.
 */
#include "controls/KelLabel.h"

#include "gui/KelColor.h"
#include "gui/TextAdvance.h"

#include "text/NumberText.h"
#include "units/Units.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

int PointSize(const QFont& font) {
    // A font set in pixels reports no point size; 16 pixels then count as 16 * 72 / 96 = 12
    // points.
    if (font.pointSize() > 0)
        return font.pointSize();
    return font.pixelSize() > 0 ? font.pixelSize() * 72 / 96 : 9;
}

} // namespace

TKelLabel::TKelLabel(QWidget* parent) : QWidget(parent), FIntGroups(1), FFracGroups(0) {}

TKelLabel::~TKelLabel() = default;

void TKelLabel::SetLabel(const QString& text) {
    FLabel = text;
    CalcMinRect();
    update();
}

void TKelLabel::SetUnits(const QString& units) {
    FUnits = units;
    CalcMinRect();
    update();
}

void TKelLabel::SetValue(double value) {
    // Must be set before RipText, which picks the rounding direction by it. The cells have a fixed
    // width, so a new value leaves the least size as it is.
    FNegative = value < 0;
    FValue = value;
    RipText();
    update();
}

void TKelLabel::SetAccuracy(int accuracy) {
    FAccuracy = accuracy;
    RipText();
    update();
}

void TKelLabel::SetOrder(int cells) {
    FOrder = std::max(cells, 0);
    // RipText and paintEvent index the cells up to FOrder, so the vector must have that size
    // before either runs.
    FIntGroups.resize(size_t(FOrder));
    RipText();
    CalcMinRect();
    update();
}

void TKelLabel::SetOrderAC(int cells) {
    FOrderAC = std::max(cells, 0);
    FFracGroups.resize(size_t(FOrderAC));
    RipText();
    CalcMinRect();
    update();
}

void TKelLabel::SetOffset(int offset) {
    FOffset = offset;
    RipText();
    CalcMinRect();
    update();
}

void TKelLabel::SetBorder(int border) {
    FBorder = border;
    update();
}

void TKelLabel::SetMainColor(TColor color) {
    FColor = color;
    update();
}

void TKelLabel::SetDisableColor(TColor color) {
    FDisableColor = color;
    update();
}

void TKelLabel::SetBorderColor(TColor color) {
    FBorderColor = color;
    update();
}

void TKelLabel::SetEnabled(bool on) {
    FEnabled = on;
    update();
}

void TKelLabel::SetShowSig(bool on) {
    // CorrectSize otherwise just enlarges. A label exactly at its least height shrinks when the
    // captions go, while one made taller keeps its height; the test needs the old FMinHeight, so
    // it comes before CalcMinRect.
    FForceHeight = !on && height() == FMinHeight;
    FShowSignatures = on;
    CalcMinRect();
    FForceHeight = false;
    update();
}

void TKelLabel::RipText() {
    FSignGroup = -1;
    std::fill(FIntGroups.begin(), FIntGroups.end(), QString("   "));
    std::fill(FFracGroups.begin(), FFracGroups.end(), QString("000"));
    if (!std::isfinite(FValue)) {
        // No value: empty cells.
        FText.clear();
        std::fill(FFracGroups.begin(), FFracGroups.end(), QString("   "));
        return;
    }
    const double q = std::pow(10.0, FAccuracy);
    // Rounds halves away from zero to a multiple of 10 to the power FAccuracy: with -2, 1234.567
    // becomes 1234.57; with 0, -2.5 becomes -3.
    const double k = FNegative ? std::ceil(FValue / q - 0.5) : std::floor(FValue / q + 0.5);
    double r = q * k;
    if (r == 0)
        r = 0; // no "-0" for a value that rounds to zero from below
    FText = Torvel::FormatFloat("0." + QString(std::max(-FAccuracy, 0), u'#'), r);
    if (FText.isEmpty())
        FText = "0";

    QString s = FText;
    s.replace(u'.', u',');
    const qsizetype comma = s.indexOf(u',');
    const QString intText = comma < 0 ? s : s.left(comma);
    const QString fracText = comma < 0 ? QString() : s.mid(comma + 1);
    // The sign goes by the text: a value that rounds to zero has none.
    const bool negative = intText.startsWith(u'-');

    // c counts the characters still to place, taken from the right. With two cells "1234" gives
    // "234" and then "  1"; cells left over stay blank.
    int c = int(intText.size());
    for (int b = FOrder - 1; b >= 0; --b) {
        QString& cell = FIntGroups[size_t(b)];
        if (negative && c == 1) {
            cell = "   ";
            // A minus sign that would stand alone in a cell goes in front of the next one instead:
            // "-123" in two cells leaves the first blank and sets FSignGroup to 1. In "-1234" the
            // sign stays in the cell with the 1.
            FSignGroup = b + 1;
        } else if (c < 3) {
            cell = intText.left(c).rightJustified(3, u' ');
        } else {
            cell = intText.mid(c - 3, 3);
        }
        c = std::max(c - 3, 0);
    }
    if (negative && c == 1)
        FSignGroup = 0;

    int p = 0;
    const int n = int(fracText.size());
    for (int j = 0; j < FOrderAC; ++j) {
        QString& cell = FFracGroups[size_t(j)];
        if (n - p < 3)
            cell = fracText.mid(p).leftJustified(3, u'0');
        else
            cell = fracText.mid(p, 3);
        p = std::min(p + 3, n);
    }
}

int TKelLabel::TextWidth(const QString& text) const {
    return TextAdvance(font(), text);
}

TKelLabel::Measures TKelLabel::Measure() const {
    QFontMetrics fm(font());
    const int size = PointSize(font());
    Measures m{};
    m.space = fm.horizontalAdvance(u' ');
    m.h0 = fm.height() - size / 5;
    m.w3 = 3 * fm.horizontalAdvance(u'0');
    const int s = size / 5;
    // Even and at least 6: a size of 10 gives 6, a size of 25 gives 5 + 1 + 2 = 8.
    m.sigSize = std::max(s + s % 2 + 2, 6);
    QFont sig = font();
    sig.setPointSize(m.sigSize);
    m.hs = QFontMetrics(sig).height();
    return m;
}

void TKelLabel::CalcMinRect() {
    const Measures m = Measure();
    FMinWidth = 3 * FBorder + TextWidth(FLabel) + m.space + (FOrder + FOrderAC) * (m.w3 + m.space) +
                TextWidth(FUnits);
    FMinHeight = m.h0 + 2 * FBorder + (FShowSignatures ? m.hs : 0);
    CorrectSize();
}

void TKelLabel::CorrectSize() {
    int w = width(), h = height();
    if (w < FMinWidth)
        w = FMinWidth;
    if (FForceHeight || h < FMinHeight)
        h = FMinHeight;
    // resize can lead back here through resizeEvent; the size then fits and the calls end.
    if (w != width() || h != height())
        resize(w, h);
    // Halves the spare width but never goes below FOffset: width 200 and least width 160 give 20,
    // or 50 with an offset of 50.
    FTextOffset = std::max((width() + FOffset - FMinWidth) / 2, FOffset);
}

QString TKelLabel::Signature(int exponent) const {
    return KelSubMultiplyUnitByFactor(exponent) + FUnits;
}

void TKelLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CorrectSize();
}

void TKelLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        CalcMinRect();
}

void TKelLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Measures m = Measure();
    p.setFont(font());
    const QFontMetrics fm(font());
    p.setPen(TColorToQColor(FBorderColor));
    p.setBrush(TColorToQColor(FEnabled ? FColor : FDisableColor));
    p.drawRect(0, 0, width() - 1, height() - 1);

    // Inactive text is greyed, yet reads on its face as dimmed text must:
    // the light theme's grey had read 2.9:1 on the light face.
    const QColor ink =
        FEnabled ? palette().color(QPalette::WindowText)
                 : TColorToQColor(ReadableTextColor(QColorToTColor(TColorToQColor(clGrayText, palette())),
                                                    FDisableColor, kDimmedTextContrast));
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    // Texts stand with their top-left corner at the given point.
    auto text = [&p](int x, int y, const QString& s) { p.drawText(x, y + p.fontMetrics().ascent(), s); };

    QFont sigFont = font();
    sigFont.setPointSize(m.sigSize);
    const QFontMetrics sfm(sigFont);
    auto signature = [&](int x, int exponent) {
        const QString t = Signature(exponent);
        const int tw = sfm.horizontalAdvance(t);
        // Length of the line on either side of the caption. For a cell 48 wide and a caption of 20
        // it is 10: lines from 2 to 12 and 36 to 46, text at 14.
        const int half = m.w3 / 2 - tw / 2 - 4;
        const int y = m.h0 + FBorder + m.hs / 2;
        p.setFont(sigFont);
        p.drawLine(x + 2, y, x + half + 2, y);
        text(x + half + 4, m.h0 + FBorder, t);
        p.drawLine(x + half + tw + 6, y, x + 2 * half + tw + 6, y);
        p.setFont(font());
    };

    const int x0 = FBorder + FTextOffset;
    text(x0, FBorder, FLabel);
    int x = x0 + fm.horizontalAdvance(FLabel) + m.space;
    for (int i = 0; i < FOrder; ++i) {
        const QString& cell = FIntGroups[size_t(i)];
        text(x + m.w3 - fm.horizontalAdvance(cell), FBorder, cell);
        if (FSignGroup == i)
            text(x - m.space, FBorder, "-");
        // The exponent falls by 3 per cell and is 0 in the last whole cell: two cells get 3 and 0,
        // the fraction cells go on with -3 and -6.
        if (FShowSignatures)
            signature(x, 3 * (FOrder - i) - 3);
        x += m.w3 + m.space;
    }
    if (FOrderAC > 0) {
        // The separator stands in the gap that the last step of x left before the first fraction
        // cell.
        text(x - m.space, FBorder, QString(Torvel::GetNumberFormat().decimalSeparator));
        for (int j = 0; j < FOrderAC; ++j) {
            const QString& cell = FFracGroups[size_t(j)];
            text(x + m.w3 - fm.horizontalAdvance(cell), FBorder, cell);
            if (FShowSignatures)
                signature(x, -3 - 3 * j);
            x += m.w3 + m.space;
        }
    }
    text(x, FBorder, FUnits);
}
