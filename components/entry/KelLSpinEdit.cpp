/*
 * Lays out a caption label and a line edit side by side. A new caption, a new width or a resize
 * event leads to ArrangeControls, which measures the label again and gives the edit box the rest.
 */
#include "entry/KelLSpinEdit.h"

#include "theme/PlainFocusMark.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {
constexpr int kGap = 4; // between the label's text and the edit box
}

TKelLSpinEdit::TKelLSpinEdit(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KelLSpinEdit"));
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("Label"));
    FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("Edit"));
    TPlainFocusMark::Mark(FEdit);
    setFocusProxy(FEdit);
    resize(150, FEdit->sizeHint().height());
    // A hidden widget gets its resize event only when it is shown, so the first layout is done
    // here, once both children exist.
    ArrangeControls();
}

QString TKelLSpinEdit::GetCaption() const {
    return FLabel->text();
}

void TKelLSpinEdit::SetCaption(const QString& caption) {
    FLabel->setText(caption);
    ArrangeControls();
}

void TKelLSpinEdit::SetWidth(int w) {
    // A negative width counts as zero.
    resize(std::max(0, w), height());
    ArrangeControls();
}

QSize TKelLSpinEdit::sizeHint() const {
    const QSize edit = FEdit->sizeHint();
    const int label = FLabel->text().isEmpty() ? 0 : FLabel->sizeHint().width() + kGap;
    return {label + edit.width(), std::max(edit.height(), FLabel->sizeHint().height())};
}

void TKelLSpinEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ArrangeControls();
}

void TKelLSpinEdit::ArrangeControls() {
    // The label keeps its text's width; the edit box starts behind it and
    // never leaves the control.
    FLabel->adjustSize();
    const int labelWidth = FLabel->text().isEmpty() ? 0 : FLabel->width() + kGap;
    // With a 60-pixel label the edit box starts at 64; in a control 50 wide it starts at 50 with
    // no width.
    const int left = std::min(labelWidth, width());
    FLabel->setGeometry(0, 0, FLabel->width(), height()); // text level with the edit box's
    FEdit->setGeometry(left, 0, std::max(0, width() - left), height());
}
