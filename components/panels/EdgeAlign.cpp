/*
 * Docks a widget by computing its rectangle from the parent's size and the recorded alignment.
 * KeepAtParentEdge records the alignment and gives the widget one keeper, a child object that dies
 * with it. The keeper filters events of both widget and parent and calls PlaceAtParentEdge, which
 * looks the alignment up afresh each time.
 */
#include "panels/EdgeAlign.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Watches the parent and re-places the docked widget after each resize.
class TEdgeKeeper : public QObject {
public:
    TEdgeKeeper(QWidget* widget, QWidget* parent) : QObject(widget), m_widget(widget), m_parent(parent) {
        parent->installEventFilter(this);
        widget->installEventFilter(this);
    }
    ~TEdgeKeeper() override {
        if (m_parent)
            m_parent->removeEventFilter(this);
    }
    QWidget* Parent() const { return m_parent; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (!m_widget)
            return false;
        if (watched == m_parent && e->type() == QEvent::Resize)
            PlaceAtParentEdge(m_widget);
        else if (watched == m_widget && (e->type() == QEvent::ParentChange || e->type() == QEvent::Resize ||
                                         e->type() == QEvent::Show))
            PlaceAtParentEdge(m_widget);
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_parent;
};

// The keeper class has no Q_OBJECT, so qobject_cast could not find it.
TEdgeKeeper* EdgeKeeperOf(QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* keeper = dynamic_cast<TEdgeKeeper*>(child))
            return keeper;
    return nullptr;
}

} // namespace

void PlaceAtParentEdge(QWidget* w) {
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (!parent)
        return;
    const QSize p = parent->size();
    QRect r;
    switch (ControlAlign(w)) {
    case alRight:
        // In an 800x600 parent, a widget 200 wide gets x = 600 and height 600.
        r = QRect(p.width() - w->width(), 0, w->width(), p.height());
        break;
    case alLeft:
        r = QRect(0, 0, w->width(), p.height());
        break;
    case alBottom:
        r = QRect(0, p.height() - w->height(), p.width(), w->height());
        break;
    case alTop:
        r = QRect(0, 0, p.width(), w->height());
        break;
    case alClient:
        r = QRect(QPoint(0, 0), p);
        break;
    default:
        return;
    }
    // setGeometry can send a Resize that brings the keeper back here; the equal rectangle then
    // ends the recursion.
    if (w->geometry() != r)
        w->setGeometry(r);
}

void KeepAtParentEdge(QWidget* widget, TAlign align) {
    if (!widget)
        return;
    // Must precede the placing below, which reads the alignment back.
    SetControlAlign(widget, align);
    TEdgeKeeper* keeper = EdgeKeeperOf(widget);
    // A keeper watches the parent it was built with, so a changed parent needs a new keeper.
    if (keeper && (align == alNone || keeper->Parent() != widget->parentWidget())) {
        delete keeper;
        keeper = nullptr;
    }
    if (align == alNone || !widget->parentWidget())
        return;
    if (!keeper)
        new TEdgeKeeper(widget, widget->parentWidget());
    PlaceAtParentEdge(widget);
}
