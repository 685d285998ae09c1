#include "ThemeWalk.h"

#include "buttons/KelSlidingSwitch.h"
#include "controls/KelComboBox.h"

#include <QLabel>
#include <QStyle>
#include <algorithm>

namespace themewalk {

namespace {

// The caption of the side a switch stands on, where its drawing puts it:
// beside the knob, over the rest of the track.
void SwitchTexts(const TKelSlidingSwitch* s, std::vector<p9ktest::PlacedText>& texts) {
    const bool on = s->State() == TKelSlidingSwitch::ssOn;
    const TKelSliderAppearance& side = on ? s->AppearanceOn : s->AppearanceOff;
    if (side.Caption.trimmed().isEmpty())
        return;
    const int knob = std::min(s->ButtonAppearance.Size, s->width());
    const QRect room =
        on ? QRect(0, 0, s->width() - knob, s->height()) : QRect(knob, 0, s->width() - knob, s->height());
    p9ktest::PlacedText t;
    t.text = side.Caption;
    t.font = side.Font;
    t.room = room;
    const QFontMetrics fm(side.Font);
    t.area = QStyle::alignedRect(
        Qt::LeftToRight, Qt::AlignCenter,
        QSize(fm.horizontalAdvance(side.Caption), fm.height()).boundedTo(room.size()), room);
    texts.push_back(t);
}

// The combo box draws its arrow at the bottom right, over its value label.
void ComboValueRoom(const TValueLabel* label, std::vector<p9ktest::PlacedText>& texts) {
    auto* combo = qobject_cast<const TKelComboBox*>(label->parentWidget());
    if (!combo)
        return;
    const int right =
        (combo->HasChild() ? combo->width() - combo->GetChild()->GetChildRectWidth() : combo->width()) -
        combo->BorderWidth();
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
    };
    return options;
}

} // namespace themewalk
