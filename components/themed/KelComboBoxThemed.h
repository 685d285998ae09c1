#pragma once
// Drop-down list in the theme's colours: the style manager hands it the
// theme's colour set once Loaded() registered it; the chosen item is drawn
// over a framed gradient in the open list and over a frameless one in the
// box while it has the focus.
#include "gui/KelColor.h"
#include "theme/KelStyleManager.h"

#include <QComboBox>
#include <functional>

class QStyleOptionViewItem;

class TKelComboBoxThemed : public QComboBox, public CThemedObjectInterface {
    Q_OBJECT
public:
    explicit TKelComboBoxThemed(QWidget* parent = nullptr);
    ~TKelComboBoxThemed() override = default;

    // Registers with the style manager (once).
    void Loaded();
    void SetColorSet(SThemeColorSet set) override;
    int GetItemHt() const;

    TColor SelectionBorder() const { return m_selectionBorder; }
    TColor SelectionColor() const { return m_selectionColor; }
    TColor SelectionColorTo() const { return m_selectionColorTo; }
    TColor SelectionTextColor() const { return m_selectionText; }
    TColor Color() const { return m_color; }
    TColor FontColor() const { return m_fontColour; }
    // The edit part inside the box.
    QRect EditRect() const;

    // Draws one item; editPart for the box's own field.
    void DrawItem(QPainter& p, int index, const QRect& rect, bool selected, bool editPart);

    // Draws an item's text instead of the box when assigned.
    std::function<void(TKelComboBoxThemed* box, int index, QPainter& p, const QRect& rect, bool selected)>
        OnDrawItem;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor m_selectionBorder = clHighlight;
    TColor m_selectionColor = clHighlight;
    TColor m_selectionColorTo = clNone;
    TColor m_selectionText = clWhite;
    TColor m_color = clWindow;
    TColor m_fontColour = clWindowText;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
