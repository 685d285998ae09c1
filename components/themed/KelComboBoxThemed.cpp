/*
 * Paints the closed box and the rows of its open list through one routine, DrawItem, so both share
 * the theme's colours and the OnDrawItem handler. The delegate calls it for the rows, paintEvent
 * for the edit part once the style has drawn the frame and arrow. SetColorSet supplies the colours
 * and has to run again when the theme changes.
 */
#include "themed/KelComboBoxThemed.h"

#include "gui/GuiLibrary.h"
#include "text/TextFunctions.h"
#include "theme/FramedGradient.h"
#include "theme/PlainFocusMark.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

namespace {

// Paints the open list's items through the box.
class TThemedComboDelegate : public QStyledItemDelegate {
public:
    explicit TThemedComboDelegate(TKelComboBoxThemed* box) : QStyledItemDelegate(box), m_box(box) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_box->DrawItem(*p, index.row(), option.rect, option.state & QStyle::State_Selected, false);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced; the width still comes from the item's text.
        s.setHeight(m_box->GetItemHt());
        return s;
    }

private:
    TKelComboBoxThemed* m_box;
};

// The item font: the control's font at −⌈size × ppi / 72⌉ pixels.
QFont ThemedComboItemFont(const QFont& base) {
    QFont f = base;
    // A font set in pixels has no point size (Qt gives -1), so 9 points stand in. At 96 pixels per
    // inch 9 points make 12 pixels, and 10 points make 13.33, rounded up to 14.
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 9.0;
    f.setPixelSize(std::max(1, int(round_to(size * GetPPI() / 72.0, 0, edrmCeil))));
    return f;
}

} // namespace

TKelComboBoxThemed::TKelComboBoxThemed(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setItemDelegate(new TThemedComboDelegate(this));
    // The chosen item's selection frame barely changes with the focus.
    TPlainFocusMark::Mark(this);
}

void TKelComboBoxThemed::Loaded() {
    FThemeSubscription.Subscribe();
}

void TKelComboBoxThemed::SetColorSet(SThemeColorSet set) {
    m_selectionBorder = set.SelectionBorder;
    m_selectionColor = set.SelectionColor;
    m_selectionColorTo = set.SelectionColorTo;
    m_selectionText = set.SelectionTextColor;
    m_color = set.EditColor;
    // The text colour follows the face's brightness, not the colour set: near-white up to 128,
    // black above.
    m_fontColour = ColorBrightness(set.EditColor) <= 128 ? 0xF5F5F5 : clBlack;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, TColorToQColor(m_color, pal));
    pal.setColor(QPalette::Text, TColorToQColor(m_fontColour));
    pal.setColor(QPalette::ButtonText, TColorToQColor(m_fontColour));
    setPalette(pal);
    if (view())
        view()->setPalette(pal);
    update();
}

int TKelComboBoxThemed::GetItemHt() const {
    QFont f = ThemedComboItemFont(font());
    f.setFamily(QStringLiteral("Tahoma"));
    // "gh" reaches both above and below the letters' body; one pixel is added at each side. A text
    // box of 14 gives a row of 16, one of 9 gives 11, raised to 13.
    const int h = QFontMetrics(f).boundingRect(QStringLiteral("gh")).height() + 2 * 1;
    return std::max(h, 13);
}

QRect TKelComboBoxThemed::EditRect() const {
    QStyleOptionComboBox o;
    initStyleOption(&o);
    return style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
}

// The painter may be the list's own, so its state is saved and restored. The selected edit part
// gets the gradient without a border, a selected row with one; the disabled grey applies to
// unselected items only.
void TKelComboBoxThemed::DrawItem(QPainter& p, int index, const QRect& rect, bool selected, bool editPart) {
    p.save();
    p.setFont(ThemedComboItemFont(font()));
    const QPalette& pal = palette();
    QColor text = TColorToQColor(m_fontColour, pal);
    if (editPart && selected) {
        DrawFramedGradient(p, rect, TColorToQColor(m_selectionColor, pal),
                           TColorToQColor(m_selectionColorTo, pal), gdVertical, QColor());
        text = TColorToQColor(m_selectionText, pal);
    } else if (selected) {
        DrawFramedGradient(p, rect, TColorToQColor(m_selectionColor, pal),
                           TColorToQColor(m_selectionColorTo, pal), gdVertical,
                           TColorToQColor(m_selectionBorder, pal));
        text = TColorToQColor(m_selectionText, pal);
    } else {
        if (!isEnabled())
            text = TColorToQColor(clGrayText, pal);
        p.fillRect(rect, TColorToQColor(m_color, pal));
    }
    p.setPen(text);
    // The handler replaces just the text: background, font and pen are set by now. It is also
    // called with index -1 when nothing is chosen, so it must check the index.
    if (OnDrawItem)
        OnDrawItem(this, index, p, rect, selected);
    else if (index >= 0 && index < count())
        p.drawText(rect.adjusted(editPart ? 0 : 2, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(index));
    p.restore();
}

void TKelComboBoxThemed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionComboBox o;
    initStyleOption(&o);
    // Text and icon are taken out of the style's option because DrawItem paints the content.
    o.currentText.clear();
    o.currentIcon = QIcon();
    style()->drawComplexControl(QStyle::CC_ComboBox, &o, &p, this);
    // In the closed box the focus plays the part of the selection.
    DrawItem(p, currentIndex(), EditRect(), hasFocus(), true);
}
