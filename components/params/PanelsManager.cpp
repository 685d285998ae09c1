/*
 * Builds and finds the parameter panels of one host window by name. AddItem goes through
 * FindOrAddRow to AddPanel, so a missing side panel, panel or row is made when its name is first
 * used. Panels are kept in the order of adding and are deleted here, each taking its rows and
 * items along. The settings for images, widths and collapsing act on an existing side panel and
 * are not remembered, so they must follow the first AddPanel.
 */
#include "params/PanelsManager.h"

#include "panels/EdgeAlign.h"
#include "panels/KelControlPanel.h"
#include "params/ParamPanel.h"

#include <algorithm>

IPanelsManager* CreatePanelsManager(QWidget* parent) {
    return new CPanelsManager(parent);
}

void DestroyPanelsManager(IPanelsManager* manager) {
    delete manager;
}

CPanelsManager::CPanelsManager(QWidget* parent) : m_parent(parent) {}

CPanelsManager::~CPanelsManager() {
    // Each panel leaves the list before it is deleted, so a destroy closure that calls the manager
    // does not find the dying panel. The side panel goes last because the closures are handed
    // containers that live in it.
    while (!m_panels.empty()) {
        IParamPanel* last = m_panels.back();
        m_panels.pop_back();
        delete last;
    }
    FreeControlPanel();
}

void CPanelsManager::CreateControlPanel() {
    auto* side = new TKelControlPanel(m_parent);
    // Assigned before the SetVisible call below, which works through this member and returns at
    // once while it is null.
    m_sidePanel = side;
    side->resize(320, side->height());
    QFont f = side->font();
    f.setPointSize(10);
    side->setFont(f);
    SetVisible(false);
    KeepAtParentEdge(side, alRight);
}

void CPanelsManager::FreeControlPanel() {
    // The pointer is null if the host's window already took the side panel with it, and deleting
    // null does nothing.
    delete m_sidePanel.data();
    m_sidePanel = nullptr;
}

IParamPanel* CPanelsManager::AddPanel(const QString& name, const QString& caption) {
    if (!m_sidePanel)
        CreateControlPanel();
    for (IParamPanel* panel : m_panels)
        if (panel->GetName() == name) {
            if (!caption.isNull())
                static_cast<CParamPanel*>(panel)->SetCaption(caption);
            return panel;
        }
    auto* panel = new CParamPanel(name, caption.isNull() ? QStringLiteral("") : caption);
    // Both closures must be in place before Attach, which calls the create closure itself. A panel
    // keeps the closures it got here; setting new ones on the manager affects later panels.
    panel->SetCreateEvent(m_onCreated);
    panel->SetDestroyEvent(m_onDestroyed);
    panel->Attach(m_sidePanel);
    m_panels.push_back(panel);
    return panel;
}

CParamRow* CPanelsManager::FindOrAddRow(const QString& panelName, const QString& rowName,
                                        const QString& rowCaption, int group, int order) {
    // The null caption keeps an existing panel's caption as it is.
    auto* panel = static_cast<CParamPanel*>(AddPanel(panelName, QString()));
    for (int i = 0; i < panel->GetRowCount(); ++i) {
        auto* row = static_cast<CParamRow*>(panel->GetRow(i));
        // A row that is found keeps the group and order it was made with; those arguments count
        // for a new row.
        if (row->GetName() == rowName) {
            row->SetCaption(rowCaption);
            return row;
        }
    }
    return static_cast<CParamRow*>(
        panel->AddRow(rowCaption.isNull() ? QStringLiteral("") : rowCaption, rowName, group, order));
}

IParamItem* CPanelsManager::AddItem(IParamItem* item, const QString& panelName, const QString& rowName,
                                    const QString& rowCaption, int group, int order) {
    // The order serves twice: it places a new row in its panel and the item in its row. The row
    // takes ownership of the item. A null item still creates the panel and row, and null is
    // returned.
    FindOrAddRow(panelName, rowName, rowCaption, group, order)->AddItem(item, order);
    return item;
}

IParamPanel* CPanelsManager::GetPanel(unsigned index) {
    return index < m_panels.size() ? m_panels[index] : nullptr;
}

void CPanelsManager::RemovePanel(IParamPanel* panel) {
    // The pointer is just compared until it is found, so a panel that is not in the list is
    // ignored without being dereferenced.
    auto it = std::find(m_panels.begin(), m_panels.end(), panel);
    if (!panel || it == m_panels.end())
        return;
    m_panels.erase(it);
    delete panel;
    // Removing the last panel frees the side panel too. The next AddPanel then builds a new one,
    // hidden and 320 wide, without the earlier settings.
    if (m_panels.empty())
        FreeControlPanel();
}

void CPanelsManager::FocusRow(const QString& panelName, const QString& rowName) {
    for (IParamPanel* p : m_panels) {
        if (p->GetName() != panelName)
            continue;
        auto* panel = static_cast<CParamPanel*>(p);
        for (int i = 0; i < panel->GetRowCount(); ++i) {
            auto* row = static_cast<CParamRow*>(panel->GetRow(i));
            if (row->GetName() == rowName) {
                row->FocusLastItem();
                break;
            }
        }
    }
}

void CPanelsManager::SetVisible(bool visible) {
    if (!m_sidePanel)
        return;
    // Showing a widget without a parent would open it as a window of its own; hiding it is allowed
    // in either case.
    if (m_sidePanel->parentWidget() || !visible)
        m_sidePanel->setVisible(visible);
}

void CPanelsManager::SetImageList(QObject* images) {
    if (m_sidePanel)
        m_sidePanel->SetImageList(qobject_cast<TImageList*>(images));
}

void CPanelsManager::SetItemIndex(int index) {
    if (m_sidePanel && index >= 0 && index < m_sidePanel->GetContainersCount())
        m_sidePanel->SetItemIndex(index);
}

void CPanelsManager::SetFullWidth(int width) {
    if (m_sidePanel)
        m_sidePanel->SetFullWidth(width);
}

void CPanelsManager::SetCollapsedWidth(int width) {
    if (m_sidePanel)
        m_sidePanel->SetCollapsedWidth(width);
}

void CPanelsManager::SetCollapsed(bool collapsed) {
    if (!m_sidePanel)
        return;
    if (collapsed)
        m_sidePanel->RollUp(false);
    else
        m_sidePanel->RollDown(false);
}
