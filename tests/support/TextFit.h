#pragma once
// Text that fits and can be read: walks the shown widgets of a tree and
// reports every caption, label, button or combo-box text wider (or taller)
// than the room its widget gives it, and every such text whose contrast
// against the face painted under it (the window grabbed as a whole) is
// below a limit.
//
//   const auto faults = p9ktest::CheckTextFit(&window);
//   EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
//
// Widgets that paint texts of their own (or whose room the standard rules
// get wrong) are told to the walk through TextFitOptions::adjust.
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace p9ktest {

// One text as a widget shows it, in that widget's coordinates.
struct PlacedText {
    QString text;
    QFont font;
    // Where the text may go (a label's contents, a button's contents less
    // its icon, a combo box's edit field without the arrow).
    QRect room;
    // Where the text is drawn, for the contrast (the text's own bounds in
    // the room, as aligned there); empty: the room.
    QRect area;
    bool wordWrap = false;
    // Only the contrast is checked (texts that elide or scroll by design).
    bool contrastOnly = false;
};

struct TextFitFault {
    QString widget; // class and object names from the root down
    QString text;
    QString problem;
};

struct TextFitOptions {
    bool checkFit = true;
    bool checkContrast = true;
    // A shown sibling stacked above a widget may not lie over its text.
    bool checkCovered = true;
    double minContrast = 3.0;
    // Disabled widgets are held to the same contrast.
    bool disabled = true;
    // Every item of a combo box must fit its closed box, not only the current one.
    bool comboItems = true;
    // Pixels a text may pass its room by (rounding of the font metrics).
    int slack = 0;
    // Leaves a widget and everything below it out of the walk.
    std::function<bool(const QWidget*)> skip = {};
    // Sees the texts the standard rules found for a widget (possibly none)
    // and may change, remove or add texts: self-painted controls, or a room
    // that a control narrows by what it paints over its label.
    std::function<void(const QWidget*, std::vector<PlacedText>&)> adjust = {};
};

// The texts the standard rules find on one widget (labels, buttons, check
// and radio buttons, tool buttons, combo boxes, group box titles).
std::vector<PlacedText> StandardTexts(const QWidget* w, const TextFitOptions& options = {});

// Walks root and its shown descendants; root must be shown (its window is
// grabbed once for the contrast). A widget less than a quarter inside its
// parent is taken as parked out of sight and left out with its children.
// Cells of item views are held to the contrast only (they elide by design).
std::vector<TextFitFault> CheckTextFit(QWidget* root, const TextFitOptions& options = {});

// One fault a line, for a test's failure message.
std::string Describe(const std::vector<TextFitFault>& faults);

// The width a text needs in a font: its widest line, mnemonics removed.
int TextWidth(const QFont& font, const QString& text);

// The contrast of the text drawn in area of the image: the commonest colour
// is the face, the pixel standing out most from it the text.
double TextContrastIn(const class QImage& image, const QRect& area);

} // namespace p9ktest
