#include "help/WrappedRows.h"

#include <QAbstractItemView>
#include <QListView>
#include <QResizeEvent>
#include <QTreeView>
#include <algorithm>

CWrappedRows::CWrappedRows(QAbstractItemView* view)
    : QStyledItemDelegate(view), m_view(view), m_viewport(view->viewport()) {
    view->setItemDelegate(this);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_viewport->installEventFilter(this);
}

QSize CWrappedRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem wrapped(option);
    wrapped.features |= QStyleOptionViewItem::WrapText;
    const int width = std::max(1, RowWidth(index));
    // Any height: a rectangle of no height is not wrapped at all.
    wrapped.rect = QRect(0, 0, width, QWIDGETSIZE_MAX);
    QSize size = QStyledItemDelegate::sizeHint(wrapped, index);
    size.setWidth(std::min(size.width(), width));
    return size;
}

bool CWrappedRows::eventFilter(QObject* watched, QEvent* e) {
    // The delegate's own filter is for its editors. The viewport is known by
    // its address alone: it still sends events while the view is being
    // destroyed, when the view is no longer one to ask for it.
    if (watched != m_viewport)
        return QStyledItemDelegate::eventFilter(watched, e);
    // A new width wraps the rows anew.
    if (e->type() == QEvent::Resize) {
        const auto* r = static_cast<QResizeEvent*>(e);
        if (r->size().width() != r->oldSize().width())
            emit sizeHintChanged(QModelIndex());
    }
    return false;
}

int CWrappedRows::RowWidth(const QModelIndex& index) const {
    int width = m_view->viewport()->width();
    if (const auto* tree = qobject_cast<const QTreeView*>(m_view)) {
        int depth = tree->rootIsDecorated() ? 1 : 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++depth;
        width -= depth * tree->indentation();
    } else if (const auto* list = qobject_cast<const QListView*>(m_view)) {
        width -= 2 * list->spacing();
    }
    return width;
}
