#include "matrixeditor/AdvStringGridKelEditor.h"

#include "core/Assert.h"
#include "entry/KelSpinEdit.h"
#include "matrixeditor/MatrixGrid.h"
#include "text/NumberText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

TAdvStringGridKelEditor::TAdvStringGridKelEditor(TMatrixGrid* grid)
    : QStyledItemDelegate(grid), FGrid(grid) {}

TAdvStringGridKelEditor::~TAdvStringGridKelEditor() {
    delete m_pBaseEdit.data();
}

TKelSpinEdit* TAdvStringGridKelEditor::SpinEdit() const {
    return m_pBaseEdit.data();
}

bool TAdvStringGridKelEditor::CheckEdit(const char* method) const {
    if (m_pBaseEdit)
        return true;
    AssertFunction(__DATE__, "AdvStringGridKelEditor", method, __LINE__, QStringLiteral("m_pBaseEdit"));
    return false;
}

void TAdvStringGridKelEditor::CreateEditor(QWidget* parent) {
    if (m_pBaseEdit)
        return;
    auto* e = new TKelSpinEdit(parent);
    e->SetAllowStepChange(true);
    e->SetIncrement(1);
    e->SetUseFSM(true);
    e->MinValue = -1e9;
    e->MaxValue = 1e9;
    e->SetUnits(QString());
    e->OnKeyFormValidate = [this](QObject*) { FTyped = true; };
    e->hide();
    m_pBaseEdit = e;
}

void TAdvStringGridKelEditor::SetEditorValue(const QString& text) {
    if (!CheckEdit("TAdvStringGridKelEditor::SetEditorValue"))
        return;
    // Shown as loaded: equal limits switch the editor's clamping off.
    const double min = m_pBaseEdit->MinValue, max = m_pBaseEdit->MaxValue;
    m_pBaseEdit->MinValue = m_pBaseEdit->MaxValue = 0;
    m_pBaseEdit->BlockedSetValue(text.isEmpty() ? 0.0 : StrToDouble(text), true);
    m_pBaseEdit->MinValue = min;
    m_pBaseEdit->MaxValue = max;
    m_pBaseEdit->selectAll();
    FTyped = false;
    FLoadedText = text;
    FShownText = m_pBaseEdit->text();
}

QString TAdvStringGridKelEditor::GetEditorValue() {
    if (!CheckEdit("TAdvStringGridKelEditor::GetEditorValue"))
        return QString();
    const bool touched = FTyped || m_pBaseEdit->text() != FShownText;
    if (!touched)
        return FLoadedText;
    // A changed value is held to the editor's limits, as on its own Enter.
    const double v = m_pBaseEdit->GetValue();
    if (std::isfinite(v) && m_pBaseEdit->CorrectValue(v) != v)
        m_pBaseEdit->BlockedSetValue(v, true);
    return m_pBaseEdit->text();
}

void TAdvStringGridKelEditor::SetRect(QRect rect) {
    if (!CheckEdit("TAdvStringGridKelEditor::SetRect"))
        return;
    int left = rect.left(), right = rect.left() + rect.width() + kSpinButtonsWidth;
    if (right - left > kMaxWidth)
        right = left + kMaxWidth;
    const int excess = right + kRightMargin - FGrid->width();
    if (excess > 0) {
        left -= excess;
        right -= excess;
    }
    // The editor lives in the viewport; the rectangle is in the grid's coordinates.
    const QPoint origin = FGrid->viewport()->geometry().topLeft();
    m_pBaseEdit->setGeometry(left - origin.x(), rect.top() - origin.y(), right - left, rect.height());
}

QWidget* TAdvStringGridKelEditor::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex&) const {
    auto* self = const_cast<TAdvStringGridKelEditor*>(this);
    self->CreateEditor(parent);
    return m_pBaseEdit;
}

void TAdvStringGridKelEditor::destroyEditor(QWidget* editor, const QModelIndex&) const {
    // The one editor is kept for the next cell; the grid has hidden it.
    if (editor != m_pBaseEdit.data())
        editor->deleteLater();
}

void TAdvStringGridKelEditor::setEditorData(QWidget*, const QModelIndex& index) const {
    const_cast<TAdvStringGridKelEditor*>(this)->SetEditorValue(index.data(Qt::EditRole).toString());
}

void TAdvStringGridKelEditor::setModelData(QWidget*, QAbstractItemModel* model,
                                           const QModelIndex& index) const {
    model->setData(index, const_cast<TAdvStringGridKelEditor*>(this)->GetEditorValue(), Qt::EditRole);
}

void TAdvStringGridKelEditor::updateEditorGeometry(QWidget*, const QStyleOptionViewItem&,
                                                   const QModelIndex& index) const {
    const_cast<TAdvStringGridKelEditor*>(this)->SetRect(
        FGrid->GridCellRect(index.column() + 1, index.row() + 1));
}

void TAdvStringGridKelEditor::Done(QWidget* editor, int key) {
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    // The key ends the editing and moves on as it does in the grid: Enter
    // through the grid's key handling, which moves on or refuses a text that
    // is no number in the last column; Tab to the next cell and Shift+Tab to
    // the previous one, or out of the grid at its ends.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // The step starts from the grid, which the focus leaves at its ends.
        FGrid->setFocus();
        FGrid->TabStep(key == Qt::Key_Tab);
        return;
    }
    FGrid->PressEnter();
    FGrid->setFocus();
}

bool TAdvStringGridKelEditor::PaintMark(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (!editor || editor != m_pBaseEdit.data() || !editor->hasFocus() || !editor->isEnabled())
        return QStyledItemDelegate::eventFilter(object, event);
    // The editor paints itself, then carries the cursor cell's mark, picked
    // against its own ground: the package's usual focus frame also shuns the
    // grid's pale selection colour, and so it was black on the dark ground.
    object->event(event);
    QPainter p(editor);
    PaintMatrixCellMark(p, editor->rect(), editor->palette().color(QPalette::Base));
    return true;
}

bool TAdvStringGridKelEditor::eventFilter(QObject* object, QEvent* event) {
    // The type first: the editor's own teardown sends events here after its
    // derived part is gone, and reading the guarded pointer then is a cast to
    // a type the object no longer has.
    if (event->type() == QEvent::Paint)
        return PaintMark(object, event);
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && editor == m_pBaseEdit.data()) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (const int step = MatrixLeavingKey(k)) {
            // The value goes into its cell and the focus out of the grid.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            FGrid->setFocus();
            FGrid->LeaveGrid(step > 0);
            return true;
        }
        switch (k->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Done(editor, k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier)
                             ? int(Qt::Key_Backtab)
                             : k->key());
            return true;
        default:
            break;
        }
        if (IsMatrixTypedKey(k)) {
            QChar key = k->text()[0];
            if (OnKeyPress)
                OnKeyPress(key);
            if (key.isNull())
                return true;
            if (QStringLiteral("0123456789+,-.").contains(key))
                FTyped = true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
