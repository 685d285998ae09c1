#pragma once
// The in-cell numeric editor of the matrix grid: one compact spin edit that
// the grid places over the cell being edited. A cell opened and left without
// typing, stepping or the keypad keeps its text exactly (an empty cell stays
// empty, a value beyond the editor's limits is not clamped); Tab and Enter
// commit the value and move on inside the grid, Ctrl+Tab and Ctrl+Shift+Tab
// commit it and leave the grid.
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class TKelSpinEdit;
class TMatrixGrid;

class TAdvStringGridKelEditor : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSpinButtonsWidth = 32;
    static constexpr int kMaxWidth = 110;
    static constexpr int kRightMargin = 22;

    explicit TAdvStringGridKelEditor(TMatrixGrid* grid);
    ~TAdvStringGridKelEditor() override;

    // The editor control (null before the first edit).
    TKelSpinEdit* SpinEdit() const;
    void CreateEditor(QWidget* parent);
    void SetEditorValue(const QString& text);
    QString GetEditorValue();
    // Places the editor over a cell rectangle given in the grid's coordinates.
    void SetRect(QRect rect);

    // The grid's key filter, applied to the characters typed into the editor.
    std::function<void(QChar& key)> OnKeyPress;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool CheckEdit(const char* method) const;
    // Paints the open editor with the mark of the cell that takes the keys.
    bool PaintMark(QObject* object, QEvent* event);
    // Hands the text to the cell, ends the editing and moves the cursor on.
    void Done(QWidget* editor, int key);

    TMatrixGrid* FGrid;
    QPointer<TKelSpinEdit> m_pBaseEdit;
    bool FTyped = false;
    QString FLoadedText;
    QString FShownText; // the editor's text right after loading
};
