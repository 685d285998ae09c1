/*
 * Adapts a general text-fit check to the package's controls and sets up the themes and the form it
 * is run on. PackageTexts supplies a hook that gets a widget with its list of texts: switches and
 * mode buttons append what they paint, while a combo box's label has the room of its listed texts
 * narrowed. Faults found with these options can go through NewFaults, which splits off the
 * findings already known. InEachTheme and WithPanelVisibilityForm own what they build only for the
 * length of the callback.
 */
#include "ThemeWalk.h"

#include "buttons/KelSlidingSwitch.h"
#include "controls/KelComboBox.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"
#include "panels/PanelsVisibilityForm.h"
#include "theme/KelStylers.h"
#include "themed/KelAutoButton.h"

#include <QLabel>
#include <QStyle>
#include <stdexcept>
#include <algorithm>
#include <cstdio>

namespace themewalk {

namespace {

// The caption of the side a switch stands on, where its drawing puts it:
// beside the knob, over the rest of the track.
void SwitchTexts(const TKelSlidingSwitch* s, std::vector<p9ktest::PlacedText>& texts) {
    const bool on = s->State() == TKelSlidingSwitch::ssOn;
    const TKelSliderAppearance& side = on ? s->AppearanceOn : s->AppearanceOff;
    if (side.Caption.trimmed().isEmpty())
        return;
    // The knob is capped at the switch's width, so the room's width cannot go below zero. With a
    // width of 60 and a knob of 24, the room spans x 0 to 35 when on and 24 to 59 when off.
    const int knob = std::min(s->ButtonAppearance.Size, s->width());
    const QRect room =
        on ? QRect(0, 0, s->width() - knob, s->height()) : QRect(knob, 0, s->width() - knob, s->height());
    p9ktest::PlacedText t;
    t.text = side.Caption;
    t.font = side.Font;
    t.room = room;
    const QFontMetrics fm(side.Font);
    // The area is cut to the room, so a caption that is too long gets an area as wide as the room,
    // not one reaching over the knob.
    t.area = QStyle::alignedRect(
        Qt::LeftToRight, Qt::AlignCenter,
        QSize(fm.horizontalAdvance(side.Caption), fm.height()).boundedTo(room.size()), room);
    texts.push_back(t);
}

// The two captions of the mode button, each in its own place over the
// button's face, within the frame.
void AutoButtonTexts(const TKelAutoButton* b, std::vector<p9ktest::PlacedText>& texts) {
    const QRect room = b->rect().adjusted(2, 0, -2, 0);
    for (bool top : {true, false}) {
        p9ktest::PlacedText t;
        t.text = top ? b->CaptionTop() : b->CaptionBottom();
        t.font = b->font();
        t.room = room;
        t.area = (top ? b->TopRect() : b->BottomRect()) & b->rect();
        texts.push_back(t);
    }
}

// The combo box draws its arrow at the bottom right, over its value label.
void ComboValueRoom(const TValueLabel* label, std::vector<p9ktest::PlacedText>& texts) {
    auto* combo = qobject_cast<const TKelComboBox*>(label->parentWidget());
    if (!combo)
        return;
    const int right =
        (combo->HasChild() ? combo->width() - combo->GetChild()->GetChildRectWidth() : combo->width()) -
        combo->BorderWidth();
    // The arrow's edge is found in the combo box's coordinates, but rooms are in the label's,
    // hence the mapping. With a combo width of 200, no child, a border of 1 and the label at x 1,
    // right is 199, arrowLeft 188 and the room ends at 186 or sooner.
    const int arrowLeft = label->mapFrom(combo, QPoint(right - 10, 0)).x();
    for (p9ktest::PlacedText& t : texts)
        t.room.setRight(std::min(t.room.right(), arrowLeft - 2));
}

} // namespace

p9ktest::TextFitOptions PackageTexts() {
    p9ktest::TextFitOptions options;
    options.adjust = [](const QWidget* w, std::vector<p9ktest::PlacedText>& texts) {
        if (auto* s = qobject_cast<const TKelSlidingSwitch*>(w))
            SwitchTexts(s, texts);
        else if (auto* l = qobject_cast<const TValueLabel*>(w))
            ComboValueRoom(l, texts);
        else if (auto* b = qobject_cast<const TKelAutoButton*>(w))
            AutoButtonTexts(b, texts);
    };
    return options;
}

namespace {

bool IsOpen(const p9ktest::TextFitFault& f, std::span<const OpenFinding> open) {
    // All three parts must match the same entry; an empty text matches any caption.
    for (const OpenFinding& o : open)
        if (f.widget.contains(QString::fromUtf8(o.where)) &&
            (!*o.text || f.text == QString::fromUtf8(o.text)) &&
            f.problem.startsWith(QString::fromUtf8(o.problem)))
            return true;
    return false;
}

} // namespace

std::vector<p9ktest::TextFitFault> NewFaults(const std::vector<p9ktest::TextFitFault>& faults,
                                             std::span<const OpenFinding> open) {
    std::vector<p9ktest::TextFitFault> out, still;
    for (const p9ktest::TextFitFault& f : faults)
        (IsOpen(f, open) ? still : out).push_back(f);
    if (!still.empty())
        std::printf("Still open:\n%s", p9ktest::Describe(still).c_str());
    return out;
}

void InEachTheme(const std::function<void(const Theme&)>& body) {
    for (const Theme& theme : kThemes) {
        ResetStyleManager();
        TKelAppStyler app;
        SetStyleManager(&app);
        // A failed switch throws before body runs, so no theme is walked under another's name.
        if (SetKelTheme(theme.theme) != 0)
            throw std::runtime_error("the theme was not switched");
        UpdateStyleManagerTheme();
        body(theme);
    }
    ResetStyleManager();
}

void WithPanelVisibilityForm(const std::function<void(QWidget* form)>& walk) {
    TKelControlPanel panel;
    for (const char* caption : {"Частота", "Мощность", "Модуляция"})
        panel.AddNewContainer()->SetCaption(QString::fromUtf8(caption));
    // Declared after the panel it points to, the form is destroyed first. Both are locals, so walk
    // must neither delete the form nor keep its pointer.
    TPanelsVisibilityForm form(&panel);
    form.SetPanel(&panel);
    walk(&form);
}

} // namespace themewalk
