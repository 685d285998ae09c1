/*
 * Lays out a column of buttons and scrolls it when the height does not hold them all. Adding,
 * showing or hiding a button, resizing the column and clicking a band all end in Arrange, which
 * recomputes every position from the current sizes. The state kept between runs is FFirst, the
 * index of the first shown button among those not hidden, and FShown, from which Scroll takes its
 * step.
 */
#include "main/PageButtonColumn.h"

#include "buttons/ScrollButton.h"

#include <QEvent>
#include <algorithm>

namespace {
const int kSpacing = 2;     // between two buttons
const int kBandHeight = 16; // a scroll band, as the side containers' own
const int kBand = kBandHeight + kSpacing;
} // namespace

TPageButtonColumn::TPageButtonColumn(QWidget* parent)
    : QWidget(parent), FUpButton(new TScrollButton(this)), FDownButton(new TScrollButton(this)) {
    for (TScrollButton* band : {FUpButton, FDownButton}) {
        band->SetKind(band == FUpButton ? 2 : 3);
        band->hide();
        band->OnClick = [this, band](QObject*) { Scroll(band == FUpButton); };
        band->Loaded();
    }
}

void TPageButtonColumn::Add(QWidget* button) {
    // Only the pointer is kept and it is never dropped, so a button must outlive its use by the
    // column.
    FButtons.push_back(button);
    button->installEventFilter(this);
    FUpButton->raise();
    FDownButton->raise();
    updateGeometry();
    Arrange();
}

// Counts hidden buttons too, so the minimum height stays put when buttons come and go. With a
// tallest button of 24 it is 2 * 18 + 24 = 60.
int TPageButtonColumn::LeastHeight() const {
    int tallest = 0;
    for (const QWidget* b : FButtons)
        tallest = std::max(tallest, b->height());
    return 2 * kBand + tallest;
}

QSize TPageButtonColumn::sizeHint() const {
    int width = 0, height = 0;
    for (const QWidget* b : Placed()) {
        width = std::max(width, b->width());
        height += (height > 0 ? kSpacing : 0) + b->height();
    }
    return {width, height};
}

QSize TPageButtonColumn::minimumSizeHint() const {
    return {sizeHint().width(), LeastHeight()};
}

std::vector<QWidget*> TPageButtonColumn::Placed() const {
    std::vector<QWidget*> placed;
    for (QWidget* b : FButtons)
        if (!b->isHidden())
            placed.push_back(b);
    return placed;
}

// Spacing counts only between buttons: three of height 24 need 76, so a room of 75 holds two.
int TPageButtonColumn::Fitting(const std::vector<QWidget*>& placed, int first, int room) {
    int count = 0, used = 0;
    for (std::size_t i = first; i < placed.size(); ++i) {
        used += (count > 0 ? kSpacing : 0) + placed[i]->height();
        if (used > room)
            break;
        ++count;
    }
    return count;
}

void TPageButtonColumn::Arrange() {
    const std::vector<QWidget*> placed = Placed();
    const int n = int(placed.size());
    if (Fitting(placed, 0, height()) == n) {
        FFirst = 0;
    } else {
        // Scrolled to the end, the last button stands whole above the column's foot.
        int last = n - 1;
        // Moves back while everything from last - 1 on still fits under the upper band. Five
        // buttons of 24 in a height of 100 leave 82: three need 76 and fit, four need 102, so last
        // ends at 2. Index 0 is not tried, as the full height has already proved too small for
        // all.
        while (last > 1 && Fitting(placed, last - 1, height() - kBand) == n - last + 1)
            --last;
        FFirst = std::clamp(FFirst, 0, std::max(last, 0));
    }
    const bool up = FFirst > 0;
    const int top = up ? kBand : 0;
    // Tested without the lower band first, because that band takes room only if something remains
    // below. In the example, FFirst 0 shows three buttons and the lower band; FFirst 2 shows the
    // last three and only the upper one.
    const bool down = Fitting(placed, FFirst, height() - top) < n - FFirst;
    FShown = Fitting(placed, FFirst, height() - top - (down ? kBand : 0));
    int y = top;
    for (int i = 0; i < n; ++i) {
        QWidget* b = placed[i];
        if (i >= FFirst && i < FFirst + FShown) {
            b->move((width() - b->width()) / 2, y);
            y += b->height() + kSpacing;
        } else {
            // Moved away rather than hidden: Placed leaves hidden buttons out, so hiding would
            // lose them from the scroll order and set off eventFilter again.
            b->move(b->x(), height() + kSpacing); // out of the column's view
        }
    }
    FUpButton->setGeometry(0, 0, width(), kBandHeight);
    FDownButton->setGeometry(0, height() - kBandHeight, width(), kBandHeight);
    FUpButton->setVisible(up);
    FDownButton->setVisible(down);
}

void TPageButtonColumn::Scroll(bool up) {
    // About two thirds of what is shown per click, at least one button.
    const int step = std::max(1, FShown * 2 / 3);
    // Going down may overshoot; Arrange clamps FFirst to the last useful position.
    FFirst = up ? std::max(FFirst - step, 0) : FFirst + step;
    Arrange();
}

void TPageButtonColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

bool TPageButtonColumn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        updateGeometry();
        Arrange();
    }
    return QWidget::eventFilter(watched, event);
}
