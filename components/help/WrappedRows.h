#pragma once
// The rows of a navigation list as tall as their text wrapped at the
// list's width: a title longer than the help window's navigation pane takes
// more lines, where it had run past the pane's edge behind a sideways
// scroll bar. The list itself is set to wrap its words (setWordWrap).
#include <QStyledItemDelegate>

class QAbstractItemView;
class QWidget;

class CWrappedRows : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Becomes the view's delegate (and child); the view scrolls no more sideways.
    explicit CWrappedRows(QAbstractItemView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The width a row's text may take: the list's, less a tree's indentation.
    int RowWidth(const QModelIndex& index) const;
    QAbstractItemView* m_view;
    QWidget* m_viewport;
};
