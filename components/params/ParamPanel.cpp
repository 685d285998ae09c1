/*
 * Arranges items into rows and rows into panels. Attach gives a panel its container; AddRow may
 * put a group box into it, shared by the rows of one group number; CParamRow::AddItem then places
 * each control in that box or in the container. Attach has to come first, because without a
 * container no group box is made. Rows and items are kept sorted by order, with the orders in
 * parallel vectors. A panel deletes its rows and a row its items, while placed controls belong to
 * their parent widgets.
 */
#include "params/ParamPanel.h"

#include "controls/KelGroupBox.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"

#include <algorithm>

namespace {

// Index before which an entry of `order` goes: after every equal order, so
// equal orders keep the order of adding.
size_t ParamInsertIndex(const std::vector<int>& orders, int order) {
    // With orders 1, 2, 2, 5 a new 2 gets index 3, just before the 5. The binary search needs a
    // sorted list, which holds as long as entries are inserted at the index given here.
    return size_t(std::upper_bound(orders.begin(), orders.end(), order) - orders.begin());
}

// Gives the control the row's caption when it has none of its own.
void ParamTakeRowCaption(TKelComponentBase* control, const QString& caption) {
    if (control->GetCaption().isEmpty() && !caption.isEmpty())
        control->SetCaption(caption);
}

} // namespace

// ---- row ----

CParamRow::CParamRow(CParamPanel* panel, TKelGroupBox* groupBox, const QString& name, const QString& caption)
    : m_panel(panel), m_groupBox(groupBox), m_caption(caption.isNull() ? QStringLiteral("") : caption),
      m_name(name) {}

CParamRow::~CParamRow() {
    // The row owns the items handed to AddItem, so nobody else may delete them.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        delete *it;
}

IParamItem* CParamRow::GetItem(int index) const {
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)] : nullptr;
}

void CParamRow::SetCaption(const QString& caption) {
    if (!caption.isNull())
        m_caption = caption;
}

QWidget* CParamRow::GetControlArea() {
    return m_panel ? m_panel->GetControlArea() : nullptr;
}

void CParamRow::AddItem(IParamItem* item, int order) {
    if (!item)
        return;
    QWidget* area = GetControlArea();
    // Null for a widget that is not a TKelComponentBase. Such an item skips the group box and the
    // container and is just parented to the control area below.
    auto* control = qobject_cast<TKelComponentBase*>(item->GetControl());
    TKelControlContainer* container = m_panel ? m_panel->GetContainer() : nullptr;
    if (m_panel && control && (m_groupBox || container)) {
        if (m_groupBox) {
            // Read before setParent, which hides the widget, and restored right after it.
            const bool visible = OwnVisible(control);
            control->setParent(m_groupBox);
            control->setVisible(visible);
            control->SetDrawBorder(false);
            // In a group box a negative order counts as 0, and is stored as 0 too. Order 0 gives a
            // control of fixed height 30 that does not take the row's caption; a higher order
            // takes the caption if the control has none.
            order = std::max(order, 0);
            if (order == 0) {
                control->SetAutoHeight(false);
                control->resize(control->width(), 30);
            } else {
                ParamTakeRowCaption(control, m_caption);
            }
            control->SetOrder(order);
        } else {
            // The container gets the row's order, not the item's. Without a group box the item's
            // order just decides its place within m_items.
            container->AddControl(control, m_order);
            ParamTakeRowCaption(control, m_caption);
        }
    } else if (area) {
        item->SetParent(area);
    }

    // Both vectors are inserted into at the same index, because entry n of one describes entry n
    // of the other.
    const size_t at = ParamInsertIndex(m_itemOrders, order);
    m_items.insert(m_items.begin() + std::ptrdiff_t(at), item);
    m_itemOrders.insert(m_itemOrders.begin() + std::ptrdiff_t(at), order);

    // Without a group box the first control hosts the row's second control
    // beside its value. It hosts one child: later controls stay in the
    // container as entries of their own, in the row's order.
    if (m_items.size() > 1 && !m_groupBox) {
        auto* first = qobject_cast<TKelComponentBase*>(m_items.front()->GetControl());
        // If A, B and C are added in rising order, B goes into A, and C stays on its own because A
        // already has a child. A new item sorted to the front is itself the first, so nothing is
        // hosted.
        if (first && control && first != control && !first->HasChild() && !control->HasChild()) {
            // The control was added to the container further up, so it must leave it before it
            // becomes a child of the first control.
            if (container)
                container->RemoveControl(control);
            first->AddChild(control);
            first->SetCaption(first->GetCaption());
        }
    }
}

void CParamRow::FocusLastItem() {
    if (m_items.empty())
        return;
    // This is the last item by order, not the one added last. If it is disabled the focus stays
    // where it is; no earlier item is tried.
    QWidget* control = m_items.back()->GetControl();
    if (!control || !m_items.back()->GetEnabled())
        return;
    if (auto* base = qobject_cast<TKelComponentBase*>(control))
        base->SetFocus();
    else
        control->setFocus();
}

// ---- panel ----

CParamPanel::CParamPanel(const QString& name, const QString& caption) : m_caption(caption), m_name(name) {}

CParamPanel::~CParamPanel() {
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it)
        delete *it;
    m_rows.clear();
    if (m_container) {
        // The member is cleared before the closure runs, so during the call the panel answers as
        // if it had no container. By then its rows and items are gone. Without a container the
        // closure is not called.
        TKelControlContainer* container = m_container;
        m_container = nullptr;
        if (m_onDestroyed)
            m_onDestroyed(container);
    }
}

IParamRow* CParamPanel::GetRow(int index) const {
    return index >= 0 && index < int(m_rows.size()) ? m_rows[size_t(index)] : nullptr;
}

QWidget* CParamPanel::GetControlArea() const {
    return m_container ? m_container->GetControlArea() : nullptr;
}

bool CParamPanel::GetVisible() {
    return m_container && OwnVisible(m_container);
}

void CParamPanel::SetVisible(bool visible) {
    if (m_container)
        m_container->setVisible(visible);
}

void CParamPanel::SetImageIndex(int index) {
    if (m_container)
        m_container->SetImageIndex(index);
}

void CParamPanel::Attach(QWidget* control) {
    auto* side = qobject_cast<TKelControlPanel*>(control);
    // A panel is attached once: a second call, or a widget that is not a TKelControlPanel, changes
    // nothing.
    if (!side || m_container)
        return;
    m_container = side->AddNewContainer();
    m_container->SetScrollType(stTriangleScroll);
    if (!m_caption.isEmpty())
        m_container->SetCaption(m_caption);
    // Called last, so the handler sees the container with its scroll type and caption already set.
    if (m_onCreated)
        m_onCreated(m_container, QStringLiteral(""));
}

void CParamPanel::SetCaption(const QString& caption) {
    if (!caption.isEmpty())
        m_caption = caption;
    if (m_container)
        m_container->SetCaption(m_caption);
}

IParamRow* CParamPanel::AddRow(const QString& caption, const QString& name, int group, int order) {
    TKelGroupBox* box = nullptr;
    // Group 0 means no group box. Rows with the same other number share one box, which keeps the
    // caption of the row that created it.
    if (group != 0) {
        // An entry whose box is null is passed over, so its number can get a new box.
        for (const auto& [known, number] : m_groups)
            if (number == group && known) {
                box = known;
                break;
            }
        if (!box && m_container) {
            box = new TKelGroupBox(nullptr);
            box->SetCaption(caption);
            box->SetCornerRadius(0);
            box->SetArrangeEnable(true);
            QFont f = m_container->font();
            // Three quarters of the container's font size in whole numbers: 10 gives 30 / 4 = 7. A
            // font sized in pixels reports -1, which comes to 0 and is raised to 1, since Qt needs
            // a point size above zero.
            f.setPointSize(std::max(1, f.pointSize() * 3 / 4));
            box->setFont(f);
            // The group number serves as the box's order in the container, where controls of
            // ungrouped rows use their row's order, so both kinds are sorted together.
            m_container->AddControl(box, group);
            m_groups.emplace_back(box, group);
        }
    }
    auto* row = new CParamRow(this, box, name, caption);
    const size_t at = ParamInsertIndex(m_rowOrders, order);
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(at), row);
    m_rowOrders.insert(m_rowOrders.begin() + std::ptrdiff_t(at), order);
    row->SetOrder(order);
    return row;
}
