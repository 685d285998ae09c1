#include "matrixeditor/MatrixGridBox.h"

#include "matrixeditor/MatrixGrid.h"
#include "theme/PlainFocusMark.h"

#include <QEvent>
#include <QRegion>
#include <QVBoxLayout>

TMatrixGridBox::TMatrixGridBox(QWidget* parent) : QWidget(parent), FGrid(new TMatrixGrid(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kRoom, kRoom, kRoom, kRoom);
    layout->addWidget(FGrid);
    setFocusProxy(FGrid);
    TPlainFocusMark::Mark(this);
    FGrid->installEventFilter(this);
}

bool TMatrixGridBox::eventFilter(QObject* watched, QEvent* event) {
    // The mark is the box's, the focus its grid's; the grid repaints what
    // changes inside it by itself.
    if (watched == FGrid && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update(QRegion(rect()) - QRegion(FGrid->geometry()));
    return QWidget::eventFilter(watched, event);
}
